#include "instruments/acquisition_state.h"

#include <atomic>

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
thread_local CFrameOutbox* t_outbox = nullptr;
}  // namespace

void SetAcquisitionInstrument(CDeviceInterface* instrument) { g_instrument.store(instrument); }
CDeviceInterface* GetAcquisitionInstrument() { return g_instrument.load(); }

void CFrameOutbox::Deliver() {
  std::vector<Item> items;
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
