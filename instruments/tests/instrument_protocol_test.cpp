/*
 * Checks the command builders, the receiving parser and the two buffer classes on bytes in memory,
 * with no line or thread involved. A builder returns 0 and fills in the frame, whether a reply is
 * awaited and for how long, or it returns an error code. The parser is fed hand-made bytes, often
 * cut in the middle of a frame, and delivers finished frames to a sink. The fixture's sink stores
 * what it receives, so within a test the indices go on counting from one Feed to the next unless
 * the list is cleared.
 */
#include "instruments/instrument_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes numbers because many frames contain zero bytes, at which a plain string literal would end.
std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

CDataBlock Int(int v) {
  CDataBlock b(DATA_INT, 0);
  b.SetInt(v);
  return b;
}

CDataBlock Chars(const std::string& s) {
  CDataBlock b(DATA_CHAR, 0);
  b.Assign(DATA_CHAR, s.data(), static_cast<unsigned>(s.size()));
  return b;
}

TEST(InstrumentCommands, ParameterFrames) {
  InstrumentCommand c;
  // A write sets the top bit of the code, so 6 becomes 0x86. The value 0x7FFFFFFF is sent as 0 for
  // this parameter.
  ASSERT_EQ(BuildSetParameterCommand(6, Int(0x7FFFFFFF), &c), 0);
  EXPECT_EQ(c.bytes, Bytes({'?', 'P', 13, 10, 0x86, 0, 0, 0, 0}));
  EXPECT_TRUE(c.wait);
  EXPECT_EQ(c.timeoutMs, 500);

  EXPECT_EQ(BuildSetParameterCommand(68, Int(5), &c), INSTRUMENT_BAD_ARGUMENT);
  ASSERT_EQ(BuildSetParameterCommand(68, Int(4), &c), 0);
  EXPECT_EQ(c.bytes, Bytes({'?', 'P', 13, 10, 0xC4, 4, 0, 0, 0}));
  EXPECT_EQ(BuildSetParameterCommand(79, Int(7), &c), INSTRUMENT_BAD_ARGUMENT);
  // Parameter 69 does not pass its number on: -3 is sent as 1.
  ASSERT_EQ(BuildSetParameterCommand(69, Int(-3), &c), 0);
  EXPECT_EQ(c.bytes[5], 1);

  // Parameter 74 takes exactly four characters, and their content is checked as well: "TX0A" has
  // the right length and is still refused.
  ASSERT_EQ(BuildSetParameterCommand(74, Chars("T0NA"), &c), 0);
  EXPECT_EQ(c.bytes.substr(4), Bytes({0xCA, 'T', '0', 'N', 'A'}));
  EXPECT_EQ(BuildSetParameterCommand(74, Chars("TX0A"), &c), INSTRUMENT_BAD_ARGUMENT);
  EXPECT_EQ(BuildSetParameterCommand(74, Chars("T0N"), &c), INSTRUMENT_BAD_ARGUMENT);

  // Sixteen channel values are packed into one word, bit i for channel i, and any non-zero value
  // such as the 7 counts as set. Channels 0, 2 and 15 give 0x8005, sent as 05 80.
  const int channels[] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
  CDataBlock mask(DATA_INT, 0);
  mask.Assign(DATA_INT, channels, 16);
  ASSERT_EQ(BuildSetParameterCommand(71, mask, &c), 0);
  EXPECT_EQ(c.bytes.substr(4), Bytes({0xC7, 0x05, 0x80, 0, 0}));

  // A read carries the bare code and four zero bytes, so it is as long as a write.
  ASSERT_EQ(BuildGetParameterCommand(35, &c), 0);
  EXPECT_EQ(c.bytes, Bytes({'?', 'P', 13, 10, 35, 0, 0, 0, 0}));
  // Line settings and unknown codes are not instrument commands.
  for (int code : {10, 19, 22, 49, 82, 83, 89, 91, 4097})
    EXPECT_EQ(BuildSetParameterCommand(code, Int(1), &c), INSTRUMENT_LINE_PROPERTY) << code;
  // The list differs from the one for writing: 90, the clock, can be set through a builder but not
  // requested as a parameter.
  for (int code : {10, 82, 90, 4101}) EXPECT_EQ(BuildGetParameterCommand(code, &c), INSTRUMENT_LINE_PROPERTY);
}

TEST(InstrumentCommands, ClockFrameIsPackedBcd) {
  CDataBlock b(DATA_INT, 0);
  // The fields are year, month, day of week, day, hour, minute, second and millisecond: day of
  // week 3, 1 May 2024, 14:05:09.
  b.m_time = SYSTEMTIME{2024, 5, 3, 1, 14, 5, 9, 0};
  InstrumentCommand c;
  ASSERT_EQ(BuildSetParameterCommand(90, b, &c), 0);
  // Every two decimal digits share a byte, so 14 hours become 0x14. The year is split with its
  // last two digits first, 0x24 and then 0x20.
  EXPECT_EQ(c.bytes, Bytes({'?', 'Z', 13, 10, 0x03, 0x00, 0x24, 0x20, 0x05, 0x01, 0x14, 0x05, 0x09}));
  // The time stamp starts behind the four header bytes.
  const SYSTEMTIME back = ReadBcdTimeStamp(reinterpret_cast<const unsigned char*>(c.bytes.data()) + 4);
  EXPECT_EQ(back.wYear, 2024);
  EXPECT_EQ(back.wSecond, 9);
  EXPECT_EQ(back.wDayOfWeek, 3);

  // Four digits are all the frame has room for, so the year 10000 is refused instead of being cut.
  b.m_time.wYear = 10000;
  EXPECT_EQ(BuildSetParameterCommand(90, b, &c), INSTRUMENT_BAD_TIME);
  // The year is put right again so that the minute alone causes the next refusal.
  b.m_time.wYear = 2024;
  b.m_time.wMinute = 100;  // would need three digits in one byte
  EXPECT_EQ(BuildSetParameterCommand(90, b, &c), INSTRUMENT_BAD_TIME);
}

TEST(InstrumentCommands, UploadsNeedAStoredFileText) {
  InstrumentCommand c;
  const std::string text = "[FileInfo]\r\nUsed = 0\r\n";
  ASSERT_EQ(BuildSetParameterCommand(86, Chars(text), &c), 0);
  EXPECT_EQ(c.bytes, "?M\r\nn" + text);
  EXPECT_EQ(c.timeoutMs, 1500);
  // The filler is made of '[' because the text has to start with that character. The time allowed
  // grows with the length: 40000 characters get 16000 ms. At that rate 60000 would get 24000, but
  // the limit is 20000.
  EXPECT_EQ(BuildSetParameterCommand(86, Chars(std::string(40000 - text.size(), '[') + text), &c), 0);
  EXPECT_EQ(c.timeoutMs, 16000);
  EXPECT_EQ(BuildSetParameterCommand(86, Chars(std::string(60000 - text.size(), '[') + text), &c), 0);
  EXPECT_EQ(c.timeoutMs, 20000);
  ASSERT_EQ(BuildSetParameterCommand(88, Chars(text), &c), 0);
  EXPECT_EQ(c.timeoutMs, 5000);

  EXPECT_EQ(BuildSetParameterCommand(86, Chars("FileInfo\r\nUsed = 0\r\n"), &c), INSTRUMENT_BAD_ARGUMENT);
  EXPECT_EQ(BuildSetParameterCommand(88, Chars("[FileInfo]\r\nUsed = 2\r\n"), &c), INSTRUMENT_BAD_ARGUMENT);
  CDataBlock del(DATA_CHAR, 0);
  // A single character instead of a text selects the short form, which consists of the header and
  // the letter alone.
  del.SetChar('d');
  ASSERT_EQ(BuildSetParameterCommand(88, del, &c), 0);
  EXPECT_EQ(c.bytes, "?Y\r\nd");
  EXPECT_EQ(c.timeoutMs, 2000);

  CDataBlock factors(DATA_FLOAT, 2);
  factors.Floats()[0] = 1.0f;
  factors.Floats()[1] = -2.0f;
  ASSERT_EQ(BuildSetParameterCommand(85, factors, &c), 0);
  // Type byte 0x82 is type 2 with the write bit, followed by the count and the floats, lowest byte
  // first.
  EXPECT_EQ(c.bytes, Bytes({'?', 'A', 13, 10, 0x82, 2, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}));
  EXPECT_EQ(BuildSetParameterCommand(84, Int(1), &c), INSTRUMENT_BAD_ARGUMENT);
}

TEST(InstrumentCommands, ExecuteAndQueryFrames) {
  InstrumentCommand c;
  struct Case {
    bool execute;
    int op;
    // For operation 7 the low half is a letter and the high half a record number: 100 + 65536 * 42
    // is 'd' with record 42, sent as "d042".
    int v;
    // For operations 0 to 3 the last byte is 0x80 + operation * 32 + value, so operation 2 with 4
    // gives 0xC4. A query leaves out the 0x80. Operation 1 sends its value 3 as 2, hence 0xA2.
    std::string bytes;
    bool wait;
    int timeout;
  } cases[] = {
      {true, 0, 0x13, Bytes({'?', 'C', 13, 10, 0x93}), true, 500},
      {true, 1, 3, Bytes({'?', 'C', 13, 10, 0xA2}), true, 500},
      {true, 2, 4, Bytes({'?', 'C', 13, 10, 0xC4}), true, 500},
      {true, 3, 1, Bytes({'?', 'C', 13, 10, 0xE1}), true, 10000},
      {true, 7, 100 + 65536 * 42, "?L\r\nd042", true, 20000},
      {true, 7, 105 + 65536 * 999, "?L\r\ni999", true, 1000},
      {false, 7, 105 + 65536 * 7, "?L\r\ni007", true, 500},
      {true, 7, 101, "?L\r\nb", false, 500},
      {false, 7, 121, "?L\r\ny", true, 10000},
      {false, 0, 0x37, Bytes({'?', 'C', 13, 10, 0x07}), true, 500},
      {false, 3, 0, Bytes({'?', 'C', 13, 10, 0x60}), true, 500},
      {false, 4, 0, "?G\r\n", true, 500},
      {false, 8, 1, "?E\r\n", true, 500},
      {false, 8, 2, "?D\r\n", true, 500},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes);
    const int rc = k.execute ? BuildExecuteCommand(k.op, Int(k.v), &c) : BuildQueryCommand(k.op, Int(k.v), &c);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(c.bytes, k.bytes);
    EXPECT_EQ(c.wait, k.wait);
    // Without a wait the timeout has no meaning, so the figure in that row is not compared.
    if (k.wait) {
      EXPECT_EQ(c.timeoutMs, k.timeout);
    }
  }
  EXPECT_EQ(BuildExecuteCommand(1, Int(2), &c), INSTRUMENT_BAD_ARGUMENT);
  EXPECT_EQ(BuildExecuteCommand(3, Int(2), &c), INSTRUMENT_BAD_ARGUMENT);
  EXPECT_EQ(BuildExecuteCommand(7, Int(102), &c), INSTRUMENT_BAD_ARGUMENT);
  // The letter 'y' (121) is valid as a query only; the same value passes in the table above with
  // execute false.
  EXPECT_EQ(BuildExecuteCommand(7, Int(121), &c), INSTRUMENT_BAD_ARGUMENT);
  // Record numbers beyond three digits are refused, never written past the frame.
  EXPECT_EQ(BuildExecuteCommand(7, Int(100 + 65536 * 1000), &c), INSTRUMENT_BAD_ARGUMENT);
  // Computed unsigned, because 65536 * 0xFFFF does not fit a signed int.
  EXPECT_EQ(BuildQueryCommand(7, Int(static_cast<int>(105u + 65536u * 0xFFFFu)), &c), INSTRUMENT_BAD_ARGUMENT);
  EXPECT_EQ(BuildExecuteCommand(0, Chars("x"), &c), INSTRUMENT_BAD_ARGUMENT);
  // An operation that does not exist has its own error code, distinct from a bad value for a known
  // one.
  EXPECT_EQ(BuildExecuteCommand(4, Int(0), &c), INSTRUMENT_NOT_SUPPORTED);
  EXPECT_EQ(BuildQueryCommand(5, Int(0), &c), INSTRUMENT_NOT_SUPPORTED);
  EXPECT_EQ(BuildQueryCommand(8, Int(3), &c), INSTRUMENT_BAD_ARGUMENT);

  CDataBlock mark(DATA_CHAR, 0);
  mark.SetChar(7);
  mark.m_time = SYSTEMTIME{2024, 5, 3, 1, 14, 5, 9, 0};
  ASSERT_EQ(BuildExecuteCommand(6, mark, &c), 0);
  EXPECT_EQ(c.bytes.size(), 14u);
  EXPECT_EQ(c.bytes[4], 7);
  // Nobody waits for an answer to this frame, which is why the link test can send it from the
  // reader thread.
  EXPECT_FALSE(c.wait);
}

// Records what the parser delivers.
struct Recorder : CInstrumentParser::Sink {
  // The block is held by value, so an item can be examined after the parser's call has ended.
  struct Item {
    char kind;  // 'r' reply, 'p' parameter, 'e' event
    int code;
    CDataBlock block;
  };
  std::vector<Item> items;
  int breaks = 0;
  void OnReply(CDataBlock& b) override { items.push_back({'r', 0, b}); }
  void OnParameter(int code, CDataBlock& b) override { items.push_back({'p', code, b}); }
  void OnEvent(int event, CDataBlock& b) override { items.push_back({'e', event, b}); }
  void SendLogBreak() override { ++breaks; }
};

class ParserTest : public ::testing::Test {
 protected:
  // Passes the length explicitly, so zero bytes in a frame are fed too.
  int Feed(const std::string& s) { return parser.Feed(s.data(), static_cast<int>(s.size())); }
  // The parser refers to the recorder, so the recorder is declared first: it is constructed before
  // the parser and destroyed after it.
  Recorder rec;
  CInstrumentParser parser{rec};
};

TEST_F(ParserTest, ResynchronisesAndWaitsForTheRestOfAFrame) {
  EXPECT_EQ(Feed("xx!P\r\n" + Bytes({1})), INSTRUMENT_INCOMPLETE);
  EXPECT_TRUE(rec.items.empty());
  // The two stray characters are dropped at once. The header and the code byte are kept for the
  // next call.
  EXPECT_EQ(parser.GetLength(), 5);
  EXPECT_EQ(Feed(Bytes({0x10, 0x27, 0, 0})), 0);
  ASSERT_EQ(rec.items.size(), 1u);
  EXPECT_EQ(rec.items[0].kind, 'r');
  // The remaining bytes 10 27 00 00 complete the value 0x2710, which is 10000.
  EXPECT_EQ(rec.items[0].block.GetInt(), 10000);
  EXPECT_EQ(rec.items[0].block.GetType(), DATA_INT);

  // A letter the protocol does not have, then a valid notification.
  EXPECT_EQ(Feed("!Q\r\n?C\r\n" + Bytes({0x45})), 0);
  ASSERT_EQ(rec.items.size(), 2u);
  EXPECT_EQ(rec.items[1].kind, 'e');
  // Byte 0x45 holds the event in bits 5 and 6 (2) and its value in the low five bits (5).
  EXPECT_EQ(rec.items[1].code, 2);
  EXPECT_EQ(rec.items[1].block.GetInt(), 5);
}

TEST_F(ParserTest, ReadsValueFormsByCode) {
  float f = 2.5f;
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Feed("!P\r\n" + Bytes({0x23, int(bits & 0xFF), int(bits >> 8 & 0xFF), int(bits >> 16 & 0xFF), int(bits >> 24)}));
  Feed("?P\r\n" + Bytes({0xC6, 0x05, 0x80, 0, 0}));
  Feed("!P\r\n" + Bytes({74, 'T', 'A', '0', '0'}));
  Feed("!A\r\n" + Bytes({0}));
  ASSERT_EQ(rec.items.size(), 4u);
  EXPECT_EQ(rec.items[0].block.GetType(), DATA_FLOAT);
  EXPECT_EQ(rec.items[0].block.GetFloat(), 2.5f);
  EXPECT_EQ(rec.items[1].kind, 'p');
  // The code is passed on as a signed byte with its top bit intact: 0xC6 arrives as -58, not as 70
  // or 198.
  EXPECT_EQ(rec.items[1].code, static_cast<signed char>(0xC6));
  // The mask 0x8005 is unpacked into sixteen characters, of which 0, 2 and 15 are 1.
  ASSERT_EQ(rec.items[1].block.GetCount(), 16u);
  EXPECT_EQ(rec.items[1].block.Chars()[0], 1);
  EXPECT_EQ(rec.items[1].block.Chars()[1], 0);
  EXPECT_EQ(rec.items[1].block.Chars()[15], 1);
  EXPECT_EQ(std::string(rec.items[2].block.Chars(), 4), "TA00");
  EXPECT_EQ(rec.items[3].block.GetType(), DATA_INT);
  // A frame with only an answer code gives a single value, so the count is 0 and GetInt returns
  // the code.
  EXPECT_EQ(rec.items[3].block.GetCount(), 0u);
  EXPECT_EQ(rec.items[3].block.GetInt(), 0);
}

TEST_F(ParserTest, CountBytesAbove127AreLengths) {
  // A count of 200 would be -56 as a signed byte. Read as a length it makes a frame of 5 + 800
  // bytes, fed here in two pieces.
  std::string g = "?G\r\n" + Bytes({200});
  for (int i = 0; i < 200; ++i) g += Bytes({i, 0, 0, 0});
  EXPECT_EQ(Feed(g.substr(0, 500)), INSTRUMENT_INCOMPLETE);
  EXPECT_EQ(Feed(g.substr(500)), 0);
  ASSERT_EQ(rec.items.size(), 1u);
  EXPECT_EQ(rec.items[0].code, 4);
  ASSERT_EQ(rec.items[0].block.GetCount(), 200u);
  EXPECT_EQ(rec.items[0].block.Ints()[199], 199);
}

TEST_F(ParserTest, StoredTextsEndAtTheirUsedLine) {
  const std::string text = "[FileInfo]\r\nUsed = 1\r\nmore\r\nUsed = 0\r\n";
  // The first piece ends right after "Used = 1", before its line end, so nothing may be delivered
  // yet.
  EXPECT_EQ(Feed("!M\r\ni" + Bytes({0}) + text.substr(0, 20)), INSTRUMENT_INCOMPLETE);
  EXPECT_TRUE(rec.items.empty());
  EXPECT_EQ(Feed(text.substr(20) + "!K\r\ni" + Bytes({241})), 0);
  ASSERT_EQ(rec.items.size(), 2u);
  // "Used = 0" ends the text even when a "Used = 1" line comes first.
  EXPECT_EQ(std::string(rec.items[0].block.Chars(), rec.items[0].block.GetCount()), text);
  // This answer byte is read unsigned, 241 and not -15.
  EXPECT_EQ(rec.items[1].block.GetInt(), 241);

  // An unknown sub byte is no frame: it is skipped and nothing is delivered.
  EXPECT_EQ(Feed("!M\r\nq" + Bytes({0}) + "?C\r\n" + Bytes({0x61})), 0);
  ASSERT_EQ(rec.items.size(), 3u);
  EXPECT_EQ(rec.items[2].code, 3);
}

TEST_F(ParserTest, ATextWithoutEndCannotBlockTheBufferForEver) {
  // A capacity of 64 makes the limit easy to reach. This parser reports to the same recorder as
  // the fixture's.
  CInstrumentParser small(rec, 64);
  const std::string head = "!Y\r\ni" + Bytes({0}) + std::string(30, 'x');
  EXPECT_EQ(small.Feed(head.data(), static_cast<int>(head.size())), INSTRUMENT_INCOMPLETE);
  const std::string more(40, 'y');
  // 36 bytes are held and 40 more would make 76, so the whole chunk is refused and the length
  // stays at 36.
  EXPECT_EQ(small.Feed(more.data(), 40), INSTRUMENT_BUFFER_FULL);  // the chunk is lost
  EXPECT_EQ(small.GetLength(), 36);
  // Filling the buffer up gives the never-ending text up.
  EXPECT_EQ(small.Feed(more.data(), 28), INSTRUMENT_INCOMPLETE);
  EXPECT_LT(small.GetLength(), 5);  // only a tail too short for any frame is left
  const std::string next = "?C\r\n" + Bytes({0x21});
  EXPECT_EQ(small.Feed(next.data(), 5), 0);
  ASSERT_EQ(rec.items.size(), 1u);
  EXPECT_EQ(rec.items[0].code, 1);
}

TEST_F(ParserTest, LogFrames) {
  Feed("!L\r\ny000");
  // A directory of zero records is still delivered, as an empty block, so a waiting caller gets
  // its answer.
  ASSERT_EQ(rec.items.size(), 1u);
  EXPECT_EQ(rec.items[0].block.GetCount(), 0u);

  const std::string r1 = "01A 03.05.2024 14:05:09 000010 000013\r\n";
  const std::string r2 = "01B 04.05.2024 00:00:01 000014 000014\r\n";
  // Each record has this fixed length: number, date, time, first and last block and the line end.
  ASSERT_EQ(r1.size(), 39u);
  EXPECT_EQ(Feed("!L\r\ny002" + r1 + r2.substr(0, 10)), INSTRUMENT_INCOMPLETE);
  EXPECT_EQ(Feed(r2.substr(10)), 0);
  ASSERT_EQ(rec.items.size(), 2u);
  const CDataBlock& dir = rec.items[1].block;
  EXPECT_EQ(dir.GetType(), DATA_RAW);
  // Each record becomes 24 bytes: the number in four, a SYSTEMTIME of sixteen and the size in
  // four, at offset 20.
  ASSERT_EQ(dir.GetCount(), 48u);
  std::int32_t id, size;
  SYSTEMTIME t;
  std::memcpy(&id, dir.Bytes(), 4);
  std::memcpy(&t, dir.Bytes() + 4, sizeof t);
  std::memcpy(&size, dir.Bytes() + 20, 4);
  EXPECT_EQ(id, 0x1A);
  EXPECT_EQ(t.wYear, 2024);
  EXPECT_EQ(t.wMonth, 5);
  EXPECT_EQ(t.wDay, 3);
  EXPECT_EQ(t.wHour, 14);
  EXPECT_EQ(t.wSecond, 9);
  // The block numbers are hexadecimal and both ends count: 0x10 to 0x13 are four blocks of 512
  // bytes.
  EXPECT_EQ(size, 4 * 512);
  EXPECT_EQ(rec.breaks, 0);

  Feed("?L\r\ni" + Bytes({3}) + "!L\r\nd" + Bytes({0xFF}) + "?L\r\ne");
  ASSERT_EQ(rec.items.size(), 5u);
  EXPECT_EQ(rec.items[2].code, 7);
  // Letter and record number are packed in the same way as the argument of operation 7.
  EXPECT_EQ(rec.items[2].block.GetInt(), 'i' + 65536 * 3);
  // Unlike the 241 above, this answer byte is read as signed, so 0xFF becomes -1.
  EXPECT_EQ(rec.items[3].block.GetInt(), -1);
  EXPECT_EQ(rec.items[4].block.GetInt(), 'e');
}

TEST_F(ParserTest, LongDirectoryIsReadAs999RecordsAndStopsTheSender) {
  // The header says 998, yet 999 records of 39 characters follow and all of them belong to the
  // frame.
  std::string frame = "!L\r\ny998";
  for (int i = 0; i < 999; ++i) frame += "001 01.01.2024 00:00:00 000001 000001\r\n";
  EXPECT_EQ(Feed(frame.substr(0, 20000)), INSTRUMENT_INCOMPLETE);
  // The sender is told to stop only once the directory is complete, and just once.
  EXPECT_EQ(rec.breaks, 0);
  EXPECT_EQ(Feed(frame.substr(20000)), 0);
  EXPECT_EQ(rec.breaks, 1);
  ASSERT_EQ(rec.items.size(), 1u);
  EXPECT_EQ(rec.items[0].block.GetCount(), 999u * 24);
}

TEST_F(ParserTest, DirectoryBlockNumbersStayWithinTheirFields) {
  // A missing separator must not join the first block number to the last;
  // block numbers of hex digits to the record's end give the largest size.
  const struct { std::string record; std::int32_t size; } cases[] = {
      {"01A 03.05.2024 14:05:09 0000100000013\r\n", 4 * 512},
      {"01A 03.05.2024 14:05:09 FFFFFFFFFFFFFFF", INT32_MAX},
      {"01A 03.05.2024 14:05:09 FFFFFF 000000\r\n", INT32_MIN},
      {"01A 03.05.2024 14:05:09 000100 000000\r\n", -255 * 512},
  };
  // The size is (last - first + 1) * 512: 0x100 to 0 gives -255 blocks. Results outside 32 bits
  // are held at the nearest limit, as with FFFFFF to 0.
  for (const auto& c : cases) {
    rec.items.clear();
    ASSERT_EQ(c.record.size(), 39u);
    EXPECT_EQ(Feed("!L\r\ny001" + c.record), 0);
    ASSERT_EQ(rec.items.size(), 1u);
    std::int32_t size;
    std::memcpy(&size, rec.items[0].block.Bytes() + 20, 4);
    EXPECT_EQ(size, c.size) << c.record;
  }
}

TEST_F(ParserTest, MalformedDirectoryAndShortSubFramesAreSkipped) {
  // No space where the first record's would be: not a directory.
  EXPECT_EQ(Feed("!L\r\ny12345678901234?C\r\n" + Bytes({0x02})), 0);
  ASSERT_EQ(rec.items.size(), 1u);
  EXPECT_EQ(rec.items[0].kind, 'e');
  // 0x02 has no bits set in the event part, so this is event 0.
  EXPECT_EQ(rec.items[0].code, 0);
  // 'a' with another sub byte drops its header only.
  EXPECT_EQ(Feed("!a\r\nx?C\r\n" + Bytes({0x03})), 0);
  ASSERT_EQ(rec.items.size(), 2u);
}

TEST_F(ParserTest, DeviceTextIsReadWithinItsFrame) {
  std::string d = "!D";
  for (int i = 0; i < 10; ++i) {
    char field[11];
    std::snprintf(field, sizeof field, "%10d", i * 111);
    d += field;
  }
  d += '9';  // the last field runs to the frame's end
  ASSERT_EQ(d.size(), 103u);
  // The line end replaces two leading blanks of the first field, which keeps the length at 103:
  // eight characters are left of that field, then nine fields of ten and the extra digit.
  d.replace(2, 2, "\r\n");
  EXPECT_EQ(Feed(d + "123"), INSTRUMENT_INCOMPLETE);  // digits behind the frame are not read
  ASSERT_EQ(rec.items.size(), 1u);
  ASSERT_EQ(rec.items[0].block.GetCount(), 10u);
  EXPECT_EQ(rec.items[0].block.Ints()[5], 555);
  // The tenth field is 999 and the added 9 belongs to it. The "123" behind the frame must not be
  // joined on.
  EXPECT_EQ(rec.items[0].block.Ints()[9], 9999);
}

TEST_F(ParserTest, IdentityClockResultsAndFactors) {
  std::string v = "!V\r\nr" + std::string(84, ' ');
  v.replace(5, 4, "VXN3");
  std::string z = "!Z\r\n" + Bytes({0x03, 0x00, 0x24, 0x20, 0x05, 0x01, 0x14, 0x05, 0x09});
  std::string r = "?R\r\n" + Bytes({1, 1, 0x21, 0, 0, 0x80, 0x3F});
  std::string a = "!a\r\nr" + Bytes({2, 1, 2});
  // Four frames in one call: each must end exactly where the next begins.
  Feed(v + z + r + a);
  ASSERT_EQ(rec.items.size(), 4u);
  EXPECT_EQ(rec.items[0].block.GetCount(), 84u);
  EXPECT_EQ(std::string(rec.items[0].block.Chars(), 4), "VXN3");
  EXPECT_EQ(rec.items[1].block.m_time.wHour, 14);
  EXPECT_EQ(rec.items[2].code, 9);
  // A result arrives as raw bytes, all seven behind the header, and is not split into values.
  EXPECT_EQ(rec.items[2].block.GetCount(), 7u);
  EXPECT_EQ(rec.items[3].block.GetCount(), 2u);
  EXPECT_EQ(rec.items[3].block.Chars()[1], 2);
}

TEST(DataBlock, SizesAndCopies) {
  CDataBlock b(DATA_FLOAT, 0);
  b.SetFloat(1.5f);
  const std::uint32_t bits = b.GetValue();
  EXPECT_TRUE(b.SetSize(DATA_INT, 0));
  EXPECT_EQ(b.GetType(), DATA_INT);
  // Changing the type of a single value does not convert it: the bits of 1.5f stay and are merely
  // labelled as an integer.
  EXPECT_EQ(b.GetValue(), bits);
  // Raw data has no single-value form, so a size of 0 is refused for it.
  EXPECT_FALSE(b.SetSize(DATA_RAW, 0));
  EXPECT_EQ(b.GetCapacity(), 0);

  CDataBlock a(DATA_INT, 3);
  a.Ints()[2] = 42;
  a.m_time.wYear = 2030;
  CDataBlock c;
  c = a;
  unsigned n = 0;
  EXPECT_EQ(c.GetType(&n), DATA_INT);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(c.Ints()[2], 42);
  EXPECT_EQ(c.m_time.wYear, 2030);
}

TEST(ByteBuffer, AppendsWithinCapacityAndRemoves) {
  CByteBuffer buf(16);
  buf.Append(10, "0123456789");
  // 10 + 7 exceeds the capacity of 16. The buffer does not grow, and the failed call leaves the
  // ten bytes as they were.
  EXPECT_THROW(buf.Append(7, "abcdefg"), std::bad_alloc);
  EXPECT_EQ(buf.GetLength(), 10);
  buf.Append(6, "abcdef");
  EXPECT_EQ(buf.GetLength(), 16);
  // A zero follows the data even when the buffer is full, so the contents can be read as a C
  // string.
  EXPECT_EQ(buf.GetData()[16], 0);
  CByteBuffer five(8);
  five.Append(5, "abcde");
  // A removal past the end is cut to what is there: from offset 3 of five bytes, two. At the end
  // itself it removes nothing and returns 0.
  EXPECT_EQ(five.Remove(3, 100), 2);
  EXPECT_STREQ(reinterpret_cast<char*>(five.GetData()), "abc");
  EXPECT_EQ(five.Remove(3, 1), 0);
}

}  // namespace
