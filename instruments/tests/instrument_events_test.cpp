/*
 * Feeds data blocks to the event sink as an instrument would and checks what ends up in the
 * measurement globals, on disk and in the posted statuses. A run event opens and closes a
 * measurement; in between, samples add rows, while zero values and results go to their own arrays.
 * Phase events decide when a listed file is written. Stored records take a second route with its
 * own transfer flag, which names and writes a file per record. The sink works on globals, so the
 * fixture has to clear the flags before and after each test.
 */
#include "instruments/instrument_events.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "data/datei.h"
#include "data/globals.h"
#include "data/tests/measurement_globals.h"
#include "instruments/acquisition_state.h"
#include "instruments/byte_utils.h"
#include "instruments/messung.h"
#include "platform/testing/recording_frame_sink.h"
#include "platform/testing/recording_ui_services.h"
#include "platform/testing/test_support.h"

namespace {

using velmora::testing::TestDir;

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

class EventSinkTest : public ::testing::Test {
 protected:
  // Room for 5 samples, 14 channels and 4 results; the tests below depend on these limits.
  MeasurementGlobals globals_{5, 14, 4};
  velmora::testing::RecordingUiServices ui_;
  velmora::testing::ScopedRecordingFrameSink frame_;
  CInstrumentEventSink sink_;

  void SetUp() override {
    CMessung::Init();
    g_szLastMeasPath = TestDir();
    g_szMeasDir = TestDir();
    g_szMessFile = TestDir() + "/run.nos";
    g_MeasListNames.clear();
    g_bMessungRunning = 0;
    g_bRecordTransfer = 0;
    g_bRunMode = 0;
    g_bRunFilePending = 0;
    g_nRunFileIndex = 0;
    g_nDeviceType = 34;
  }
  void TearDown() override {
    // Pairs with CMessung::Init in SetUp.
    CMessung::Exit();
    g_bMessungRunning = g_bRecordTransfer = g_bRunMode = g_bRunFilePending = 0;
    g_szMeasDir.clear();
    g_szLastMeasPath.clear();
  }
  int Int(int event, int v) {
    // Control events carry a single integer, which this wraps in a block.
    CDataBlock b(DATA_INT, 0);
    b.SetInt(v);
    return sink_.OnEvent(event, b);
  }
  int Sample(std::vector<float> values) {
    CDataBlock b(DATA_FLOAT, 0);
    b.Assign(DATA_FLOAT, values.data(), static_cast<unsigned>(values.size()));
    return sink_.OnEvent(INSTRUMENT_EVENT_SAMPLE, b);
  }
  // The statuses the sink posts itself (the sample processing adds its own).
  std::vector<LPARAM> Statuses() const {
    std::vector<LPARAM> ids;
    for (const auto& m : frame_->messages())
      if (m.wParam == 1 && (m.lParam == IDS_ST_AUTOSAMPLER_WAIT || m.lParam == IDS_ST_RUN_ENDED))
        ids.push_back(m.lParam);
    return ids;
  }
};

TEST_F(EventSinkTest, SamplesFillTheChannelsWhileARunIsOpen) {
  std::vector<float> v(13);
  // Value i + 1 sits at index i, so each of the first ten channels should show its own number.
  for (int i = 0; i < 13; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
  EXPECT_EQ(Sample(v), 0);  // no run: nothing stored
  EXPECT_EQ(g_nSamples, 0);
  EXPECT_EQ(Int(INSTRUMENT_EVENT_RUN, 1), 0);
  EXPECT_EQ(g_bMessungRunning, 1);
  EXPECT_EQ(g_Method.m_messDurchlaeufe, 0x7FFFFFFF);
  g_pMessDaten->SetAt(-7.0f, 1, 14);
  ASSERT_EQ(Sample(v), 0);
  EXPECT_EQ(g_nSamples, 1);
  EXPECT_EQ(g_pSampleTime->GetAt(1), 0);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(1, 1), 1.0f);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(1, 10), 10.0f);
  // Channel 12 is converted before it is stored, unlike channels 1 to 10, which are copied as they
  // are.
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(1, 12), AdcToValue(0, 12.0f) * 0.01f);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(1, 14), -7.0f);  // 13 values leave channel 14 alone
  // A block of two values is refused and adds no row. Three is the shortest length accepted, and
  // these three go to the last group, channels 11 to 13.
  EXPECT_EQ(Sample({1, 2}), -2);
  EXPECT_EQ(Sample({1, 2, 3}), 0);  // channels 11 to 13 only
  // 17 values: words 11 to 14 go to channels 14 on (as far as there are channels).
  std::vector<float> wide(17, 5.0f);
  // With 14 channels only word 11 finds a place, in channel 14. The row is 3, since the refused
  // block did not count.
  wide[10] = 11.0f;
  EXPECT_EQ(Sample(wide), 0);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(3, 14), 11.0f);
  EXPECT_EQ(Sample(v), 0);
  EXPECT_EQ(Sample(v), 0);
  EXPECT_EQ(g_nSamples, 5);
  // Rows 1 to 5 are taken, so a sixth sample is refused with its own code and nothing is written
  // past the matrix.
  EXPECT_EQ(Sample(v), -3);  // the matrix is full
  CDataBlock wrong(DATA_INT, 0);
  wrong.SetInt(1);
  // A known event with the wrong data type gives -2, an unknown event number gives -1.
  EXPECT_EQ(sink_.OnEvent(INSTRUMENT_EVENT_SAMPLE, wrong), -2);
  EXPECT_EQ(sink_.OnEvent(6, wrong), -1);
  EXPECT_EQ(sink_.OnEvent(1, wrong), -1);
}

TEST_F(EventSinkTest, ZeroValuesAndResults) {
  g_bMessungRunning = 1;
  std::vector<int> words(12);
  for (int i = 0; i < 10; ++i) words[static_cast<std::size_t>(i)] = 100 + i;
  const float f = 2.5f;
  // The last two words carry the bits of a float inside an integer block, so they are copied
  // bytewise and not converted.
  std::memcpy(&words[10], &f, 4);
  std::memcpy(&words[11], &f, 4);
  CDataBlock zero(DATA_INT, 0);
  zero.Assign(DATA_INT, words.data(), 12);
  g_pDNull->SetAt(9.0, 11);
  ASSERT_EQ(sink_.OnEvent(INSTRUMENT_EVENT_ZERO, zero), 0);
  EXPECT_DOUBLE_EQ(g_pDNull->GetAt(10), 109.0);
  EXPECT_DOUBLE_EQ(g_pDNull->GetAt(11), 9.0);  // channels 11 to 13 are not touched
  EXPECT_DOUBLE_EQ(g_pDNull->GetAt(14), 2.5);   // word 11 (word 12 has no channel)

  // Results belong to a sample row, so one sample has to exist first.
  Sample({1, 2, 3});
  // Two header bytes are followed by records of five bytes, a tag and a float. 0xFE read as a
  // signed byte is the flag -2, and the second byte announces two records, so the full block has 2
  // + 2 x 5 = 12 bytes. The float starts at an odd offset, hence memcpy.
  unsigned char raw[2 + 10] = {0xFE, 2};
  const float value = 0.75f;
  raw[2] = 0x22;  // result 2
  std::memcpy(raw + 3, &value, 4);
  raw[7] = 0x25;  // result 5 lies beyond g_nMaxResults
  CDataBlock results(DATA_RAW, 0);
  results.Assign(DATA_RAW, raw, sizeof raw);
  ASSERT_EQ(sink_.OnEvent(INSTRUMENT_EVENT_RESULTS, results), 0);
  EXPECT_EQ(g_pResultFlag->GetAt(1), -2);
  EXPECT_FLOAT_EQ(g_pResultValues->GetAt(1, 2), 0.75f);
  EXPECT_EQ(g_pResultCode->GetAt(1), 2);
  results.Assign(DATA_RAW, raw, 6);  // too short for two records
  EXPECT_EQ(sink_.OnEvent(INSTRUMENT_EVENT_RESULTS, results), -2);
}

TEST_F(EventSinkTest, PhasesCutTheRunIntoFilesAndTheStopSavesIt) {
  g_MeasListNames = {TestDir() + "/a.nos", TestDir() + "/b.nos"};
  g_MeasListComments = {"first", "second"};
  g_bRunMode = 1;
  g_Method.m_bSaveFlushPhase = 0;
  ASSERT_EQ(Int(INSTRUMENT_EVENT_RUN, 1), 0);
  // The numbers in phase events differ from those in g_nPhase: state 3 becomes 0 here, and state 0
  // becomes 5 further down.
  ASSERT_EQ(Int(INSTRUMENT_EVENT_PHASE, 3), 0);  // monitoring: the save is due at the next phase
  EXPECT_EQ(g_nPhase, 0);
  EXPECT_EQ(g_bRunFilePending, 1);
  Sample({1, 2, 3, 4});
  Sample({1, 2, 3, 4});
  // The row holds 1 while g_nPhase is 0, so the stored value must not be compared with g_nPhase
  // directly.
  EXPECT_EQ(g_pPhase->GetAt(1), 1);
  ASSERT_EQ(Int(INSTRUMENT_EVENT_PHASE, 0), 0);  // zero gas: the first file is written
  EXPECT_TRUE(Exists(TestDir() + "/a.nos"));
  EXPECT_EQ(g_nRunFileIndex, 1);
  EXPECT_EQ(g_nPhase, 5);
  EXPECT_EQ(Int(INSTRUMENT_EVENT_PHASE, 2), 0);
  EXPECT_EQ(Int(INSTRUMENT_EVENT_PHASE, 9), 0);  // unknown phase states record nothing
  Sample({5, 6, 7, 8});
  // Stopping writes the samples still held to the next listed file, here b.nos, and ends the
  // series.
  ASSERT_EQ(Int(INSTRUMENT_EVENT_RUN, 0), 0);
  EXPECT_TRUE(Exists(TestDir() + "/b.nos"));
  EXPECT_EQ(g_bMessungRunning, 0);
  EXPECT_EQ(g_bRunMode, 0);
  EXPECT_EQ(Statuses(), (std::vector<LPARAM>{IDS_ST_AUTOSAMPLER_WAIT, IDS_ST_RUN_ENDED}));
  // TearDown does not clear these lists, and SetUp clears only the names, so the comments would
  // reach the next test.
  g_MeasListNames.clear();
  g_MeasListComments.clear();
}

TEST_F(EventSinkTest, AfterItsLastListedFileASeriesBeginsAndWritesNoOther) {
  g_MeasListNames = {TestDir() + "/only.nos"};
  g_MeasListComments = {"typed"};
  g_bRunMode = 1;
  g_Method.m_bSaveFlushPhase = 0;
  ASSERT_EQ(Int(INSTRUMENT_EVENT_RUN, 1), 0);
  ASSERT_EQ(Int(INSTRUMENT_EVENT_PHASE, 3), 0);
  Sample({1, 2, 3, 4});
  Sample({1, 2, 3, 4});
  ASSERT_EQ(Int(INSTRUMENT_EVENT_PHASE, 0), 0);  // zero gas: the file is written
  EXPECT_EQ(g_szMessFile, TestDir() + "/only.nos");
  // The sample is accepted with 0 but not stored: the count stays at the two samples already
  // saved.
  EXPECT_EQ(Sample({5, 6, 7, 8}), 0);  // the flush after it is not kept
  EXPECT_EQ(g_nSamples, 2);
  ASSERT_EQ(Int(INSTRUMENT_EVENT_PHASE, 2), 0);
  ASSERT_EQ(Int(INSTRUMENT_EVENT_RUN, 0), 0);
  std::vector<std::string> files;
  // Looks through the whole folder, so a file written at the stop under an unexpected name would
  // be found too.
  for (const auto& e : std::filesystem::directory_iterator(TestDir()))
    if (e.path().extension() == ".nos") files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"only.nos"});
  EXPECT_EQ(g_szMessFile, TestDir() + "/only.nos");
  g_MeasListNames.clear();
  g_MeasListComments.clear();
}

TEST_F(EventSinkTest, StoredRecordsBecomeMeasurementFiles) {
  // Sends the start mark 's' of a stored record. The file name comes from the block's time and not
  // from the clock: 19 December 2026, 08:05:06 gives Log_261219_080506. The third field of
  // SYSTEMTIME is the day of the week, so the day is the fourth.
  auto mark = [&](WORD hour) {
    CDataBlock b(DATA_INT, 0);
    b.SetInt('s');
    b.m_time = SYSTEMTIME{2026, 12, 0, 19, hour, 5, 6, 0};
    return sink_.OnEvent(INSTRUMENT_EVENT_RECORDS, b);
  };
  ASSERT_EQ(mark(8), 0);
  EXPECT_EQ(g_bRecordTransfer, 1);
  EXPECT_EQ(g_szMessFile, TestDir() + "/Log_261219_080506.nos");
  ASSERT_EQ(g_pEventList->size(), 1u);
  EXPECT_EQ((*g_pEventList)[0].time.wHour, 8);
  // Samples are taken during a transfer although no run event was sent.
  Sample({1, 2, 3});
  Sample({1, 2, 3});
  ASSERT_EQ(mark(9), 0);  // the first record is written before the second begins
  EXPECT_TRUE(Exists(TestDir() + "/Log_261219_080506.nos"));
  EXPECT_EQ(g_nSamples, 0);
  Sample({4, 5, 6});
  // The end mark writes the last record, as no further start mark will do it, and clears the
  // transfer flag.
  ASSERT_EQ(Int(INSTRUMENT_EVENT_RECORDS, 'e'), 0);
  EXPECT_TRUE(Exists(TestDir() + "/Log_261219_090506.nos"));
  EXPECT_EQ(g_bRecordTransfer, 0);
  EXPECT_EQ(Int(INSTRUMENT_EVENT_RECORDS, 'd'), 0);
  EXPECT_EQ(Int(INSTRUMENT_EVENT_RECORDS, 'x'), -1);
  // A stop during a transfer posts nothing.
  g_bRecordTransfer = 1;
  EXPECT_EQ(Int(INSTRUMENT_EVENT_RUN, 0), 0);
  EXPECT_TRUE(Statuses().empty());

  // Reading the first file back must give its own two samples, not the one from the second record.
  CDatei::ReadMeasurementFile((TestDir() + "/Log_261219_080506.nos").c_str());
  EXPECT_EQ(g_nSamples, 2);
}

}  // namespace
