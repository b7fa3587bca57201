#include "recognition/result_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "data/datei.h"
#include "data/tests/measurement_globals.h"
#include "data/tests/peak_memory.h"
#include "data/tests/result_globals.h"
#include "platform/testing/test_support.h"

namespace {

std::string Path(const char* name) { return velmora::testing::TestDir() + "/" + name; }
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ResultSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    g_MethodFlags = ALGO_EUKLID | ALGO_DFA;
    // Window 3..6: Euklid 1, 1, 2, 2 (no class reaches more than half), DFA 2 three times.
    ResultGlobals::Mark(3, 1, 0, 0, 0, 2, 0.5f);
    ResultGlobals::Mark(4, 1, 0, 0, 0, 2, 0.75f);
    ResultGlobals::Mark(5, 2, 0, 0, 0, 1, 0.25f);
    ResultGlobals::Mark(6, 2, 0, 0, 0, 2, 1.0f);
  }
  void Run(const char* file) {
    g_szMessFile = file;
    set.ReplaceCurrentResults();
  }
  FreshDataModel fresh_;
  ResultGlobals globals_;
  CResultSet set;
};

TEST_F(ResultSetTest, AddReplaceAndBlockSummary) {
  Run("/data/a.nos");
  Run("/data/b.nos");
  Run("/data/a.nos");  // the second run of a replaces its first
  ASSERT_EQ(set.Entries(), 8u);
  EXPECT_EQ(set.m_FileNames, (std::vector<std::string>{"/data/b.nos", "/data/a.nos"}));
  const auto blocks = set.Blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].file, 0u);
  EXPECT_EQ(set.m_ClassNames, (std::vector<std::string>{"none", "Coffee", "Tea"}));
  EXPECT_EQ(set.m_Results[0][1], -1.0);  // Korrelation did not run

  const auto list = set.Summarise(blocks[0], CResultSet::Rule::AtLeastHalf, CResultSet::NanMeans::Skip);
  EXPECT_EQ(list.first, 3);
  EXPECT_EQ(list.last, 6);
  EXPECT_EQ(list.winner[0], 2);  // the highest class with half of the span
  EXPECT_EQ(list.winner[1], -1);
  EXPECT_EQ(list.winner[4], 2);
  EXPECT_NEAR(list.dfa, (0.5 + 0.75 + 1.0) / 3, 1e-6);
  EXPECT_EQ(list.present, 0x11u);
  const auto print = set.Summarise(blocks[0], CResultSet::Rule::MoreThanHalf, CResultSet::NanMeans::Skip);
  EXPECT_EQ(print.winner[0], -1);  // exactly half is no winner in the printout
  EXPECT_EQ(print.winner[4], 2);

  // Results found with another pattern file start a new set.
  g_szMusterFile = "/data/other.mus";
  Run("/data/c.nos");
  EXPECT_EQ(set.Entries(), 4u);
  EXPECT_EQ(set.m_FileNames, std::vector<std::string>{"/data/c.nos"});
}

TEST_F(ResultSetTest, PlsColumnsThatChangeKeepEveryEntryItsRow) {
  g_MethodFlags |= ALGO_PLS_PREDICTION;
  *g_pDescriptorNames = {"Caffeine"};
  g_pPlsPrediction->ReSize(10, 1);
  *g_pPlsPrediction = 2.0;
  Run("/data/a.nos");
  *g_pDescriptorNames = {"Caffeine", "Acid"};
  g_pPlsPrediction->ReSize(10, 2);
  *g_pPlsPrediction = 3.0;
  Run("/data/b.nos");
  ASSERT_EQ(set.m_Pls.size(), set.Entries());
  EXPECT_TRUE(std::isnan(set.m_Pls[0][0]));  // the earlier block's values no longer fit the names
  EXPECT_EQ(set.m_Pls[0].size(), 2u);
  EXPECT_EQ(set.m_Pls[7][1], 3.0);
  // Without a prediction the rows are missing values.
  g_MethodFlags = ALGO_EUKLID;
  Run("/data/c.nos");
  ASSERT_EQ(set.m_Pls.size(), 12u);
  EXPECT_TRUE(std::isnan(set.m_Pls[11][0]));
  const auto s = set.Summarise(set.Blocks()[1], CResultSet::Rule::AtLeastHalf, CResultSet::NanMeans::Skip);
  EXPECT_EQ(s.present & CResultSet::kPlsBit, CResultSet::kPlsBit);
  EXPECT_DOUBLE_EQ(s.plsMeans[1], 3.0);
}

TEST_F(ResultSetTest, WindowFileReadsBackEqual) {
  g_MethodFlags |= ALGO_PLS_PREDICTION;
  *g_pDescriptorNames = {"Caffeine"};
  g_pPlsPrediction->ReSize(10, 1);
  for (int r = 1; r <= 10; ++r) (*g_pPlsPrediction)(r, 1) = r * 10.0;
  (*g_pPlsPrediction)(4, 1) = std::nan("");
  g_Method.m_bChannels[0] = g_Method.m_bChannels[17] = 1;
  g_Method.m_nSections = 0x3F;
  Run("/data/a.nos");
  Run("/data/b b.nos");
  const std::string path = Path("set.vez");
  ASSERT_TRUE(set.WriteResultFile(path));
  EXPECT_EQ(g_Method.m_nSections, 0x3F);
  const std::string bytes = Bytes(path);
  EXPECT_NE(bytes.find("[Summary]\r\n; qualify (euclid, correlation, mahalanobis, ANN, DFA)\r\n"
                       "Euk\tKor\tMah\tNeu\tDFA\tTime\tDataFiles\r\n2\t-1\t-1\t-1\t2/0.75\t3-6\t/data/a.nos\r\n"),
            std::string::npos)
      << bytes;
  // The mean of a block with a missing value is left empty.
  EXPECT_NE(bytes.find("; quantify (PLS)\r\nCaffeine\ttime\r\n\t3-6\t/data/a.nos\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("[PLS]\r\n; /data/a.nos\r\nDescriptor = Caffeine\r\n3\t30.0000\r\n4\r\n5\t50.0000\r\n"),
            std::string::npos);

  for (int round = 0; round < 2; ++round) {  // a reload and a second save change nothing
    CResultSet back;
    ASSERT_TRUE(back.ReadResultFile(path));
    EXPECT_EQ(back.m_szResultFile, path);
    EXPECT_EQ(back.m_szPatternFile, "/data/set.mus");
    EXPECT_EQ(back.m_ClassNames, set.m_ClassNames);  // no blank grows in front of the names
    EXPECT_EQ(back.m_FileNames, set.m_FileNames);
    EXPECT_EQ(back.m_SampleNumbers, set.m_SampleNumbers);
    EXPECT_EQ(back.m_Results, set.m_Results);
    EXPECT_EQ(back.m_Descriptors, set.m_Descriptors);
    ASSERT_EQ(back.m_Pls.size(), set.m_Pls.size());
    EXPECT_TRUE(std::isnan(back.PlsAt(1, 0)));  // too few fields: a missing value
    EXPECT_EQ(back.m_Pls[2][0], 50.0);
    EXPECT_EQ(back.m_bChannels[0], 1);
    EXPECT_EQ(back.m_bChannels[17], 1);
    EXPECT_EQ(back.m_bChannels[1], 0);
    ASSERT_TRUE(back.WriteResultFile(path));
  }
}

// The window writer's block mean is "%-5.4f" while that text takes at most
// 11 characters; only the appending writer counts its leading tab.
TEST_F(ResultSetTest, WindowFileMeanTakesElevenCharactersWithoutATab) {
  g_MethodFlags |= ALGO_PLS_PREDICTION;
  *g_pDescriptorNames = {"Caffeine"};
  g_pPlsPrediction->ReSize(10, 1);
  const struct {
    double mean;
    const char* text;
  } cases[] = {{100003.125, "100003.1250"}, {1000003.125, "1.0000e+06"}, {-10000.5, "-10000.5000"}, {2.5, "2.5000"}};
  for (const auto& c : cases) {
    *g_pPlsPrediction = c.mean;
    CResultSet one;
    g_szMessFile = "/data/a.nos";
    one.ReplaceCurrentResults();
    const std::string path = Path("mean.vez");
    ASSERT_TRUE(one.WriteResultFile(path));
    EXPECT_NE(Bytes(path).find("Caffeine\ttime\r\n" + std::string(c.text) + "\t3-6\t/data/a.nos\r\n"),
              std::string::npos)
        << c.mean;
  }
}

TEST_F(ResultSetTest, EmptySetIsNotSavedAndUnreadableFilesEmptyTheSet) {
  const std::string path = Path("old.vez");
  std::ofstream(path) << "kept";
  EXPECT_FALSE(set.WriteResultFile(path));
  EXPECT_EQ(Bytes(path), "kept");

  Run("/data/a.nos");
  EXPECT_FALSE(set.ReadResultFile(""));
  EXPECT_EQ(set.Entries(), 4u);  // an empty path leaves the set alone
  EXPECT_FALSE(set.ReadResultFile(Path("missing.vez")));
  EXPECT_EQ(set.Entries(), 0u);
  for (const std::string& p : velmora::testing::SpecialFilePaths("vez")) EXPECT_FALSE(set.ReadResultFile(p)) << p;
}

TEST_F(ResultSetTest, ReadsTheAppendingWritersFile) {
  *g_pDescriptorNames = {"Caffeine"};
  g_pPlsPrediction->ReSize(10, 1);
  *g_pPlsPrediction = 1.5;
  const std::string path = Path("append.vez");
  ASSERT_TRUE(CDatei::WriteResultFile(path.c_str(), true));
  ASSERT_TRUE(CDatei::WriteResultFile(path.c_str(), false));
  ASSERT_TRUE(set.ReadResultFile(path));
  EXPECT_EQ(set.Entries(), 8u);  // the range rows are skipped
  EXPECT_EQ(set.Blocks().size(), 1u);
  EXPECT_EQ(set.m_ClassNames[1], "Coffee");
  EXPECT_EQ(set.m_Pls.size(), 10u);  // each PLS part's mean line reads as one more row
  EXPECT_DOUBLE_EQ(set.m_DfaValues[1], 0.75);

  // Channel digits: a shorter value clears the flag at its length.
  set.m_bChannels[5] = set.m_bChannels[9] = 1;
  ASSERT_TRUE(set.ReadResultText("x.vez", "[Result-Method]\nChannels = 11111\n"));
  EXPECT_EQ(set.m_bChannels[4], 1);
  EXPECT_EQ(set.m_bChannels[5], 0);
  EXPECT_EQ(set.m_bChannels[9], 1);
}

// Shapes that once cost time or memory far beyond the file's size: many
// distinct file names, many descriptors with many rows that hold no value.
TEST_F(ResultSetTest, ReadingStaysInProportionToTheFile) {
  std::string text = "[Data]\n";
  constexpr int kFiles = 400000;
  for (int i = 0; i < kFiles; ++i)
    text += "1\t1\t1\t1\t1/0.5\t" + std::to_string(i) + "\tf" + std::to_string(i) + "\t\n";
  text += "1\t1\t1\t1\t1/0.5\t7\tf3\t\n";  // a known name keeps its index
  ASSERT_TRUE(set.ReadResultText("names.vez", text));
  ASSERT_EQ(set.m_FileNames.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(set.m_FileIndex.back(), 3u);
  EXPECT_EQ(set.m_FileNames[kFiles - 1], "f" + std::to_string(kFiles - 1));

  constexpr int kNames = 6000;
  text = "[PLS]\n";
  for (int i = 0; i < kNames; ++i) text += "Descriptor\n";
  for (int i = 0; i < kNames; ++i) text += "x\n";
  const std::size_t before = velmora::testing::PeakResidentBytes();
  ASSERT_TRUE(set.ReadResultText("pls.vez", text));
  EXPECT_EQ(set.m_Descriptors.size(), static_cast<std::size_t>(kNames));
  EXPECT_EQ(set.m_Pls.size(), static_cast<std::size_t>(kNames));
  EXPECT_TRUE(std::isnan(set.PlsAt(kNames - 1, kNames - 1)));
  EXPECT_LT(velmora::testing::PeakResidentBytes() - before, std::size_t{48} << 20);
}

TEST_F(ResultSetTest, KeepEntriesRenumbersTheFiles) {
  Run("/data/a.nos");
  Run("/data/b.nos");
  Run("/data/c.nos");
  std::vector<bool> keep(12, true);
  for (int e = 4; e < 8; ++e) keep[static_cast<std::size_t>(e)] = false;  // all of b
  keep[9] = false;                                                      // one entry of c
  set.KeepEntries(keep);
  EXPECT_EQ(set.m_FileNames, (std::vector<std::string>{"/data/a.nos", "/data/c.nos"}));
  EXPECT_EQ(set.Entries(), 7u);
  EXPECT_EQ(set.m_FileIndex[6], 1u);
  EXPECT_EQ(set.m_SampleNumbers[4], 3u);
  EXPECT_EQ(set.m_SampleNumbers[5], 5u);
}

}  // namespace

TEST_F(ResultSetTest, SampleNumbersFarApartKeepTheSpanInRange) {
  // Sample numbers are read from the file; their distance can exceed an int.
  const std::string text =
      "[Summary]\r\n\r\n[Data]\r\n"
      "1\t-1\t-1\t-1\t-1/0.00\t0\t/data/a.nos\t\r\n"
      "1\t-1\t-1\t-1\t-1/0.00\t2147483647\t/data/a.nos\t\r\n";
  ASSERT_TRUE(set.ReadResultText("far.vez", text));
  const auto blocks = set.Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  const auto s = set.Summarise(blocks[0], CResultSet::Rule::AtLeastHalf, CResultSet::NanMeans::Skip);
  EXPECT_EQ(s.span, std::numeric_limits<int>::max());
  EXPECT_EQ(s.winner[0], -1);  // two of the span are far from half
}
