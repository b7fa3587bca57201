#pragma once
// The instrument's framed query protocol without the line: building the
// command frames of the four coded operations, and cutting the byte stream
// from the instrument into replies and notifications.
//
// A frame is a lead byte ('?' command or notification, '!' reply), a letter,
// CR LF and a payload. Numbers are little-endian; time stamps are 9 bytes of
// packed BCD (day of week and year two bytes each, low byte first, then
// month, day, hour, minute, second).
#include <string>

#include "instruments/device_interface.h"

// Default reply time-out of a command.
constexpr int INSTRUMENT_REPLY_TIMEOUT = 500;
// Receive buffer of the instrument link.
constexpr int INSTRUMENT_BUFFER_SIZE = 65535;

// Results of the instrument operations and of the parser.
constexpr int INSTRUMENT_NOT_SUPPORTED = -1;
constexpr int INSTRUMENT_BAD_ARGUMENT = -2;
constexpr int INSTRUMENT_BUFFER_FULL = -3;
constexpr int INSTRUMENT_BAD_TIME = -4;
constexpr int INSTRUMENT_INCOMPLETE = -20;
// Not a command code: the operation goes to the line properties.
constexpr int INSTRUMENT_LINE_PROPERTY = 1;

// One command: its bytes, whether the sender waits for a reply, and how long.
struct InstrumentCommand {
  std::string bytes;
  bool wait = true;
  int timeoutMs = INSTRUMENT_REPLY_TIMEOUT;
};

// Appends the 9 BCD bytes of t; INSTRUMENT_BAD_TIME (nothing appended) when a
// field does not fit.
int AppendBcdTimeStamp(std::string& out, const SYSTEMTIME& t);
// Reads 9 BCD bytes.
SYSTEMTIME ReadBcdTimeStamp(const unsigned char* p);

// Builders: 0 with *cmd filled, INSTRUMENT_BAD_ARGUMENT / INSTRUMENT_BAD_TIME
// for an argument that cannot be sent, INSTRUMENT_NOT_SUPPORTED for an
// operation the instrument does not have, INSTRUMENT_LINE_PROPERTY for codes
// that are line settings rather than instrument parameters.
int BuildSetParameterCommand(int code, const CDataBlock& block, InstrumentCommand* cmd);
int BuildGetParameterCommand(int code, InstrumentCommand* cmd);
int BuildExecuteCommand(int operation, const CDataBlock& block, InstrumentCommand* cmd);
int BuildQueryCommand(int operation, const CDataBlock& block, InstrumentCommand* cmd);

// Cuts the instrument's byte stream into frames. Not thread-safe: one reader.
class CInstrumentParser {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    // A '!' frame: the reply to the command that waits.
    virtual void OnReply(CDataBlock& block) = 0;
    // Asked before a '!' frame is delivered: false drops it as a reply that
    // belongs to no waiting command (a late answer to an earlier one).
    virtual bool AcceptsReply(const unsigned char* /*frame*/, long /*length*/) { return true; }
    // '?' frames: notifications.
    virtual void OnParameter(int code, CDataBlock& block) = 0;
    virtual void OnEvent(int event, CDataBlock& block) = 0;
    // A stored-record directory longer than 997 records asks the instrument
    // to stop sending ("?L" CR LF 'b').
    virtual void SendLogBreak() = 0;
  };

  explicit CInstrumentParser(Sink& sink, int capacity = INSTRUMENT_BUFFER_SIZE);

  // Appends a chunk and delivers every complete frame. 0 when nothing is left
  // over, INSTRUMENT_INCOMPLETE when the start of a frame waits for more,
  // INSTRUMENT_BUFFER_FULL when the chunk did not fit (it is dropped).
  int Feed(const void* data, int length);
  void Clear() { m_buffer.Clear(); }
  int GetLength() const { return m_buffer.GetLength(); }

 private:
  // Length of the frame at the start of the buffer: > 0 complete, 0 wait for
  // more, -1 not a frame here (drop one byte), -4 drop the 4 header bytes.
  long FrameLength(long* recordsAt, int* records);
  void Deliver(long length, long recordsAt, int records);

  Sink& m_sink;
  CByteBuffer m_buffer;
};
