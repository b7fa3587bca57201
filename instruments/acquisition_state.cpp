/*
 * Holds the locks and globals a run's threads share, the instrument's silence timer and the
 * routing of frame statuses. PostStatus and SendStatus put a status into the calling thread's open
 * outbox, or pass it straight to the frame when none is open; Deliver later sends the collected
 * ones in order.
 */
#include "instruments/acquisition_state.h"

#include <atomic>
#include <chrono>

platform::CriticalSection& MeasurementLock() {
  static platform::CriticalSection lock;
  return lock;
}
platform::CriticalSection g_csSampling;

BYTE g_bInputsStarted = 0;
int g_nLoadLogTicks = 0;
int g_nAutoSaveInterval = 0;
std::string g_szAutoSaveFile;

namespace {
std::atomic<CDeviceInterface*> g_instrument{nullptr};
// Start of the instrument's silence in steady-clock ms; -1 while it answers.
// The clock thread writes it, the acquisition thread resets it between runs.
std::atomic<long long> g_silentSinceMs{-1};
// One per thread, so an outbox opened by one worker never catches another's statuses.
thread_local CFrameOutbox* t_outbox = nullptr;
}  // namespace

void SetAcquisitionInstrument(CDeviceInterface* instrument) { g_instrument.store(instrument); }
CDeviceInterface* GetAcquisitionInstrument() { return g_instrument.load(); }

bool InstrumentStoppedAnswering(bool answered) {
  if (answered) {
    g_silentSinceMs.store(-1);
    return false;
  }
  // Steady time, so setting the system clock cannot fake or hide a silence. With failures at 1000,
  // 2500 and 3000 ms, the first starts the count, the second gives false after 1500 ms and the
  // third gives true.
  const long long now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  long long since = g_silentSinceMs.load();
  if (since < 0) {
    g_silentSinceMs.store(now);
    return false;
  }
  if (now - since < kInstrumentSilenceMs) return false;
  g_silentSinceMs.store(-1);
  return true;
}

void ResetInstrumentSilence() { g_silentSinceMs.store(-1); }

void CFrameOutbox::Deliver() {
  std::vector<Item> items;
  // Taken out first, so that a step which adds to this box does not disturb the loop; its item
  // waits for the next Deliver.
  items.swap(m_items);
  for (const Item& item : items) {
    if (item.step)
      item.step();
    else if (item.send)
      platform::SendFrameMessage(platform::WM_MESSUNGSTATUS, item.wParam, item.lParam, kStatusSendTimeoutMs);
    else
      platform::PostFrameMessage(platform::WM_MESSUNGSTATUS, item.wParam, item.lParam);
  }
}

CFrameOutbox* CurrentOutbox() { return t_outbox; }

// The former outbox is remembered and put back, so scopes may nest but must close in reverse
// order.
ScopedOutbox::ScopedOutbox(CFrameOutbox& box) : m_previous(t_outbox) { t_outbox = &box; }
ScopedOutbox::~ScopedOutbox() { t_outbox = m_previous; }

void PostStatus(WPARAM wParam, LPARAM lParam) {
  if (t_outbox)
    t_outbox->Post(wParam, lParam);
  else
    platform::PostFrameMessage(platform::WM_MESSUNGSTATUS, wParam, lParam);
}

void SendStatus(WPARAM wParam, LPARAM lParam) {
  if (t_outbox)
    t_outbox->Send(wParam, lParam);
  else
    platform::SendFrameMessage(platform::WM_MESSUNGSTATUS, wParam, lParam, kStatusSendTimeoutMs);
}
