/*
 * Checks that measurements survive the way from the globals to a file and back, and that the
 * reader copes with damaged or unusual input. Writer tests fill the global sample, result and
 * event arrays, save them and compare the bytes or read them back. Reader tests put a hand-made
 * text on disk, load it and look at the return code and the globals. Reader and writer share those
 * globals, so a test that reads after writing sees its own data replaced by what the file held.
 * Further tests cover failed saves, appending, batch lists, memory use and paths that are not
 * regular files.
 */
#include "data/measurement_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <iterator>
#include <string>

#include "data/globals.h"
#include "measurement_globals.h"
#include "peak_memory.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"
#include "platform/text_file.h"

namespace {

using velmora::testing::TestDir;

// Gives an empty string for a file that cannot be opened, so the tests check the writer's return
// code before they compare contents.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes are on file before the
// reader opens it. Earlier contents are replaced.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Returns the path, not the contents, because the reader under test opens the file itself.
std::string Golden(const char* name) { return velmora::testing::SourceDir() + "/data/tests/data/" + name; }

// A file of the layout with the given [Channels] and [Data] bodies (LF ends).
std::string MakeFile(const std::string& fileInfo, const std::string& channels, const std::string& data) {
  // The first two bodies get a line end added here, so one that already has its own leaves a blank
  // line before the next section. The data body is taken as it is and must bring its own last line
  // end.
  return "[FileInfo]\n" + fileInfo + "\n[Channels]\n" + channels + "\n[Data]\n" + data;
}

std::string Crlf(const std::string& lf, const std::string& end) {
  std::string out;
  for (char c : lf) c == '\n' ? out += end : out += c;
  return out;
}

// The globals allow 10 samples and 14 channels, and the result rows carry two values each. The
// tests for the row limit and the channel limit depend on these sizes. Members are built in the
// order of declaration, so the data model is fresh before the measurement arrays are set up.
class MeasurementFileTest : public ::testing::Test {
 protected:
  FreshDataModel fresh_;
  MeasurementGlobals globals_{10, 14, 2};
  velmora::testing::RecordingUiServices ui_;
  void SetUp() override {
    g_Method.m_nSections = METHOD_COMMENT;
    g_szMessFile.clear();
  }
  std::string Path(const char* name) const { return TestDir() + "/" + name; }
};

TEST_F(MeasurementFileTest, GoldenFileReadsAndWritesBackByteForByte) {
  ASSERT_EQ(CDateiMeasurement::ReadMeasurementFile(Golden("two_blocks.nos").c_str()), 0);
  EXPECT_EQ(ui_.count(), 0u);  // version 2.3 is not announced
  EXPECT_FLOAT_EQ(g_fMessVersion, 2.3f);
  EXPECT_EQ(g_szMessCreated, "12/07/26 14:30:05");
  EXPECT_EQ(g_szDeviceInfo, "VXN3 SN 000123");
  EXPECT_EQ(g_nMeasChannels, 2);
  EXPECT_EQ(g_pMessSensorName->GetString(1), "S1");
  EXPECT_EQ(g_pMessSensorText->GetString(1), "Zinnoxid \xC3\xA4");
  // An empty sensor name is a field of its own: the second channel is read.
  EXPECT_EQ(g_pMessSensorName->GetString(2), "");
  EXPECT_EQ(g_pMessSensorText->GetString(2), "no name");
  EXPECT_DOUBLE_EQ(g_pDNull->GetAt(2), 0.25);
  EXPECT_EQ(g_Method.m_strComment, "Test run\nsecond line");

  ASSERT_EQ(g_nSamples, 3);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(2, 1), 1.1f);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(3, 2), 2.7f);
  EXPECT_EQ(g_pPhase->GetAt(1), 1);
  EXPECT_EQ(g_pPhase->GetAt(3), 4);
  // Samples count from 1 but their times from 0, so sample 3 has time 2.
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(g_pSampleTime->GetAt(n), n - 1);

  ASSERT_EQ(g_pEventList->size(), 2u);
  EXPECT_EQ((*g_pEventList)[0].sample, 1);
  EXPECT_EQ((*g_pEventList)[1].sample, 3);
  EXPECT_EQ((*g_pEventList)[1].time.wMinute, 31);
  EXPECT_EQ((*g_pEventList)[1].time.wYear, 2026);

  // Index 0 belongs to no sample. A 0 there marks that results are present, and the writer leaves
  // out the [Result] blocks without it.
  EXPECT_EQ(g_pResultFlag->GetAt(0), 0);
  EXPECT_EQ(g_pResultFlag->GetAt(1), 1);
  EXPECT_EQ(g_pResultCode->GetAt(1), 3);
  EXPECT_FLOAT_EQ(g_pResultValues->GetAt(1, 2), -1.25f);
  EXPECT_EQ(g_MessMethod.m_nSections, METHOD_COMMENT);
  EXPECT_EQ(g_szMessFile, Golden("two_blocks.nos"));

  // Cleared first, so that the 1 checked below must come from the successful write.
  g_bMessSaved = 0;
  const std::string copy = Path("copy.nos");
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(copy.c_str(), false), 0);
  EXPECT_EQ(ReadBytes(copy), ReadBytes(Golden("two_blocks.nos")));
  EXPECT_EQ(g_bMessSaved, 1);
  EXPECT_EQ(g_szMessFile, copy);
}

// Rows before the first mark, several marks at one sample and a mark behind
// the last row are all written, and the file reads back to the same bytes.
TEST_F(MeasurementFileTest, WriterKeepsEveryRowAndEveryEventMark) {
  // With marks at 3, 3, 5 and 7 the six samples fall into blocks: 1 and 2 without a mark, 3 and 4
  // behind two marks, 5 and 6 behind one, and a last block that holds only the mark for sample 7.
  g_nMeasChannels = 1;
  g_nSamples = 6;
  for (int n = 1; n <= 6; ++n) {
    g_pMessDaten->SetAt(static_cast<float>(n), n, 1);
    g_pSampleTime->SetAt(n - 1, n);
  }
  // Turns the result rows on. The two codes that follow sit on the last sample of the first block
  // and on the last sample of all, where a block cut too short would lose them.
  g_pResultFlag->SetAt(0, 0);
  g_pResultCode->SetAt(9, 2);
  g_pResultCode->SetAt(8, 6);
  g_szMessCreated = "01/02/27 09:05:07";
  // SYSTEMTIME has the weekday before the day, so this is Monday, 1 February 2027, written as
  // 02/01/27 with the month first. It differs from the creation text, so a mark made from the
  // wrong source would show.
  SYSTEMTIME t{2027, 2, 1, 1, 9, 5, 7, 0};
  *g_pEventList = {{3, t}, {3, t}, {5, t}, {7, t}};

  const std::string first = Path("first.nos");
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(first.c_str(), false), 0);
  const std::string bytes = ReadBytes(first);
  EXPECT_NE(bytes.find("\r\n\r\n[Data]\r\n1.0000\t0\t0\r\n2.0000\t0\t1\r\n\r\n[Result]\r\n0\t-1\t0"), std::string::npos);
  EXPECT_NE(bytes.find("[Data]\r\n; 02/01/27 09:05:07\r\n; 02/01/27 09:05:07\r\n3.0000"), std::string::npos);
  // The row of sample 6 starts with its time 5, then the flag -1 and the code 8 set above. The
  // block after it has a mark and no rows.
  EXPECT_NE(bytes.find("5\t-1\t8\t0.0000\t0.0000\r\n\r\n[Data]\r\n; 02/01/27 09:05:07\r\n"), std::string::npos);

  ASSERT_EQ(CDateiMeasurement::ReadMeasurementFile(first.c_str()), 0);
  ASSERT_EQ(g_nSamples, 6);
  for (int n = 1; n <= 6; ++n) EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(n, 1), static_cast<float>(n));
  ASSERT_EQ(g_pEventList->size(), 4u);
  EXPECT_EQ((*g_pEventList)[0].sample, 3);
  EXPECT_EQ((*g_pEventList)[1].sample, 3);
  EXPECT_EQ((*g_pEventList)[2].sample, 5);
  // A mark takes the number of the sample that would come next, so behind six rows it reads back
  // as 7.
  EXPECT_EQ((*g_pEventList)[3].sample, 7);
  EXPECT_EQ(g_pResultCode->GetAt(2), 9);
  EXPECT_EQ(g_pResultCode->GetAt(6), 8);

  const std::string second = Path("second.nos");
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(second.c_str(), false), 0);
  EXPECT_EQ(ReadBytes(second), bytes);
}

TEST_F(MeasurementFileTest, SingleSampleGetsItsResultRowAndNoResultsWriteNone) {
  g_nMeasChannels = 1;
  g_nSamples = 1;
  const std::string path = Path("one.nos");
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(path.c_str(), false), 0);
  EXPECT_EQ(ReadBytes(path).find("[Result]"), std::string::npos);
  // This one entry makes the difference between the two saves; the flag of sample 1 itself stays
  // -1 and is written so.
  g_pResultFlag->SetAt(0, 0);
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(path.c_str(), false), 0);
  const std::string bytes = ReadBytes(path);
  // The tail is 34 characters long: 12 for the blank line and the [Result] line, 22 for the row
  // with its line end.
  EXPECT_EQ(bytes.substr(bytes.size() - 34), "\r\n[Result]\r\n0\t-1\t0\t0.0000\t0.0000\r\n");
}

TEST_F(MeasurementFileTest, ReaderEdgeCases) {
  const std::string fileInfo = "Version = 2.3\nCreated = 12/07/26 14:30:05\nChannels = 2\n";
  const std::string channels = "a\tA\t1.0\nb\tB\t2.0\n";
  struct Case {
    const char* name;
    std::string text;
    int result;
    int samples;
  };
  // With two channels a row needs four fields: two values, the phase and the time. In the first
  // case the rows with five and with two fields drop out, which leaves 2 samples. In the second,
  // 10 of 12 rows are kept although an error is returned. A channel line needs three fields, so
  // "a" and "A" alone do not count as one.
  const Case cases[] = {
      {"wrong field counts are skipped", MakeFile(fileInfo, channels, "1\t2\t0\t0\n1\t2\t3\t0\t0\n1\t0\n3\t4\t0\t0\n"),
       0, 2},
      {"more rows than the limit", MakeFile(fileInfo, channels, Repeat("1\t2\t0\t0\n", 12)), MEAS_ERR_ROW_LIMIT, 10},
      {"too many channels", MakeFile("Version = 2.3\nChannels = 20\n", channels, "1\t2\t0\t0\n"),
       MEAS_ERR_TOO_MANY_CHANNELS, 0},
      // Refused as not this format, nothing of the file stays for the older reader.
      {"no version", MakeFile("Channels = 2\n", channels, "1\t2\t0\t0\n"), MEAS_ERR_NOT_MEAS_FILE, 0},
      {"unreadable version", MakeFile("Version = x\nChannels = 2\n", channels, ""), MEAS_ERR_NOT_MEAS_FILE, 0},
      {"no channel line", MakeFile(fileInfo, "a\tA\n", "1\t2\t0\t0\n"), MEAS_ERR_NOT_MEAS_FILE, 0},
      {"negative channel count", MakeFile(Repeat("Version = 2.3\nChannels = -2147483648\n", 10), channels, "1\t2\t0\t0\n"),
       MEAS_ERR_TOO_MANY_CHANNELS, 0},
      {"byte-order mark", "\xEF\xBB\xBF" + MakeFile(fileInfo, channels, "1\t2\t0\t0\n"), 0, 1},
      {"CR CR LF line ends", Crlf(MakeFile(fileInfo, channels, "1\t2\t0\t0\n3\t4\t0\t0\n"), "\r\r\n"), 0, 2},
      {"garbage", "\x01\x02[\n]\n\t\t\t\n;\n=\n", MEAS_ERR_NOT_MEAS_FILE, 0},
      {"short key lines", "[FileInfo]\nVersion\nDeviceInfo =\nCreated\nChannels\n", MEAS_ERR_NOT_MEAS_FILE, 0},
  };
  // The cases share one set of globals, so each read must also clear what the case before left:
  // the 10 samples of the row limit case have to be gone when the next file is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("case.nos");
    WriteBytes(path, c.text);
    EXPECT_EQ(CDateiMeasurement::ReadMeasurementFile(path.c_str()), c.result);
    EXPECT_EQ(g_nSamples, c.samples);
    EXPECT_GE(g_nMeasChannels, 0);
  }
  // The rows after a skipped one keep consecutive numbers.
  WriteBytes(Path("rows.nos"), MakeFile(fileInfo, channels, "1\t2\t0\t0\n9\t0\n3\t4\t5\t77\n"));
  ASSERT_EQ(CDateiMeasurement::ReadMeasurementFile(Path("rows.nos").c_str()), 0);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(2, 1), 3.0f);
  EXPECT_EQ(g_pPhase->GetAt(2), 5);
  // The time comes from the row's position, not from its last field: the second kept row gets 1
  // although the file says 77. The phase 5 is taken from the file.
  EXPECT_EQ(g_pSampleTime->GetAt(2), 1);
  EXPECT_EQ(ui_.count(), 0u);
}

TEST_F(MeasurementFileTest, NewerVersionIsAnnouncedOnceAndFewerChannelsClearTheirFlags) {
  // Two version lines, both newer than 2.3, must lead to one message. The channel count of 8 comes
  // from [FileInfo], although [Channels] describes only one.
  WriteBytes(Path("v24.nos"), MakeFile("Version = 2.4\nVersion = 2.5\nChannels = 8\n", "a\tA\t1\n", ""));
  ASSERT_EQ(CDateiMeasurement::ReadMeasurementFile(Path("v24.nos").c_str()), 0);
  ASSERT_EQ(ui_.count(), 1u);
  EXPECT_EQ(ui_.last().stringId, IDS_MEAS_VERSION_NEWER);
  EXPECT_EQ(g_nMeasChannels, 8);
  EXPECT_EQ(g_pKanalFlag->GetAt(8), 1);
  for (int c = 9; c <= 14; ++c) EXPECT_EQ(g_pKanalFlag->GetAt(c), 0);
}

TEST_F(MeasurementFileTest, WithoutMarksTheEventComesFromCreatedOrTheFileTime) {
  const std::string path = Path("nomarks.nos");
  // The creation text has the month first, so 03/04/25 is 4 March 2025.
  WriteBytes(path, MakeFile("Version = 2.3\nCreated = 03/04/25 10:11:12\nChannels = 1\n", "a\tA\t1\n", "1\t0\t0\n"));
  ASSERT_EQ(CDateiMeasurement::ReadMeasurementFile(path.c_str()), 0);
  ASSERT_EQ(g_pEventList->size(), 1u);
  EXPECT_EQ((*g_pEventList)[0].sample, 1);
  EXPECT_EQ((*g_pEventList)[0].time.wYear, 2025);
  EXPECT_EQ((*g_pEventList)[0].time.wMonth, 3);
  EXPECT_EQ((*g_pEventList)[0].time.wHour, 10);

  // An unreadable date forces the fallback to the file's own time.
  WriteBytes(path, MakeFile("Version = 2.3\nCreated = not a date\nChannels = 1\n", "a\tA\t1\n", "1\t0\t0\n"));
  std::tm when{};
  when.tm_year = 2021 - 1900;
  when.tm_mon = 5;
  when.tm_mday = 15;
  when.tm_hour = 8;
  // A negative value lets mktime() work out daylight saving time for that date itself.
  when.tm_isdst = -1;
  struct utimbuf times{std::mktime(&when), std::mktime(&when)};
  // Must come after the file is written, since writing sets the modification time to now.
  ASSERT_EQ(utime(path.c_str(), &times), 0);
  ASSERT_EQ(CDateiMeasurement::ReadMeasurementFile(path.c_str()), 0);
  ASSERT_EQ(g_pEventList->size(), 1u);
  EXPECT_EQ((*g_pEventList)[0].time.wYear, 2021);
  EXPECT_EQ((*g_pEventList)[0].time.wDay, 15);
}

TEST_F(MeasurementFileTest, MissingFileLeavesAnEmptyMeasurement) {
  // A count left from an earlier measurement, to show that a failed read resets it too.
  g_nSamples = 4;
  EXPECT_EQ(CDateiMeasurement::ReadMeasurementFile(Path("missing.nos").c_str()), MEAS_ERR_NOT_MEAS_FILE);
  EXPECT_EQ(g_nSamples, 0);
  EXPECT_TRUE(g_pEventList->empty());
}

// Rows of 14 channels of large values are longer than 255 characters; what
// the writer writes, the reader takes back.
TEST_F(MeasurementFileTest, LongRowsReadBack) {
  g_nMeasChannels = 14;
  g_nSamples = 2;
  // The values stay below 2^24, where a float still holds every whole number exactly, so channel
  // 14 must give 12345678 + 14 = 12345692.
  for (int c = 1; c <= 14; ++c) g_pMessDaten->SetAt(12345678.0f + static_cast<float>(c), 2, c);
  const std::string path = Path("wide.nos");
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(path.c_str(), false), 0);
  ASSERT_EQ(CDateiMeasurement::ReadMeasurementFile(path.c_str()), 0);
  ASSERT_EQ(g_nSamples, 2);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(2, 14), 12345692.0f);
}

TEST_F(MeasurementFileTest, FailedSaveLeavesFileAndStateAsTheyWere) {
  const std::string path = Path("keep.nos");
  WriteBytes(path, "old contents");
  g_nMeasChannels = 1;
  g_nSamples = 1;
  g_bMessSaved = 0;
  g_szMessFile = "before.nos";
  // A save may fail while writing or at the final rename. In both cases the old file stays, and so
  // do the saved flag, the file name and the empty creation text.
  for (auto fault : {platform::FileWriteFault::Write, platform::FileWriteFault::Rename}) {
    platform::SetFileWriteFaultForTesting(fault);
    EXPECT_EQ(CDateiMeasurement::WriteMeasurementFile(path.c_str(), false), MEAS_ERR_CANNOT_WRITE);
    EXPECT_EQ(ReadBytes(path), "old contents");
    EXPECT_EQ(g_bMessSaved, 0);
    EXPECT_EQ(g_szMessFile, "before.nos");
    EXPECT_EQ(g_szMessCreated, "");
  }
  // Switched off before the next checks, so that their failures come from the missing directory
  // and the read-only file, not from the simulated fault.
  platform::SetFileWriteFaultForTesting(platform::FileWriteFault::None);
  EXPECT_EQ(CDateiMeasurement::WriteMeasurementFile((TestDir() + "/no/such/dir.nos").c_str(), false),
            MEAS_ERR_CANNOT_WRITE);
  EXPECT_EQ(g_szMessFile, "before.nos");
  // A read-only file is not replaced, whole or appended to.
  chmod(path.c_str(), 0444);
  for (bool append : {false, true}) {
    EXPECT_EQ(CDateiMeasurement::WriteMeasurementFile(path.c_str(), append), MEAS_ERR_CANNOT_WRITE);
    EXPECT_EQ(ReadBytes(path), "old contents");
  }
  EXPECT_EQ(g_bMessSaved, 0);
}

TEST_F(MeasurementFileTest, AppendAddsOnlyTheBlocksAndMakesAMissingFileWhole) {
  g_nMeasChannels = 1;
  g_nSamples = 1;
  // A fixed creation text lets FormatMeasurement() below produce the same bytes as the append did.
  g_szMessCreated = "12/07/26 14:30:05";
  const std::string path = Path("append.nos");
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(path.c_str(), true), 0);
  const std::string whole = ReadBytes(path);
  // Finding the text with rfind() from position 0 tests for a prefix: the first append met no file
  // and wrote the header as well.
  EXPECT_EQ(whole.rfind("[FileInfo]\r\n", 0), 0u);
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(path.c_str(), true), 0);
  const std::string blocks = CDateiMeasurement::FormatMeasurement(g_szMessCreated, true);
  EXPECT_EQ(blocks.rfind("\r\n[Data]\r\n; ", 0), 0u);
  EXPECT_EQ(ReadBytes(path), whole + blocks);
}

TEST_F(MeasurementFileTest, BatchWriteTakesTheListedFileWithItsCommentOrAppendsToTheCurrentOne) {
  g_nMeasChannels = 1;
  g_nSamples = 1;
  // The number passed to the batch write indexes these lists from 0, so 1 means l1.nos and its
  // comment, which replaces the typed one in g_Method. A number equal to the list's length, here
  // 2, appends to the file named in g_szMessFile.
  g_MeasListNames = {Path("l0.nos"), Path("l1.nos")};
  g_MeasListComments = {"first", "second entry"};
  g_Method.m_nSections = METHOD_MEASUREMENT | METHOD_COMMENT;
  g_Method.m_strComment = "typed before";
  ASSERT_EQ(CDateiMeasurement::WriteBatchMeasurementFile(1), 0);
  EXPECT_EQ(g_MeasListComments[1], "second entry");
  EXPECT_EQ(g_Method.m_strComment, "second entry");
  EXPECT_NE(ReadBytes(Path("l1.nos")).find("[Comment]\r\nsecond entry\r\n"), std::string::npos);
  EXPECT_EQ(g_szMessFile, Path("l1.nos"));
  const std::size_t size = ReadBytes(Path("l1.nos")).size();
  ASSERT_EQ(CDateiMeasurement::WriteBatchMeasurementFile(2), 0);  // n = count: append
  EXPECT_GT(ReadBytes(Path("l1.nos")).size(), size);
  // The search starts at 1 to pass over the header at the start of the file; a second one would
  // mean that the append wrote a whole file again.
  EXPECT_EQ(ReadBytes(Path("l1.nos")).find("[FileInfo]", 1), std::string::npos);
  g_MeasListNames.clear();
  g_MeasListComments.clear();
}

}  // namespace

TEST_F(MeasurementFileTest, OverLongLinesOutsideTheSamplesAreNotKeptWhole) {
  // One 64 MB line in [FileInfo]: the text kept for the method reader holds
  // it cut to the line limit, so the read needs about the file's size once.
  const std::size_t lineBytes = std::size_t{64} << 20;
  const std::string path = Path("long.nos");
  {
    std::ofstream out(path, std::ios::binary);
    out << "[FileInfo]\nVersion = 2.3\nChannels = 2\nComment = ";
    // Written in pieces of 1 MB, because a 64 MB string held by the test would raise the peak
    // before the reader runs and hide what the reader needs.
    const std::string chunk(1 << 20, 'x');
    for (std::size_t n = 0; n < lineBytes; n += chunk.size()) out << chunk;
    out << "\n[Channels]\na\tA\t1\nb\tB\t2\n[Data]\n1\t2\t0\t0\n";
  }
  const std::size_t before = velmora::testing::PeakResidentBytes();
  ASSERT_EQ(CDateiMeasurement::ReadMeasurementFile(path.c_str()), 0);
  EXPECT_EQ(g_nSamples, 1);
  // The limit is 96 MB for a 64 MB line: room for one copy and some extra, while two full copies
  // would take 128 MB and fail.
  EXPECT_LT(velmora::testing::PeakResidentBytes() - before, lineBytes * 3 / 2);
}

TEST_F(MeasurementFileTest, SpecialFilesAreRefusedWithoutBlocking) {
  std::vector<std::string> special = velmora::testing::SpecialFilePaths("nos");
  // A directory is one more path that exists but is no measurement file.
  special.push_back(TestDir());
  for (const std::string& p : special) {
    EXPECT_EQ(CDateiMeasurement::ReadMeasurementFile(p.c_str()), MEAS_ERR_NOT_MEAS_FILE) << p;
    EXPECT_EQ(g_nSamples, 0);
  }
}

TEST_F(MeasurementFileTest, CommentLinesThatLookLikeSectionsStayComment) {
  // Written unguarded, "[Data]" would open a block there and the next comment
  // line would read back as a sample and an event mark.
  g_nMeasChannels = 2;
  g_nSamples = 1;
  g_Method.m_strComment = "before\n[Data]\n1\t2\t0\t0\n; 01/02/27 09:05:07\n[Result]";
  const std::string path = Path("comment.nos");
  ASSERT_EQ(CDateiMeasurement::WriteMeasurementFile(path.c_str(), false), 0);
  ASSERT_EQ(CDateiMeasurement::ReadMeasurementFile(path.c_str()), 0);
  EXPECT_EQ(g_nSamples, 1);
  EXPECT_EQ(g_pEventList->size(), 1u);
  // The writer puts a space before the lines that look like sections, and the reader leaves it
  // there, so the comment comes back changed in those two lines only.
  EXPECT_EQ(g_Method.m_strComment, "before\n [Data]\n1\t2\t0\t0\n; 01/02/27 09:05:07\n [Result]");
}
