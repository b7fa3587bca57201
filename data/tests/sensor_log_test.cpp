// The long-term and sensor load logs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cmath>
#include <fstream>
#include <sstream>

#include "data/sensor_log.h"
#include "data_fixture.h"
#include "peak_memory.h"
#include "platform/testing/test_support.h"
#include "platform/text_file.h"

namespace {

// Prepares two measuring channels with names and values, and a fresh folder as data root.
// g_nChannels is set before AllocData, and the sensor arrays are filled after it.
class SensorLog : public DataModelTest {
 protected:
  void SetUp() override {
    DataModelTest::SetUp();
    g_nChannels = 4;
    CMuster::AllocData();
    g_szDataRoot = velmora::testing::TestDir();
    g_szLangZeitName = "Vxn2";
    g_szDeviceName = "VXN 3";
    g_nMeasChannels = 2;
    g_pSensorName->SetString("TGS1", 1);
    g_pSensorName->SetString("TGS2", 2);
    g_pChannelWork->SetAt(1234.5f, 1);
    g_pChannelWork->SetAt(0.5f, 2);
  }
  // Opened in binary mode so that the CR LF pairs on disk stay visible to the checks.
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(SensorLog, NewFileGetsTitleAndHeaderThenOneLinePerEntry) {
  const std::string path = CDateiSensorLog::SensorLogPath(SENSOR_LOG_LONG_TERM);
  // The file name of the long-term log comes from g_szLangZeitName, here Vxn2.
  EXPECT_EQ(path, velmora::testing::TestDir() + "/Vxn2.PRO");
  ASSERT_EQ(CDatei::SensorWerteSpeichern(SENSOR_LOG_LONG_TERM), 0);
  ASSERT_EQ(CDatei::SensorWerteSpeichern(SENSOR_LOG_LONG_TERM), 0);
  std::string text;
  ASSERT_TRUE(platform::ReadTextFile(path, text));
  std::istringstream lines(text);
  std::string title, header, e1, e2;
  std::getline(lines, title);
  std::getline(lines, header);
  std::getline(lines, e1);
  std::getline(lines, e2);
  EXPECT_EQ(title, "VXN 3;  Langzeitverhalten der Sensoren in gefilterter Luft");
  EXPECT_EQ(header, "TT.MM.Jahr  h: m: s                  TGS1                 TGS2");
  // A line is 20 characters of date and time plus 21 for each measuring channel, so two channels
  // give 62. ReadTextFile has already dropped the CR, otherwise the length would be 63.
  ASSERT_EQ(e1.size(), 20u + 42u);
  EXPECT_EQ(e1.substr(20), "               1234.5                  0.5");
  // The clock changes from run to run, so only the fixed separators of the date and time are
  // compared.
  EXPECT_EQ(e1[2], '.');
  EXPECT_EQ(e1[10], ' ');
  EXPECT_EQ(e1[13], ':');
  EXPECT_FALSE(e2.empty());
  EXPECT_NE(Bytes(path).find("gefilterter Luft\r\n"), std::string::npos);  // CR LF on disk
  // The load log is a file of its own with its own title.
  ASSERT_EQ(CDatei::SensorWerteSpeichern(SENSOR_LOG_LOAD), 0);
  EXPECT_EQ(Bytes(CDateiSensorLog::SensorLogPath(SENSOR_LOG_LOAD)).rfind("VXN 3;  Belastungsprotokoll der Sensoren\r\n", 0),
            0u);
}

TEST_F(SensorLog, OtherKindsAndMissingFoldersFail) {
  // 26 is neither of the two log kinds. The call must fail before a file appears in the data root.
  EXPECT_EQ(CDatei::SensorWerteSpeichern(26), SENSOR_LOG_ERR);
  EXPECT_TRUE(std::filesystem::is_empty(velmora::testing::TestDir() + "/") ||
              !std::filesystem::exists(velmora::testing::TestDir() + "/Vxn2.PRO"));
  // A data root that does not exist is an error; the log does not create the folder.
  g_szDataRoot = velmora::testing::TestDir() + "/missing";
  EXPECT_EQ(CDatei::SensorWerteSpeichern(SENSOR_LOG_LONG_TERM), SENSOR_LOG_ERR);
  // Never the current folder when no folder is set.
  g_szDataRoot.clear();
  // Both folder settings are now empty, so a success would mean a file written relative to the
  // working folder.
  g_szProgramDir.clear();
  EXPECT_EQ(CDatei::SensorWerteSpeichern(SENSOR_LOG_LONG_TERM), SENSOR_LOG_ERR);
}

TEST_F(SensorLog, ChangedChannelCountGetsAFreshHeader) {
  ASSERT_EQ(CDatei::SensorWerteSpeichern(SENSOR_LOG_LONG_TERM), 0);
  g_nMeasChannels = 3;
  g_pSensorName->SetString("TGS3", 3);
  ASSERT_EQ(CDatei::SensorWerteSpeichern(SENSOR_LOG_LONG_TERM), 0);
  ASSERT_EQ(CDatei::SensorWerteSpeichern(SENSOR_LOG_LONG_TERM), 0);
  std::string text;
  ASSERT_TRUE(platform::ReadTextFile(CDateiSensorLog::SensorLogPath(SENSOR_LOG_LONG_TERM), text));
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // The six lines are title, header, a two-channel entry, the new header and two three-channel
  // entries. The third save finds a last line of matching width and therefore adds no header.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "TT.MM.Jahr  h: m: s                  TGS1                 TGS2                 TGS3");
  EXPECT_EQ(lines[4].size(), lines[3].size());
  EXPECT_EQ(lines[5].size(), lines[3].size());
}

// The load log grows by an entry every 10 s for months: an entry looks at the
// log's last line only, never at the whole file.
TEST_F(SensorLog, AnEntryOnALongLogReadsOnlyItsEnd) {
  const std::string path = CDateiSensorLog::SensorLogPath(SENSOR_LOG_LOAD);
  ASSERT_EQ(CDatei::SensorWerteSpeichern(SENSOR_LOG_LOAD), 0);  // title, header, first entry
  std::string entry = Bytes(path);
  // Picks the last line with its CR LF. The search starts at size - 2 to step over the final line
  // feed, which would otherwise be found first and leave an empty text.
  entry = entry.substr(entry.rfind('\n', entry.size() - 2) + 1);
  ASSERT_EQ(entry.size(), 20u + 42u + 2u);
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    std::string block;
    while (block.size() < (1u << 20)) block += entry;
    for (int i = 0; i < 48; ++i) out << block;  // about 48 MB of entries
  }
  const auto sizeBefore = std::filesystem::file_size(path);
  // What counts is how far the peak rises during one entry. Loading the log whole would add about
  // 48 MB, far above the 8 MB allowed.
  const std::size_t peak = velmora::testing::PeakResidentBytes();
  ASSERT_EQ(CDatei::SensorWerteSpeichern(SENSOR_LOG_LOAD), 0);
  EXPECT_LT(velmora::testing::PeakResidentBytes() - peak, std::size_t{8} << 20);
  // The channel count is that of the last line: no fresh header, one entry more.
  EXPECT_EQ(std::filesystem::file_size(path), sizeBefore + entry.size());

  // A changed count still gets its header before the entry.
  g_nMeasChannels = 3;
  g_pSensorName->SetString("TGS3", 3);
  ASSERT_EQ(CDatei::SensorWerteSpeichern(SENSOR_LOG_LOAD), 0);
  ASSERT_EQ(CDatei::SensorWerteSpeichern(SENSOR_LOG_LOAD), 0);
  const std::string tail = [&] {
    std::ifstream in(path, std::ios::binary);
    // Three channels make a line of 20 + 63 + 2 = 85 bytes, so the last 255 bytes must be exactly
    // the new header and two entries.
    in.seekg(-3 * static_cast<std::streamoff>(20 + 63 + 2), std::ios::end);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_EQ(tail.substr(0, 20 + 63 + 2),
            "TT.MM.Jahr  h: m: s                  TGS1                 TGS2                 TGS3\r\n");
  // Each following line must have its CR LF at offset 83: at 85 + 83 = 168 for the first entry and
  // at 2 * 85 + 83 = 253 for the second.
  EXPECT_EQ(tail.substr(85 + 83, 2), "\r\n");  // two entries of the new width after it
  EXPECT_EQ(tail.substr(2 * 85 + 83), "\r\n");
}

TEST_F(SensorLog, AnUnreadableLogIsNeverReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = CDateiSensorLog::SensorLogPath(SENSOR_LOG_LONG_TERM);
  {
    std::ofstream out(path, std::ios::binary);
    out << "old entries\r\n";
  }
  ::chmod(path.c_str(), 0200);  // write only
  // The last line cannot be read, so its channel count is unknown. The entry must still be
  // appended, not written to a new file that would wipe out the old entries.
  EXPECT_EQ(CDatei::SensorWerteSpeichern(SENSOR_LOG_LONG_TERM), 0);
  ::chmod(path.c_str(), 0644);
  const std::string bytes = Bytes(path);
  EXPECT_EQ(bytes.rfind("old entries\r\n", 0), 0u);
  EXPECT_GT(bytes.size(), 20u);
}

TEST_F(SensorLog, IdleEntriesFollowTheIntervalAndNeverAZeroOne) {
  g_nLangZeitAuto = 1;
  g_nSamples = 1;
  std::time_t last = 1000;
  // The interval is in hours, so 1.0f means 3600 seconds. Exactly 3600 is not yet due, 3601 is. A
  // result of 0 means an entry was written, 1 that none was.
  EXPECT_EQ(LongTermLogOnIdle(1000 + 3600, &last, 1.0f), 1);  // not more than the interval
  EXPECT_EQ(last, 1000);
  EXPECT_EQ(LongTermLogOnIdle(1000 + 3601, &last, 1.0f), 0);
  EXPECT_EQ(last, 1000 + 3601);
  // Zero, negative and NaN intervals count as never due; otherwise idle processing could add an
  // entry on each call.
  for (float interval : {0.0f, -1.0f, NAN}) EXPECT_EQ(LongTermLogOnIdle(last + 100000, &last, interval), 1);
  // Without samples no entry, but the time moves on.
  g_nSamples = 0;
  EXPECT_EQ(LongTermLogOnIdle(last + 7200, &last, 1.0f), 1);
  g_nSamples = 1;
  g_nLangZeitAuto = 0;
  const std::time_t before = last;
  // Switched off, the log still moves its time forward, so switching it on later does not make an
  // entry due at once for the time in between.
  EXPECT_EQ(LongTermLogOnIdle(before + 7200, &last, 1.0f), 1);
  EXPECT_EQ(last, before + 7200);
  std::string text;
  ASSERT_TRUE(platform::ReadTextFile(CDateiSensorLog::SensorLogPath(SENSOR_LOG_LONG_TERM), text));
  // Title, header and a single entry: of the calls above, just the one at 3601 seconds wrote to
  // the file.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST_F(SensorLog, AFailedIdleEntryIsReportedOnceAndWaitsForTheNextInterval) {
  // Hides the fixture's ui, so the counts below belong to this recorder.
  velmora::testing::RecordingUiServices ui;
  g_nLangZeitAuto = 1;
  g_nSamples = 1;
  g_szDataRoot = velmora::testing::TestDir() + "/missing";
  std::time_t last = 1000;
  EXPECT_EQ(LongTermLogOnIdle(1000 + 3601, &last, 1.0f), SENSOR_LOG_ERR);
  // The time advances on failure too. That makes the call one second later not due, and so keeps a
  // lasting fault from raising a message on each idle call.
  EXPECT_EQ(last, 1000 + 3601);
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_TRUE(ui.last().error);
  EXPECT_EQ(ui.last().stringId, 203u);
  const std::string shown = ui.last().text;
  const auto where = shown.find("OnIdle"), what = shown.find("SensorWerteSpeichern");
  ASSERT_NE(what, std::string::npos) << shown;
  // The caller's name stands before that of the function that failed.
  EXPECT_LT(where, what) << shown;
  EXPECT_EQ(LongTermLogOnIdle(1000 + 3602, &last, 1.0f), 1);  // not due again
  EXPECT_EQ(ui.count(), 1u);
  // The flag is a global that outlives the test, so it is switched off again for those that
  // follow.
  g_nLangZeitAuto = 0;
}

}  // namespace
