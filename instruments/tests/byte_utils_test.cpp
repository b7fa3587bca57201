/*
 * Checks the instrument helpers one by one: number conversion, bounded search, converter readings,
 * matrix copies, path shortening and context help. Many cases are tables of input and expected
 * result, with the input printed on failure. Two tests install a function in the shared
 * acquisition ports; these are plain functions that leave what they received in variables of this
 * namespace, and the tests set the port back to nullptr so that later tests find it empty.
 */
#include "instruments/byte_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <newmat/newmat.h>

#include "data/arrays.h"

namespace {

// Each decimal digit takes four bits, so 2024 becomes 0x2024. Four digits are the limit in both
// directions, and -1 reports a value outside it.
TEST(Bcd, ConvertsBothWays) {
  const std::pair<int, int> pairs[] = {{0, 0}, {59, 0x59}, {2024, 0x2024}, {9999, 0x9999}, {7, 7}, {1000, 0x1000}};
  for (auto [value, bcd] : pairs) {
    EXPECT_EQ(IntToBcd(value), bcd) << value;
    EXPECT_EQ(BcdToInt(bcd), value) << value;
  }
  EXPECT_EQ(IntToBcd(10000), -1);
  EXPECT_EQ(IntToBcd(-1), -1);
  EXPECT_EQ(IntToBcd(INT_MIN), -1);
  // The last group counts as 10, giving 9990 + 10 = 10000, one past the largest value; 0x1A below
  // gives 10 + 10 = 20 and is accepted.
  EXPECT_EQ(BcdToInt(0x999A), -1);
  EXPECT_EQ(BcdToInt(-5), -1);
  EXPECT_EQ(BcdToInt(0x1A), 20);  // a non-decimal group still counts by its place
}

TEST(FindInBuffer, FindsWithinLengthOnly) {
  // There is no terminating zero, so the search has to rely on the length alone.
  const char bytes[] = {'a', 'b', 'c', 'a', 'b', 'c', 'X', 'Y'};
  EXPECT_EQ(FindInBuffer(bytes, 6, "ca"), bytes + 2);
  EXPECT_EQ(FindInBuffer(bytes, 6, "abcabca"), nullptr);  // longer than the length
  EXPECT_EQ(FindInBuffer(bytes, 6, "cX"), nullptr);       // would run past the length
  EXPECT_EQ(FindInBuffer(bytes, 8, "cX"), bytes + 5);
  EXPECT_EQ(FindInBuffer(bytes, 6, ""), bytes);
  EXPECT_EQ(FindInBuffer(bytes, 0, "a"), nullptr);
  EXPECT_EQ(FindInBuffer(bytes, -4, "a"), nullptr);
  // The cast selects the const form; a bare nullptr would not say which pointer type is meant.
  EXPECT_EQ(FindInBuffer(static_cast<const char*>(nullptr), 6, "a"), nullptr);
  EXPECT_EQ(FindInBuffer(bytes, 6, nullptr), nullptr);

  char block[] = "[Data]\r\nUsed = 1\r\n";
  // The size less one leaves out the literal's terminating zero. The hit is at 8: six characters
  // of "[Data]" plus CR LF.
  char* hit = FindInBuffer(block, sizeof block - 1, "Used = 1\r\n");
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit - block, 8);
}

TEST(AdcToValue, TableAndLimits) {
  // The reading 2154.5 lies halfway between 1884 and 2425, and its value 150 halfway between 100
  // and 200, which checks the straight line between two points.
  const std::pair<float, float> points[] = {
      {819, 0},   {1884, 100}, {2154.5f, 150}, {2425, 200}, {3123, 400},
      {3522.5f, 550}, {3932, 800}, {4055, 950}, {4096, 1000},
  };
  for (auto [reading, value] : points) EXPECT_NEAR(AdcToValue(0, reading), value, 1e-3) << reading;
  EXPECT_EQ(AdcToValue(0, 4097), -1.0f);
  EXPECT_EQ(AdcToValue(0, 818.9f), -1.0f);
  // NaN compares false with both limits, so a check for "too low or too high" alone would let it
  // through.
  EXPECT_EQ(AdcToValue(0, std::nanf("")), -1.0f);
  // A first argument other than 0 gives -2, which callers can tell from the -1 of a reading out of
  // range.
  EXPECT_EQ(AdcToValue(1, 2000), -2.0f);
  EXPECT_EQ(AdcToValue(-1, 2000), -2.0f);
}

TEST(CopyMatrixBlock, CopiesFromTheLowerBoundsOrRefusesTooLargeBlocks) {
  // Each element is 10 x row + column, so a copied value shows where it came from.
  CFloatMatrix src(0, 4, 2, 5);  // 5 rows, 4 columns, not starting at 1
  for (int r = 0; r <= 4; ++r)
    for (int c = 2; c <= 5; ++c) src.SetAt(static_cast<float>(10 * r + c), r, c);
  NEWMAT::Matrix out;
  // The row count -1 takes all five rows. The result counts from 1, so out(r, c) is src(r - 1, c +
  // 1).
  ASSERT_EQ(CopyMatrixBlock(src, out, -1, 3), 0);
  ASSERT_EQ(out.Nrows(), 5);
  ASSERT_EQ(out.Ncols(), 3);
  EXPECT_EQ(out(1, 1), 2.0);   // src(0, 2)
  EXPECT_EQ(out(5, 3), 44.0);  // src(4, 4)

  NEWMAT::Matrix kept(2, 2);
  kept = 7.0;
  // Five columns of four, then six rows of five, are refused with 1; the target keeps both its
  // size and its contents.
  EXPECT_EQ(CopyMatrixBlock(src, kept, -1, 5), 1);
  EXPECT_EQ(CopyMatrixBlock(src, kept, 6, 1), 1);
  EXPECT_EQ(kept.Nrows(), 2);
  EXPECT_EQ(kept(2, 2), 7.0);
}

TEST(CompactPath, ShortensTheFolderAndKeepsTheName) {
  const std::string path = "C:\\Daten\\Messung\\probe.nos";  // 26 characters
  // The limit includes the dots. At 25 the folder keeps 12 characters, followed by 3 dots and the
  // 10 of "\\probe.nos". Below 3 not even the dots fit, and the result is empty.
  const std::pair<int, const char*> cases[] = {
      {100, "C:\\Daten\\Messung\\probe.nos"},
      {26, "C:\\Daten\\Messung\\probe.nos"},
      {25, "C:\\Daten\\Mes...\\probe.nos"},
      {16, "C:\\...\\probe.nos"},
      {13, "...\\probe.nos"},
      {12, "probe.no..."},  // "...\\name" does not fit: the name is cut
      {6, "pro..."},
      {3, "..."},
      {2, ""},
  };
  for (auto [limit, expected] : cases) EXPECT_EQ(CompactPath(path, limit), expected) << limit;
  EXPECT_EQ(CompactPath("/home/user/data/run.nos", 15), "/hom.../run.nos");
  // Without a folder there is only the name to cut: 7 characters and 3 dots.
  EXPECT_EQ(CompactPath("Messungsdatei.nos", 10), "Messung...");
}

TEST(CompactPath, MeasuresWithTheGivenWidthAndKeepsCharactersWhole) {
  // Umlauts are two bytes in UTF-8: a cut never splits them.
  EXPECT_EQ(CompactPath("/d\xc3\xa4t\xc3\xa4n/\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc/x.nos", 15),
            "/d\xc3\xa4t\xc3\xa4n.../x.nos");
  // Three umlauts and three dots make 6 characters but 9 bytes, so the plain limit counts
  // characters.
  EXPECT_EQ(CompactPath("/\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc.nos", 6), "\xc3\xbc\xc3\xbc\xc3\xbc...");
  // A proportional measure: "i" is narrow, everything else wide.
  auto width = [](std::string_view s) {
    int w = 0;
    for (char c : s) w += c == 'i' ? 1 : 4;
    return w;
  };
  // Six narrow letters (6), the dots (12) and "/a.b" (16) make exactly 34; a seventh letter would
  // exceed it.
  EXPECT_EQ(CompactPath("iiiiiiii/xx/a.b", width, 34), "iiiiii.../a.b");  // 15 characters wide 36
  EXPECT_EQ(CompactPath("/iiii/iiii/a.b", width, 1000), "/iiii/iiii/a.b");
  EXPECT_EQ(CompactPath("/iiii/iiii/a.b", TextWidthFunction(), 3), "/iiii/iiii/a.b");  // nothing to measure with
}

std::string g_lastPath;
void* g_lastWindow = nullptr;
std::string HalfPath(const std::string& path, void* window) {
  g_lastPath = path;
  g_lastWindow = window;
  // Half of the 10 characters is "/a/b/", a result without dots, so the test can tell that it came
  // from this function.
  return path.substr(0, path.size() / 2);
}

TEST(CompactPathToWindow, UsesTheInstalledMeasureElseKeepsThePath) {
  int window = 0;
  EXPECT_EQ(CompactPathToWindow("/a/b/c.nos", &window), "/a/b/c.nos");
  GetAcquisitionPorts().compactPathToWindow = &HalfPath;
  EXPECT_EQ(CompactPathToWindow("/a/b/c.nos", &window), "/a/b/");
  EXPECT_EQ(g_lastWindow, &window);
  GetAcquisitionPorts().compactPathToWindow = nullptr;
  EXPECT_EQ(CompactPathToWindow("/a/b/c.nos", &window), "/a/b/c.nos");
}

TEST(GetProgramDirectory, IsTheTestProgramsFolder) {
  std::string dir = GetProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  char exe[4096];
  // readlink adds no terminating zero; one byte is kept free for the one set below.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  // Searching backwards from position 0 can match only there, so this tests for a prefix.
  EXPECT_EQ(std::string(exe).rfind(dir, 0), 0u);
  // No slash may follow the prefix, which rules out a folder further up.
  EXPECT_EQ(std::string(exe).find('/', dir.size()), std::string::npos);
  EXPECT_EQ(ContextHelpSource("velmora.chm"), dir + "velmora.chm::/cshelp.txt");
}

ContextHelpRequest g_lastHelp{};
int g_helpCalls = 0;
void RecordHelp(const ContextHelpRequest& r) {
  g_lastHelp = r;
  ++g_helpCalls;
}

TEST(ShowContextHelp, MapsControlsToTopics) {
  // Controls can share a topic, as 9 and 57670 do, and ids without one of their own, including 0
  // and negative ones, get the general topic 10003.
  const std::pair<int, int> topics[] = {{1, 10001}, {2, 10002}, {9, 10005}, {57670, 10005}, {140, 10101},
                                        {5, 10003}, {0, 10003}, {-1, 10003}, {99999, 10003}};
  for (auto [id, topic] : topics) EXPECT_EQ(ContextHelpTopic(id), topic) << id;

  EXPECT_TRUE(ShowContextHelp(nullptr, 10, 20, 1));  // nothing installed: still handled
  GetAcquisitionPorts().contextHelp = &RecordHelp;
  int control = 0;
  EXPECT_TRUE(ShowContextHelp(&control, 30, 40, 5));
  // One call, not two: the request made before the function was installed never reached it.
  EXPECT_EQ(g_helpCalls, 1);
  EXPECT_EQ(g_lastHelp.window, &control);
  EXPECT_EQ(g_lastHelp.x, 30);
  EXPECT_EQ(g_lastHelp.y, 40);
  EXPECT_EQ(g_lastHelp.topic, 10003);
  GetAcquisitionPorts().contextHelp = nullptr;
}

TEST(ContextHelpText, ReadsTheTopicsOfTheSourcesFolderAndFallsBackToTheGeneralOne) {
  // The process id keeps test programs running at the same time out of each other's folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("cshelp_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "help");
  // Windows-1252 "\xC4nderungen \xFCbernehmen." with CR LF, an empty topic, a last one with LF only.
  const std::string topics =
      "; comment\r\n\r\n.topic 10001\r\n\xC4nderungen \xFC"
      "bernehmen.\r\nZweite Zeile.\r\n\r\n.topic 10002\r\n\r\n.topic 10003\nAllgemein\n";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(dir / "help" / "cshelp.txt", std::ios::binary) << topics;
  const std::string source = (dir / "help").string() + "::/cshelp.txt";
  // The text comes back as UTF-8 with LF line ends and without the blank line before the next
  // topic. The literal is split because "be" would otherwise be read as further hex digits of the
  // escape.
  EXPECT_EQ(ContextHelpText(source, 10001),
            "\xC3\x84nderungen \xC3\xBC"
            "bernehmen.\nZweite Zeile.");
  EXPECT_EQ(ContextHelpText(source, 10002), "Allgemein") << "an empty topic";
  EXPECT_EQ(ContextHelpText(source, 4711), "Allgemein");
  // Without the file there is no general topic to fall back to, so the text is empty.
  EXPECT_EQ(ContextHelpText((dir / "none").string() + "::/cshelp.txt", 10001), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
