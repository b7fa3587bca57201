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

bool CInstrument::Sink::AcceptsReply(const unsigned char* frame, long length) {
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
  const int rc = Write(cmd.bytes.data(), static_cast<int>(cmd.bytes.size()), cmd.wait);
  m_waitingCode = -1;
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
