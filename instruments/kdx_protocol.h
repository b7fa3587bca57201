#pragma once
// The KDX unit's command protocol: "!" + letter + CR LF command lines, some
// followed by parameter bytes or decimal lines, each answered by a reply line
// "!" + the same letter ... CR LF. The commands wait for their reply while
// the user interface keeps running; the replies are parsed on the serial
// port's monitor thread into the reply slots and reported to the owner
// window as WM_USER+102 with wParam 1124 and a unit code.
#include <atomic>

#include "data/method_params.h"
#include "instruments/serial_port.h"
#include "platform/sync.h"
#include "platform/ui_services.h"
#include "platform/win_types.h"

// Result codes of the command operations.
constexpr int KDX_DONE = 101;
constexpr int KDX_VERSION_OK = 100;
constexpr int KDX_NO_REPLY = -100;
constexpr int KDX_OLD_FIRMWARE = -101;
constexpr int KDX_MALFORMED = -102;
constexpr int KDX_OUT_OF_RANGE = -103;
constexpr int KDX_NONE = 0x7FFFFFFF;  // empty slot; "another reply came"

// Unit codes reported with wParam 1124 beyond the unit's own status bytes.
constexpr int KDX_CODE_BUSY = 2;
constexpr int KDX_CODE_SECTION_FAULT = 3;
constexpr int KDX_CODE_PARAMETERS_WRITTEN = 7;
constexpr int KDX_CODE_STOPPED = 8;
constexpr int KDX_CODE_PROGRESS = 18;  // + progress x 65536
constexpr int KDX_CODE_SECTIONS_OK = 134;

// Waits up to timeoutMs (INFINITE: no limit) for the event while the user
// interface's events are processed; 0 returns true at once. True when the
// event came.
bool WaitForReply(DWORD timeoutMs, platform::Event& event);

// Whether the sections selected in a (state byte 1) are in order by d (state byte 0).
bool KdxSectionsInOrder(BYTE a, BYTE d);

class CKdxProtocol {
 public:
  explicit CKdxProtocol(platform::WindowId owner = platform::kNoWindow);
  virtual ~CKdxProtocol();
  CKdxProtocol(const CKdxProtocol&) = delete;
  CKdxProtocol& operator=(const CKdxProtocol&) = delete;

  // Hands a command to the transport; length 0 sends the zero-terminated text.
  virtual void Send(const char* data, int length) = 0;

  void SetOwnerWindow(platform::WindowId owner);

  // Parses the complete line at the start of the queue and removes it; 101,
  // or -102 for a line it does not know or that is too short for its fields.
  int ParseReply(CReceiveQueue& queue);

  // Resets the reply slots and the reply event, sends and waits.
  void SendAndWait(const char* line, DWORD timeoutMs, int length = 0);

  int CheckVersion();
  int SetMode(int mode);
  int GetStatus(int quiet);
  int SetFlags(int a, int b);
  int SendCommandB();
  int ReadState();
  int Stop();
  int StartTest(bool wait);
  int WriteParameters(const CMethodParams& record);
  int ReadParameters(CMethodParams& record);

  // Ends every wait of a command at once (the line is gone).
  void AbortWaits();

  float GetVersion() const { return m_fVersion.load(); }
  BYTE GetState(int i) const { return m_State[i & 3].load(); }
  void SetState(int i, BYTE v) { m_State[i & 3] = v; }
  bool IsStateValid() const { return m_bStateValid.load() != 0; }
  bool ProgressSeen() const { return m_bProgress.load() != 0; }
  double GetValue(int i) const { return m_Values[i]; }  // values 1..9 at 0..8
  const CMethodParams& GetParameters() const { return m_Params; }
  int GetReplyCode() const { return m_nReplyCode.load(); }
  int GetErrorCode() const { return m_nErrorCode.load(); }
  int GetStatusSlot() const { return m_nStatus.load(); }
  platform::Event& replyEvent() { return m_replyEvent; }

 protected:
  void Post(LPARAM code) const;
  void SendToOwner(LPARAM code) const;
  // The outcome of a command by its slots: -100, 101 or 0x7FFFFFFF.
  int Judge(int expectedReply) const;
  void SignalReply();

  std::atomic<bool> m_bPosting{false};
  std::atomic<int> m_nReplyCode{KDX_NONE};
  std::atomic<int> m_nErrorCode{KDX_NONE};
  std::atomic<int> m_nStatus{KDX_NONE};
  std::atomic<float> m_fVersion{0.0f};
  std::atomic<BYTE> m_State[4] = {0, 255, 0, 255};
  double m_Values[9] = {};
  std::atomic<int> m_bProgress{0};
  std::atomic<int> m_bStateValid{1};
  platform::Event m_replyEvent{false};
  std::atomic<int> m_bStop{0};
  platform::Event m_stopEvent{true};  // wakes the self check's section waits
  std::atomic<unsigned> m_nLines{0};       // reply lines signalled so far
  std::atomic<unsigned> m_nLinesAtTest{0};  // ... when the "!T" reply came
  std::atomic<platform::WindowId> m_hOwner{platform::kNoWindow};
  CMethodParams m_Params;
};
