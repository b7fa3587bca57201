#pragma once
// The terminal's build of the KDX unit's command protocol: command lines
// "!" + letter + CR LF (some followed by parameter bytes or decimal lines),
// reply lines parsed on the serial port's monitor thread into three reply
// slots, and the unit's notifications delivered to the main frame as
// message 0x464 (WM_USER+100) with wParam 1124 and a unit code.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "instruments/serial_port.h"
#include "kdx-terminal/kdx_method.h"
#include "platform/sync.h"
#include "platform/win_types.h"

namespace kdx {

constexpr int kDone = 101;
constexpr int kVersionOk = 100;
constexpr int kNoReply = -100;
constexpr int kOldFirmware = -101;
constexpr int kMalformed = -102;
constexpr int kOutOfRange = -103;
constexpr int kEmpty = 0x7FFFFFFF;  // an empty slot; "another reply came"

// The frame message of the unit's notifications.
constexpr UINT WM_DEVICE_MESSAGE = WM_USER + 100;
constexpr WPARAM kUnitNotification = 1124;

// Unit codes of the notifications beyond the unit's own status bytes.
constexpr int kCodeSelfCheckRunning = 2;
constexpr int kCodeSelfCheckFailed = 3;
constexpr int kCodeNoAnswer = 6;
constexpr int kCodeParametersReceived = 7;
constexpr int kCodeCancelled = 8;
constexpr int kCodeFirmware = 9;
constexpr int kCodeTemperature = 18;  // the value in the high word
constexpr int kCodeSelfCheckPassed = 134;
constexpr int kCodeConnectionLost = 200;

// How long a notification sent from a worker thread waits for the frame (ms);
// the message stays queued and is handled even after that.
constexpr DWORD kNotifySendTimeoutMs = 5000;

// Fields of the "!Z" lines, for messages about a value out of range.
enum class UnitField {
  None = -1,
  SamplingTime, PostSamplingTime, DesorptionTime, InjectionTime, CleaningTime, CoolingTime,
  SamplingTemperature, DesorptionTemperature, InjectionTemperature, CleaningTemperature,
  SamplingFlow, DetectorLineTemperature, SamplingLineTemperature, ValveConfig, CyclicOperation,
  CycleTime, ShortInjection, AutoStart,
};
// String id of a field's name.
UINT UnitFieldNameId(UnitField field);

// The 19 "!Z" lines of a record for a firmware version; kDone, or
// kOutOfRange with the field that exceeds its limit.
struct ParameterLines {
  int result = kDone;
  UnitField field = UnitField::None;
  unsigned limit = 0;
  std::string text;
};
ParameterLines FormatParameterLines(const CKdxMethodParams& record, float firmware);

// Self check verdict of selection byte S and result byte R: 2 running, 3
// failed, 134 passed.
int SelfCheckVerdict(std::uint8_t selection, std::uint8_t result);

class CKdxProtocol {
 public:
  // Indices of the state bytes.
  enum { kResult = 0, kSelection = 1, kDoneByte = 2, kPowerOn = 3 };
  // Heater values in their order.
  enum { kR0, kCurveA, kCurveB, kCurveC, kPT1a, kPT1b, kP, kI, kD, kHeaterValues };

  explicit CKdxProtocol(bool hasOwner = true);
  virtual ~CKdxProtocol();
  CKdxProtocol(const CKdxProtocol&) = delete;
  CKdxProtocol& operator=(const CKdxProtocol&) = delete;

  virtual void Send(const char* data, int length) = 0;

  // Parses every complete line at the start of the queue and removes it.
  void ParseReply(CReceiveQueue& queue);

  void SendAndWait(const char* line, DWORD timeoutMs, int length = 0);

  int CheckVersion();
  int SetMode(int mode);
  int GetStatus(int quiet);
  int SetFlags(int a, int b);
  int ReadState();
  int Stop();
  int StartTest(bool wait);
  int WriteParameters(const CKdxMethodParams& record);
  int ReadHeaterParams();
  int WriteHeaterParams();
  int ReadParameters(CKdxMethodParams& record);

  float GetVersion() const { return m_fVersion.load(); }
  void SetVersion(float v) { m_fVersion = v; }
  std::atomic<std::uint8_t>* StateBytes() { return m_state; }
  double* HeaterValues() { return m_heater; }
  bool IsStateValid() const { return m_bStateValid.load() != 0; }
  int GetReplyCode() const { return m_nReplyCode.load(); }
  int GetErrorCode() const { return m_nErrorCode.load(); }
  int GetStatusSlot() const { return m_nStatus.load(); }
  // The field the last WriteParameters refused, with its limit.
  UnitField RangeField() const { return m_rangeField; }
  unsigned RangeLimit() const { return m_rangeLimit; }

 protected:
  void Post(LPARAM code) const;
  void Notify(LPARAM code) const;  // synchronous
  int Judge(int expectedReply) const;
  // One line of LENGTH bytes (without its CR LF) at the start of the queue.
  void ParseLine(CReceiveQueue& queue, int length);

  std::atomic<bool> m_bPosting{false};
  std::atomic<int> m_nReplyCode{kEmpty};
  std::atomic<int> m_nErrorCode{kEmpty};
  std::atomic<int> m_nStatus{kEmpty};
  std::atomic<float> m_fVersion{0.0f};
  // Result, selection, done and power-on selection bytes.
  std::atomic<std::uint8_t> m_state[4] = {0, 0xFF, 0, 0xFF};
  double m_heater[kHeaterValues] = {};
  std::atomic<int> m_bActivity{0};
  std::atomic<int> m_bStateValid{1};
  platform::Event m_replyEvent{false};
  bool m_bOwner;
  std::mutex m_unitLock;  // the record "!P" fills
  CKdxMethodParams m_unit;
  UnitField m_rangeField = UnitField::None;
  unsigned m_rangeLimit = 0;
};

}  // namespace kdx
