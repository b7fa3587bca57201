/*
 * Runs one PC-clocked measurement on a detached worker thread. StartThread or StartZeroPointRun
 * puts the hours and the sample counts of both phases into globals, then BeginThread starts
 * AcquisitionThreadProc, which reads them. The thread goes through the zero-point phase, then the
 * main phase with its file write; once the run is marked active, its exits go through the label
 * end, which clears the run flags. For each phase it resumes the clock, sleeps on
 * g_hAcquisitionEvent and suspends the clock again. MeasurementLock guards the shared values and
 * is released before each wait, status and message box.
 */
#include "instruments/acquisition.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "data/globals.h"
#include "data/measurement_file.h"
#include "instruments/acquisition_ports.h"
#include "instruments/acquisition_state.h"
#include "instruments/measure_clock.h"
#include "instruments/messung.h"
#include "instruments/sample_processing.h"
#include "platform/ui_services.h"


namespace {

// The largest float below 2^31: floats are 128 apart there, so 2147483648 - 128. It keeps the
// later casts to long long and DWORD in range.
constexpr float kMaxWaitMs = 2147483520.0f;
constexpr double kUnsetZeroValue = 1e30;

// The count of running acquisition threads: raised by the thread that starts a
// run (user interface), lowered by the acquisition thread as it ends.
std::mutex g_threadsMutex;
std::condition_variable g_threadsDone;
int g_nThreads = 0;

using Lock = std::lock_guard<platform::CriticalSection>;

bool BeginThread() {
  {
    // Counted before the thread exists, so that a WaitForAcquisitionThreads called right after the
    // start cannot find 0 and return too early.
    std::lock_guard<std::mutex> lock(g_threadsMutex);
    ++g_nThreads;
  }
  try {
    std::thread([] {
      AcquisitionThreadProc(nullptr);
      // Lowered only after the whole procedure has returned, its closing statuses and message
      // included.
      std::lock_guard<std::mutex> lock(g_threadsMutex);
      --g_nThreads;
      g_threadsDone.notify_all();
    }).detach();
    return true;
  } catch (const std::exception&) {
    // No thread came into being that could lower the count, so it is taken back here; otherwise
    // later waits would run into their time-out.
    std::lock_guard<std::mutex> lock(g_threadsMutex);
    --g_nThreads;
    return false;
  }
}

void InvalidateWindows() {
  Lock lock(MeasurementLock());
  if (CSampleViews* views = GetSampleViews()) {
    views->InvalidateMainWindow();
    if (views->HasMessView()) views->InvalidateMessFrame();
  }
}

class Run {
 public:
  // The start time is fixed once per run, so both phases and each repeated autosampler wait draw
  // on the same time budget.
  Run() : m_start(std::chrono::steady_clock::now()), m_clock(GetMeasureClock()) {}

  long long Remaining() const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_start).count();
    float hours;
    {
      Lock lock(MeasurementLock());
      hours = g_fRunHours;
    }
    return RemainingRunMs(hours, elapsed);
  }

  // Lets the clock run until the phase has its samples (or the autosampler or
  // the frame signals); false when the run ends in the phase (time-out or
  // stop), with the clock still running.
  bool PhaseWait(int samples, long long timeoutMs) {
    {
      Lock lock(MeasurementLock());
      g_nPhaseSamplesLeft = samples;
    }
    // Erases a signal left from the phase before, which would end this wait at once. It would
    // erase a stop's signal too, which is why the running flag is read again before the wait.
    g_hAcquisitionEvent->Reset();
    if (m_clock) m_clock->Resume();
    {
      Lock lock(MeasurementLock());
      if (!g_bMessungRunning) return false;  // stopped before the wait began
    }
    const DWORD w = g_hAcquisitionEvent->Wait(static_cast<DWORD>(timeoutMs));
    {
      // A stop may wake the wait just as a finished phase does; only the flag tells them apart.
      // The clock is left running on failure because the end of AcquisitionThreadProc picks its
      // closing status by that.
      Lock lock(MeasurementLock());
      if (w != WAIT_OBJECT_0 || !g_bMessungRunning) return false;
    }
    if (m_clock) m_clock->Suspend();
    return true;
  }

  // Without a clock this is false, so such a run is reported as ended, not as stopped.
  bool ClockRunning() const { return m_clock && m_clock->IsRunning(); }
  void SuspendClock() {
    if (m_clock) m_clock->Suspend();
  }

 private:
  std::chrono::steady_clock::time_point m_start;
  CMeasureClock* m_clock;
};

// New zero values from the sums of the zero-point phase.
void TakeZeroValues(bool fresh) {
  // With fresh set, channels 1 to 10, 12, 13 and 16 get their mean raw value, as far as they
  // exist, and 11, 14, 15 and 17 get 0. A sum of 50 over 5 samples gives 10. The divisor is the
  // planned sample count, not the number really summed, so the sums must come from a full phase.
  const int C = g_nChannels;
  if (fresh && C >= 10 && g_nZeroPhaseSamples > 0) {
    auto mean = [](int c) { return static_cast<double>(g_pPhaseSum->GetAt(c)) / g_nZeroPhaseSamples; };
    for (int c = 1; c <= 10; ++c) g_pDNull->SetAt(mean(c), c);
    if (C >= 11) g_pDNull->SetAt(0.0, 11);
    if (C >= 13) {
      g_pDNull->SetAt(mean(12), 12);
      g_pDNull->SetAt(mean(13), 13);
    }
    if (C >= 15) {
      g_pDNull->SetAt(0.0, 14);
      g_pDNull->SetAt(0.0, 15);
    }
    if (C >= 16) g_pDNull->SetAt(mean(16), 16);
    if (C >= 17) g_pDNull->SetAt(0.0, 17);
  }
  // Runs for old and new values alike: a magnitude above 1e30 counts as unset and becomes 1.0.
  for (int c = 1; c <= C; ++c)
    if (std::fabs(g_pDNull->GetAt(c)) > kUnsetZeroValue) g_pDNull->SetAt(1.0, c);
}

}  // namespace

long long RemainingRunMs(float runHours, long long elapsedSeconds) {
  // One hour with 600 s elapsed gives (3600 - 600) x 1000 = 3000000 ms. The cap takes effect above
  // about 596.5 hours.
  const float ms = (runHours * 3600.0f - static_cast<float>(elapsedSeconds)) * 1000.0f;
  // Comes first because each comparison with NaN is false, so NaN would pass the two limits below
  // and reach the cast.
  if (std::isnan(ms)) return 0;
  if (ms > kMaxWaitMs) return static_cast<long long>(kMaxWaitMs);
  if (ms <= 0.0f) return 0;
  return static_cast<long long>(ms);
}

bool WaitForAcquisitionThreads(DWORD timeoutMs) {
  // The predicate is tested under the mutex before the first sleep, so with no thread running this
  // returns true at once, even for a time-out of 0.
  std::unique_lock<std::mutex> lock(g_threadsMutex);
  return g_threadsDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_nThreads == 0; });
}

int AcquisitionThreadProc(void* /*mainWindow*/) {
  CMessung m;
  {
    Lock lock(MeasurementLock());
    if (g_bMessungRunning == 1 || !g_hAcquisitionEvent) return 0;
  }
  Run run;
  // Silence left over from an earlier run must not count towards the limit of this one.
  ResetInstrumentSilence();
  g_hAcquisitionEvent->Reset();
  {
    Lock lock(MeasurementLock());
    g_bMessungRunning = 1;
    g_bInstrumentLost = 0;
    // A run stopped between two samples leaves its sub-samples behind: the
    // first sample of this run averages its own ticks only.
    if (g_pSubSampleSum)
      for (int c = 1; c <= g_nChannels; ++c) g_pSubSampleSum->SetAt(0.0f, c);
    g_nSubSamples = 0;
    m.MakeFileName(0, 0);
  }
  InvalidateWindows();

  // Zero-point phase, again while the run waits for the autosampler.
  bool noticeGiven = false;
  {
    Lock lock(MeasurementLock());
    g_bAutosampleWait = g_Method.m_bAutosample;
  }
  // Each round reads the sample count anew. Without an autosampler the loop ends after one round;
  // with one it repeats until g_bAutosampleWait has been cleared.
  for (;;) {
    int count;
    {
      Lock lock(MeasurementLock());
      g_nPhaseSamplesLeft = g_nZeroPhaseSamples;
      count = g_nZeroPhaseSamples;
      if (count != 0) {
        // The sums start at zero in each round, so a repeated phase does not average samples of
        // the round before.
        for (int c = 1; c <= g_nChannels; ++c) g_pPhaseSum->SetAt(0.0f, c);
        g_bZeroPointPhase = 1;
      }
    }
    if (count != 0) {
      const long long t = run.Remaining();
      if (t <= 0) goto end;
      {
        Lock lock(MeasurementLock());
        if (g_nPhase != PHASE_NULLGAS && g_nPhase != PHASE_SAMMELN) m.SetPhaseNullgas(g_nCurSample);
      }
      PostStatus(1, IDS_ST_ZERO_BEGINS);
      if (!run.PhaseWait(count, t)) goto end;
      {
        Lock lock(MeasurementLock());
        // When the autosampler's wait flag was cleared during this phase, the phase may have been
        // cut short, and dividing by the full count would give means that are too small. The
        // former zero values then stay.
        TakeZeroValues(!g_Method.m_bAutosample || g_bAutosampleWait);
      }
      PostStatus(1, IDS_ST_ZERO_TAKEN);
      Lock lock(MeasurementLock());
      g_bZeroPointPhase = 0;
    }
    {
      Lock lock(MeasurementLock());
      if (!g_bAutosampleWait) break;
    }
    if (!noticeGiven) {
      PostStatus(1, IDS_ST_AUTOSAMPLER_WAIT);
      noticeGiven = true;
    }
    if (count == 0) {
      // No zero-point phase in which the autosampler's signal could arrive:
      // wait for it with the clock running (woken at least every sampling
      // interval), within the run's time and until a stop.
      const long long t = run.Remaining();
      if (t <= 0 || !run.PhaseWait(0, t)) goto end;
    }
  }

  // Main (Monitoring) phase.
  {
    int count;
    {
      Lock lock(MeasurementLock());
      g_nPhaseSamplesLeft = g_nMainPhaseSamples;
      count = g_nMainPhaseSamples;
    }
    // A zero-point run has a count of 0 here and so writes no file.
    if (count != 0) {
      {
        Lock lock(MeasurementLock());
        m.MakeFileName(0, 0);
      }
      InvalidateWindows();
      {
        Lock lock(MeasurementLock());
        g_bZeroPointPhase = 0;
      }
      const long long t = run.Remaining();
      if (t <= 0) goto end;
      PostStatus(1, IDS_ST_MAIN_PREPARED);
      {
        Lock lock(MeasurementLock());
        m.SetPhaseMonitoring(g_nCurSample);
      }
      PostStatus(1, IDS_ST_MONITORING_BEGINS);
      // A time-out or stop skips the file write below, which is reached only when the phase ended
      // by its signal.
      if (!run.PhaseWait(count, t)) goto end;
      {
        Lock lock(MeasurementLock());
        g_Method.m_nSections = 0x21;
        // Written under the lock, with the clock already suspended by PhaseWait, so that no row is
        // added while the file is formed.
        CDateiMeasurement::WriteBatchMeasurementFile(0);
      }
      PostStatus(1, IDS_ST_FILE_WRITTEN);
      SendStatus(1, IDS_ST_FILE_STATUS);
    }
  }
  {
    Lock lock(MeasurementLock());
    m.SetPhaseNullgas(g_nCurSample);
  }

end:
  // A failed PhaseWait leaves the clock running, so a time-out counts as stopped here too. A
  // finished run, or one whose budget was used up before a wait began, arrives with the clock
  // suspended.
  if (run.ClockRunning()) {
    run.SuspendClock();
    SendStatus(1, IDS_ST_RUN_STOPPED);
    SendStatus(1, IDS_ST_FILE_STATUS);
  } else {
    SendStatus(1, IDS_ST_RUN_ENDED);
  }
  bool lost;
  {
    // The flags are cleared on each path, since a g_bMessungRunning left at 1 would make the next
    // thread return at once. The lost flag is copied first, because its message box must not
    // appear under the lock.
    Lock lock(MeasurementLock());
    g_bMessungRunning = 0;
    g_bRunMode = 0;
    g_Method.m_bAutosample = 0;
    g_bZeroPointPhase = 0;
    m.SetPhaseNullgas(g_nCurSample);
    lost = g_bInstrumentLost != 0;
    g_bInstrumentLost = 0;
  }
  // The samples taken so far stay in the measurement.
  if (lost) platform::MessageBoxId(IDS_INSTRUMENT_SILENT, MB_ICONSTOP);
  return 1;
}

int CMessung::StartThread() {
  {
    // Set before BeginThread, because the new thread reads these values as soon as it runs.
    Lock lock(MeasurementLock());
    g_fRunHours = g_Method.m_fLongTimeInterval;
    // The full capacity is the default. A calibration run with a measurement time of 7.2 takes 8
    // samples, or fewer if the capacity is smaller; a time below 1 keeps the default.
    g_nMainPhaseSamples = g_nMaxDataVectors;
    // A calibration run measures its method's samples.
    if (g_bCalibrationRun == 1 && g_Method.m_fMeasurementTime >= 1.0f)
      g_nMainPhaseSamples = std::min(g_nMaxDataVectors, static_cast<int>(std::ceil(g_Method.m_fMeasurementTime)));
    g_nZeroPhaseSamples = 0;
  }
  if (const auto& clear = GetAcquisitionPorts().clearPendingRunSave) clear();
  if (!BeginThread()) return 0;
  Lock lock(MeasurementLock());
  g_Method.m_nSections = 0x21;
  return 1;
}

int CMessung::StartZeroPointRun() {
  {
    Lock lock(MeasurementLock());
    g_fRunHours = g_Method.m_fLongTimeInterval;
    // A main count of 0 makes the thread pass over monitoring, so only the zero-point phase
    // remains.
    g_nMainPhaseSamples = 0;
    g_nZeroPhaseSamples = g_Method.m_maxDurchlauf;
    // Refused before a thread is started: the phase may not ask for more samples than the
    // measurement can hold.
    if (g_nZeroPhaseSamples > g_nMaxDataVectors) return 0;
  }
  if (!BeginThread()) return 0;
  Lock lock(MeasurementLock());
  g_Method.m_nSections = 1;
  return 1;
}
