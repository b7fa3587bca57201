#pragma once
// CInstrument: the sensor instrument on a serial line. The four coded
// operations become command frames of the query protocol; every frame that
// arrives is either the reply to the waiting command or a notification for
// the listener (on the reader thread).
//
// A command and its reply form one transaction: commands from several threads
// (the operator's, the measurement clock's per-tick read) run one after the
// other, so none takes another's reply. A "!P" reply that names another
// parameter than the one asked for is a late answer to an earlier command and
// completes nothing; the start of a frame left incomplete when the line went
// quiet is dropped, so that it cannot swallow the next frame. The query of
// the current values (the per-tick read) takes only its own reply: one of
// another kind, or the late reply of a command that timed out before it, is
// dropped and counted.
#include <atomic>
#include <mutex>

#include "instruments/instrument_protocol.h"
#include "instruments/serial_transport.h"

class CMethodParams;

class CInstrument : public CSerialTransport {
 public:
  CInstrument();
  ~CInstrument() override;

  // Codes 1..90 of the instrument's parameters; line settings (4097..4101)
  // and the codes that are not instrument parameters go to the line properties.
  int SetParameter(int code, CDataBlock& block) override;
  int GetParameter(int code, CDataBlock& block) override;
  int Execute(int operation, CDataBlock& block) override;
  int Query(int operation, CDataBlock& block) override;
  int Open() override;
  int Close() override;
  void ClearReceiveBuffer();

  // Late replies dropped while the current values were asked for.
  int DroppedLateReplies() const { return m_droppedLate; }

  // The parser; runs on the reader thread.
  int OnDataReceived(const unsigned char* data, int length) override;

  // Sends the method record as a series of parameters; true when all were accepted.
  bool WriteMethod(CMethodParams& method);
  // Reads the groups of the record's section mask back; the mask then holds
  // the groups read completely. True when every requested group of 0x67 was read.
  bool ReadConfiguration(CMethodParams& method);

 private:
  class Sink : public CInstrumentParser::Sink {
   public:
    explicit Sink(CInstrument& owner) : m_owner(owner) {}
    void OnReply(CDataBlock& block) override;
    bool AcceptsReply(const unsigned char* frame, long length) override;
    void OnParameter(int code, CDataBlock& block) override { m_owner.NotifyParameter(code, block); }
    void OnEvent(int event, CDataBlock& block) override { m_owner.NotifyEvent(event, block); }
    void SendLogBreak() override;

   private:
    CInstrument& m_owner;
  };

  int Transact(const InstrumentCommand& cmd, CDataBlock& block);

  Sink m_sink{*this};
  // The receive buffer: the reader thread's parser, and Open/Close (any thread).
  std::recursive_mutex m_parseLock;
  CInstrumentParser m_parser{m_sink};
  // One waiting command and its reply at a time: taken by the threads that
  // send commands that wait for a reply (user interface, clock's per-tick read), never by
  // the reader thread, and never for a command without a reply.
  std::mutex m_transaction;
  std::mutex m_replyLock;  // m_reply: written by the reader, read by the waiting command
  CDataBlock m_reply{DATA_INT, 0};
  // Code of the parameter command that waits for its "!P" reply; -1 when none.
  std::atomic<int> m_waitingCode{-1};
  // Reply letter the current-values query waits for; 0 when none waits.
  std::atomic<int> m_valuesLetter{0};
  // The reply still owed by the last command that timed out (ReplyKey); 0: none.
  std::atomic<int> m_owedReply{0};
  std::atomic<int> m_droppedLate{0};
};
