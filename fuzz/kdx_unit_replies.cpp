// Fuzzes Velmora's reading of the KDX unit's reply lines: any bytes, handed
// over one at a time as the link's monitor thread does, with an owner window
// so that the codes sent to the frame are checked as well.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "instruments/kdx_protocol.h"
#include "platform/frame_messages.h"

namespace {

class CodeSink : public platform::FrameMessageSink {
 public:
  LRESULT HandleFrameMessage(const platform::FrameMessage& m) override {
    if (m.msg == platform::WM_MESSUNGSTATUS && m.wParam == platform::kStatusKdxUnit) codes.push_back(m.lParam);
    return 0;
  }
  std::vector<LPARAM> codes;
};

class Protocol : public CKdxProtocol {
 public:
  Protocol() : CKdxProtocol(1) {}
  void Send(const char*, int) override {}
  // As the link: bytes before the start of a line are dropped, and each byte
  // that completes a line has the queue parsed.
  void Receive(BYTE c) {
    if (queue.FindByte('!') >= 0 || c == '!') queue.Add(c);
    if (queue.FindString("\r\n") < 0) return;
    const int before = queue.GetSize();
    const bool replyLine = queue.GetAt(0) == '!';
    const unsigned lines = m_nLines.load();
    const int r = ParseReply(queue);
    if (r != KDX_DONE && r != KDX_MALFORMED) __builtin_trap();
    if (queue.GetSize() > before) __builtin_trap();
    // Only a reply line wakes a waiting command.
    if (m_nLines.load() != lines && !replyLine) __builtin_trap();
  }
  CReceiveQueue queue;
};

bool IsStatus(int s) {
  return s == KDX_NONE || (s >= 1 && s <= 5) || (s >= 10 && s <= 17) || s == 19;
}

bool IsUnitCode(LPARAM c) {
  if (c >= 0 && c <= 255) return true;  // a status byte, passed on as it came
  if (c == KDX_CODE_SECTIONS_OK) return true;
  // Progress: three decimal digits, possibly signed.
  const LPARAM n = (c - KDX_CODE_PROGRESS) / 65536;
  return (c - KDX_CODE_PROGRESS) % 65536 == 0 && n >= -99 && n <= 999;
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  static const auto sink = [] {
    auto s = std::make_shared<CodeSink>();
    platform::InstallFrameMessageSink(s);
    platform::AttachFrameMessageLoop({});  // this thread handles what is sent
    return s;
  }();
  sink->codes.clear();
  Protocol p;
  for (size_t i = 0; i < size; ++i) p.Receive(data[i]);
  platform::DeliverFrameMessages();

  const int reply = p.GetReplyCode();
  if (reply != KDX_NONE && !InRange(reply, 20, 31)) __builtin_trap();
  if (!IsStatus(p.GetStatusSlot())) __builtin_trap();
  const int error = p.GetErrorCode();
  if (error != KDX_NONE && !InRange(error, 128, 133)) __builtin_trap();
  if (!std::isfinite(p.GetVersion())) __builtin_trap();
  // Parameter fields are read from three or four digits each.
  const CMethodParams& m = p.GetParameters();
  for (int v : {m.m_nUnitSamplingTime, m.m_nUnitParam3}) {
    if (!InRange(v, -999, 9999)) __builtin_trap();
  }
  for (int v : {m.m_nUnitPostSamplingTime, m.m_nUnitDesorptionTime, m.m_nUnitInjectionTime, m.m_nUnitCleaningTime,
                m.m_nUnitCoolingTime, m.m_nUnitSamplingTemperature, m.m_nUnitDesorptionTemperature,
                m.m_nUnitInjectionTemperature, m.m_nUnitCleaningTemperature, m.m_nSammelFluss,
                m.m_nUnitTransfer1Temperature, m.m_nUnitTransfer2Temperature, m.m_nVentilConfig, m.m_nUnitParam4,
                m.m_nUnitParam1, m.m_nUnitParam2}) {
    if (!InRange(v, -99, 999)) __builtin_trap();
  }
  for (LPARAM c : sink->codes) {
    if (!IsUnitCode(c)) __builtin_trap();
  }
  return 0;
}
