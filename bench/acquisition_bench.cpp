// Speed of the acquisition's per-sample work: storing a sample with its
// processing (recognition, drift compensation and the PLS row at the limits
// of 400 patterns x 18 channels), one tick's input, the dilution step with
// its FFT, and the A/D read of device type 0 against the simulated converter.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>

#include "data/datei.h"
#include "data/globals.h"
#include "data/measurement_file.h"
#include "instruments/acquisition_state.h"
#include "instruments/device_interface.h"
#include "instruments/fftmisc.h"
#include "instruments/messung.h"
#include "instruments/sample_processing.h"
#include "instruments/tick_input.h"
#include "platform/port_io.h"

namespace {

class FixedInstrument : public CDeviceInterface {
 public:
  int Query(int, CDataBlock& b) override {
    static const int values[18] = {900, 950, 1000, 1050, 1100, 1150, 1200, 1250, 1300, 1350,
                                   0,   0,   0,    0,    5,    6,    7,    8};
    b.Assign(DATA_INT, values, 18);
    return 0;
  }
  int Execute(int, CDataBlock&) override { return 0; }
  int Open() override { return 0; }
  int Close() override { return 0; }
};

void Setup() {
  static bool done = [] {
    char dir[] = "/tmp/velmora-bench-XXXXXX";
    if (mkdtemp(dir)) setenv("QUORVEL_REGISTRY_DIR", dir, 1);
    g_nMaxDataVectors = 86400;
    g_nMaxPatterns = 400;
    g_nChannels = 18;
    g_nMaxSubstances = 60;
    CMuster::AllocData();
    CMessung::Init();
    g_nPatterns = 400;
    g_nSubstances = 20;
    for (int p = 1; p <= 400; ++p) g_pMusterKlasse->SetAt(p % 20 + 1, p);
    g_nDeviceType = 34;
    return true;
  }();
  (void)done;
}

// Storing and processing one sample with the analysis view, recognition,
// drift compensation, the report to the instrument and the PLS row.
void BM_StoreAndProcessSample(benchmark::State& state) {
  Setup();
  static FixedInstrument instrument;
  SetAcquisitionInstrument(&instrument);
  g_nAnalyseView = 1;
  g_Method.m_nZiradeziType = 0;
  g_Method.m_bDriftCompensation = 1;
  g_Method.m_nAutoRecSubstance = -1;
  g_MethodFlags = 0x41FFF;
  g_bRunMode = 0;
  g_nPhase = PHASE_MONITORING;
  g_bMessungRunning = 1;
  for (int s = 0; s <= g_nMaxDataVectors; ++s) g_pClassIndex->SetAt(static_cast<char>(s % 20 + 1), 1, s);
  CMessung m;
  for (auto _ : state) {
    if (g_nSamples >= g_nMaxDataVectors - 1) ClearMeasurementData();
    m.ReadInputs();
    g_nPhaseSamplesLeft = 10;
    m.StoreSample();
  }
  SetAcquisitionInstrument(nullptr);
  g_nAnalyseView = 0;
}
BENCHMARK(BM_StoreAndProcessSample);

void BM_DilutionStepWithFft(benchmark::State& state) {
  Setup();
  g_Method.m_bDilution = 1;
  g_Method.m_nDilutionChannel = 1;
  g_Method.m_bFftAdapt = 1;
  g_Method.m_fChamberFlow = 400;
  g_nPhase = PHASE_MONITORING;
  g_nDilutionWindowFill = 64;
  CMessung m;
  float v = 1.0f;
  for (auto _ : state) {
    g_pChannelWork->SetAt(v, 1);
    v = v > 3.0f ? 1.0f : v + 0.1f;
    m.RegulateDilution(1);
    g_fDilutionP = 300;
    g_fDilutionI = 60;
  }
}
BENCHMARK(BM_DilutionStepWithFft);

void BM_AdcReadAllInputs(benchmark::State& state) {
  auto adc = std::make_shared<platform::SimulatedAdc>(0x378);
  platform::InstallPortIo(adc);
  AdcReadings r{};
  for (auto _ : state) {
    ReadAdc(0x378, r);
    benchmark::DoNotOptimize(r);
  }
  platform::InstallPortIo(nullptr);
}
BENCHMARK(BM_AdcReadAllInputs)->Unit(benchmark::kMillisecond);

}  // namespace
