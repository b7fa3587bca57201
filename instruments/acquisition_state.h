#pragma once
// State shared by the measurement clock, the acquisition thread, the
// instrument's reader thread and the user interface during a run, and the
// locks that keep it consistent.
//
// Locks:
// - MeasurementLock() (recursive) guards the current measurement (g_pMessDaten
//   and its counts, phases, times and results), the acquisition state of
//   messung.h, the per-tick working values, and the analysis with everything
//   it reads and writes (method mask, analysis mode and view flags, shown
//   sample window, result arrays, pattern set, prepared training set, PLS
//   model). Taken by
//   the clock thread for the data work of every tick (input sums, dilution
//   step, storing a row and processing it, including the analysis and live
//   drawing); by the instrument's reader thread while it stores and
//   processes a sample the instrument sent; by the acquisition thread around
//   each of its steps and the file write; by CMessung::EndMessung; and by the
//   user interface while it paints or prints the views, reads the
//   predictions for a PLS axis, changes the analysis state (method and
//   analysis commands, time cursor) or a phase, and while the training bar
//   and dialog read the cursor sample or change the pattern set.
//   CAnalyse::Analyse and the result arrays' allocation take it themselves,
//   so that every analysis runs alone, whichever thread calls it. A run
//   ended inside a sample's processing leaves its restore after a
//   calibration run to the outbox (CFrameOutbox::Later).
//   Order: MeasurementLock before a view's image lock, g_AxisMappingsMutex
//   and g_PlotMutex. Never held across a reply wait of a device, a sent frame
//   message or a modal box: statuses and boxes of work done under it are
//   given once it has been released (CDeferredStatuses,
//   platform::DeferredMessageBoxes).
// - g_csSampling serialises the direct A/D read of device type 0 (clock thread).
// Statuses that a worker sends to the frame are sent after MeasurementLock
// has been released (see CFrameOutbox), so a frame handler may take it.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/frame_messages.h"
#include "platform/sync.h"
#include "platform/win_types.h"

class CDeviceInterface;

platform::CriticalSection& MeasurementLock();
extern platform::CriticalSection g_csSampling;

// The first tick since program start has run.
extern BYTE g_bInputsStarted;
// Ticks summed in g_pChannelWork2 for the next sensor load log line.
extern int g_nLoadLogTicks;
// Autosave every g_nAutoSaveInterval samples into g_szAutoSaveFile (0: off).
extern int g_nAutoSaveInterval;
extern std::string g_szAutoSaveFile;

// The instrument the clock asks for its current values ("?E") when the device
// type is not 0; set by the main frame when it opens the instrument (null: none).
void SetAcquisitionInstrument(CDeviceInterface* instrument);
CDeviceInterface* GetAcquisitionInstrument();

// An instrument whose values query has failed on every tick for this long
// has stopped answering: the run ends (four reply time-outs).
constexpr int kInstrumentSilenceMs = 2000;
// Told by the clock's per-tick input whether the instrument answered; true
// once it has not answered for kInstrumentSilenceMs (the silence then counts
// anew). The acquisition thread starts every run with ResetInstrumentSilence.
bool InstrumentStoppedAnswering(bool answered);
void ResetInstrumentSilence();

// How long a worker waits for the frame to handle a sent status.
constexpr DWORD kStatusSendTimeoutMs = 10000;

// Status text ids of the acquisition (WM_USER+102, wParam 1).
constexpr LPARAM IDS_ST_ZERO_BEGINS = 4199;
constexpr LPARAM IDS_ST_ZERO_TAKEN = 4149;
constexpr LPARAM IDS_ST_AUTOSAMPLER_WAIT = 185;
constexpr LPARAM IDS_ST_MAIN_PREPARED = 1419;
constexpr LPARAM IDS_ST_MONITORING_BEGINS = 4156;
constexpr LPARAM IDS_ST_FILE_WRITTEN = 1418;
constexpr LPARAM IDS_ST_FILE_STATUS = 187;
constexpr LPARAM IDS_ST_RUN_ENDED = 4142;
constexpr LPARAM IDS_ST_RUN_STOPPED = 163;
constexpr LPARAM IDS_ST_TIME_UP = 183;
constexpr LPARAM IDS_ST_RECOGNISED = 124;
constexpr LPARAM IDS_ST_SAMPLE_STORED = 4076;
constexpr LPARAM IDS_ST_DILUTION_ON = 4177;
constexpr LPARAM IDS_ST_DILUTION_OFF = 4178;
// The message of a run whose instrument stopped answering.
constexpr UINT IDS_INSTRUMENT_SILENT = 245;

// Frame statuses collected while MeasurementLock is held and delivered, in
// their order, once it has been released: posts are posted, sends sent, and
// steps that must not run under the lock (they wait for a device) are run.
class CFrameOutbox {
 public:
  void Post(WPARAM wParam, LPARAM lParam) { m_items.push_back({false, wParam, lParam, {}}); }
  void Send(WPARAM wParam, LPARAM lParam) { m_items.push_back({true, wParam, lParam, {}}); }
  void Later(std::function<void()> step) { m_items.push_back({false, 0, 0, std::move(step)}); }
  bool Empty() const { return m_items.empty(); }
  // Delivers and empties; must be called without MeasurementLock held.
  void Deliver();

 private:
  struct Item {
    bool send;
    WPARAM wParam;
    LPARAM lParam;
    std::function<void()> step;
  };
  std::vector<Item> m_items;
};

// The outbox of the thread that processes a sample right now (null outside
// the clock's tick and the instrument's sample handling): statuses go there
// when one is open, else straight to the frame.
CFrameOutbox* CurrentOutbox();
class ScopedOutbox {
 public:
  explicit ScopedOutbox(CFrameOutbox& box);
  ~ScopedOutbox();
  ScopedOutbox(const ScopedOutbox&) = delete;
  ScopedOutbox& operator=(const ScopedOutbox&) = delete;

 private:
  CFrameOutbox* m_previous;
};
void PostStatus(WPARAM wParam, LPARAM lParam);
void SendStatus(WPARAM wParam, LPARAM lParam);

// Opens an outbox for its scope unless one is open already, and delivers it
// when it goes. Declare it before the lock guard of MeasurementLock, so that
// the lock is released first.
class CDeferredStatuses {
 public:
  CDeferredStatuses() {
    if (!CurrentOutbox()) m_scope.emplace(m_box);
  }
  ~CDeferredStatuses() {
    if (!m_scope) return;
    m_scope.reset();
    m_box.Deliver();
  }
  CDeferredStatuses(const CDeferredStatuses&) = delete;
  CDeferredStatuses& operator=(const CDeferredStatuses&) = delete;

 private:
  CFrameOutbox m_box;
  std::optional<ScopedOutbox> m_scope;
};
