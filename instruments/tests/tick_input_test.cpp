// Per-tick input, the A/D converter pair and the storing of samples.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "acquisition_fixture.h"
#include "data/sensor_log.h"
#include "instruments/tick_input.h"
#include "platform/port_io.h"
#include "platform/testing/lock_probe.h"

namespace {

TEST(TickConversions, SensorAuxAndDilutionValues) {
  EXPECT_FLOAT_EQ(AdcToSensorValue(2048, 220000.0f), 220000.0f);
  EXPECT_FLOAT_EQ(AdcToSensorValue(1024, 220000.0f), 660000.0f);
  EXPECT_FLOAT_EQ(AdcToSensorValue(0, 220000.0f), 1e8f);
  EXPECT_NEAR(AuxInputValue(0), 0.269882, 1e-6);
  EXPECT_NEAR(AuxInputValue(1000), (6.56529e-5 * 1e6 - 86.2465 + 26.9882) * 0.01, 1e-5);
  struct {
    float sp, cf, expected;
  } cases[] = {{100, 400, 400.0f / 300.0f}, {399.5f, 400, 400}, {450, 400, 0}, {-1, 400, 400}, {0, 400, 1}};
  for (auto c : cases) EXPECT_NEAR(DilutionFactor(c.sp, c.cf), c.expected, 1e-4) << c.sp;
}

TEST(AdcRead, ReadsBothConvertersThroughThePortProtocol) {
  auto adc = std::make_shared<platform::SimulatedAdc>(0x378);
  for (int i = 1; i <= 8; ++i) {
    adc->SetInput(0, i, static_cast<std::uint16_t>(100 * i));
    adc->SetInput(1, i, static_cast<std::uint16_t>(4000 - i));
  }
  platform::InstallPortIo(adc);
  AdcReadings r{};
  ReadAdc(0x378, r);
  platform::InstallPortIo(nullptr);
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(r[static_cast<std::size_t>(i - 1)], 100 * i) << i;
    EXPECT_EQ(r[static_cast<std::size_t>(i + 7)], 4000 - i) << i;
  }
  EXPECT_EQ(adc->Conversions(), 8);
}

using TickInput = AcquisitionTest;

TEST_F(TickInput, FirstTickOnlyStartsThenTicksAddZeroOverValue) {
  instrument.SetValues({1000, 2000, 4000, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  for (int c = 1; c <= 10; ++c) g_pDNull->SetAt(1000.0, c);
  g_fFlowSetpoint = 100;
  g_Method.m_fChamberFlow = 400;
  CMessung m;
  EXPECT_EQ(m.ReadInputs(), 1);
  EXPECT_EQ(g_nSubSamples, 0);  // the first tick stores no sub-sample
  EXPECT_EQ(g_bInputsStarted, 1);
  m.ReadInputs();
  m.ReadInputs();
  EXPECT_EQ(g_nSubSamples, 2);
  EXPECT_FLOAT_EQ(g_pSubSampleSum->GetAt(1), 2.0f);
  EXPECT_FLOAT_EQ(g_pSubSampleSum->GetAt(3), 0.5f);
  // An instrument value of 0 counts as an open input, not as infinity.
  EXPECT_TRUE(std::isfinite(g_pSubSampleSum->GetAt(4)));
  EXPECT_NEAR(g_pSubSampleSum->GetAt(4), 2 * 1000.0 / 1e8, 1e-9);
  EXPECT_NEAR(g_pChannelWork->GetAt(11), 400.0 / 300.0, 1e-5);
  EXPECT_NEAR(g_pChannelWork->GetAt(12), 0.269882, 1e-6);  // the instrument's raw readings are 0
  EXPECT_NEAR(g_pSubSampleSum->GetAt(11), 2 * 400.0 / 300.0, 1e-4);
  EXPECT_FLOAT_EQ(g_pChannelWork->GetAt(14), 14.0f);  // only g_nChannels values are taken

  // A failed query skips the tick.
  instrument.SetFailing(true);
  m.ReadInputs();
  EXPECT_EQ(g_nSubSamples, 2);
}

TEST_F(TickInput, DeviceTypeZeroReadsTheConverterAndTheAutosamplerInput) {
  auto adc = std::make_shared<platform::SimulatedAdc>(0x378);
  platform::InstallPortIo(adc);
  g_nDeviceType = 0;
  g_nAdcPort = 0x378;
  g_pSensorValue->SetAt(220000.0f, 1);
  adc->SetInput(0, 1, 2048);
  adc->SetInput(0, 2, 0);
  adc->SetInput(1, 6, 101);  // reading 14: the autosampler
  g_bAutosampleWait = 1;
  g_hAcquisitionEvent->Reset();
  CMessung m;
  m.ReadInputs();
  EXPECT_FLOAT_EQ(g_pChannelWork->GetAt(1), 220000.0f);
  EXPECT_FLOAT_EQ(g_pChannelWork->GetAt(2), 1e8f);
  EXPECT_EQ(g_bAutosampleWait, 1);  // 101 does not wake the run
  adc->SetInput(1, 6, 100);
  m.ReadInputs();
  EXPECT_EQ(g_bAutosampleWait, 0);
  EXPECT_EQ(g_hAcquisitionEvent->Wait(0), WAIT_OBJECT_0);
  platform::InstallPortIo(nullptr);
}

TEST_F(TickInput, StoreSampleAveragesAndCountsAtTheLimit) {
  g_nMaxDataVectors = 200;  // rows as allocated
  g_bMessungRunning = 1;
  instrument.SetValues({2, 4});
  CMessung m;
  for (int i = 0; i < 3; ++i) m.ReadInputs();  // two sub-samples
  g_nPhaseSamplesLeft = 10;
  m.StoreSample();
  EXPECT_EQ(g_nSamples, 1);
  EXPECT_EQ(g_nCurSample, 1);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(1, 1), 0.5f);
  EXPECT_FLOAT_EQ(g_pMessDaten->GetAt(1, 2), 0.25f);
  EXPECT_EQ(g_pSampleTime->GetAt(1), 0);
  EXPECT_EQ(g_nPhaseSamplesLeft, 9);
  EXPECT_EQ(g_nSubSamples, 0);
  // Without a sub-sample no row is added.
  m.StoreSample();
  EXPECT_EQ(g_nSamples, 1);
  m.ReadInputs();
  m.StoreSample();
  EXPECT_EQ(g_nSamples, 2);
  EXPECT_EQ(g_pSampleTime->GetAt(2), 1);
  // At the limit a further sample ends the run and adds nothing.
  g_nMaxDataVectors = 2;
  m.ReadInputs();
  m.StoreSample();
  EXPECT_EQ(g_nSamples, 2);
  EXPECT_EQ(g_bMessungRunning, 0);
}

// A calibration run that fills the matrix ends on the clock's tick, which
// holds the measurement lock: the instrument gets its old settings back once
// the tick has released the lock (the reader thread and the views are not
// kept waiting for the instrument's reply), and the acquisition thread is
// woken after that.
TEST_F(TickInput, ACalibrationRunEndedByTheClockRestoresWithoutTheLock) {
  g_nMaxDataVectors = 2;
  g_nSamples = 2;
  g_bMessungRunning = 1;
  g_bCalibrationRun = 1;
  g_nPhaseSamplesLeft = 5;
  int restores = 0;
  bool freeAtRestore = false, wokenBeforeRestore = false;
  GetAcquisitionPorts().restoreCalibration = [&] {
    ++restores;
    freeAtRestore = velmora::testing::LockFreeForOthers(MeasurementLock());
    wokenBeforeRestore = g_hAcquisitionEvent->Wait(0) == WAIT_OBJECT_0;
    return true;
  };
  g_hAcquisitionEvent->Reset();
  {
    CDeferredStatuses statuses;  // as the clock's tick has
    std::lock_guard<platform::CriticalSection> tick(MeasurementLock());
    CMessung().StoreSample();
    EXPECT_EQ(g_bMessungRunning, 0);
  }
  EXPECT_EQ(restores, 1);
  EXPECT_TRUE(freeAtRestore) << "the instrument was asked while the tick held the measurement lock";
  EXPECT_FALSE(wokenBeforeRestore);
  EXPECT_EQ(g_bCalibrationRun, 0);
  EXPECT_EQ(g_hAcquisitionEvent->Wait(0), WAIT_OBJECT_0);
}

TEST_F(TickInput, FiveSecondNoticeComesOncePerPhase) {
  struct {
    float interval;
    int noticeAt;  // samples left after the store, -1: never
  } cases[] = {{0.1f, 50}, {1.0f, 5}, {0.3f, -1}};
  for (auto c : cases) {
    g_Method.m_fSampleInterval = c.interval;
    g_nPhase = PHASE_MONITORING;
    std::vector<int> noticed;
    for (int left = 60; left >= 1; --left) {
      g_nPhaseSamplesLeft = left;
      const int was = Count(1, IDS_ST_TIME_UP);
      CMessung().StoreSample();
      if (Count(1, IDS_ST_TIME_UP) != was) noticed.push_back(left - 1);
    }
    if (c.noticeAt < 0)
      EXPECT_TRUE(noticed.empty()) << c.interval;
    else
      EXPECT_EQ(noticed, std::vector<int>{c.noticeAt}) << c.interval;
  }
}

TEST_F(TickInput, LoadLogTakesTheMeanOfHundredTicks) {
  g_bBelastungsDaten = 1;
  g_nMeasChannels = 2;
  instrument.SetValues({10, 30});
  CMessung m;
  for (int i = 0; i < 99; ++i) m.ReadInputs();
  const std::string path = CDateiSensorLog::SensorLogPath(SENSOR_LOG_LOAD);
  EXPECT_FALSE(std::ifstream(path).good());
  m.ReadInputs();
  std::ifstream in(path);
  ASSERT_TRUE(in.good());
  std::string title, header, entry;
  std::getline(in, title);
  std::getline(in, header);
  std::getline(in, entry);
  EXPECT_NE(entry.find("                   10                   30"), std::string::npos) << entry;
  EXPECT_EQ(g_nLoadLogTicks, 0);
  EXPECT_FLOAT_EQ(g_pChannelWork2->GetAt(1), 0.0f);
}

}  // namespace
