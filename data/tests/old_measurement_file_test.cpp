/*
 * Checks the reader for old measurement files, which takes a comment with an optional format
 * number, a line starting with the channel count, lines about the channels and then rows of
 * values. The text goes in as bytes or by path, and the outcome is a result code plus the contents
 * of the global arrays. Each read replaces the measurement before it, and one that fails on its
 * contents leaves the reset state with the configured sensors. The last test reaches this reader
 * through the general open command.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/datei.h"
#include "data/globals.h"
#include "files_fixture.h"
#include "measurement_globals.h"

namespace {

using files_test::TestPath;
using files_test::WriteBytes;

class OldMeasurementFileTest : public ::testing::Test {
 protected:
  // Room for 10 rows and 14 channels but only 3 configured sensors, so that a reset to the sensors
  // cannot be mistaken for the channel limit.
  MeasurementGlobals globals_{10, 14, 2, 3};
  void SetUp() override {
    g_szMessFile.clear();
    // With no patterns loaded there is no channel count to differ from, which would otherwise turn
    // a result of 0 into a warning.
    g_nPatterns = 0;
    g_nPatternChannels = 0;
    for (int c = 1; c <= 3; ++c) {
      g_pSensorName->SetString(("Cfg" + std::to_string(c)).c_str(), c);
      g_pSensorText->SetString("configured", c);
    }
    // Repeated because the call in the constructor of globals_ ran before the names above were
    // set.
    ClearMeasurementData();
  }
  void TearDown() override {
    g_nPatterns = 0;
    g_nPatternChannels = 0;
  }
  static int Read(const std::string& bytes) { return CDatei::ReadOldMeasurementBytes("old.msg", bytes); }
  static std::string Name(int c) { return g_pMessSensorName->GetString(c); }
  static std::string Text(int c) { return g_pMessSensorText->GetString(c); }
};

TEST_F(OldMeasurementFileTest, GoldenFileOfFormatTwo) {
  const std::string path = velmora::testing::SourceDir() + "/data/tests/data/old_two_format.msg";
  ASSERT_EQ(CDatei::ReadOldMeasurementFile(path.c_str()), 0);
  EXPECT_EQ(g_szMessFile, path);
  EXPECT_EQ(g_Method.m_strComment, "Kaffee Probe 3");
  // The format number splits into two bytes: 258 = 1 * 256 + 2.
  EXPECT_FLOAT_EQ(g_fMessVersion, 2.0f);  // 258: version 2, start value 1
  EXPECT_EQ(g_nMessStart, 1);
  EXPECT_EQ(g_nMeasChannels, 12);
  EXPECT_FLOAT_EQ(g_Method.m_fSampleInterval, 0.5f);
  EXPECT_EQ(Name(1), "S1");
  EXPECT_EQ(Text(1), "Zinnoxid");
  EXPECT_DOUBLE_EQ(g_pDNull->GetAt(1), 1.5);
  EXPECT_EQ(Name(2), "VeryLongSensorN");  // names bounded to 15 and 22 characters
  EXPECT_EQ(Text(2), "Description_longer_tha");
  EXPECT_EQ(Text(3), "Zinn oxid");  // two description words
  EXPECT_DOUBLE_EQ(g_pDNull->GetAt(3), 2.25);
  EXPECT_EQ(Name(11), "Verduennung");  // a line of two fields at channel 11
  EXPECT_EQ(Text(11), "(Faktor)");
  EXPECT_DOUBLE_EQ(g_pDNull->GetAt(11), 0.0);
  EXPECT_EQ(Name(12), "T");
  EXPECT_EQ(g_pKanalFlag->GetAt(12), 1);
  // The fixture had set the flags of all 14 channels to 1; those behind the file's 12 channels are
  // cleared.
  EXPECT_EQ(g_pKanalFlag->GetAt(13), 0);
  // Three rows; the last has no line end and is kept.
  ASSERT_EQ(g_nSamples, 3);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(1, 12), 12.0f);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(2, 1), 1.5f);
  EXPECT_EQ(g_pPhase->GetAt(2), 1);
  EXPECT_EQ(g_pSampleTime->GetAt(2), 5);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(3, 12), -12.0f);
  EXPECT_EQ(g_pPhase->GetAt(3), 3);
  EXPECT_EQ(g_pSampleTime->GetAt(3), 10);
  EXPECT_EQ(g_bDataChanged, 0);
  ASSERT_EQ(g_pEventList->size(), 1u);  // the reset's mark at sample 1
  EXPECT_EQ((*g_pEventList)[0].sample, 1);
}

TEST_F(OldMeasurementFileTest, FormatZeroTakesTheConfiguredChannels) {
  g_pDNull->SetAt(7.0, 2);
  // No tab and number follow the comment, so the format is 0: one line is skipped in place of the
  // channel lines, and the rows hold values alone, without phase or time.
  ASSERT_EQ(Read("plain comment\n2 0.5\nskipped line\n1 2\n3 4\n5 6\n7 8\n"), 0);
  EXPECT_EQ(g_Method.m_strComment, "plain comment");
  EXPECT_FLOAT_EQ(g_fMessVersion, 0.0f);
  EXPECT_EQ(g_nMessStart, 0);
  EXPECT_EQ(Name(2), "Cfg2");
  EXPECT_EQ(Text(2), "configured");
  EXPECT_DOUBLE_EQ(g_pDNull->GetAt(2), 7.0);  // zero values stay
  ASSERT_EQ(g_nSamples, 4);
  // The file gives no times in this format. The expected ones fit n * 0.5 cut to whole numbers:
  // 0.5, 1, 1.5 and 2 give 0, 1, 1 and 2.
  const int times[] = {0, 1, 1, 2};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(g_pPhase->GetAt(n), 0);
    EXPECT_EQ(g_pSampleTime->GetAt(n), times[n - 1]) << n;
  }
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(4, 2), 8.0f);
}

TEST_F(OldMeasurementFileTest, CommentStopsAtControlCharactersAndThirtyCharacters) {
  // 26 letters and 4 digits fill the thirty characters, so the 258 behind the tab is not taken as
  // the format number and the rest is read as format 0.
  ASSERT_EQ(Read("abcdefghijklmnopqrstuvwxyz0123456789\t258\n1 1\nx\n1\n"), 0);
  EXPECT_EQ(g_Method.m_strComment, "abcdefghijklmnopqrstuvwxyz0123");
  EXPECT_FLOAT_EQ(g_fMessVersion, 0.0f);  // the tab is not right behind the comment
  ASSERT_EQ(Read("M\xfc" "ller\t1\n1 1\nA B 0\n4 2\n"), 0);
  // The single byte FC, Latin-1 for u with an umlaut, is stored as the two UTF-8 bytes C3 BC.
  EXPECT_EQ(g_Method.m_strComment, "M\xc3\xbcller");
  EXPECT_FLOAT_EQ(g_fMessVersion, 1.0f);
  // In format 1 the phase follows the channel values, so the row 4 2 is value 4 in phase 2.
  EXPECT_EQ(g_pPhase->GetAt(1), 2);
}

TEST_F(OldMeasurementFileTest, FailuresLeaveTheResetMeasurement) {
  struct Case {
    const char* bytes;
    int result;
  } cases[] = {
      {"c\t1\n15 1\n", MEAS_ERR_TOO_MANY_CHANNELS},  // 15 > g_nChannels
      {"c\t1\n0 1\n1\n", OLD_MEAS_ERR_UNREADABLE},
      {"c\t1\n-4 1\n", OLD_MEAS_ERR_UNREADABLE},
      {"c\t1\nnone\n", OLD_MEAS_ERR_UNREADABLE},
      {"c\t1\n2 1\nA a 1\nB\n1 2 0\n", OLD_MEAS_ERR_UNREADABLE},  // channel 2 unreadable
      {"c\t1\n2 1\nA a 1\n", OLD_MEAS_ERR_UNREADABLE},            // channel line missing
      {"", OLD_MEAS_ERR_UNREADABLE},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Read("ok\t1\n1 1\nX x 2\n5 0\n"), 0);  // something to reset
    EXPECT_EQ(Read(c.bytes), c.result) << c.bytes;
    // The count is neither the 1 of the good read before nor the one named in the failing text.
    EXPECT_EQ(g_nMeasChannels, 3) << c.bytes;  // the configured sensors
    EXPECT_EQ(g_nSamples, 0) << c.bytes;
    EXPECT_EQ(Name(1), "Cfg1") << c.bytes;
    EXPECT_EQ(g_Method.m_strComment, "") << c.bytes;
    EXPECT_EQ(g_szMessFile, "old.msg") << c.bytes;
  }
  g_szMessFile = "before";
  EXPECT_EQ(CDatei::ReadOldMeasurementFile(TestPath("missing.msg").c_str()), OLD_MEAS_ERR_UNREADABLE);
  // A file that cannot be opened leaves the name alone, whereas the failing texts above did set
  // it.
  EXPECT_EQ(g_szMessFile, "before");
}

TEST_F(OldMeasurementFileTest, RowLimitEndOfFileAndWarnings) {
  // g_nMaxDataVectors is 10: ten rows fit; an eleventh is the limit warning.
  std::string rows;
  for (int n = 1; n <= 10; ++n) rows += std::to_string(n) + "\n";
  const std::string head = "c\n1 1\nx\n";
  EXPECT_EQ(Read(head + rows), 0);
  EXPECT_EQ(g_nSamples, 10);
  // The eleventh row is dropped with a warning, while the ten before it stay readable.
  EXPECT_EQ(Read(head + rows + "11\n"), MEAS_ERR_ROW_LIMIT);
  EXPECT_EQ(g_nSamples, 10);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(10, 1), 10.0f);
  EXPECT_EQ(Read(head + rows + "  \n\n"), 0);  // blank lines are no rows

  // A row cut off by the end of the file is dropped; an unreadable value
  // ends its row with zeros.
  EXPECT_EQ(Read("c\n2 1\nx\n1 2\n3 4\n5"), 0);
  // The 5 has no second value, so its row does not count. A last row that is complete is kept even
  // without a line end, as the next text shows.
  EXPECT_EQ(g_nSamples, 2);
  EXPECT_EQ(Read("c\n2 1\nx\n1 abc 9\n3 4"), 0);
  ASSERT_EQ(g_nSamples, 2);
  // The 9 behind the unreadable word does not move up: row 1 becomes 1 and 0, and reading goes on
  // with the next line.
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(1, 2), 0.0f);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(2, 1), 3.0f);

  // Channels differing from a loaded pattern set: read all the same, and the
  // warning outranks the row limit.
  g_nPatterns = 2;
  g_nPatternChannels = 4;
  EXPECT_EQ(Read(head + rows), FILE_ERR_CHANNELS_DIFFER);
  EXPECT_EQ(g_nSamples, 10);
  EXPECT_EQ(Read(head + rows + "11\n"), FILE_ERR_CHANNELS_DIFFER);
  // The text has one channel, so the pattern set now matches and the warning is gone.
  g_nPatternChannels = 1;
  EXPECT_EQ(Read(head + rows), 0);
}

TEST_F(OldMeasurementFileTest, OpenCommandsFallBackToTheOldReader) {
  const std::string old = TestPath("run.msg");
  // Format 2 adds the time behind the phase: value 4, phase 1, time 7.
  WriteBytes(old, "c\t2\n1 1\nA a 1\n4 1 7\n");
  EXPECT_EQ(CDatei::ReadAnyMeasurementFile(old.c_str()), 0);
  EXPECT_EQ(g_nSamples, 1);
  EXPECT_EQ(g_pSampleTime->GetAt(1), 7);
  const std::string junk = TestPath("junk.msg");
  WriteBytes(junk, "c\t2\n99 1\n");
  // 99 channels exceed the limit of 14, but when neither reader accepts the file the caller gets
  // this one code, and the file's name is not kept.
  EXPECT_EQ(CDatei::ReadAnyMeasurementFile(junk.c_str()), MEAS_ERR_NOT_MEAS_FILE);
  EXPECT_NE(g_szMessFile, junk);
  EXPECT_EQ(CDatei::ReadAnyMeasurementFile(TestPath("none.msg").c_str()), MEAS_ERR_NOT_MEAS_FILE);
  const std::string current = velmora::testing::SourceDir() + "/data/tests/data/two_blocks.nos";
  EXPECT_EQ(CDatei::ReadAnyMeasurementFile(current.c_str()), 0);
  EXPECT_EQ(g_nMeasChannels, 2);
}

}  // namespace
