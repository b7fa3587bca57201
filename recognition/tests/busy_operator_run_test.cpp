// A run that the instrument clocks at its full sample rate, analysed sample by
// sample on the reader thread, while the operator's thread works as fast as
// it can: it moves the time cursor, runs the analysis command, switches
// methods, closes and reopens the analysis and reads an instrument
// parameter. Nothing may be lost, no command may go without its reply, and
// (under the thread sanitizer) no shared state may be touched without its lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "instruments/instrument.h"
#include "instruments/instrument_events.h"
#include "instruments/tests/acquisition_fixture.h"
#include "instruments/tests/kdx_test_support.h"
#include "recognition/analyse.h"
#include "recognition/analyse_results.h"
#include "recognition/projection_globals.h"
#include "recognition/tests/three_class_patterns.h"
#include "tools/instrument-sim/pty_runner.h"

namespace {

constexpr int kSimPort = 12;
constexpr int kRunMs = 22000;     // the instrument's measurement time
constexpr int kIntervalMs = 100;  // its shortest sampling interval
constexpr int kPatterns = 36;
constexpr int kSensors = 10;

using Lock = std::unique_lock<platform::CriticalSection>;

// The instrument's parameters for one cycle of sample gas from the start.
void SetUpRun(instrument_sim::Engine& e) {
  e.SetParameterValue(1, kRunMs);
  e.SetParameterValue(3, 0);  // no flush
  e.SetParameterValue(4, 0);  // no baseline part
  e.SetParameterValue(6, 1);  // one cycle
  e.SetParameterValue(7, kIntervalMs);
  e.SetParameterValue(8, 1);  // no autosampler
}

// The samples the simulated instrument sends in that run: the same engine,
// driven without a line.
int SamplesTheInstrumentSends() {
  instrument_sim::Engine e;
  SetUpRun(e);
  e.Feed(std::string("?C\r\n\xE1", 5));
  std::string out;
  for (int ms = 0; ms < kRunMs + 5000; ms += 10) {
    e.Advance(10);
    out += e.TakeOutput();
  }
  int n = 0;
  for (std::size_t at = out.find("?F\r\n"); at != std::string::npos; at = out.find("?F\r\n", at + 4)) ++n;
  return n;
}

// Counts the samples the reader hands over and passes every notification on.
class CountingSink : public CInstrumentListener {
 public:
  int OnParameter(int code, CDataBlock& b) override { return m_sink.OnParameter(code, b); }
  int OnEvent(int event, CDataBlock& b) override {
    if (event == INSTRUMENT_EVENT_SAMPLE) ++samples;
    if (event == INSTRUMENT_EVENT_RUN && b.GetType() == DATA_INT && b.GetInt() == 0) ended = true;
    return m_sink.OnEvent(event, b);
  }
  std::atomic<int> samples{0};
  std::atomic<bool> ended{false};

 private:
  CInstrumentEventSink m_sink;
};

// The instrument as the sample processing sees it: counts the class reports.
class ClassReports : public CDeviceInterface {
 public:
  explicit ClassReports(CInstrument& link) : m_link(link) {}
  int Execute(int operation, CDataBlock& b) override {
    const int rc = m_link.Execute(operation, b);
    if (operation == 6) ++(rc == 0 ? sent : failed);
    return rc;
  }
  int Query(int operation, CDataBlock& b) override { return m_link.Query(operation, b); }
  int Open() override { return 0; }
  int Close() override { return 0; }
  std::atomic<int> sent{0}, failed{0};

 private:
  CInstrument& m_link;
};

class BusyOperatorRun : public AcquisitionTest {
 protected:
  void SetUp() override {
    AcquisitionTest::SetUp();
    SetAcquisitionInstrument(nullptr);
    g_nMaxDataVectors = 1000;
    g_nMaxPatterns = kPatterns;
    CMuster::FreeData();
    CMuster::AllocData();
    CMessung::Init();
    ClearMeasurementData();
    // Patterns of three classes around the signals of the simulated sensors.
    velmora::testing::FillThreeClassPatterns(kPatterns, kSensors);
    g_nPlotCompX = 1;
    g_nPlotCompY = 2;
    g_nWerteZahl = 100;
    g_nViewFirstSample = 0;
    g_nViewLastSample = 100;
    g_MethodFlags = ALGO_PCA | ALGO_EUKLID;
    g_nAnalyseMode = 0;
    g_nDeviceType = 34;  // reports every sample's class to the instrument ("?S")
    g_Method.m_nZiradeziType = 0;
    g_Method.m_nAutoRecSubstance = 0;
    g_Method.m_fMeasurementTime = 100000.0f;
    CAnalyse::AllocResults();
    GetAcquisitionPorts().analyse = &CAnalyse::Analyse;
    g_nAnalyseView = 1;
  }
  void TearDown() override {
    CAnalyse::FreeResults();
    DeletePlsAxisMappings();
    g_nPatterns = g_nSubstances = 0;
    g_SubstanceNames.clear();
    AcquisitionTest::TearDown();
  }
};

// What the operator's thread does, one command after the other. Each
// command changes the analysis state under the measurement lock and leaves
// the analysis to take the lock itself, as the frame's commands do.
struct Operator {
  CInstrument& link;
  int step = 0;
  int noReply = 0;
  int failedReads = 0;

  void MoveTimeCursor() {
    Lock lock(MeasurementLock());
    const int s = g_nSamples > 1 ? 1 + step % g_nSamples : 1;
    const bool analyse = g_nAnalyseView == 1;
    g_nViewFirstSample = s > 50 ? s - 50 : 0;
    g_nViewLastSample = g_nViewFirstSample + g_nWerteZahl;
    g_nCurSample = s;
    lock.unlock();
    if (analyse) CAnalyse::Analyse(s);
  }
  void RunAnalysisCommand() {
    Lock lock(MeasurementLock());
    g_bRebuildMahalanobis = g_bRebuildClassMeans = 1;
    g_bDiscrPowerDone = 0;
    if (g_pMethodDone) std::memset(g_pMethodDone, 0, static_cast<std::size_t>(g_nMaxDataVectors) + 1);
    const int kept = g_nAnalyseMode;
    g_nAnalyseMode = ANALYSE_MODE_EXPLICIT;
    const int sample = g_nCurSample;
    lock.unlock();
    const int rc = CAnalyse::Analyse(sample);
    lock.lock();
    g_nAnalyseView = rc == 0 ? 1 : 0;
    g_nAnalyseMode = kept;
  }
  void SwitchMethods() {
    static const DWORD kMasks[] = {ALGO_PCA | ALGO_EUKLID, ALGO_LDA | ALGO_KORRELATION, ALGO_LOADINGS | ALGO_EUKLID,
                                   ALGO_PCA | ALGO_LDA | ALGO_EUKLID};
    {
      Lock lock(MeasurementLock());
      g_MethodFlags = kMasks[step % 4];
    }
    RunAnalysisCommand();
  }
  void CloseAndReopenAnalysis() {
    {
      Lock lock(MeasurementLock());
      CAnalyse::FreeResults();
      g_nAnalyseView = 0;
      g_nPlotState = 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    RunAnalysisCommand();
  }
  void ReadParameter() {
    CDataBlock b(DATA_INT, 0);
    const int rc = link.GetParameter(7, b);
    if (rc == TRANSPORT_NO_REPLY)
      ++noReply;
    else if (rc != 0 || b.GetInt() != kIntervalMs)
      ++failedReads;
  }
  void Next() {
    switch (step++ % 5) {
      case 0:
        MoveTimeCursor();
        break;
      case 1:
        RunAnalysisCommand();
        break;
      case 2:
        SwitchMethods();
        break;
      case 3:  // now and then: the analysis closed a while
        if (step % 25 == 4)
          CloseAndReopenAnalysis();
        else
          MoveTimeCursor();
        break;
      default:
        ReadParameter();
        break;
    }
  }
};

TEST_F(BusyOperatorRun, LosesNoSampleAndNoReplyWhileTheOperatorWorks) {
  const int expected = SamplesTheInstrumentSends();
  ASSERT_GT(expected, 150);

  instrument_sim::PtyRunner sim;
  std::string error;
  ASSERT_TRUE(sim.Start(&error)) << error;
  ASSERT_TRUE(kdxtest::MapComPort(kSimPort, sim.SlavePath()));
  sim.WithEngine([](instrument_sim::Engine& e) {
    SetUpRun(e);
    return 0;
  });
  CInstrument link;
  CDataBlock port(DATA_INT, 0);
  port.SetInt(kSimPort);
  ASSERT_EQ(link.SetParameter(PROPERTY_PORT, port), 0);
  CountingSink sink;
  link.SetListener(&sink);
  ASSERT_EQ(link.Open(), 0);
  ClassReports reports(link);
  SetAcquisitionInstrument(&reports);

  CDataBlock start(DATA_INT, 0);
  start.SetInt(1);
  ASSERT_EQ(link.Execute(3, start), 0);

  Operator op{link};
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunMs + 40000);
  while (!sink.ended && std::chrono::steady_clock::now() < limit) op.Next();
  // The run's last frames may still be on their way.
  EXPECT_TRUE(WaitUntil([&] { return sink.ended.load(); }, std::chrono::seconds(30)));
  SetAcquisitionInstrument(nullptr);
  link.SetListener(nullptr);
  link.Close();

  EXPECT_GT(op.step, 100) << "the operator's thread hardly got to work";
  EXPECT_EQ(op.noReply, 0) << "commands without their reply";
  EXPECT_EQ(op.failedReads, 0);
  EXPECT_EQ(sim.DroppedOutput(), 0u);
  EXPECT_EQ(sink.samples.load(), expected);
  EXPECT_EQ(Samples(), expected);
  // The samples' classes went to the instrument from the reader thread.
  EXPECT_GT(reports.sent.load(), 0);
  EXPECT_EQ(reports.failed.load(), 0);
}

}  // namespace
