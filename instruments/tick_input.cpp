// Per-tick input of the measurement clock and the storing of one sample per
// sampling interval.
#include "instruments/tick_input.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "data/globals.h"
#include "data/sensor_log.h"
#include "instruments/acquisition_state.h"
#include "instruments/device_interface.h"
#include "instruments/messung.h"
#include "platform/periodic_timer.h"
#include "platform/port_io.h"

namespace {

// Stands for an input with nothing connected. It is large but finite, so dividing by it adds
// almost nothing to a sum.
constexpr float kOpenInput = 1e8f;
constexpr int kSensorChannels = 10;
constexpr int kLoadLogTicks = 100;
constexpr int kAutosamplerThreshold = 100;
// One day in seconds. It keeps the tick count small enough for an int: 86400 * 10 = 864000.
constexpr float kMaxSampleInterval = 86400.0f;
constexpr int kQueryCurrentValues = 8;

// Busy wait of 17 us on the performance counter; without one, a count-down
// of g_dLptDelay stands in.
void AdcDelay() {
  std::int64_t freq = 0, start = 0;
  if (platform::QueryPerformanceFrequency(&freq) && freq > 0 && platform::QueryPerformanceCounter(&start) &&
      start != 0) {
    // At a counter frequency of 10 MHz this is 170 counts. The product comes before the division,
    // or the whole microseconds would be lost for slow counters.
    const std::int64_t ticks = freq * 17 / 1000000;
    std::int64_t now = start;
    while (now - start < ticks)
      if (!platform::QueryPerformanceCounter(&now)) break;
    return;
  }
  // volatile keeps the compiler from dropping a loop that has no other effect.
  volatile double d = g_dLptDelay;
  while (d > 0) d = d - 1.0;
}

void Delays(int n) {
  for (int i = 0; i < n; ++i) AdcDelay();
}

// What one tick read, before it is taken into the working values.
struct TickReading {
  // Stays false unless a complete reading came in; ReadInputs then skips the tick. For instruments
  // raw stays all zero, and the auxiliary channels are computed from that.
  bool ok = false;
  AdcReadings raw{};
  std::vector<int> values;  // the instrument's current values
};

void AcquireInputs(TickReading& rd) {
  if (g_nDeviceType == 0) {
    std::lock_guard<platform::CriticalSection> lock(g_csSampling);
    ReadAdc(g_nAdcPort, rd.raw);
    rd.ok = true;
    return;
  }
  CDeviceInterface* instrument = GetAcquisitionInstrument();
  if (!instrument) return;
  CDataBlock block(DATA_INT, 0);
  block.SetInt(1);
  if (instrument->Query(kQueryCurrentValues, block) != 0) return;
  unsigned count = 0;
  if (block.GetType(&count) != DATA_INT || count == 0 || !block.Ints()) return;
  // Only as many values as there are channels are taken.
  count = std::min<unsigned>(count, static_cast<unsigned>(std::max(g_nChannels, 0)));
  // Copied, because block ends with this function while the reading is used later under the
  // measurement lock.
  rd.values.assign(block.Ints(), block.Ints() + count);
  rd.ok = true;
}

}  // namespace

// With s = 220000, a reading of 2048 gives 220000 and one of 1024 gives 660000. The value rises as
// the reading falls, and 0 would divide by zero.
float AdcToSensorValue(std::uint16_t r, float s) {
  if (r == 0) return kOpenInput;
  return static_cast<float>(static_cast<double>(s) * 4096.0 / r - s);
}

float AuxInputValue(std::uint16_t r) {
  const double x = r;
  return static_cast<float>((6.56529e-5 * x * x - 0.0862465 * x + 26.9882) * 0.01);
}

// For sp = 100 and cf = 400 the factor is 400 / 300 = 1.33. From one below cf up to cf the result
// is held at cf, which is what the quotient reaches at cf - 1, so the divisor never gets near
// zero. A negative setpoint also gives cf, one above cf gives 0.
float DilutionFactor(float sp, float cf) {
  if (sp > cf) return 0.0f;
  if (sp >= 0.0f && sp < cf - 1.0f) return cf / (cf - sp);
  return cf;
}

// Both converters get the same clock and command bits and answer on separate status bits, so one
// pass reads input k of both. Bit 0 of the data port carries the command, bit 1 is the clock, and
// the other output bits are kept as they were.
void ReadAdc(WORD port, AdcReadings& r) {
  const WORD data = port, status = static_cast<WORD>(port + 1);
  r.fill(0);
  for (int k = 1; k <= 8; ++k) {
    BYTE v = static_cast<BYTE>(platform::Inp(data));
    v |= 0x03;
    platform::Outp(data, v);
    platform::Outp(data, static_cast<BYTE>(v & ~0x01));
    platform::Outp(data, v);
    Delays(11);
    // Bits 1 to 3 select the input in the order lowest, highest, middle; any nonzero entry is sent
    // as a 1. For k = 8 all three are 0, so input 8 has address 0.
    const int bits[12] = {1, k & 1, k & 4, k & 2, 1, 1, 1, 0, 1, 1, 1, 1};
    std::uint16_t a = 0, b = 0;
    for (int bit : bits) {
      // The command bit changes only while the clock is low, and the answer is read after the
      // clock has risen and settled.
      v = static_cast<BYTE>(v & ~0x02);
      platform::Outp(data, v);
      Delays(1);
      v = static_cast<BYTE>(bit ? (v | 0x01) : (v & ~0x01));
      platform::Outp(data, v);
      Delays(1);
      v |= 0x02;
      platform::Outp(data, v);
      Delays(2);
      // The highest bit comes first, so twelve rounds build a value from 0 to 4095.
      a = static_cast<std::uint16_t>(a << 1);
      b = static_cast<std::uint16_t>(b << 1);
      const int s = platform::Inp(status);
      if (s & 0x10) a |= 1;
      if (s & 0x20) b |= 1;
    }
    r[static_cast<std::size_t>(k - 1)] = a;
    r[static_cast<std::size_t>(k + 7)] = b;
  }
}

float BoundedSampleInterval() {
  const float t = g_Method.m_fSampleInterval;
  // Written as a negation so that NaN also ends up as 0.
  if (!(t > 0.0f)) return 0.0f;
  return std::min(t, kMaxSampleInterval);
}

// Ten ticks make a second and fractions are cut off: 0.25 s gives 2 ticks. Below 0.1 s the result
// is 0, which a caller must expect.
int TicksPerSample() { return static_cast<int>(BoundedSampleInterval() * 10.0f); }

// Takes one tick into the working values and the sums that StoreSample later averages. It returns
// 1 on every path, so the result does not tell whether the tick was skipped.
int CMessung::ReadInputs() {
  TickReading rd;
  AcquireInputs(rd);  // the instrument's reply may take a while: not under the lock
  if (g_nDeviceType != 0 && InstrumentStoppedAnswering(rd.ok)) {
    // The run ends with what it has; the acquisition thread reports it.
    {
      // The lock covers the flag only and is released before EndMessung, which may ask the
      // instrument to restore its settings after a calibration run.
      std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
      g_bInstrumentLost = 1;
    }
    EndMessung();
    return 1;
  }

  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  if (!g_pChannelWork || !g_pSubSampleSum || !g_pDNull) return 1;
  const int C = g_nChannels;
  // Cleared before the check of rd.ok: if the first query fails, the flag stays 0 and the next
  // tick starts afresh.
  if (!g_bInputsStarted) {
    for (int c = 1; c <= C; ++c) g_pSubSampleSum->SetAt(0.0f, c);
    g_nSubSamples = 0;
  }
  if (!rd.ok) return 1;

  if (g_nDeviceType == 0) {
    for (int c = 1; c <= std::min(C, kSensorChannels); ++c)
      g_pChannelWork->SetAt(AdcToSensorValue(rd.raw[static_cast<std::size_t>(c - 1)],
                                             g_pSensorValue ? g_pSensorValue->GetAt(c) : 0.0f),
                            c);
  } else {
    // If the instrument sent fewer values than there are channels, the remaining ones keep what
    // the last tick left.
    for (std::size_t i = 0; i < rd.values.size(); ++i)
      g_pChannelWork->SetAt(static_cast<float>(rd.values[i]), static_cast<int>(i) + 1);
  }
  // Comes after the instrument's values, so channels 11 to 13 hold the computed values even if the
  // instrument sent some for them.
  g_pChannelWork->SetAt(AuxInputValue(rd.raw[14]), 12);
  g_pChannelWork->SetAt(AuxInputValue(rd.raw[15]), 13);
  g_pChannelWork->SetAt(DilutionFactor(g_fFlowSetpoint, g_Method.m_fChamberFlow), 11);

  if (g_bBelastungsDaten == 1 && g_pChannelWork2) {
    for (int c = 1; c <= C; ++c) g_pChannelWork2->SetAt(g_pChannelWork2->GetAt(c) + g_pChannelWork->GetAt(c), c);
    if (++g_nLoadLogTicks >= kLoadLogTicks) {
      // The sums become means in place before they are saved: a hundred ticks of 10 add up to 1000
      // and are logged as 10. Sums and counter are then cleared together.
      for (int c = 1; c <= C; ++c)
        g_pChannelWork2->SetAt(g_pChannelWork2->GetAt(c) / static_cast<float>(g_nLoadLogTicks), c);
      CDateiSensorLog::SensorWerteSpeichern(SENSOR_LOG_LOAD);
      for (int c = 1; c <= C; ++c) g_pChannelWork2->SetAt(0.0f, c);
      g_nLoadLogTicks = 0;
    }
  }

  if (g_bInputsStarted) {
    ++g_nSubSamples;
    for (int c = 1; c <= std::min(C, kSensorChannels); ++c) {
      // A value of 0 counts as an open input, so that no infinity enters the sums.
      float v = g_pChannelWork->GetAt(c);
      if (v == 0.0f) v = kOpenInput;
      // Zero over value: with a zero of 1000 and a value of 4000 each tick adds 0.25. Channels 11
      // to 14 have no zero and are added as they are.
      g_pSubSampleSum->SetAt(static_cast<float>(g_pSubSampleSum->GetAt(c) + g_pDNull->GetAt(c) / v), c);
    }
    for (int c = 11; c <= std::min(C, 14); ++c)
      g_pSubSampleSum->SetAt(g_pSubSampleSum->GetAt(c) + g_pChannelWork->GetAt(c), c);
  } else {
    g_bInputsStarted = 1;
  }

  if (g_bAutosampleWait && g_nAutoSamplerChannel >= 1 && g_nAutoSamplerChannel <= 16 &&
      rd.raw[static_cast<std::size_t>(g_nAutoSamplerChannel - 1)] <= kAutosamplerThreshold) {
    // Cleared before the event is set, so the woken thread does not find itself still waiting.
    g_bAutosampleWait = 0;
    if (g_hAcquisitionEvent) g_hAcquisitionEvent->Set();
  }
  return 1;
}

int CMessung::StoreSample() {
  // Declared before the lock and so destroyed after it: what was deferred goes out once the
  // measurement lock is free, unless a caller holds it too.
  CDeferredStatuses statuses;
  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  if (g_nSamples == 0) g_nSampleStamp = 0;
  int n = 0;
  // At the limit n stays 0, which ends the run and keeps the block below from writing past the
  // last row.
  if (g_nSamples < g_nMaxDataVectors) {
    n = g_nSamples + 1;
    g_bMessSaved = 0;
    g_nSampleStamp = n - 1;
  } else {
    EndMessung();
  }
  --g_nPhaseSamplesLeft;
  if (g_nPhase == PHASE_MONITORING &&
      static_cast<int>(static_cast<float>(g_nPhaseSamplesLeft) * BoundedSampleInterval() * 10.0f + 0.5f) == 50)
    PostStatus(1, IDS_ST_TIME_UP);
  // Without a sub-sample there is no mean to form, so no row is added, though the phase countdown
  // has already moved on.
  if (n > 0 && g_nSubSamples > 0 && g_pMessDaten && g_pSubSampleSum) {
    if (g_pSampleTime) g_pSampleTime->SetAt(g_nSampleStamp, n);
    for (int c = 1; c <= g_nChannels; ++c)
      g_pMessDaten->SetAt(g_pSubSampleSum->GetAt(c) / static_cast<float>(g_nSubSamples), n, c);
    g_nSamples = n;
    g_nCurSample = n;
  }
  if (g_pSubSampleSum)
    for (int c = 1; c <= g_nChannels; ++c) g_pSubSampleSum->SetAt(0.0f, c);
  g_nSubSamples = 0;
  SaveRun(g_nCurSample);
  return 0;
}

// Holds the lock across both steps, so no tick changes the working values between the store and
// the sum. StoreSample takes the same lock again, which therefore must allow re-entry by its
// thread. The deferral here is needed because the inner one ends while this lock is still held.
int CMessung::StoreSampleWithOffset() {
  CDeferredStatuses statuses;
  std::lock_guard<platform::CriticalSection> lock(MeasurementLock());
  StoreSample();
  if (g_pPhaseSum && g_pChannelWork)
    for (int c = 1; c <= g_nChannels; ++c) g_pPhaseSum->SetAt(g_pPhaseSum->GetAt(c) + g_pChannelWork->GetAt(c), c);
  return 0;
}
