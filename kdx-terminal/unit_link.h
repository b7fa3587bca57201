#pragma once
// The terminal's unit link: its protocol bound to a serial port, the port
// search over three baud rates with its progress dialog, the connection to a
// chosen port, and the watchdog that reports a unit gone silent (code 200).
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "instruments/serial_port.h"
#include "kdx-terminal/unit_protocol.h"

namespace kdx {

constexpr UINT IDS_SEARCH_CAPTION = 104;
constexpr UINT IDS_NO_FREE_PORT = 61204;
constexpr UINT IDS_DEVICE_FOUND = 61205;
constexpr UINT IDS_NO_DEVICE_FOUND = 61206;
constexpr UINT IDS_ERROR = 61207;
constexpr UINT IDS_SEARCH = 61208;
constexpr UINT IDS_OLD_FIRMWARE = 61286;

// The baud rates the search tries, in order.
inline constexpr int kSearchBauds[3] = {19200, 56000, 57600};

// The progress dialog of a search, as the user interface provides it.
class ISearchProgress {
 public:
  virtual ~ISearchProgress() = default;
  virtual void SetRange(int lower, int upper) = 0;
  virtual void SetStep(int step) = 0;
  virtual void SetStatus(const std::string& text) = 0;
  virtual void StepIt() = 0;
  virtual void SetPos(int pos) = 0;
  virtual bool CheckCancelButton() = 0;  // true once after Cancel
};
using SearchProgressFactory = std::function<std::unique_ptr<ISearchProgress>()>;

// "\\.\COM3" and the like; a busy port with "_" in front. True when any.
bool EnumComPortNames(std::vector<std::string>* names);
// "COM3" of "\\.\COM3" (the name without its first 4 characters).
std::string PortText(const std::string& name);

class CKdxLink : public CKdxProtocol, public CSerialPort {
 public:
  explicit CKdxLink(bool hasOwner = true);
  ~CKdxLink() override;

  void Send(const char* data, int length) override;
  void OnReceiveChar(BYTE c) override;

  // 1 connected, 0 not.
  int SearchPorts(bool tryLast);
  int ConnectPort(const std::string& portText);
  bool ResumeWatchdog();
  bool SuspendWatchdog();

  // A reply line came since the last search or connection started.
  bool IsConnected() const { return m_bConnected.load() != 0; }
  std::string OpenPortText() const;
  bool WatchdogAlive() const { return m_bWatchdogAlive.load() != 0; }

  void SetProgressFactory(SearchProgressFactory f) { m_progressFactory = std::move(f); }
  // Test seams: the watchdog's period and the pauses around port changes.
  void SetWatchdogPeriod(DWORD ms) { m_watchdogPeriodMs = ms; }
  void SetPauses(DWORD afterCloseMs, DWORD searchCloseMs, DWORD retryMs) {
    m_connectPauseMs = afterCloseMs;
    m_searchPauseMs = searchCloseMs;
    m_retryPauseMs = retryMs;
  }

 private:
  enum class Probe { Found, OldFirmware, Other };
  Probe ProbeOpenPort();
  bool OpenAt(int port, int baud);
  // The search's dialog (null without a user interface), range 0..upper, step 1.
  std::unique_ptr<ISearchProgress> MakeProgress(int upper);
  // The search over the three rates of one port; true when the search ends
  // (found, or cancelled).
  bool TryRates(const std::string& name, ISearchProgress* progress, bool* cancelled);
  void ReportSearch(const std::string& foundText);
  void Watchdog();
  void ShowOldFirmware();

  std::atomic<int> m_bWatchdogAlive{0};
  std::atomic<int> m_bConnected{0};
  std::thread m_watchdog;
  std::mutex m_wdLock;
  std::condition_variable m_wdWake;
  int m_nSuspend = 1;  // the watchdog starts suspended
  bool m_bStop = false;
  DWORD m_watchdogPeriodMs = 10000;
  DWORD m_connectPauseMs = 200;
  DWORD m_searchPauseMs = 500;
  DWORD m_retryPauseMs = 200;
  // The port and rate of the last successful connection: what is saved at the end.
  std::string m_goodPort;
  int m_goodBaud = 0;
  CReceiveQueue m_queue;  // monitor thread only
  SearchProgressFactory m_progressFactory;
};

}  // namespace kdx
