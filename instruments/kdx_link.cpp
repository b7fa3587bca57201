/*
 * Connects the command protocol to a serial port and finds the port on which the unit answers. A
 * command leaves through Send on the caller's thread. The answer comes back byte by byte in
 * OnReceiveChar, which gathers it in m_queue until ParseReply can fill the reply slots and wake
 * the waiting command. SearchPorts uses that same path for its probes, so each port must be open
 * before CheckVersion runs.
 */
#include "instruments/kdx_link.h"

#include <mutex>

#include "instruments/kdx_settings.h"
#include "platform/com_ports.h"
#include "platform/language.h"
#include "platform/serial_line.h"

namespace {

// The progress window factory: installed by the user interface, used by the
// thread that runs a unit command.
std::mutex g_factoryMutex;
KdxProgressFactory g_progressFactory;

// A search without a dialog: never cancelled.
class NoProgress : public IKdxSearchProgress {
 public:
  void SetRange(int, int) override {}
  void SetStep(int) override {}
  void SetStatus(const std::string&) override {}
  void StepIt() override {}
  void SetPos(int) override {}
  bool CheckCancelButton() override { return false; }
};

}  // namespace

void SetKdxProgressFactory(KdxProgressFactory factory) {
  std::lock_guard<std::mutex> lock(g_factoryMutex);
  g_progressFactory = std::move(factory);
}

bool HasKdxProgressFactory() {
  std::lock_guard<std::mutex> lock(g_factoryMutex);
  return static_cast<bool>(g_progressFactory);
}

CKdxLink::CKdxLink(platform::WindowId owner)
    : CKdxProtocol(owner), CSerialPort(owner), m_hOwnerWindow(owner) {
  m_queue.RemoveAll();
  // The watchdog only waits for its end in Velmora; it is created suspended
  // and resumed by the destructor.
  const bool started = m_watchdog.Start(
      [this](platform::WorkerThread::Control& control) {
        // The stop event cuts the ten-second wait short; otherwise the loop just passes the gate
        // again.
        while (control.Gate()) {
          if (m_watchdogStop.Wait(10000) == WAIT_OBJECT_0) break;
        }
        m_bWatchdogAlive = 0;
      },
      true);
  m_bWatchdogAlive = started ? 1 : 0;
}

CKdxLink::~CKdxLink() {
  {
    CKdxSettings settings;
    // The first four characters are cut off, so \\.\COM3 would be saved as COM3; a name of four
    // characters or fewer is saved as empty.
    const std::string name = m_strPortName.size() > 4 ? m_strPortName.substr(4) : std::string();
    settings.SavePort(name, m_nBaudRate);
  }
  m_watchdogStop.Set();
  m_watchdog.RequestStop();
  // Both stop requests are set before the thread is released, so it finds them as soon as it runs.
  // Join has no time limit and would hang on a thread that is still suspended.
  while (m_watchdog.Resume() > 0) {
  }
  m_watchdog.Join(INFINITE);
  // The monitor thread calls into this object: it ends before any member does.
  Close();
}

void CKdxLink::Send(const char* data, int length) { Write(data, length); }

void CKdxLink::OnReceiveChar(BYTE c) {
  // Bytes before the start of a line are dropped.
  if (m_queue.FindByte('!') >= 0 || c == '!') m_queue.Add(c);
  // Tested after each byte, because ParseReply may leave a short status or state line in the queue
  // and has to be called again when more arrives.
  if (m_queue.FindString("\r\n") >= 0) {
    m_bUnitAnswered = 1;
    ParseReply(m_queue);
  }
}

void CKdxLink::OnLineLost() { AbortWaits(); }

std::string CKdxLink::GetPortName() const { return IsOpen() ? m_strPortName : std::string(); }

void CKdxLink::SetOwnerWindow(platform::WindowId owner) {
  m_hOwnerWindow = owner;
  CKdxProtocol::SetOwnerWindow(owner);
  SetOwner(owner);
}

int CKdxLink::SearchPorts(const std::vector<int>& ports) {
  std::unique_ptr<IKdxSearchProgress> progress;
  {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    if (g_progressFactory) progress = g_progressFactory(m_hOwnerWindow);
  }
  if (!progress) progress = std::make_unique<NoProgress>();
  progress->SetRange(0, 3);
  progress->SetStep(1);
  const std::string label = LoadString(IDS_KDX_SEARCH_LABEL);

  int found = 0;
  int lastProbe = 0;  // result of the last probe; 0 when none was made
  for (int p : ports) {
    progress->SetStatus(platform::StringFormat("%s COM%i %i Baud", label.c_str(), p, 19200));
    // A port that does not open is skipped without touching lastProbe: no reply on one port
    // followed by an unopenable one still ends as KDX_NO_REPLY.
    if (!Open(p, 19200, 'N', 8, 1, EV_RXCHAR, 512)) continue;
    if (progress->CheckCancelButton()) {
      Close();
      break;
    }
    lastProbe = CheckVersion();
    if (lastProbe == KDX_VERSION_OK) {
      m_bUnitAnswered = 1;
      SetFlags(0, 1);
      progress->SetPos(3);
      found = p;
      break;
    }
    if (lastProbe == KDX_OLD_FIRMWARE) {
      // The port stays open here as well; clearing the flag is what skips the status request after
      // the loop.
      m_bUnitAnswered = 0;
      found = KDX_OLD_FIRMWARE;
      break;
    }
    progress->StepIt();
    Close();
  }
  progress.reset();

  if (m_bUnitAnswered) GetStatus(0);
  if (found != 0) return found;
  return lastProbe == KDX_NO_REPLY ? KDX_NO_REPLY : 0;
}

int EnumComPorts(std::vector<int>& ports, std::vector<DWORD>* bauds) {
  ports.clear();
  if (bauds) bauds->clear();
  for (const platform::ComPort& port : platform::EnumerateComPorts()) {
    if (port.number < 1 || port.number > 256) continue;
    platform::SerialLine line;
    const LONG rc = line.Open(port.path);
    DWORD mask = 0;
    if (rc == ERROR_SUCCESS) {
      mask = kSettableBaudMask;
      line.Close();
    } else if (rc != ERROR_ACCESS_DENIED && rc != ERROR_GEN_FAILURE && rc != ERROR_SHARING_VIOLATION) {
      continue;
    }
    // Both vectors grow together, so a port and its mask share an index.
    ports.push_back(port.number);
    if (bauds) bauds->push_back(mask);
  }
  return 1;
}
