/*
 * Finds a unit by opening serial ports at three baud rates and asking for its version, then keeps
 * the port that answered open as the link. SearchPorts and ConnectPort both run TryRates, which
 * opens the port and lets ProbeOpenPort judge the reply. Received bytes gather in m_queue, and
 * ParseReply takes out complete lines and wakes the waiting command. A watchdog thread shares
 * m_bActivity with the parser and notifies the frame once when the flag stays clear for a period.
 * It idles until ResumeWatchdog is called.
 */
#include "kdx-terminal/unit_link.h"

#include <chrono>
#include <cstdlib>

#include "platform/com_ports.h"
#include "platform/language.h"
#include "platform/serial_line.h"
#include "platform/ui_services.h"

namespace kdx {
namespace {

void Pause(DWORD ms) {
  if (ms) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string PortName(int number) { return "\\\\.\\COM" + std::to_string(number); }

// The number after "COM" in "COM3"; 0 when there is none.
int PortNumber(const std::string& text) {
  if (text.size() < 4 || text.compare(0, 3, "COM") != 0) return 0;
  return std::atoi(text.c_str() + 3);
}

}  // namespace

std::string PortText(const std::string& name) { return name.size() > 4 ? name.substr(4) : std::string(); }

// Each port is opened briefly to learn its state. One that is in use goes in with "_" in front,
// and one that fails for another reason is left out, so true may mean that there are busy ports
// only.
bool EnumComPortNames(std::vector<std::string>* names) {
  names->clear();
  for (const platform::ComPort& port : platform::EnumerateComPorts()) {
    if (port.number < 1 || port.number > 255) continue;
    platform::SerialLine line;
    const LONG rc = line.Open(port.path);
    if (rc == ERROR_SUCCESS) {
      line.Close();
      names->push_back(PortName(port.number));
    } else if (rc == ERROR_ACCESS_DENIED || rc == ERROR_GEN_FAILURE || rc == ERROR_SHARING_VIOLATION) {
      names->push_back(std::string(1, '_').append(PortName(port.number)));
    }
  }
  return !names->empty();
}

CKdxLink::CKdxLink(bool hasOwner) : CKdxProtocol(hasOwner) {
  // The thread stops at its first gate because m_nSuspend starts at 1, so it cannot clear the
  // alive flag before the next line sets it.
  m_watchdog = std::thread([this] { Watchdog(); });
  m_bWatchdogAlive = 1;
}

CKdxLink::~CKdxLink() {
  // Only a port where the unit answered is worth finding first next time.
  if (!m_goodPort.empty()) {
    CKdxSettings settings;
    settings.SavePort(m_goodPort, m_goodBaud);
  }
  {
    std::lock_guard<std::mutex> lock(m_wdLock);
    // Set under the lock, so the watchdog cannot miss the change between testing its condition and
    // going to sleep.
    m_bStop = true;
    m_nSuspend = 0;
  }
  m_wdWake.notify_all();
  if (m_watchdog.joinable()) m_watchdog.join();
  Close();
}

void CKdxLink::Send(const char* data, int length) { Write(data, length); }

void CKdxLink::OnReceiveChar(BYTE c) {
  if (c != '!' && m_queue.FindByte('!') < 0) return;  // line noise before a reply
  m_queue.Append(c);
  if (m_queue.FindString("\r\n") >= 0) {
    // Set before ParseReply wakes the waiting command, so a search that then clears the flag is
    // not overruled by this same line.
    m_bConnected = 1;
    ParseReply(m_queue);
  }
}

std::string CKdxLink::OpenPortText() const { return IsOpen() ? PortText(m_strPortName) : std::string(); }

bool CKdxLink::ResumeWatchdog() {
  if (!m_bWatchdogAlive.load()) return false;
  // Counts as activity, which gives the unit a fresh period and arms the next report.
  m_bActivity = 1;
  {
    std::lock_guard<std::mutex> lock(m_wdLock);
    // Calls do not pair up: one resume cancels all earlier suspensions.
    m_nSuspend = 0;
  }
  m_wdWake.notify_all();
  return true;
}

bool CKdxLink::SuspendWatchdog() {
  if (!m_bWatchdogAlive.load()) return false;
  std::lock_guard<std::mutex> lock(m_wdLock);
  ++m_nSuspend;
  return true;
}

// Starts with reported set, so nothing is sent before the first activity, and each silence is
// reported once. With a period of 10000 ms, a first resume and no temperature reports, the flag is
// taken at about 10 s and the loss reported at about 20 s.
void CKdxLink::Watchdog() {
  std::unique_lock<std::mutex> lock(m_wdLock);
  auto gate = [&] { m_wdWake.wait(lock, [&] { return m_bStop || m_nSuspend == 0; }); };
  gate();
  bool reported = true;
  while (!m_bStop) {
    m_wdWake.wait_for(lock, std::chrono::milliseconds(m_watchdogPeriodMs), [&] { return m_bStop; });
    if (m_bStop) break;
    gate();  // suspended: nothing happens until resumed
    if (m_bStop) break;
    // Reads and clears in one step, so a report arriving meanwhile counts for the next period.
    if (m_bActivity.exchange(0)) {
      reported = false;
      continue;
    }
    if (reported) continue;
    // Notify waits for the frame; holding the lock meanwhile would block SuspendWatchdog and
    // ResumeWatchdog.
    lock.unlock();
    Notify(kCodeConnectionLost);
    lock.lock();
    reported = true;
  }
  m_bWatchdogAlive = 0;
}

bool CKdxLink::OpenAt(int port, int baud) {
  // Drops a partial line left from an earlier port or rate before new bytes can join it.
  m_queue.RemoveAll();
  return Open(port, baud, 'N', 8, 1, EV_RXCHAR, 512) != 0;
}

CKdxLink::Probe CKdxLink::ProbeOpenPort() {
  const int r = CheckVersion();
  if (r == kVersionOk) {
    // Sends flag byte 2; its result does not affect the probe.
    SetFlags(0, 1);
    return Probe::Found;
  }
  return r == kOldFirmware ? Probe::OldFirmware : Probe::Other;
}

void CKdxLink::ShowOldFirmware() {
  const std::string text = FormatString(IDS_OLD_FIRMWARE, static_cast<double>(GetVersion()));
  platform::MessageBoxId(IDS_OLD_FIRMWARE, text, MB_OK | MB_ICONSTOP);
}

std::unique_ptr<ISearchProgress> CKdxLink::MakeProgress(int upper) {
  std::unique_ptr<ISearchProgress> progress = m_progressFactory ? m_progressFactory() : nullptr;
  if (progress) {
    progress->SetRange(0, upper);
    progress->SetStep(1);
  }
  return progress;
}

bool CKdxLink::TryRates(const std::string& name, ISearchProgress* progress, bool* cancelled) {
  // "\\.\COM12" becomes "COM12" and then 12.
  const int number = PortNumber(PortText(name));
  for (int baud : kSearchBauds) {
    if (progress)
      progress->SetStatus(LoadString(IDS_SEARCH) + " " + PortText(name) + " " + std::to_string(baud) +
                        " Baud");
    if (!OpenAt(number, baud)) continue;
    if (progress && progress->CheckCancelButton()) {
      Close();
      *cancelled = true;
      // True only ends the search; *cancelled tells the caller that no unit was found.
      return true;
    }
    switch (ProbeOpenPort()) {
      case Probe::Found:
        m_bConnected = 1;
        m_goodPort = PortText(name);
        m_goodBaud = baud;
        if (progress) progress->SetPos(1 << 30);
        return true;
      case Probe::OldFirmware:
        ShowOldFirmware();
        m_bConnected = 0;
        if (progress) progress->SetPos(1 << 30);
        Close();
        return false;  // the next port
      case Probe::Other:
        if (progress) progress->StepIt();
        Close();
        m_bConnected = 0;  // a reply of another kind is no unit
        Pause(m_retryPauseMs);
        break;
    }
  }
  return false;
}

void CKdxLink::ReportSearch(const std::string& foundText) {
  if (m_bConnected.load())
    platform::MessageBoxText(foundText, MB_OK, LoadString(IDS_DEVICE_FOUND));
  else
    platform::MessageBoxText(LoadString(IDS_ERROR), MB_OK, LoadString(IDS_NO_DEVICE_FOUND));
}

int CKdxLink::SearchPorts(bool tryLast) {
  m_bConnected = 0;
  // Must come before the ports are listed, or the link's own open port would be listed as busy.
  Close();
  Pause(m_searchPauseMs);
  CKdxSettings settings;
  std::vector<std::string> names;
  if (!EnumComPortNames(&names)) {
    platform::MessageBoxId(IDS_NO_FREE_PORT, MB_OK);
    return 0;
  }
  if (tryLast) {
    std::string saved;
    int baud = 0;
    settings.LoadPort(&saved, &baud);
    for (const std::string& name : names) {
      // The saved port is tried even if it was listed as busy, at its saved rate only. The full
      // search follows only if it is not listed or does not open.
      const std::string text = name[0] == '_' ? PortText(name.substr(1)) : PortText(name);
      if (saved.empty() || text != saved) continue;
      if (!OpenAt(PortNumber(saved), baud)) continue;
      switch (ProbeOpenPort()) {
        case Probe::Found:
          m_bConnected = 1;
          m_goodPort = saved;
          m_goodBaud = baud;
          return 1;
        case Probe::OldFirmware: ShowOldFirmware(); return 0;
        case Probe::Other: m_bConnected = 0; return 0;
      }
    }
  }
  int freePorts = 0;
  for (const std::string& name : names)
    if (name[0] != '_') ++freePorts;
  if (freePorts == 0) return 0;
  // One step for each rate of each free port: two free ports give a range of 6.
  std::unique_ptr<ISearchProgress> progress = MakeProgress(3 * freePorts);
  std::string found;
  bool cancelled = false;
  for (const std::string& name : names) {
    if (name[0] == '_') continue;
    if (TryRates(name, progress.get(), &cancelled)) {
      if (!cancelled) found = PortText(name);
      break;
    }
  }
  // Removes the dialog before the result box appears.
  progress.reset();
  ReportSearch(found);
  if (!m_bConnected.load()) return 0;
  GetStatus(0);
  return 1;
}

int CKdxLink::ConnectPort(const std::string& portText) {
  m_bConnected = 0;
  Close();
  Pause(m_connectPauseMs);
  std::unique_ptr<ISearchProgress> progress = MakeProgress(3);
  bool cancelled = false;
  // The prefix is the four characters PortText cuts off again. The return value is not needed, as
  // m_bConnected holds the outcome.
  TryRates("\\\\.\\" + portText, progress.get(), &cancelled);
  progress.reset();
  ReportSearch(portText);
  if (!m_bConnected.load()) return 0;
  GetStatus(0);
  return 1;
}

}  // namespace kdx
