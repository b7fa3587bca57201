/*
 * Checks the classification result file that CDatei::WriteResultFile creates, extends and
 * overwrites. The fixture marks samples 3 to 6 with classes, the writer turns that window into one
 * line per sample plus a summary line, and the tests compare the text. Settings and results travel
 * through globals, so a test changes these between calls to reach the next case.
 */
#include <gtest/gtest.h>

#include "data/datei.h"
#include "data/tests/result_globals.h"
#include "files_fixture.h"

namespace {

using files_test::ReadBytes;
using files_test::TestPath;

class ResultFileAppendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_test::UseUtc();
    // With these two methods enabled, the columns of the other three show -1, although their marks
    // are 0.
    g_MethodFlags = ALGO_EUKLID | ALGO_DFA;
    ResultGlobals::Mark(3, 1, 0, 0, 0, 2, 0.5f);
    ResultGlobals::Mark(4, 1, 0, 0, 0, 2, 0.75f);
    ResultGlobals::Mark(5, 2, 0, 0, 0, 1, 0.25f);
    ResultGlobals::Mark(6, 2, 0, 0, 0, 2, 1.0f);
    g_Method.m_nSections = 0x3F;
  }
  // The file without its "Created" line.
  static std::string Body(const std::string& path) {
    std::string bytes = ReadBytes(path);
    const std::size_t b = bytes.find("Created = ");
    // The creation line changes from run to run. It is cut out together with its CR LF, hence the
    // + 2.
    if (b != std::string::npos) bytes.erase(b, bytes.find("\r\n", b) + 2 - b);
    return bytes;
  }
  // As a member it is constructed before SetUp runs, so the matrices that Mark writes to already
  // exist there.
  ResultGlobals globals_;
};

constexpr const char* kHeader =
    "[FileInfo]\r\nVersion = 1.0\r\nPatternfile = /data/set.mus\r\n\r\n[Classes]\r\n0 = none\r\n1 = Coffee\r\n"
    "2 = Tea\r\n\r\n[Result-Method]\r\n";

// The last line sums up samples 3-6. Euk has classes 1, 1, 2, 2, and the tie goes to 1. DFA has
// class 2 three times, with the mean of those three values: (0.50 + 0.75 + 1.00) / 3 = 0.75; the
// 0.25 of class 1 is left out.
constexpr const char* kBlock =
    "\r\n[Data]\r\nEuk\tKor\tMah\tNeu\tDFA\tTime\tDataFiles\r\n"
    "1\t-1\t-1\t-1\t2/0.50\t3\t/data/run1.nos\t\r\n"
    "1\t-1\t-1\t-1\t2/0.75\t4\t/data/run1.nos\t\r\n"
    "2\t-1\t-1\t-1\t1/0.25\t5\t/data/run1.nos\t\r\n"
    "2\t-1\t-1\t-1\t2/1.00\t6\t/data/run1.nos\t\r\n"
    "1\t-1\t-1\t-1\t2/0.75\t3-6\t/data/run1.nos\t\r\n";

TEST_F(ResultFileAppendTest, HeaderOnceThenOneBlockPerCall) {
  const std::string path = TestPath("results.vez");
  ASSERT_TRUE(CDatei::WriteResultFile(path.c_str(), false));
  ASSERT_TRUE(CDatei::WriteResultFile(path.c_str(), false));
  const std::string body = Body(path);
  ASSERT_EQ(body.rfind(kHeader, 0), 0u) << body;
  const std::size_t method = body.find("\r\n[Data]");
  EXPECT_EQ(body.substr(method), std::string(kBlock) + kBlock);
  EXPECT_EQ(body.find("[Online-Method]"), std::string::npos);  // the result section alone
  EXPECT_EQ(g_Method.m_nSections, 0x3F);  // the current method keeps its mask

  // Overwrite starts the file again.
  ASSERT_TRUE(CDatei::WriteResultFile(path.c_str(), true));
  EXPECT_EQ(Body(path).substr(Body(path).find("\r\n[Data]")), kBlock);
}

TEST_F(ResultFileAppendTest, PlsPartWindowEdgesAndNetClassNames) {
  *g_pDescriptorNames = {"Caffeine"};
  g_pPlsPrediction->ReSize(10, 1);
  for (int r = 1; r <= 10; ++r) (*g_pPlsPrediction)(r, 1) = r * 0.5;
  (*g_pPlsPrediction)(6, 1) = 1234567.0;
  const std::string path = TestPath("pls.vez");
  ASSERT_TRUE(CDatei::WriteResultFile(path.c_str(), true));
  const std::string body = Body(path);
  // Large values switch to exponent form. The mean covers the window: (1.5 + 2.0 + 2.5 + 1234567)
  // / 4 = 308643.25, written as 3.0864e+05.
  EXPECT_NE(body.find("\r\n[PLS]\r\nDescriptor = Caffeine\r\n3\t\t1.5000\r\n4\t\t2.0000\r\n5\t\t2.5000\r\n"
                      "6\t\t1.2346e+06\r\n3-6\t\t3.0864e+05"),
            std::string::npos)
      << body;
  EXPECT_EQ(body.substr(body.size() - 11), "\t3.0864e+05");  // no line end after the means

  // No pattern window: the block's head lines alone.
  g_Method.m_nFirst = 20;
  ASSERT_TRUE(CDatei::WriteResultFile(path.c_str(), true));
  EXPECT_EQ(Body(path).substr(Body(path).find("\r\n[Data]")), "\r\n[Data]\r\nEuk\tKor\tMah\tNeu\tDFA\tTime\tDataFiles\r\n");

  // The net alone classified: its class names are written.
  g_Method.m_nFirst = 3;
  g_MethodFlags = ALGO_NEURONAL;
  g_NetClassNames = {"nothing", "Net A"};
  g_nNetClasses = 1;
  ASSERT_TRUE(CDatei::WriteResultFile(path.c_str(), true));
  EXPECT_NE(Body(path).find("[Classes]\r\n0 = nothing\r\n1 = Net A\r\n\r\n"), std::string::npos);

  // Classes beyond the class limit are shown but not counted.
  g_MethodFlags = ALGO_EUKLID;
  // Samples 3 to 5 get class 100, above the limit of 5 set by ResultGlobals. Sample 6 keeps class
  // 2, so this single vote decides the summary line.
  for (int s = 3; s <= 5; ++s) ResultGlobals::Mark(s, 100, 0, 0, 0, 0, 0);
  ASSERT_TRUE(CDatei::WriteResultFile(path.c_str(), true));
  EXPECT_NE(Body(path).find("100\t-1\t-1\t-1\t-1/0.00\t5\t"), std::string::npos);
  EXPECT_NE(Body(path).find("2\t-1\t-1\t-1\t-1/0.00\t3-6\t"), std::string::npos);

  EXPECT_FALSE(CDatei::WriteResultFile(TestPath("no/such/dir.vez").c_str(), true));
}

}  // namespace
