/*
 * Translates between typed data blocks and the instrument's byte protocol. The Build functions
 * turn a code or operation and its block into an InstrumentCommand, whose bytes, reply timeout and
 * wait flag count only if the function returned 0. In the other direction Feed appends received
 * bytes to a buffer, FrameLength measures the frame at its start, and Deliver decodes that frame
 * and hands it to the sink as a reply, a parameter or an event. The builders share no state; the
 * parser keeps the unparsed bytes between calls, so a frame may arrive in pieces.
 */
#include "instruments/instrument_protocol.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "instruments/byte_utils.h"

namespace {

constexpr char kUsed0[] = "Used = 0\r\n";
constexpr char kUsed1[] = "Used = 1\r\n";
// Must stay the length of both lines above, CR and LF included: FrameLength adds it to the
// marker's position to find the end of a text frame.
constexpr int kUsedLineLength = 10;
constexpr int kDirectoryRecord = 39;
constexpr int kDirectoryEntryBytes = 24;  // id, SYSTEMTIME, size
// A directory count above this is replaced by kLongDirectoryCount, which Deliver then recognises
// as the sign of a long listing.
constexpr int kMaxDirectoryCount = 997;
constexpr int kLongDirectoryCount = 999;
constexpr int kMaxRecordNumber = 999;    // three decimal digits

std::string Header(char letter) { return std::string{'?', letter, '\r', '\n'}; }

// Sends the low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void AppendWord(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Widening before the shift matters for p[3]: as a plain int, a byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t ReadWord(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// strtol in base 16 over at most `width` characters of p.
long long HexField(const char* p, int width) {
  // The zeroed array and the limit of 15 copied characters leave a terminator, so strtol cannot
  // run on into the next field.
  char field[16] = {};
  std::memcpy(field, p, static_cast<std::size_t>(width < 15 ? width : 15));
  return std::strtol(field, nullptr, 16);
}

// Codes carried by the 'P' frame with a four-byte value. They all fit in seven bits, which leaves
// bit 7 free to tell a set from a get. Codes refused here go through the switch of each builder.
bool IsPlainCode(int code) {
  return (code >= 1 && code <= 9) || (code >= 16 && code <= 18) || code == 21 || (code >= 33 && code <= 37) ||
         code == 48 || (code >= 64 && code <= 81);
}

// Codes whose value the instrument sends back as a plain int.
bool IsIntCode(int code) {
  // A subset of IsPlainCode. The codes left out, 35, 70 to 72 and 74 to 78, are those Deliver
  // decodes as a float, as 16 flags or as four letters; a code moved between the groups needs a
  // change there too.
  return (code >= 1 && code <= 9) || (code >= 16 && code <= 18) || code == 21 || code == 33 || code == 34 ||
         code == 36 || code == 37 || code == 48 || (code >= 64 && code <= 69) || code == 73 ||
         (code >= 79 && code <= 81);
}

// strchr also matches the terminating zero, so a zero character has to be ruled out first.
bool IsStepLetter(char c) { return c != 0 && std::strchr("0TNLSA", c) != nullptr; }

bool IsScalar(const CDataBlock& b) { return b.GetCount() == 0; }

// Upload texts start with '[' and hold the line that ends a stored file.
bool IsUploadText(const CDataBlock& b) {
  // The length is passed to the search, so the text needs no terminating zero.
  if (b.GetType() != DATA_CHAR || b.GetCount() == 0) return false;
  const char* text = b.Chars();
  const int n = static_cast<int>(b.GetCount());
  return text[0] == '[' && (FindInBuffer(text, n, kUsed0) || FindInBuffer(text, n, kUsed1));
}

bool IsDeleteRequest(const CDataBlock& b) {
  return b.GetType() == DATA_CHAR && b.GetCount() == 0 && b.GetChar() == 'd';
}

// Packs two numbers in v: the operation in the low 16 bits and a record number in the high 16. For
// example 458852 is 7 * 65536 + 100, which gives the header followed by "d007". The execute flag
// marks the caller, since the two callers differ in timeout and in what they may ask.
int BuildLogCommand(int v, bool execute, InstrumentCommand* cmd) {
  const int op = v & 0xFFFF;
  // The unsigned shift keeps a v with its top bit set from giving a negative record, which would
  // slip past the upper limit below.
  const int record = static_cast<int>(static_cast<std::uint32_t>(v) >> 16);
  std::string f = Header('L');
  switch (op) {
    case 100:
    case 105: {
      if (record > kMaxRecordNumber) return INSTRUMENT_BAD_ARGUMENT;
      char digits[8];
      std::snprintf(digits, sizeof digits, "%03d", record);
      f += op == 100 ? 'd' : 'i';
      f += digits;
      cmd->timeoutMs = op == 100 ? 20000 : (execute ? 1000 : INSTRUMENT_REPLY_TIMEOUT);
      break;
    }
    case 101:
      f += 'b';
      cmd->wait = false;
      break;
    case 121:
      // Accepted as a query only. The same letter marks the directory frame that FrameLength sizes
      // by its record count.
      if (execute) return INSTRUMENT_BAD_ARGUMENT;
      f += 'y';
      cmd->timeoutMs = 10000;
      break;
    default:
      return INSTRUMENT_BAD_ARGUMENT;
  }
  cmd->bytes = f;
  return 0;
}

}  // namespace

// Appends nine bytes: day of week and year as two BCD bytes, low byte first, then month, day,
// hour, minute and second in one byte. The year 2024 becomes 24 20 in hex.
int AppendBcdTimeStamp(std::string& out, const SYSTEMTIME& t) {
  const int dow = IntToBcd(t.wDayOfWeek), year = IntToBcd(t.wYear);
  const int fields[] = {t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
  if (dow < 0 || year < 0) return INSTRUMENT_BAD_TIME;
  std::string bytes{static_cast<char>(dow & 0xFF), static_cast<char>(dow >> 8), static_cast<char>(year & 0xFF),
                    static_cast<char>(year >> 8)};
  for (int v : fields) {
    // Two decimal digits are all that one BCD byte holds. This is a limit of the format, not a
    // calendar check.
    if (v > 99) return INSTRUMENT_BAD_TIME;
    bytes.push_back(static_cast<char>(IntToBcd(v)));
  }
  // Appending last leaves out unchanged when a field was rejected.
  out += bytes;
  return 0;
}

// Reads nine bytes, so the caller must have that many at p. A field that is not valid BCD becomes
// 0 instead of failing the whole stamp, and the milliseconds stay 0.
SYSTEMTIME ReadBcdTimeStamp(const unsigned char* p) {
  auto field = [](int bcd) { return static_cast<WORD>(BcdToInt(bcd) < 0 ? 0 : BcdToInt(bcd)); };
  SYSTEMTIME t{};
  t.wDayOfWeek = field(p[0] | p[1] << 8);
  t.wYear = field(p[2] | p[3] << 8);
  t.wMonth = field(p[4]);
  t.wDay = field(p[5]);
  t.wHour = field(p[6]);
  t.wMinute = field(p[7]);
  t.wSecond = field(p[8]);
  return t;
}

// Plain codes become a nine-byte 'P' frame; the others have formats of their own. A code known to
// neither group returns INSTRUMENT_LINE_PROPERTY with an empty command. Code 90 can fail after its
// header is written, so the result must be checked before the bytes are used.
int BuildSetParameterCommand(int code, const CDataBlock& block, InstrumentCommand* cmd) {
  *cmd = InstrumentCommand{};
  const int type = block.GetType();
  const unsigned count = block.GetCount();
  if (IsPlainCode(code)) {
    std::uint32_t value = block.GetValue();
    if (code == 70 || code == 71) {
      if ((type != DATA_INT && type != DATA_CHAR) || count == 0 || count > 16) return INSTRUMENT_BAD_ARGUMENT;
      value = 0;
      // Element i becomes bit i, so the flags 1, 0, 1 give the value 5. Elements not supplied
      // count as off.
      for (unsigned i = 0; i < count; ++i) {
        const bool on = type == DATA_INT ? block.Ints()[i] != 0 : block.Chars()[i] != 0;
        if (on) value |= 1u << i;
      }
    } else if (code >= 74 && code <= 78) {
      if (type != DATA_CHAR || count != 4) return INSTRUMENT_BAD_ARGUMENT;
      value = 0;
      for (int i = 0; i < 4; ++i) {
        const char c = block.Chars()[i];
        if (!IsStepLetter(c)) return INSTRUMENT_BAD_ARGUMENT;
        // The first letter goes into the lowest byte, which AppendWord sends first, so the letters
        // travel in their original order.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << (8 * i);
      }
    } else {
      if (!IsScalar(block)) return INSTRUMENT_BAD_ARGUMENT;
      const int v = static_cast<int>(value);
      // The largest int stands for 0 on the wire for this code.
      if (code == 6 && value == 0x7FFFFFFF) value = 0;
      // Any nonzero value counts as on, so -3 is sent as 1.
      if (code == 21 || code == 69 || code == 80) value = v != 0 ? 1 : 0;
      if (code == 68 && (v < 1 || v > 4)) return INSTRUMENT_BAD_ARGUMENT;
      if (code == 79 && (v < 0 || v > 6)) return INSTRUMENT_BAD_ARGUMENT;
    }
    cmd->bytes = Header('P');
    // Bit 7 marks a set: code 21 is 0x15 and goes out as 0x95, while BuildGetParameterCommand
    // sends it as 0x15.
    cmd->bytes += static_cast<char>(code | 0x80);
    AppendWord(cmd->bytes, value);
    return 0;
  }
  switch (code) {
    case 84:
    case 85: {
      // The count travels in one byte, hence the limit of 255.
      if (type != DATA_FLOAT || count < 1 || count > 255) return INSTRUMENT_BAD_ARGUMENT;
      cmd->bytes = Header('A');
      cmd->bytes += static_cast<char>(code == 84 ? 0x81 : 0x82);
      cmd->bytes += static_cast<char>(count);
      for (unsigned i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &block.Floats()[i], 4);
        AppendWord(cmd->bytes, bits);
      }
      cmd->timeoutMs = 2000;
      return 0;
    }
    case 86:
    case 88: {
      const char letter = code == 86 ? 'M' : 'Y';
      // Has to come before the upload test, which refuses a block without elements.
      if (IsDeleteRequest(block)) {
        cmd->bytes = Header(letter) + 'd';
        cmd->timeoutMs = 2000;
        return 0;
      }
      if (!IsUploadText(block)) return INSTRUMENT_BAD_ARGUMENT;
      cmd->bytes = Header(letter) + 'n';
      cmd->bytes.append(block.Chars(), count);
      if (code == 86) {
        // Allows 0.4 ms per byte within 1.5 to 20 seconds: 10000 bytes get 4000 ms, while 1000
        // bytes would give 400 and are raised to 1500.
        const int t = static_cast<int>(0.4 * count);
        cmd->timeoutMs = t < 1500 ? 1500 : t > 20000 ? 20000 : t;
      } else {
        cmd->timeoutMs = 5000;
      }
      return 0;
    }
    case 87:
      cmd->bytes = Header('K') + 'r';
      cmd->timeoutMs = 20000;
      return 0;
    case 90:
      cmd->bytes = Header('Z');
      return AppendBcdTimeStamp(cmd->bytes, block.m_time);
    default:
      return INSTRUMENT_LINE_PROPERTY;
  }
}

int BuildGetParameterCommand(int code, InstrumentCommand* cmd) {
  *cmd = InstrumentCommand{};
  if (IsPlainCode(code)) {
    cmd->bytes = Header('P');
    cmd->bytes += static_cast<char>(code);
    // The value means nothing in a get, but the four bytes keep the frame at its fixed nine.
    AppendWord(cmd->bytes, 0);
    return 0;
  }
  switch (code) {
    case 83: cmd->bytes = Header('a') + 'r'; return 0;
    case 84: cmd->bytes = Header('A') + '\x01'; return 0;
    case 85: cmd->bytes = Header('A') + '\x02'; return 0;
    case 86:
    case 87:
    case 88:
      cmd->bytes = Header(code == 86 ? 'M' : code == 87 ? 'K' : 'Y') + 'i';
      cmd->timeoutMs = 15000;
      return 0;
    case 89: cmd->bytes = Header('V') + 'r'; return 0;
    default: return INSTRUMENT_LINE_PROPERTY;
  }
}

// Operations 0 to 3 share the 'C' frame, whose state byte has bit 7 set, the operation in bits 5
// and 6 and the argument below. Operation 2 with argument 3 gives 0xC3, which Deliver would split
// back into 2 and 3.
int BuildExecuteCommand(int operation, const CDataBlock& block, InstrumentCommand* cmd) {
  *cmd = InstrumentCommand{};
  const int v = block.GetInt();
  const bool intBlock = block.GetType() == DATA_INT && IsScalar(block);
  int state = -1;
  switch (operation) {
    case 0:
      if (!intBlock) return INSTRUMENT_BAD_ARGUMENT;
      // Bit 4 of the argument is carried over beside the low four bits, so 18 gives 0x92; higher
      // bits are dropped.
      state = ((v & 16) ? 0x90 : 0x80) | (v & 15);
      break;
    case 1:
      if (!intBlock) return INSTRUMENT_BAD_ARGUMENT;
      // The argument 2 is refused, and 3 and 4 move down by one to close the gap on the wire.
      switch (v) {
        case 0: state = 0xA0; break;
        case 1: state = 0xA1; break;
        case 3: state = 0xA2; break;
        case 4: state = 0xA3; break;
        default: return INSTRUMENT_BAD_ARGUMENT;
      }
      break;
    case 2:
      if (!intBlock) return INSTRUMENT_BAD_ARGUMENT;
      if (v < 0 || v > 4) return INSTRUMENT_BAD_ARGUMENT;
      state = 0xC0 + v;
      break;
    case 3:
      if (!intBlock) return INSTRUMENT_BAD_ARGUMENT;
      if (v != 0 && v != 1) return INSTRUMENT_BAD_ARGUMENT;
      state = v ? 0xE1 : 0xE0;
      if (v) cmd->timeoutMs = 10000;
      break;
    case 6: {
      if (block.GetType() != DATA_CHAR || !IsScalar(block)) return INSTRUMENT_BAD_ARGUMENT;
      cmd->bytes = Header('S');
      cmd->bytes += block.GetChar();
      cmd->wait = false;
      return AppendBcdTimeStamp(cmd->bytes, block.m_time);
    }
    case 7:
      if (!intBlock) return INSTRUMENT_BAD_ARGUMENT;
      return BuildLogCommand(v, true, cmd);
    default:
      return INSTRUMENT_NOT_SUPPORTED;
  }
  cmd->bytes = Header('C');
  cmd->bytes += static_cast<char>(state);
  return 0;
}

// Uses the same state byte as BuildExecuteCommand but with bit 7 clear. Operations 1 to 4 ignore
// the block's value.
int BuildQueryCommand(int operation, const CDataBlock& block, InstrumentCommand* cmd) {
  *cmd = InstrumentCommand{};
  const int v = block.GetInt();
  switch (operation) {
    case 0: cmd->bytes = Header('C') + static_cast<char>(v & 15); return 0;
    case 1: cmd->bytes = Header('C') + '\x20'; return 0;
    case 2: cmd->bytes = Header('C') + '\x40'; return 0;
    case 3: cmd->bytes = Header('C') + '\x60'; return 0;
    case 4: cmd->bytes = Header('G'); return 0;
    case 7: return BuildLogCommand(v, false, cmd);
    case 8:
      if (v == 1) cmd->bytes = Header('E');
      else if (v == 2) cmd->bytes = Header('D');
      else return INSTRUMENT_BAD_ARGUMENT;
      return 0;
    default: return INSTRUMENT_NOT_SUPPORTED;
  }
}

// ---- Parser ----------------------------------------------------------------

CInstrumentParser::CInstrumentParser(Sink& sink, int capacity) : m_sink(sink), m_buffer(capacity) {}

// Returns 0 when all bytes were used up, INSTRUMENT_INCOMPLETE when some wait for more data, and
// INSTRUMENT_BUFFER_FULL when the append throws, in which case nothing is parsed in this call.
int CInstrumentParser::Feed(const void* data, int length) {
  try {
    m_buffer.Append(length, data);
  } catch (const std::bad_alloc&) {
    return INSTRUMENT_BUFFER_FULL;
  }
  // Five bytes is the shortest frame, and FrameLength reads the first five without checking.
  while (m_buffer.GetLength() >= 5) {
    long recordsAt = 0;
    int records = 0;
    const long n = FrameLength(&recordsAt, &records);
    if (n == -1) {
      // Dropping a single byte searches for the next frame start without skipping one that begins
      // inside the rejected bytes.
      m_buffer.Remove(0, 1);
    } else if (n == -4) {
      m_buffer.Remove(0, 4);
    } else if (n == 0) {
      // A frame that can never fit the buffer is not a frame.
      if (m_buffer.GetLength() < m_buffer.GetCapacity()) return INSTRUMENT_INCOMPLETE;
      // With a full buffer no more bytes can arrive to complete the frame, so waiting would stall
      // the parser for good.
      m_buffer.Remove(0, 1);
    } else {
      // The frame is read in place and may be removed only afterwards. A sink must not call Feed
      // from its callback, since the same frame would still be at the start of the buffer.
      Deliver(n, recordsAt, records);
      m_buffer.Remove(0, static_cast<int>(n));
    }
  }
  return m_buffer.GetLength() == 0 ? 0 : INSTRUMENT_INCOMPLETE;
}

// Returns the frame's length, 0 when more bytes are needed, -1 when no frame starts here, or -4 to
// skip just the header. The positions are set for a directory frame alone.
long CInstrumentParser::FrameLength(long* recordsAt, int* records) {
  const unsigned char* p = m_buffer.GetData();
  const long have = m_buffer.GetLength();
  const long capacity = m_buffer.GetCapacity();
  if ((p[0] != '?' && p[0] != '!') || p[2] != '\r' || p[3] != '\n') return -1;
  const char letter = static_cast<char>(p[1]);
  if (letter == 0 || !std::strchr("ACDFGKLMPRVYZa", letter)) return -1;
  // A length beyond the buffer's capacity is refused at once, since waiting for it could never
  // succeed.
  auto need = [&](long len) -> long {
    if (len > capacity) return -1;
    return have >= len ? len : 0;
  };
  switch (letter) {
    case 'P': return need(9);
    case 'C': return need(5);
    case 'G': return need(5 + 4L * p[4]);
    // Carries three floats more than its count byte says: a count of 10 means 13 floats and 57
    // bytes.
    case 'F': return need(17 + 4L * p[4]);
    case 'D': return need(103);
    case 'V': return need(89);
    case 'Z': return need(13);
    // The count is the sixth byte, one more than Feed guarantees, so it must be checked for before
    // it is read.
    case 'R': return have < 6 ? 0 : need(6 + 5L * p[5]);
    case 'a':
      if (p[4] != 'r') return -4;
      return have < 6 ? 0 : need(6 + p[5]);
    case 'A':
      if (p[4] == 1 || p[4] == 2) return have < 6 ? 0 : need(6 + 4L * p[5]);
      return need(5);
    case 'M':
    case 'Y':
    case 'K': {
      const char sub = static_cast<char>(p[4]);
      const bool known = letter == 'K' ? (sub == 'r' || sub == 'i') : (sub == 'd' || sub == 'n' || sub == 'i');
      if (!known) return -1;
      if (have < 6) return 0;
      // Just an 'i' frame with a zero sixth byte is followed by text. Otherwise the frame ends
      // here, and Deliver passes that byte on as a number.
      if (sub != 'i' || p[5] != 0) return 6;
      const char* text = reinterpret_cast<const char*>(p) + 6;
      const int textLength = static_cast<int>(have - 6);
      const char* end = FindInBuffer(text, textLength, kUsed0);
      if (!end) end = FindInBuffer(text, textLength, kUsed1);
      if (!end) return 0;
      return static_cast<long>(end - reinterpret_cast<const char*>(p)) + kUsedLineLength;
    }
    case 'L': {
      const char sub = static_cast<char>(p[4]);
      if (sub == 'd' || sub == 'i') return need(6);
      if (sub == 's') return need(14);
      // Other letters are taken as bare five-byte notices; this is how the 'e' that ends a record
      // transfer gets through.
      if (sub != 'y') return 5;
      if (have < 8) return 0;
      // An empty directory has no records after "000". A digit in ninth place means a longer count
      // instead; if that byte has not come, the listing is taken as empty, as nothing more might
      // follow.
      if (std::memcmp(p + 5, "000", 3) == 0 && (have < 9 || p[8] < '0' || p[8] > '9')) {
        *recordsAt = 8;
        *records = 0;
        return 8;
      }
      // The count has 3 to 5 digits: the first record's space (its 4th
      // character) shows where the count ends.
      long space = 0;
      // The count starts at byte 5, so with 3 to 5 digits the first record starts at byte 8 to 10
      // and its space is at 11 to 13. A space at 12 means a four-digit count ending before byte 9.
      for (long at = 11; at <= 13 && !space; ++at) {
        if (have <= at) return 0;
        if (p[at] == ' ') space = at;
      }
      if (!space) return -1;
      const long digitsEnd = space - 3;
      long count = 0;
      for (long i = 5; i < digitsEnd; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        count = count * 10 + (p[i] - '0');
      }
      // Caps what is waited for: a count of 1200 with four digits needs 9 + 39 * 999 = 38970
      // bytes, and later records are not part of the frame.
      if (count > kMaxDirectoryCount) count = kLongDirectoryCount;
      *recordsAt = digitsEnd;
      *records = static_cast<int>(count);
      return need(digitsEnd + kDirectoryRecord * count);
    }
    default:
      return -1;
  }
}

// Expects a complete frame as measured by FrameLength. A '!' marks a reply, which goes to OnReply
// with its block alone; kind and code matter just for frames the instrument pushes.
void CInstrumentParser::Deliver(long length, long recordsAt, int records) {
  const unsigned char* p = m_buffer.GetData();
  const bool reply = p[0] == '!';
  // A refused reply is dropped here, and Feed still removes its bytes.
  if (reply && !m_sink.AcceptsReply(p, length)) return;
  const char letter = static_cast<char>(p[1]);
  CDataBlock block(DATA_INT, 0);
  enum { kParameter, kEvent } kind = kEvent;
  int code = 0;

  switch (letter) {
    case 'P': {
      const int c = p[4] & 0x7F;
      const std::uint32_t value = ReadWord(p + 5);
      if (IsIntCode(c)) {
        block.SetInt(static_cast<int>(value));
      } else if (c == 35 || c == 72) {
        float f;
        std::memcpy(&f, &value, 4);
        block.SetFloat(f);
      } else if (c == 70 || c == 71) {
        char bits[16];
        // The reverse of the packing in BuildSetParameterCommand: bit 0 becomes element 0.
        for (int i = 0; i < 16; ++i) bits[i] = static_cast<char>((value >> i) & 1);
        block.Assign(DATA_CHAR, bits, 16);
      } else if (c >= 74 && c <= 78) {
        block.Assign(DATA_CHAR, p + 5, 4);
      } else {
        block.SetInt(0);
      }
      kind = kParameter;
      // The sign is kept on purpose of the decoding above, which masks bit 7: a byte of 0x95 is
      // read as code 21 but reported as -107.
      code = static_cast<signed char>(p[4]);
      break;
    }
    case 'C':
      block.SetInt(p[4] & 15);
      // Bits 5 and 6 give the event code, so 0x43 is event 2 with the value 3.
      code = (p[4] & 0x60) / 32;
      break;
    case 'G': {
      const unsigned n = p[4];
      int values[255];
      for (unsigned i = 0; i < n; ++i) values[i] = static_cast<int>(ReadWord(p + 5 + 4 * i));
      block.Assign(DATA_INT, values, n);
      code = 4;
      break;
    }
    case 'F': {
      const unsigned n = p[4] + 3u;
      // Room for the largest count byte, 255, plus the three extra values.
      float values[258];
      for (unsigned i = 0; i < n; ++i) {
        const std::uint32_t w = ReadWord(p + 5 + 4 * i);
        std::memcpy(&values[i], &w, 4);
      }
      block.Assign(DATA_FLOAT, values, n);
      code = 5;
      break;
    }
    case 'D': {
      // Ten decimal numbers at fixed columns; read within the frame only.
      char text[104];
      std::memcpy(text, p, 103);
      text[103] = 0;
      int values[10];
      // The first column begins on the header's CR and LF, which strtol skips as white space. The
      // added terminator stops the last number at the frame's end.
      for (int i = 0; i < 10; ++i) values[i] = static_cast<int>(std::strtol(text + 2 + 10 * i, nullptr, 10));
      block.Assign(DATA_INT, values, 10);
      code = 8;
      break;
    }
    case 'V':
      block.Assign(DATA_CHAR, p + 5, 84);
      kind = kParameter;
      code = 89;
      break;
    case 'M':
    case 'Y':
    case 'K':
      if (length > 6) block.Assign(DATA_CHAR, p + 6, static_cast<unsigned>(length - 6));
      else block.SetInt(p[5]);
      kind = kParameter;
      code = letter == 'M' ? 86 : letter == 'Y' ? 88 : 87;
      break;
    case 'L': {
      const char sub = static_cast<char>(p[4]);
      code = 7;
      if (sub == 'd' || sub == 'i') {
        // A reply carries a signed status. A push packs the letter low and the byte above 16 bits,
        // as BuildLogCommand expects: 'd' with 3 gives 100 + 196608 = 196708.
        block.SetInt(reply ? static_cast<signed char>(p[5]) : static_cast<unsigned char>(sub) + 65536 * p[5]);
      } else if (sub == 's') {
        block.SetInt('s');
        block.m_time = ReadBcdTimeStamp(p + 5);
      } else if (sub == 'y') {
        // If the memory cannot be had, the break leaves the switch: no record is decoded, but the
        // block is still delivered.
        if (records > 0 && !block.SetSize(DATA_RAW, static_cast<unsigned>(records) * kDirectoryEntryBytes)) break;
        for (int r = 0; r < records; ++r) {
          char rec[kDirectoryRecord + 1];
          std::memcpy(rec, p + recordsAt + static_cast<long>(kDirectoryRecord) * r, kDirectoryRecord);
          rec[kDirectoryRecord] = 0;
          // The number ends at the space in fourth place, where strtol stops.
          const std::int32_t id = static_cast<std::int32_t>(std::strtol(rec, nullptr, 16));
          SYSTEMTIME t{};
          t.wDay = static_cast<WORD>(std::atoi(rec + 4));
          t.wMonth = static_cast<WORD>(std::atoi(rec + 7));
          t.wYear = static_cast<WORD>(std::atoi(rec + 10));
          t.wHour = static_cast<WORD>(std::atoi(rec + 15));
          t.wMinute = static_cast<WORD>(std::atoi(rec + 18));
          t.wSecond = static_cast<WORD>(std::atoi(rec + 21));
          // Each block number is read within its own field, so that a missing
          // separator cannot join it to the next one.
          const long long first = HexField(rec + 24, 6);
          const long long last = HexField(rec + 31, kDirectoryRecord - 31);
          const long long blocks = last - first + 1;
          // Both block numbers are included, at 512 bytes a block: 10 to 13 in hex are 4 blocks,
          // or 2048 bytes. The limits are tested before multiplying so that the result fits 32
          // bits.
          const std::int32_t size32 = blocks > INT32_MAX / 512   ? INT32_MAX
                                      : blocks < INT32_MIN / 512 ? INT32_MIN
                                                                 : static_cast<std::int32_t>(blocks * 512);
          unsigned char* out = block.Bytes() + static_cast<std::size_t>(r) * kDirectoryEntryBytes;
          std::memcpy(out, &id, 4);
          std::memcpy(out + 4, &t, sizeof t);
          // The size follows the four-byte id and the 16-byte SYSTEMTIME, filling the entry's 24
          // bytes.
          std::memcpy(out + 20, &size32, 4);
        }
        // At the capped count the instrument may have more records to send than the frame took in.
        if (records == kLongDirectoryCount) m_sink.SendLogBreak();
      } else {
        block.SetInt(static_cast<unsigned char>(sub));
      }
      break;
    }
    case 'Z':
      block.m_time = ReadBcdTimeStamp(p + 4);
      kind = kParameter;
      code = 90;
      break;
    case 'a':
      block.Assign(DATA_CHAR, p + 6, p[5]);
      kind = kParameter;
      code = 83;
      break;
    case 'A':
      kind = kParameter;
      if (p[4] == 1 || p[4] == 2) {
        const unsigned n = p[5];
        float values[255];
        for (unsigned i = 0; i < n; ++i) {
          const std::uint32_t w = ReadWord(p + 6 + 4 * i);
          std::memcpy(&values[i], &w, 4);
        }
        block.Assign(DATA_FLOAT, values, n);
        code = p[4] == 1 ? 84 : 85;
      } else {
        block.SetInt(p[4]);
        code = 82;
      }
      break;
    case 'R':
      // Starts at the flag byte, so the block holds the flag, the count and five bytes per result,
      // the layout CInstrumentEventSink::OnResults reads.
      block.Assign(DATA_RAW, p + 4, 5u * p[5] + 2);
      code = 9;
      break;
    default:
      return;
  }

  if (reply) m_sink.OnReply(block);
  else if (kind == kParameter) m_sink.OnParameter(code, block);
  else m_sink.OnEvent(code, block);
}
