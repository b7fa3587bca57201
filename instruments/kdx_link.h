#pragma once
// The KDX link: the unit's command protocol bound to a serial port of its
// own. Commands go out through the port; the port's monitor thread collects
// the unit's bytes into reply lines and hands each complete one to the
// parser. When the link ends, the port it used is saved in the key shared
// with the terminal program.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instruments/kdx_protocol.h"
#include "instruments/serial_port.h"
#include "platform/sync.h"

constexpr UINT IDS_KDX_SEARCH_LABEL = 4077;

// Every rate a port can be set to (the settable-baud mask of a port that opened).
constexpr DWORD kSettableBaudMask = 0x1007FFFF;

// The progress dialog of a port search, as the user interface provides it.
class IKdxSearchProgress {
 public:
  virtual ~IKdxSearchProgress() = default;
  virtual void SetRange(int lower, int upper) = 0;
  virtual void SetStep(int step) = 0;
  virtual void SetStatus(const std::string& text) = 0;
  virtual void StepIt() = 0;
  virtual void SetPos(int pos) = 0;
  // Whether Cancel was pressed since the last call (clears it).
  virtual bool CheckCancelButton() = 0;
};
// Makes the progress dialog over the owner window; null: a search without one.
using KdxProgressFactory = std::function<std::unique_ptr<IKdxSearchProgress>(platform::WindowId owner)>;
void SetKdxProgressFactory(KdxProgressFactory factory);
bool HasKdxProgressFactory();

class CKdxLink : public CKdxProtocol, public CSerialPort {
 public:
  explicit CKdxLink(platform::WindowId owner = platform::kNoWindow);
  ~CKdxLink() override;

  void Send(const char* data, int length) override;
  void OnReceiveChar(BYTE c) override;
  void OnLineLost() override;

  // The open port's device name, or "" when none is open.
  std::string GetPortName() const;
  void SetOwnerWindow(platform::WindowId owner);
  // Probes the ports in order at 19200 baud: the port where the unit
  // answered (left open); -101 when it has too old a firmware; -100 when the
  // last probe got no reply; else 0.
  int SearchPorts(const std::vector<int>& ports);

  bool UnitAnswered() const { return m_bUnitAnswered.load() != 0; }

 private:
  platform::Event m_watchdogStop{true};
  std::atomic<int> m_bWatchdogAlive{0};
  platform::WindowId m_hOwnerWindow = platform::kNoWindow;
  std::atomic<int> m_bUnitAnswered{0};
  platform::WorkerThread m_watchdog;
  CReceiveQueue m_queue;  // used on the monitor thread only
};

// Lists the serial ports that exist (they open, or are busy: error 5, 31 or
// 32) by number, with their settable-baud masks (0 for a busy one); 1.
int EnumComPorts(std::vector<int>& ports, std::vector<DWORD>* bauds);
