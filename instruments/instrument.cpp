#include "instruments/instrument.h"

CInstrument::CInstrument() { SetReplyTimeout(INSTRUMENT_REPLY_TIMEOUT); }

CInstrument::~CInstrument() { CInstrument::Close(); }

int CInstrument::Open() {
  ClearReceiveBuffer();
  return CSerialTransport::Open();
}

int CInstrument::Close() {
  const int rc = CSerialTransport::Close();
  ClearReceiveBuffer();
  return rc;
}

void CInstrument::ClearReceiveBuffer() {
  std::lock_guard<std::recursive_mutex> lock(m_parseLock);
  m_parser.Clear();
}

int CInstrument::OnDataReceived(const unsigned char* data, int length) {
  std::lock_guard<std::recursive_mutex> lock(m_parseLock);
  // The instrument sends each frame in one piece. The start of a frame that is
  // still incomplete after the line has been quiet this long will never be
  // completed: its rest was lost. Were it kept, the next frame's bytes would
  // complete it and turn both into garbage.
  if (QuietBeforeChunkMs() >= kStaleFrameMs && m_parser.GetLength() > 0) m_parser.Clear();
  return m_parser.Feed(data, length);
}

void CInstrument::Sink::OnReply(CDataBlock& block) {
  {
    std::lock_guard<std::mutex> lock(m_owner.m_replyLock);
    m_owner.m_reply = block;
  }
  m_owner.SignalReply();
}

namespace {

// A reply's kind: its letter, for "!P" with the parameter code.
int ReplyKey(char letter, unsigned char code) {
  return static_cast<unsigned char>(letter) | (letter == 'P' ? (code & 0x7F) << 8 : 0);
}

// The kind of reply a waiting command gets; the current values ("?E") come
// as a "!G" frame.
int ExpectedReplyKey(const InstrumentCommand& cmd) {
  if (cmd.bytes.size() < 2) return 0;
  const char letter = cmd.bytes[1] == 'E' ? 'G' : cmd.bytes[1];
  return ReplyKey(letter, cmd.bytes.size() >= 5 ? static_cast<unsigned char>(cmd.bytes[4]) : 0);
}

bool IsCurrentValuesQuery(const InstrumentCommand& cmd) {
  return cmd.wait && cmd.bytes.size() >= 2 && (cmd.bytes[1] == 'E' || cmd.bytes[1] == 'D');
}

}  // namespace

bool CInstrument::Sink::AcceptsReply(const unsigned char* frame, long length) {
  const int key = ReplyKey(static_cast<char>(frame[1]), length >= 5 ? frame[4] : 0);
  // The reply a timed-out command still owed: when the current values wait,
  // it is not theirs (a late zero-value "!G" looks like them).
  int owed = key;
  const bool wasOwed = m_owner.m_owedReply.compare_exchange_strong(owed, 0);
  if (const int letter = m_owner.m_valuesLetter) {
    if (wasOwed || frame[1] != letter) {
      ++m_owner.m_droppedLate;
      return false;
    }
    return true;
  }
  // A "!P" reply names its parameter: one for another code is the late answer
  // to a command that has already timed out, not the answer to this one.
  const int waiting = m_owner.m_waitingCode;
  if (waiting < 0 || length < 5 || frame[1] != 'P') return true;
  return (frame[4] & 0x7F) == waiting;
}

void CInstrument::Sink::SendLogBreak() {
  // From the reader thread, outside any transaction: the command that waits
  // for the directory holds the transaction until the directory is delivered.
  static const char kBreak[] = {'?', 'L', '\r', '\n', 'b'};
  m_owner.CSerialTransport::Write(kBreak, sizeof kBreak, false);
}

int CInstrument::Transact(const InstrumentCommand& cmd, CDataBlock& block) {
  // A command without a reply is only written (the line's write lock keeps
  // its bytes together). It never waits for the transaction of a command
  // that waits for its reply: it may come from the reader thread, and only
  // that thread can read the reply that ends the transaction.
  if (!cmd.wait) return Write(cmd.bytes.data(), static_cast<int>(cmd.bytes.size()), false);
  std::lock_guard<std::mutex> transaction(m_transaction);
  if (cmd.timeoutMs != INSTRUMENT_REPLY_TIMEOUT) SetReplyTimeout(cmd.timeoutMs);
  const bool parameter = cmd.wait && cmd.bytes.size() >= 5 && cmd.bytes[1] == 'P';
  m_waitingCode = parameter ? (static_cast<unsigned char>(cmd.bytes[4]) & 0x7F) : -1;
  m_valuesLetter = IsCurrentValuesQuery(cmd) ? (cmd.bytes[1] == 'E' ? 'G' : 'D') : 0;
  const int rc = Write(cmd.bytes.data(), static_cast<int>(cmd.bytes.size()), cmd.wait);
  m_waitingCode = -1;
  m_valuesLetter = 0;
  // A late reply to the current values is of their own kind and harmless; a
  // late one of another command is recognised by its kind. Where that late
  // reply never comes, one current-values reply is taken for it: one tick lost.
  if (cmd.wait) m_owedReply = rc == TRANSPORT_NO_REPLY && !IsCurrentValuesQuery(cmd) ? ExpectedReplyKey(cmd) : 0;
  SetReplyTimeout(INSTRUMENT_REPLY_TIMEOUT);
  if (rc == 0 && cmd.wait) {
    std::lock_guard<std::mutex> lock(m_replyLock);
    block = m_reply;
  }
  return rc;
}

int CInstrument::SetParameter(int code, CDataBlock& block) {
  InstrumentCommand cmd;
  const int rc = BuildSetParameterCommand(code, block, &cmd);
  if (rc == INSTRUMENT_LINE_PROPERTY) return SetProperty(code, block);
  if (rc != 0) return rc;
  return Transact(cmd, block);
}

int CInstrument::GetParameter(int code, CDataBlock& block) {
  InstrumentCommand cmd;
  const int rc = BuildGetParameterCommand(code, &cmd);
  if (rc == INSTRUMENT_LINE_PROPERTY) return GetProperty(code, block);
  if (rc != 0) return rc;
  return Transact(cmd, block);
}

int CInstrument::Execute(int operation, CDataBlock& block) {
  InstrumentCommand cmd;
  const int rc = BuildExecuteCommand(operation, block, &cmd);
  if (rc != 0) return rc;
  return Transact(cmd, block);
}

int CInstrument::Query(int operation, CDataBlock& block) {
  InstrumentCommand cmd;
  const int rc = BuildQueryCommand(operation, block, &cmd);
  if (rc != 0) return rc;
  return Transact(cmd, block);
}
