#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/datei_files.h"
#include "data/globals.h"
#include "data/method_codes.h"
#include "files_fixture.h"
#include "peak_memory.h"

using files_test::Golden;
using files_test::ReadBytes;
using files_test::TestPath;
using files_test::WriteBytes;

namespace {

class PatternFileTest : public files_test::PatternStore {
 protected:
  // Reads text as a headed pattern file.
  static int Read(const std::string& text) { return CDateiFiles::ReadPatternText("test.mus", text); }

  // The set of the golden file patterns_pls.mus.
  static void FillGoldenSet() {
    g_nPatternChannels = 4;
    g_strMusterComment = "Two coffees\nand a tea";
    AddPattern("Coffee", {0.5f, 1.25f, 100.0f, -2.75f}, "run1.nos");
    AddPattern("Tea", {0.25f, 0.0f, -1.0f, 3.0f});
    AddPattern("Coffee", {0.75f, 1.5f, 99.5f, -2.5f}, "run3.nos");
    *g_pDescriptorNames = {"Caffeine", "Acid value"};
    g_pPlsReference->ReSize(3, 2);
    *g_pPlsReference << 1.5 << 2.0 << 1234567.0 << 0.5 << -3.25 << 123456.5;
    g_Method.m_nFirst = 1;
    g_Method.m_nLast = 20;
    g_Method.m_nOffset = 0;
    g_Method.m_nRange = 20;
    g_Method.m_nProcedure = PROCEDURE_TIME_RANGE;
    g_Method.m_bPatternUsed = 1;
  }

  // A file of the headed form with the given data and PLS lines.
  static std::string File(const std::string& data, const std::string& pls = "", const char* channels = "3") {
    return std::string("[FileInfo]\r\nVersion = 2.2\r\nChannels = ") + channels + "\r\nMeasurement = Yes\r\n[Data]\r\n" +
           data + (pls.empty() ? "" : "[PLS]\r\n" + pls);
  }
};

// Rows of one substance with three channels.
std::string Rows(int n) {
  std::string rows;
  for (int i = 0; i < n; ++i) rows += "A\t1\t2\t3\r\n";
  return rows;
}

// Replaces the "Created" line, the one line that depends on the clock.
std::string WithCreated(std::string bytes, const std::string& created) {
  size_t b = bytes.find("Created = ");
  size_t e = bytes.find("\r\n", b);
  return bytes.replace(b, e - b, "Created = " + created);
}

TEST_F(PatternFileTest, WritesTheGoldenFile) {
  FillGoldenSet();
  const int mask = g_Method.m_nSections;
  const std::string path = TestPath("set.mus");
  ASSERT_EQ(CDateiFiles::WritePatternFile(path.c_str(), kPatternFileVersion), 0);
  EXPECT_EQ(WithCreated(ReadBytes(path), "12/19/26 01:11:00"), Golden("patterns_pls.mus"));
  EXPECT_EQ(g_Method.m_nSections, mask);  // the method's mask is put back
  EXPECT_EQ(g_szMusterFile, path);
  ASSERT_EQ(g_pRecentPatternFiles->GetSize(), 1);
  EXPECT_EQ((*g_pRecentPatternFiles)[0], path);
  EXPECT_EQ(g_szMusterCreated.back(), '\n');
  EXPECT_EQ(g_szMusterCreated.size(), 18u);
}

TEST_F(PatternFileTest, ReadsTheGoldenFile) {
  const std::string path = TestPath("set.mus");
  WriteBytes(path, Golden("patterns_pls.mus"));
  g_bPlsModelValid = 1;
  ASSERT_EQ(CDateiFiles::ReadPatternFile(path.c_str()), 0);
  ASSERT_EQ(g_nPatterns, 3);
  EXPECT_EQ(g_nPatternChannels, 4);
  EXPECT_EQ(g_nSubstances, 2);
  EXPECT_EQ(Substance(1), "Coffee");
  EXPECT_EQ(Substance(2), "Tea");
  EXPECT_EQ(g_pMusterKlasse->GetAt(3), g_pMusterKlasse->GetAt(1));
  EXPECT_FLOAT_EQ(g_pMusterDaten->GetAt(1, 4), -2.75f);
  EXPECT_FLOAT_EQ(g_pMusterDaten->GetAt(3, 3), 99.5f);
  EXPECT_EQ(g_pMusterDatei->GetString(1), "run1.nos");
  EXPECT_EQ(g_pMusterDatei->GetString(2), "No substance");
  EXPECT_EQ(g_strMusterComment, "Two coffees\nand a tea");
  EXPECT_EQ(g_szMusterCreated, " 12/19/26 01:11:00");
  EXPECT_EQ(*g_pDescriptorNames, (CStringArray{"Caffeine", "Acid value"}));
  ASSERT_EQ(g_pPlsReference->Nrows(), 3);
  EXPECT_DOUBLE_EQ((*g_pPlsReference)(2, 1), 1234600.0);
  EXPECT_DOUBLE_EQ((*g_pPlsReference)(3, 2), 123460.0);
  EXPECT_EQ(g_bPlsModelValid, 0);
  EXPECT_EQ((*g_pRecentPatternFiles)[0], path);
}

TEST_F(PatternFileTest, RoundTripIntoAnEmptySet) {
  FillGoldenSet();
  g_strMusterComment = "; not a comment line\nkept";
  const std::string path = TestPath("round.mus");
  ASSERT_EQ(CDateiFiles::WritePatternFile(path.c_str(), kPatternFileVersion), 0);
  CDateiFiles::ClearPatterns();
  ASSERT_EQ(CDateiFiles::ReadPatternFile(path.c_str()), 0);
  EXPECT_EQ(g_nPatterns, 3);
  EXPECT_FLOAT_EQ(g_pMusterDaten->GetAt(2, 4), 3.0f);
  EXPECT_EQ(g_strMusterComment, "kept");
  EXPECT_DOUBLE_EQ((*g_pPlsReference)(1, 2), 2.0);

  // A comment line that reads as a section line stays a comment line.
  g_strMusterComment = "[Data]\nB\t1\t2\t3\t4";
  ASSERT_EQ(CDateiFiles::WritePatternFile(path.c_str(), kPatternFileVersion), 0);
  CDateiFiles::ClearPatterns();
  ASSERT_EQ(CDateiFiles::ReadPatternFile(path.c_str()), 0);
  EXPECT_EQ(g_nPatterns, 3);
  EXPECT_EQ(g_strMusterComment, " [Data]\nB\t1\t2\t3\t4");
}

TEST_F(PatternFileTest, ResultCodes) {
  struct Case {
    const char* name;
    std::string text;
    int result;
    int patterns;
  } cases[] = {
      {"TooManyChannels", File("A\t1\t2\t3\r\n", "", "19"), FILE_ERR_TOO_MANY_CHANNELS, 0},
      {"NegativeChannels", File("A\t1\t2\t3\r\n", "", "-4"), FILE_ERR_TOO_MANY_CHANNELS, 0},
      {"TooFewFieldsAreSkipped", File("A\t1\t2\r\nB\t1\t2\t3\r\n"), 0, 1},
      {"ExtraReferenceValue", File("A\t1\t2\t3\r\n", "Descriptor = d\r\n1\t2\r\n"), FILE_ERR_PLS_MISMATCH, 1},
      {"NoDescriptorsNoReferenceData", File("A\t1\t2\t3\r\n", "5\r\n"), 0, 1},
      {"PatternLimit", File(Rows(kPatterns + 1)),
       FILE_ERR_PATTERN_LIMIT, kPatterns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDateiFiles::ClearPatterns();
    EXPECT_EQ(Read(c.text), c.result);
    EXPECT_EQ(g_nPatterns, c.patterns);
  }
  EXPECT_EQ(g_pPlsReference->Nrows(), 0);
}

TEST_F(PatternFileTest, ReferenceRowsFollowThePatterns) {
  // Ten patterns, eight rows: rows 9 and 10 are zero and the read says so.
  std::string data, rows = "Descriptor = d\r\n";
  for (int i = 1; i <= 10; ++i) data += "A\t1\t2\t3\r\n";
  for (int i = 1; i <= 8; ++i) rows += std::to_string(i) + "\r\n";
  EXPECT_EQ(Read(File(data, rows)), FILE_ERR_PLS_MISMATCH);
  ASSERT_EQ(g_pPlsReference->Nrows(), 10);
  EXPECT_EQ((*g_pPlsReference)(8, 1), 8.0);
  EXPECT_EQ((*g_pPlsReference)(9, 1), 0.0);
  EXPECT_EQ((*g_pPlsReference)(10, 1), 0.0);

  // Appended to a set without reference data, the rows of the file belong to
  // the file's own patterns.
  CDateiFiles::ClearPatterns();
  EXPECT_EQ(Read(File("A\t1\t2\t3\r\nA\t1\t2\t3\r\n")), 0);
  EXPECT_EQ(Read(File("B\t1\t2\t3\r\n", "Descriptor = d\r\n7\r\n")), FILE_ERR_PLS_MISMATCH);
  ASSERT_EQ(g_pPlsReference->Nrows(), 3);
  EXPECT_EQ((*g_pPlsReference)(1, 1), 0.0);
  EXPECT_EQ((*g_pPlsReference)(3, 1), 7.0);
}

TEST_F(PatternFileTest, AppendingAndSubstances) {
  EXPECT_EQ(Read(File("A\t1\t2\t3\r\n")), 0);
  EXPECT_EQ(Read(File("a\t1\t2\t3\r\n")), 0);  // another substance: names are compared exactly
  EXPECT_EQ(g_nSubstances, 2);
  EXPECT_EQ(Read(File("A\t1\t2\t3\t4\r\n", "", "4")), FILE_ERR_PATTERN_CHANNELS);
  EXPECT_EQ(g_nPatterns, 2);

  // More substances than the per-substance arrays hold are refused.
  CDateiFiles::ClearPatterns();
  g_nMaxSubstances = 2;
  EXPECT_EQ(Read(File("A\t1\t2\t3\r\nB\t1\t2\t3\r\nC\t1\t2\t3\r\nA\t4\t5\t6\r\n")), FILE_ERR_SUBSTANCE_LIMIT);
  EXPECT_EQ(g_nSubstances, 2);
  EXPECT_EQ(g_nPatterns, 3);
  EXPECT_EQ(Substance(3), "A");
}

TEST_F(PatternFileTest, NewerVersionIsAnnouncedAndRead) {
  std::string text = File("A\t1\t2\t3\r\n");
  text.replace(text.find("2.2"), 3, "2.3");
  EXPECT_EQ(Read(text), 0);
  EXPECT_EQ(g_nPatterns, 1);
  ASSERT_EQ(ui_.count(), 1u);
  EXPECT_EQ(ui_.last().stringId, IDS_FILE_VERSION_NEWER);
  EXPECT_EQ(Read(File("A\t1\t2\t3\r\n")), 0);
  EXPECT_EQ(ui_.count(), 1u);  // 2.2 is not newer
}

// A measurement file is no pattern set: refused whole, without the version
// message of its newer measurement format, and the set keeps what it held.
TEST_F(PatternFileTest, AMeasurementFileIsRefused) {
  EXPECT_EQ(Read(File("A\t1\t2\t3\r\n")), 0);
  ui_.Clear();
  const std::string measurement =
      "[FileInfo]\r\nVersion = 2.3\r\nChannels = 3\r\n\r\n[Channels]\r\nS1\tTin\t1.000\r\n\r\n"
      "[Data]\r\n1.0043\t1.0\t2.0\t3.0\r\n1.0044\t1.0\t2.0\t3.0\r\n";
  EXPECT_EQ(Read(measurement), FILE_ERR_MEASUREMENT_FILE);
  EXPECT_EQ(g_nPatterns, 1);
  EXPECT_EQ(g_nSubstances, 1);
  EXPECT_EQ(ui_.count(), 0u);
}

TEST_F(PatternFileTest, FileWithoutVersionLeavesNothingForTheHeaderlessReader) {
  EXPECT_EQ(Read(File("A\t1\t2\t3\r\n")), 0);
  std::string text = "[Data]\r\nB\t1\t2\t3\r\n[PLS]\r\nDescriptor = d\r\n";
  EXPECT_EQ(Read(text), FILE_ERR_NOT_PATTERN_FILE);
  EXPECT_EQ(g_nPatterns, 1);
  EXPECT_EQ(g_nSubstances, 1);
  EXPECT_TRUE(g_pDescriptorNames->empty());
  EXPECT_EQ(CDateiFiles::ReadPatternFile(TestPath("missing.mus").c_str()), FILE_ERR_NOT_PATTERN_FILE);
}

TEST_F(PatternFileTest, FailedWriteChangesNothing) {
  FillGoldenSet();
  g_szMusterFile = "old.mus";
  const std::string path = TestPath("kept.mus");
  WriteBytes(path, "old contents");
  platform::SetFileWriteFaultForTesting(platform::FileWriteFault::Sync);
  EXPECT_EQ(CDateiFiles::WritePatternFile(path.c_str(), kPatternFileVersion), FILE_ERR_CANNOT_WRITE);
  EXPECT_EQ(ReadBytes(path), "old contents");
  EXPECT_EQ(g_szMusterFile, "old.mus");
  EXPECT_EQ(g_pRecentPatternFiles->GetSize(), 0);
  EXPECT_EQ(CDateiFiles::WritePatternFile(TestPath("no/dir.mus").c_str(), 2.2f), FILE_ERR_CANNOT_WRITE);
  chmod(path.c_str(), 0444);
  EXPECT_EQ(CDateiFiles::WritePatternFile(path.c_str(), kPatternFileVersion), FILE_ERR_CANNOT_WRITE);
  EXPECT_EQ(ReadBytes(path), "old contents");
  EXPECT_EQ(g_szMusterFile, "old.mus");
}

TEST_F(PatternFileTest, WithoutPlsSectionOrOldVersion) {
  FillGoldenSet();
  const std::string path = TestPath("old.mus");
  ASSERT_EQ(CDateiFiles::WritePatternFile(path.c_str(), 2.1f), 0);
  EXPECT_EQ(ReadBytes(path).find("[PLS]"), std::string::npos);
  g_pPlsReference->ReSize(2, 2);  // rows that do not fit the patterns
  ASSERT_EQ(CDateiFiles::WritePatternFile(path.c_str(), 2.2f), 0);
  EXPECT_EQ(ReadBytes(path).find("[PLS]"), std::string::npos);
}

TEST_F(PatternFileTest, HeaderlessFile) {
  const std::string path = TestPath("old.mus");
  WriteBytes(path, Golden("headerless.mus"));
  ASSERT_EQ(CDateiFiles::ReadOldPatternFile(path.c_str()), 0);
  ASSERT_EQ(g_nPatterns, 2);
  EXPECT_EQ(g_nPatternChannels, 3);
  EXPECT_EQ(Substance(2), "B");
  EXPECT_FLOAT_EQ(g_pMusterDaten->GetAt(2, 3), 6.0f);
  EXPECT_EQ(g_szMusterFile, path);

  // The last line is read also without a line end; channel flags above the
  // set's channels are cleared.
  CDateiFiles::ClearPatterns();
  g_pKanalFlag->SetAt(1, 15);
  g_pKanalFlag->SetAt(1, 14);
  EXPECT_EQ(CDateiFiles::ReadOldPatternText("x", "A 1 2\nB 3 4"), 0);
  EXPECT_EQ(g_nPatterns, 2);
  EXPECT_EQ(g_pKanalFlag->GetAt(15), 0);
  EXPECT_EQ(g_pKanalFlag->GetAt(14), 1);

  EXPECT_EQ(CDateiFiles::ReadOldPatternText("x", "C 1 2 3\n"), FILE_ERR_PATTERN_CHANNELS);
  CDateiFiles::ClearPatterns();
  g_nSamples = 5;
  g_nMeasChannels = 4;
  EXPECT_EQ(CDateiFiles::ReadOldPatternText("x", "C 1 2 3\n"), FILE_ERR_CHANNELS_DIFFER);
  EXPECT_EQ(g_nPatterns, 1);
  g_nSamples = 0;
  CDateiFiles::ClearPatterns();
  EXPECT_EQ(CDateiFiles::ReadOldPatternText("x", ""), FILE_ERR_NOT_PATTERN_FILE);
  EXPECT_EQ(CDateiFiles::ReadOldPatternText("x", std::string(19, 'x') + " 1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 1\n"),
            FILE_ERR_TOO_MANY_CHANNELS);
}

TEST_F(PatternFileTest, ClearPatternsEmptiesTheSet) {
  FillGoldenSet();
  g_NetClassNames = {"n"};
  g_bMusterSaved = 0;
  g_bPlsModelValid = 1;
  CDateiFiles::ClearPatterns();
  EXPECT_EQ(g_nPatterns, 0);
  EXPECT_EQ(g_nSubstances, 0);
  EXPECT_EQ(g_SubstanceNames, CNameArray{"No substance"});
  EXPECT_TRUE(g_NetClassNames.empty());
  EXPECT_EQ(g_nPatternChannels, g_nSensors);
  EXPECT_EQ(g_bMusterSaved, 1);
  EXPECT_TRUE(g_pDescriptorNames->empty());
  EXPECT_EQ(g_pPlsReference->Nrows(), 0);
  EXPECT_EQ(g_bPlsModelValid, 0);
  EXPECT_EQ(g_strMusterComment, "Two coffees\nand a tea");  // the comment is not touched
}

}  // namespace

TEST_F(PatternFileTest, ReferenceMatrixFitsThePatternsAfterARefusal) {
  // A "Channels" line that the set refuses, after a [PLS] section named a
  // descriptor: the read stops, and the patterns read so far keep rows.
  EXPECT_EQ(Read("[FileInfo]\r\nVersion = 2.2\r\n[Data]\r\nA\t1\r\n[PLS]\r\nDescriptor = X\r\n[FileInfo]\r\n"
                 "Channels = 4\r\n"),
            FILE_ERR_PATTERN_CHANNELS);
  EXPECT_EQ(g_nPatterns, 1);
  ASSERT_EQ(g_pDescriptorNames->size(), 1u);
  EXPECT_EQ(g_pPlsReference->Nrows(), 1);
  EXPECT_EQ(g_pPlsReference->Ncols(), 1);
}

TEST_F(PatternFileTest, RowsWithoutChannelCountKeepNoOldValues) {
  g_nPatternChannels = 3;
  AddPattern("Old", {7.0f, 8.0f, 9.0f});
  CDateiFiles::ClearPatterns();
  g_nPatternChannels = 3;
  EXPECT_EQ(Read("[FileInfo]\r\nVersion = 2.2\r\n[Data]\r\nA\r\n"), 0);
  ASSERT_EQ(g_nPatterns, 1);
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(g_pMusterDaten->GetAt(1, c), 0.0f) << c;
}

TEST_F(PatternFileTest, ByteOrderMarkAndDoubledCarriageReturnsStillReadAsHeaded) {
  const std::string lf = "[FileInfo]\nVersion = 2.2\nChannels = 3\nMeasurement = Yes\n[Comment]\nnote\n[Data]\nA\t1\t2\t3\tm.nos\n";
  std::string crcrlf;
  for (char c : lf) c == '\n' ? crcrlf += "\r\r\n" : crcrlf += c;
  for (const std::string& text : {"\xEF\xBB\xBF" + lf, crcrlf}) {
    CDateiFiles::ClearPatterns();
    ASSERT_EQ(Read(text), 0);
    ASSERT_EQ(g_nPatterns, 1);
    EXPECT_EQ(g_SubstanceNames[static_cast<size_t>(g_pMusterKlasse->GetAt(1))], "A");
    EXPECT_EQ(g_pMusterDaten->GetAt(1, 3), 3.0f);
    EXPECT_EQ(g_pMusterDatei->GetString(1), "m.nos");
    EXPECT_EQ(g_strMusterComment, "note");
  }
}

TEST_F(PatternFileTest, HeaderlessReaderHoldsOneLineAtATime) {
  // 16 MB of empty lines after one pattern: once kept line by line, that took
  // more than 500 MB.
  const std::string path = TestPath("feeds.mus");
  WriteBytes(path, "A 1 2 3\n" + std::string(std::size_t{16} << 20, '\n') + "B 4 5 6\n");
  const std::size_t before = velmora::testing::PeakResidentBytes();
  ASSERT_EQ(CDateiFiles::ReadOldPatternFile(path.c_str()), 0);
  EXPECT_EQ(g_nPatterns, 2);
  EXPECT_LT(velmora::testing::PeakResidentBytes() - before, std::size_t{64} << 20);
}

TEST_F(PatternFileTest, ReadersRefuseSpecialFiles) {
  std::vector<std::string> special = velmora::testing::SpecialFilePaths("mus");
  special.push_back(TestPath(""));
  for (const std::string& p : special) {
    EXPECT_EQ(CDateiFiles::ReadPatternFile(p.c_str()), FILE_ERR_NOT_PATTERN_FILE) << p;
    EXPECT_EQ(CDateiFiles::ReadOldPatternFile(p.c_str()), FILE_ERR_NOT_PATTERN_FILE) << p;
    CMethodParams m;
    EXPECT_EQ(CDateiFiles::ReadMethodFile(&m, p.c_str(), nullptr), 0) << p;
  }
  EXPECT_EQ(g_nPatterns, 0);
}
