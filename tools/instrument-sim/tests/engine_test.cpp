/*
 * Drives the simulated instrument with command bytes and checks the frames it gives back, the
 * state it reports and how both change with time. A test feeds a command, takes the output, splits
 * it with ReadFrames and compares whole frames or decoded values. Time passes for the engine
 * through Advance, so the results do not depend on the speed of the machine. Taking the output
 * also empties it, so a test that needs earlier frames has to collect them as it goes. Within one
 * test the commands build on each other, and their order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "frame_reader.h"
#include "tools/instrument-sim/engine.h"

namespace instrument_sim {
namespace {

using namespace wire;
using testing::Frame;
using testing::ReadFrames;

// Gives the string's bytes, from offset at, as the unsigned pointer the Read functions take. It
// copies nothing and checks no bounds: the string must outlive the use and be long enough for the
// value read.
const std::uint8_t* U(const std::string& s, std::size_t at = 0) {
  return reinterpret_cast<const std::uint8_t*>(s.data()) + at;
}

// GoogleTest builds a new fixture for each test, so each TEST_F starts with an engine in its
// default configuration. Tests that need another configuration, or several engines, make their
// own.
class EngineTest : public ::testing::Test {
 protected:
  // Sends a command and returns the frames that are due at once.
  std::vector<Frame> Ask(const Bytes& command) {
    // No Advance comes between feeding and taking, so a reply that is held back or paced is not in
    // the result.
    engine.Feed(command);
    return Take();
  }
  std::vector<Frame> Take() {
    std::string rest;
    // rest receives only an unfinished frame at the end of the output. Bytes that start no frame
    // are skipped by ReadFrames and do not show up in it.
    auto frames = ReadFrames(engine.TakeOutput(), &rest);
    EXPECT_TRUE(rest.empty()) << "incomplete output";
    return frames;
  }
  Frame AskOne(const Bytes& command) {
    auto frames = Ask(command);
    EXPECT_EQ(frames.size(), 1u);
    // A wrong frame count is reported by the expectation but does not stop the test, so the empty
    // case needs a value of its own; frames[0] would be undefined there. Byte() on the empty frame
    // throws, which also fails the test.
    return frames.empty() ? Frame{} : frames[0];
  }
  // Four header bytes and the code byte come first, so the 32-bit answer starts at offset 5.
  std::int32_t AnswerOf(const Frame& f) { return ReadInt32(U(f.bytes, 5)); }

  Engine engine;
};

// --- runs the program clocks ------------------------------------------------

// The ratios zero value / value of channels 1..n, as the program stores them,
// from the values the engine gives for one "?E" query.
std::vector<double> PolledRatios(Engine& e) {
  e.Feed(SimpleCommand(kCurrentValues));
  std::string rest;
  const auto frames = ReadFrames(e.TakeOutput(), &rest);
  std::vector<double> ratios;
  // An empty result tells the caller that the query did not bring exactly one frame; the run test
  // checks for 10 channels before it indexes.
  if (frames.size() != 1) return ratios;
  const std::string& f = frames[0].bytes;
  // The count is one byte at offset 4 and the values follow as 32-bit integers, so channel 3 (i =
  // 2) is read at offset 13.
  const int n = static_cast<std::uint8_t>(f[4]);
  for (int i = 0; i < n; ++i) ratios.push_back(e.ZeroValues()[i] / ReadInt32(U(f, 5 + 4 * i)));
  return ratios;
}

// Polls every 100 ms for ms milliseconds; returns the ratios of the last poll.
std::vector<double> PollFor(Engine& e, int ms) {
  std::vector<double> last;
  for (int t = 0; t < ms; t += 100) {
    // Time moves before the query, so 9000 ms make 90 polls and the last one falls exactly at 9 s.
    e.Advance(100);
    last = PolledRatios(e);
  }
  return last;
}

TEST(EngineClockedRun, TheValuesPolledInARunShowABaselineAResponseByChannelAndSubstanceAndARecovery) {
  // 60 s runs: zero gas for 10 s, sample gas up to 35 s, zero gas again.
  auto run = [](int substance) {
    Config config;
    config.serial = 31017;
    config.substance = substance;
    Engine e(config);
    e.SetParameterValue(1, 60000);
    e.SetParameterValue(4, 10000);
    std::vector<std::vector<double>> at;
    // The three calls continue one run, so their results belong to 9, 35 and 60 s: just before the
    // sample gas, at its end and at the end of the recovery.
    at.push_back(PollFor(e, 9000));
    at.push_back(PollFor(e, 26000));
    at.push_back(PollFor(e, 25000));
    return at;
  };
  const auto first = run(1);
  // This has to stop the test on failure, because the loops below index ten channels without
  // asking for the size.
  ASSERT_EQ(first[0].size(), 10u);
  for (int c = 0; c < 10; ++c) {
    EXPECT_NEAR(first[0][c], 1.0, 0.002) << "baseline, channel " << c + 1;
    EXPECT_LT(first[1][c], 0.97) << "response, channel " << c + 1;
    EXPECT_GT(first[2][c], first[1][c] + 0.01) << "recovery, channel " << c + 1;
  }
  // SensorModel's response after 25 s of sample gas is 1 - exp(-25/8), about 0.96. For substance 1
  // the sensitivities of channels 1 and 3 are 0.08 and 0.44, so their ratios are near 0.93 and
  // 0.70, well over 0.1 apart.
  EXPECT_GT(std::abs(first[1][2] - first[1][0]), 0.1) << "the channels answer differently";
  const auto second = run(2);
  double differs = 0;
  // Only the largest change is tested, because some channels move less than 0.1: channel 1 goes
  // from about 0.93 to 0.84 with substance 2, while channel 3 goes from about 0.70 to 0.88.
  for (int c = 0; c < 10; ++c) differs = std::max(differs, std::abs(second[1][c] - first[1][c]));
  EXPECT_GT(differs, 0.1) << "another substance gives another pattern";

  // After a pause the next run begins at its baseline again.
  Config config;
  Engine e(config);
  PollFor(e, 30000);
  // One long step without a query makes the pause. The 20 polls after it must find the ratios back
  // at 1, not a continuation of the earlier response.
  e.Advance(120000);
  const auto again = PollFor(e, 2000);
  for (int c = 0; c < 10; ++c) EXPECT_NEAR(again[c], 1.0, 0.01) << "channel " << c + 1;
}

// --- parameters -----------------------------------------------------------

TEST_F(EngineTest, ParametersAreStoredAndReadBack) {
  // Values travel as raw 32 bits whatever they mean: 2.5 is sent as its float bits, and a text has
  // its first character in the lowest byte, so 0x30304154 begins with 0x54, 'T'.
  struct Case {
    int code;
    std::uint32_t value;
  } cases[] = {{7, 500}, {1, 10000}, {6, 0}, {16, 150}, {35, FloatBits(2.5f)}, {68, 4},
               {70, 0xFFFF}, {74, 0x30304154u /* "TA00" */}, {79, 6}, {9, 1234}, {36, 5000}};
  for (const auto& c : cases) {
    const Frame w = AskOne(SetParameterCommand(c.code, c.value));
    EXPECT_EQ(w.bytes.substr(0, 4), "!P\r\n") << c.code;
    // Replies to a write carry the code with its high bit set, 0x87 for code 7, while the reply to
    // a read below carries plain 7.
    EXPECT_EQ(w.Byte(4), 0x80 | c.code) << "the reply echoes the code byte";
    EXPECT_EQ(AnswerOf(w), kAnswerDone) << c.code;

    const Frame r = AskOne(GetParameterCommand(c.code));
    EXPECT_EQ(r.Byte(4), c.code);
    EXPECT_EQ(ReadUint32(U(r.bytes, 5)), c.value) << c.code;
  }
}

// Several cases sit right next to values the test above stores: 68 takes 4 but not 5, and 79 takes
// 6 but not 7. The casts send negative numbers as their two's complement bits.
TEST_F(EngineTest, ValuesTheInstrumentCannotTakeAreRejectedAndKeepTheOldValue) {
  struct Case {
    int code;
    std::uint32_t value;
  } cases[] = {{68, 5}, {68, 0}, {79, 7}, {7, 50}, {7, static_cast<std::uint32_t>(-1000)},
               {74, 0x41305854u /* "TX0A" */}, {8, 2}, {1, static_cast<std::uint32_t>(-1)},
               {35, 0x7FC00000u /* NaN */}, {100, 1}};
  for (const auto& c : cases) {
    // The old value is read afresh for each case, so one wrongly accepted value does not make
    // later cases with the same code fail.
    const std::uint32_t before = engine.Parameter(c.code);
    EXPECT_EQ(AnswerOf(AskOne(SetParameterCommand(c.code, c.value))), kAnswerRejected) << c.code;
    EXPECT_EQ(engine.Parameter(c.code), before) << c.code;
  }
}

TEST_F(EngineTest, IdentityComesWithSerialFirmwareAndDate) {
  const Frame f = AskOne(SubCommand(kIdentity, kRead));
  ASSERT_EQ(f.bytes.size(), 89u);
  // The identity columns count from after the four header bytes and the byte that follows them.
  // The size is asserted first because substr(5) throws on a shorter frame.
  const std::string line = f.bytes.substr(5);
  EXPECT_EQ(std::atoi(line.c_str() + kIdentitySerialColumn), 33017);
  EXPECT_DOUBLE_EQ(std::strtod(line.c_str() + kIdentityVersionColumn, nullptr), 2.14);
  EXPECT_EQ(line.substr(kIdentityDateColumn, 10), "12.03.2024");
}

// --- clock ----------------------------------------------------------------

TEST_F(EngineTest, ClockIsSetRunsOnAndComesBackInTheReply) {
  // The fields are year, month, day of week, day, hour, minute and second. Monday is 1, so 31
  // December 2024, a Tuesday, has 2.
  const TimeStamp set{2024, 12, 2, 31, 23, 59, 58};
  const Frame f = AskOne(ClockCommand(set));
  ASSERT_EQ(f.letter, kClock);
  TimeStamp got;
  ASSERT_TRUE(ReadTimeStamp(U(f.bytes, 4), &got));
  EXPECT_EQ(got, set);

  engine.Advance(2500);  // over midnight and the new year
  // 2.5 s after 23:59:58 is half a second past midnight; the half second does not show, and the
  // day of week moves on from 2 to 3.
  EXPECT_EQ(engine.Clock(), (TimeStamp{2025, 1, 3, 1, 0, 0, 0}));

  // A wrong day of week is put right by the instrument's calendar.
  ASSERT_TRUE(ReadTimeStamp(U(AskOne(ClockCommand({2024, 5, 0, 1, 14, 5, 9})).bytes, 4), &got));
  EXPECT_EQ(got.dayOfWeek, 3);
}

TEST_F(EngineTest, ClockFramesThatAreNoDateLeaveTheClockAsItWas) {
  const TimeStamp before = engine.Clock();
  Bytes badNibble = ClockCommand({2024, 5, 3, 1, 14, 5, 9});
  badNibble[8] = '\x1A';  // month nibble above 9
  // Each field of 30 February is in range on its own, so only a check against the length of the
  // month can refuse it.
  Bytes badDay = ClockCommand({2024, 2, 3, 30, 14, 5, 9});
  for (const Bytes& cmd : {badNibble, badDay}) {
    TimeStamp got;
    // A refused clock command is still answered, and the reply carries the clock as it stands. The
    // program can tell a refusal only by comparing the time it gets back.
    ASSERT_TRUE(ReadTimeStamp(U(AskOne(cmd).bytes, 4), &got));
    EXPECT_EQ(got, before);
  }
}

// --- calibration factors --------------------------------------------------

TEST_F(EngineTest, FactorsAreWrittenPerTypeAndListed) {
  EXPECT_EQ(AskOne(FactorReadCommand(1)).bytes, Bytes("!A\r\n\xF1"));  // nothing stored
  // The explicit length is needed wherever an expected frame contains a zero byte: built from a
  // plain literal, the string would end before it and the count or status would be missing.
  EXPECT_EQ(AskOne(SubCommand(kFactorTypes, kRead)).bytes, Bytes("!a\r\nr\0", 6));

  EXPECT_EQ(AskOne(FactorWriteCommand(2, {1.5f, 0.25f, -3.0f})).bytes, Bytes("!A\r\n\0", 5));
  const Frame f = AskOne(FactorReadCommand(2));
  // Six bytes of header, type and count precede three floats of 4 bytes, so the third float is at
  // 6 + 2 * 4 = 14.
  ASSERT_EQ(f.bytes.size(), 6u + 12);
  EXPECT_EQ(f.Byte(4), 2);
  EXPECT_EQ(f.Byte(5), 3);
  EXPECT_FLOAT_EQ(ReadFloat(U(f.bytes, 14)), -3.0f);
  // The list is a count followed by the types: one type is stored, and it is type 2.
  EXPECT_EQ(AskOne(SubCommand(kFactorTypes, kRead)).bytes, Bytes("!a\r\nr\x01\x02"));

  EXPECT_EQ(AskOne(FactorWriteCommand(1, {})).Byte(4), kStatusBadFactors);
  EXPECT_EQ(AskOne(FactorWriteCommand(3, {1.0f})).Byte(4), kStatusBadFactors);
}

// --- stored texts ---------------------------------------------------------

std::string PatternText(std::size_t size) {
  // Builds a text of roughly the size asked for. Filler lines of 34 bytes are added until fewer
  // than 41 bytes are left, then 28 bytes of closing section, so a large text ends 12 bytes below
  // to 21 bytes above size. The "Used" line must come last and occur once, because the frame
  // reader ends a downloaded text right after it.
  std::string t = "[FileInfo]\r\nVersion = 2.2\r\n[Data]\r\n";
  while (t.size() + 40 < size) t += "Substance\t1.0000\t2.0000\tfile.nos\r\n";
  return t + "[Pattern-Method]\r\nUsed = 1\r\n";
}

TEST_F(EngineTest, PatternSetUploadInChunksIsStoredAndDownloaded) {
  const std::string text = PatternText(40000);
  const Bytes cmd = UploadCommand(kPatternSet, text);
  // The 512-byte pieces cut the text at arbitrary places, often inside a line. The engine has to
  // keep what it has between calls and answer only once the last piece is in.
  for (std::size_t at = 0; at < cmd.size(); at += 512) {
    engine.Feed(cmd.substr(at, 512));
    if (at + 512 < cmd.size()) {
      EXPECT_EQ(engine.TakeOutput(), "") << "answered before the end";
    }
  }
  EXPECT_EQ(Take()[0].bytes, StatusFrame(kPatternSet, kUpload, kStatusDone));
  EXPECT_EQ(engine.StoredText(kPatternSet), text);

  const Frame down = AskOne(SubCommand(kPatternSet, kDownload));
  EXPECT_EQ(down.bytes.substr(0, 6), Bytes("!M\r\ni\0", 6));
  // Six bytes of header, sub-command and status precede the text. No length is sent, so the reader
  // finds the end by the "Used" line.
  EXPECT_EQ(down.bytes.substr(6), text);

  // The stored file is made from the pattern set held.
  EXPECT_EQ(AskOne(SubCommand(kStoredFile, kDownload)).bytes, Bytes("!K\r\ni\xF1"));
  // Before the rebuild a download of the stored file is answered with 0xF1, although a pattern set
  // is already held; the upload alone does not create the file.
  EXPECT_EQ(AskOne(SubCommand(kStoredFile, kRebuild)).bytes, Bytes("!K\r\nr\0", 6));
  EXPECT_EQ(AskOne(SubCommand(kStoredFile, kDownload)).bytes.substr(6), text);

  EXPECT_EQ(AskOne(SubCommand(kPatternSet, kDelete)).bytes, Bytes("!M\r\nd\0", 6));
  EXPECT_EQ(AskOne(SubCommand(kPatternSet, kDownload)).bytes, Bytes("!M\r\ni\xF1"));
}

TEST_F(EngineTest, UploadsThatAreNoTextOrTooLargeAreRefused) {
  // The text has its closing "Used" line, so the upload is complete and can be judged, but it does
  // not open with a section name in brackets.
  EXPECT_EQ(AskOne(UploadCommand(kPlsModel, "PLS\r\nUsed = 0\r\n")).Byte(5), kStatusBadText);
  EXPECT_TRUE(engine.StoredText(kPlsModel).empty());

  // Beyond the instrument's memory: refused before the end, the rest of the
  // text is dropped, and the next command is answered as usual.
  const Bytes big = UploadCommand(kPlsModel, PatternText(kMaxStoredText + 10000));
  std::vector<Frame> frames;
  for (std::size_t at = 0; at < big.size(); at += 512) {
    engine.Feed(big.substr(at, 512));
    // Frames are collected after each piece because the refusal arrives before the upload ends.
    // Exactly one is expected in all: the remaining text must neither repeat the status nor be
    // taken for commands.
    for (auto& f : Take()) frames.push_back(f);
  }
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].bytes, StatusFrame(kPlsModel, kUpload, kStatusTooLarge));
  EXPECT_TRUE(engine.StoredText(kPlsModel).empty());
  EXPECT_EQ(AskOne(GetParameterCommand(7)).Byte(4), 7);
}

// --- line handling --------------------------------------------------------

TEST_F(EngineTest, GarbageIsSkippedAndCommandsMayArriveByteByByte) {
  const Bytes cmd = "xx?Q\r\n" + GetParameterCommand(7) + "?P\r";
  for (char c : cmd) engine.Feed(&c, 1);
  const auto frames = Take();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(ReadUint32(U(frames[0].bytes, 5)), 1000u);
  // The six bytes are "xx" and the whole of "?Q\r\n", which looks like a command but has an
  // unknown letter. The unfinished "?P\r" is not counted, since it may still become a command.
  EXPECT_EQ(engine.SkippedBytes(), 6u);
  // The code byte 0x87 makes this a write of 0 to parameter 7. Only the number of replies is
  // checked, not whether the value is taken.
  engine.Feed(Bytes("\n\x87\0\0\0\0", 6));  // the cut command completes
  EXPECT_EQ(Take().size(), 1u);
}

TEST_F(EngineTest, StateQueriesAndSettings) {
  // All rows run on one engine and must keep their order: 0x05 reads the output that 0x95 switched
  // on, 0x20 reads the mode that 0xA2 set, and 0xC4 is accepted because no run has been started.
  struct Case {
    std::uint8_t command;
    std::uint8_t reply;
  } cases[] = {
      {0x63, 0x60},  // run state: stopped
      {0x40, 0x42},  // phase: standby
      {0x95, 0x01},  // output 5 on
      {0x05, 0x01},  // output 5 is on
      {0x06, 0x00},  // output 6 is off
      {0x85, 0x00},  // output 5 off
      {0xA2, 0x23},  // mode 3 (sent as 2)
      {0x20, 0x23},
      {0xC4, 0x44},  // phase set by hand while stopped
  };
  // The cast prints the command as a number on failure (0x95 as 149); an 8-bit value would be
  // printed as a character.
  for (const auto& c : cases) EXPECT_EQ(AskOne(StateCommand(c.command)).Byte(4), c.reply) << int(c.command);
}

TEST_F(EngineTest, CurrentValuesComeAsIntsAndAsText) {
  const Frame g = AskOne(SimpleCommand(kCurrentValues));
  // The current values come back under the letter of the zero values, so a reader cannot tell the
  // two answers apart by the frame alone.
  ASSERT_EQ(g.letter, kZeroValues);
  ASSERT_EQ(g.Byte(4), 10);
  EXPECT_EQ(ReadInt32(U(g.bytes, 5)), 10000);
  const Frame d = AskOne(SimpleCommand(kDeviceText));
  ASSERT_EQ(d.bytes.size(), kDeviceTextFrameSize);
  // 32500 is the baseline of the tenth sensor, 10000 + 2500 * 9.
  EXPECT_EQ(std::atol(d.bytes.c_str() + 2 + 10 * 9), 32500);
  const Frame z = AskOne(SimpleCommand(kZeroValues));
  EXPECT_EQ(z.bytes, g.bytes) << "at rest the current values are the zero values";
}

TEST_F(EngineTest, MarkCommandIsTakenWithoutReply) {
  EXPECT_TRUE(Ask(MarkCommand(3, {2024, 5, 3, 1, 14, 5, 9})).empty());
  // With no reply to look at, the engine's own record of the mark is the only sign that the
  // command was understood.
  EXPECT_EQ(engine.LastMarkClass(), 3);
  EXPECT_EQ(engine.LastMarkTime().hour, 14);
}

// --- measurement run ------------------------------------------------------

// Splits notifications into samples (first sensor value) and state bytes.
struct RunTrace {
  std::vector<float> sensor1;
  std::vector<std::uint8_t> states;  // in order, with the sample count before each
  std::vector<std::size_t> stateAt;
  int zeroFrames = 0;
};

// Expects notifications only, which begin with '?'. Callers remove the '!' reply to the start
// command before they pass the frames in.
RunTrace Trace(const std::vector<Frame>& frames) {
  RunTrace t;
  for (const auto& f : frames) {
    EXPECT_EQ(f.lead, '?');
    if (f.letter == kSample) {
      // Ten sensor floats take 40 bytes. The other 17 are the header, the count byte and three
      // more floats: temperature and the two flow readings.
      EXPECT_EQ(f.bytes.size(), 17u + 40);
      t.sensor1.push_back(ReadFloat(U(f.bytes, 5)));
    } else if (f.letter == kState) {
      t.states.push_back(f.Byte(4));
      t.stateAt.push_back(t.sensor1.size());
    } else if (f.letter == kZeroValues) {
      ++t.zeroFrames;
    }
  }
  return t;
}

TEST_F(EngineTest, RunPushesStatesZeroValuesAndSamplesWithARiseAndDecay) {
  // 1 s interval, 10 s baseline, 40 s measurement, 30 s flush, one cycle.
  Ask(SetParameterCommand(1, 40000));
  auto frames = Ask(StateCommand(0xE1));
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].bytes, Bytes("!C\r\n\x61"));
  EXPECT_EQ(frames[1].bytes, Bytes("?C\r\n\x61"));
  EXPECT_EQ(frames[2].letter, kZeroValues);
  // Drops the reply, which Trace would report as a wrong lead byte, and keeps the notifications
  // that came with it.
  frames.erase(frames.begin());
  // The run takes 40 + 30 = 70 s; the 10 s beyond that show that nothing more is sent after it has
  // stopped.
  engine.Advance(80000);
  for (auto& f : Take()) frames.push_back(f);
  const RunTrace t = Trace(frames);
  // The phase that ends at a sample's time comes before that sample; the
  // first sample comes at the run's start: 40 s of measurement give 40.
  EXPECT_EQ(t.states, (std::vector<std::uint8_t>{0x61, 0x43, 0x40, 0x42, 0x60}));
  // Samples at 0 to 39 s come before the flush starts at 40 s, and those at 40 to 69 s make 70.
  // The change at 70 s ends the run, so no sample is taken then.
  EXPECT_EQ(t.stateAt, (std::vector<std::size_t>{0, 0, 40, 70, 70}));
  ASSERT_EQ(t.sensor1.size(), 70u);
  EXPECT_FALSE(engine.Running());

  // Signals, zero value over value: 1 at the baseline, falling while the
  // resistance rises.
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(t.sensor1[i], 1.0f, 0.001f) << i;
  // Sample 38 has had 28 s of sample gas, a response of about 0.97. With sensitivity 0.08 the
  // signal is near 0.93, below the limit of about 0.952.
  EXPECT_LT(t.sensor1[38], 1.0f / 1.05f) << "risen by the end of the measurement";
  // Noise moves a signal by at most about 0.0005 either way, so two neighbouring samples can
  // differ by 0.001 against the trend.
  for (int i = 11; i < 39; ++i) EXPECT_LT(t.sensor1[i], t.sensor1[i - 1] + 0.001f) << i;
  EXPECT_GT(t.sensor1[68], t.sensor1[39]) << "decays while flushed";
  EXPECT_LT(t.sensor1[68], 1.001f);

  // The cycle is in the log.
  ASSERT_EQ(engine.Records().size(), 1u);
  EXPECT_EQ(engine.Records()[0].samples.size(), 70u);
  // The record carries the clock at the start of the run, not the time 80 s later when it is
  // looked up.
  EXPECT_EQ(engine.Records()[0].start, (TimeStamp{2024, 5, 3, 1, 14, 5, 9}));
}

TEST_F(EngineTest, EndlessRunWithAutosamplerCyclesUntilStopped) {
  Ask(SetParameterCommand(6, 0));  // no cycle limit
  Ask(SetParameterCommand(8, 0));  // autosampler present
  Ask(SetParameterCommand(1, 5000));
  Ask(SetParameterCommand(4, 2000));
  Ask(SetParameterCommand(3, 3000));
  auto frames = Ask(StateCommand(0xE1));
  frames.erase(frames.begin());
  engine.Advance(30000);  // cycles of 5 + 3 + 5 s
  for (auto& f : Take()) frames.push_back(f);
  const RunTrace t = Trace(frames);
  // A cycle lasts 13 s, so cycles begin at 0, 13 and 26 s, each with its own zero values. At 30 s
  // the third is 4 s old.
  EXPECT_EQ(t.zeroFrames, 3);
  EXPECT_EQ((std::vector<std::uint8_t>(t.states.begin(), t.states.begin() + 5)),
            (std::vector<std::uint8_t>{0x61, 0x43, 0x40, 0x41, 0x43}));
  EXPECT_TRUE(engine.Running());
  EXPECT_EQ(engine.Cycle(), 3);

  EXPECT_EQ(AskOne(StateCommand(0xE1)).Byte(4), 0x61) << "a second start changes nothing";
  EXPECT_EQ(AskOne(StateCommand(0xC4)).Byte(4), 0x40 | engine.PhaseState()) << "no phase by hand in a run";
  const auto stop = Ask(StateCommand(0xE0));
  // The reply comes first, then the phase going to standby, then the run state: the same closing
  // order as in a run that ends by itself.
  ASSERT_EQ(stop.size(), 3u);
  EXPECT_EQ(stop[0].bytes, Bytes("!C\r\n\x60"));
  EXPECT_EQ(stop[1].bytes, Bytes("?C\r\n\x42"));
  EXPECT_EQ(stop[2].bytes, Bytes("?C\r\n\x60"));
  EXPECT_EQ(engine.Records().size(), 3u) << "two full cycles and the one cut short";
  // Stopping must also cancel what was scheduled; a leftover sample or phase change would appear
  // in these 10 s.
  engine.Advance(10000);
  EXPECT_TRUE(Take().empty());
}

// --- stored log -----------------------------------------------------------

TEST_F(EngineTest, DirectoryListsTheRecordsWithTheirBlocks) {
  EXPECT_EQ(AskOne(SubCommand(kLog, kLogDirectory)).bytes, Bytes("!L\r\ny000"));
  ASSERT_EQ(engine.AddRecord({2024, 4, 2, 30, 9, 15, 0}, 60), 1);
  ASSERT_EQ(engine.AddRecord({2024, 5, 3, 1, 10, 0, 30}, 10), 2);
  const Frame f = AskOne(SubCommand(kLog, kLogDirectory));
  // The header with its three-digit count takes 8 bytes and each record's entry 39, so the second
  // entry starts at 47.
  ASSERT_EQ(f.bytes.size(), 8u + 2 * 39);
  EXPECT_EQ(f.bytes.substr(5, 3), "002");
  const std::string second = f.bytes.substr(8 + 39, 39);
  EXPECT_EQ(second.substr(0, 24), "002 01.05.2024 10:00:30 ");
  // 60 samples of 57 bytes and the frames around them: 3484 bytes, 7 blocks.
  const auto& r = engine.Records();
  // The 64 bytes around the samples are the start frame (14), the zero values (45) and the end
  // mark (5). 3484 bytes need 7 blocks, 16 to 22, and the next record begins in the block after.
  EXPECT_EQ(r[0].firstBlock, 16);
  EXPECT_EQ(r[0].lastBlock, 22);
  EXPECT_EQ(r[1].firstBlock, 23);
  // Block numbers are written in hexadecimal, so block 23 stands in the text as 17.
  EXPECT_EQ(std::strtol(second.c_str() + 24, nullptr, 16), 23);
  EXPECT_EQ(r[0].SizeBytes(), 7 * 512);
}

TEST_F(EngineTest, FullLogIsAnnouncedWithTheOverflowCount) {
  Config c;
  c.maxRecords = 999;
  Engine big(c);
  for (int i = 0; i < 999; ++i) ASSERT_GT(big.AddRecord({2024, 1, 1, 1, 0, 0, 0}, 1), 0);
  EXPECT_EQ(big.AddRecord({2024, 1, 1, 1, 0, 0, 0}, 1), -1);
  big.Feed(SubCommand(kLog, kLogDirectory));
  const std::string out = big.TakeOutput();
  // A full log is not announced by its true count: the frame reader takes any number above 997 to
  // mean 999 records, and 998 is the one sent.
  EXPECT_EQ(out.substr(5, 3), "998");
  EXPECT_EQ(out.size(), 8u + 999 * 39);
  // The last of the 999 entries. Its id is hexadecimal, 3E7 for 999, which keeps it within three
  // characters.
  EXPECT_EQ(out.substr(8 + 998 * 39, 3), "3E7");
}

TEST_F(EngineTest, RecordTransferIsPacedAndEndsWithTheEndMark) {
  engine.AddRecord({2024, 4, 2, 30, 9, 15, 0}, 20);
  EXPECT_EQ(AskOne(LogCommand(kLogRequest, 1)).bytes, Bytes("!L\r\ni\0", 6));
  EXPECT_TRUE(engine.Transferring());
  engine.Advance(50);  // at 5760 bytes/s: the start, the zero values and a few samples
  // In 50 ms about 288 bytes fit: 59 for the start and the zero values, then about four samples of
  // 57. Take also checks that pacing releases whole frames and does not cut one in the middle.
  auto first = Take();
  ASSERT_GE(first.size(), 3u);
  EXPECT_LT(first.size(), 10u);
  EXPECT_EQ(first[0].bytes.substr(0, 5), "?L\r\ns");
  TimeStamp ts;
  ASSERT_TRUE(ReadTimeStamp(U(first[0].bytes, 5), &ts));
  EXPECT_EQ(ts, (TimeStamp{2024, 4, 2, 30, 9, 15, 0}));
  EXPECT_EQ(first[1].letter, kZeroValues);
  engine.Advance(5000);
  auto rest = Take();
  // The two parts together must hold the start, the zero values, 20 samples and the end mark, with
  // nothing lost or repeated at the pause between them.
  EXPECT_EQ(first.size() + rest.size(), 2u + 20 + 1);
  EXPECT_EQ(rest.back().bytes, "?L\r\ne");
  EXPECT_FALSE(engine.Transferring());
}

TEST_F(EngineTest, BreakStopsATransfer) {
  // 200 samples make 11464 bytes, about 2 s at the transfer rate, so the break after 100 ms falls
  // well inside the transfer.
  engine.AddRecord({2024, 4, 2, 30, 9, 15, 0}, 200);
  Ask(LogCommand(kLogRequest, 1));
  engine.Advance(100);
  Take();
  EXPECT_TRUE(Ask(SubCommand(kLog, kLogBreak)).empty()) << "no reply to a break";
  EXPECT_FALSE(engine.Transferring());
  engine.Advance(10000);
  EXPECT_TRUE(Take().empty());
}

TEST_F(EngineTest, RecordRequestsAndDeletionsAnswerWithAResultByte) {
  for (int i = 0; i < 5; ++i) engine.AddRecord({2024, 4, 2, 30, 9, 15, i}, 3);
  EXPECT_EQ(AskOne(LogCommand(kLogRequest, 9)).Byte(5), kRecordNotFound);
  EXPECT_EQ(AskOne(LogCommand(kLogDelete, 9)).Byte(5), kRecordNotFound);
  EXPECT_EQ(AskOne(LogCommand(kLogDelete, 3)).bytes, Bytes("!L\r\nd\0", 6));
  ASSERT_EQ(engine.Records().size(), 2u) << "record 3 and those after it are gone";
  EXPECT_EQ(engine.AddRecord({2024, 4, 2, 30, 9, 15, 0}, 3), 3) << "ids go on from the last";

  Ask(LogCommand(kLogRequest, 1));
  EXPECT_EQ(AskOne(LogCommand(kLogDelete, 1)).Byte(5), kRecordBusy) << "during a transfer";
  // Ends the transfer first, so that the busy answer below can come only from the run.
  Ask(SubCommand(kLog, kLogBreak));
  Ask(StateCommand(0xE1));
  engine.TakeOutput();
  EXPECT_EQ(AskOne(LogCommand(kLogRequest, 1)).Byte(5), kRecordBusy) << "during a run";
}

// --- misbehaviour ---------------------------------------------------------

TEST_F(EngineTest, MisbehavioursReachTheProgramsErrorPaths) {
  using K = Misbehaviour::Kind;
  const Bytes reply = ParameterFrame('!', 7, 1000);
  struct Case {
    K kind;
    int delayMs;
    std::string atOnce;    // output right after the command
    std::string afterOne;  // output 1000 ms later
  } cases[] = {
      {K::kDrop, 0, "", ""},
      {K::kLate, 800, "", reply},
      {K::kGarbage, 0, std::string("\xFF\x00!P\r#~\x13", 8) + reply, ""},
      {K::kTruncate, 0, reply.substr(0, 4), ""},
      {K::kHangUp, 0, "", ""},
  };
  for (const auto& c : cases) {
    // Each case has its own engine, because a hang-up silences an engine for good and the count of
    // "?P" commands has to start at zero.
    Engine e;
    // The values are kind, command letter, commands to let pass, commands to affect, and delay in
    // ms.
    e.AddMisbehaviour({c.kind, 'P', 1, 1, c.delayMs});  // the second "?P" only
    e.Feed(GetParameterCommand(7));
    EXPECT_EQ(e.TakeOutput(), reply) << "the first command is answered";
    e.Feed(GetParameterCommand(7));
    EXPECT_EQ(e.TakeOutput(), c.atOnce) << int(c.kind);
    // One second is more than the 800 ms delay, so the late reply must have come by now, while a
    // dropped or cut one must not follow later.
    e.Advance(1000);
    EXPECT_EQ(e.TakeOutput(), c.afterOne) << int(c.kind);
    EXPECT_EQ(e.HungUp(), c.kind == K::kHangUp);
    e.Feed(GetParameterCommand(7));
    EXPECT_EQ(e.TakeOutput(), c.kind == K::kHangUp ? "" : reply) << "the third is answered again";
  }
}

TEST_F(EngineTest, LateReplyHoldsBackWhatFollowsAndOtherLettersAreNotAffected) {
  engine.AddMisbehaviour({Misbehaviour::Kind::kLate, 'V', 0, -1, 700});
  engine.Feed(SubCommand(kIdentity, kRead));
  engine.Feed(GetParameterCommand(7));
  // Only the identity reply is delayed, but the parameter reply waits behind it, so answers keep
  // the order of their commands.
  EXPECT_EQ(engine.TakeOutput(), "");
  EXPECT_EQ(engine.MsUntilNextEvent(), 700);
  engine.Advance(700);
  const auto frames = Take();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].letter, kIdentity);
  EXPECT_EQ(frames[1].letter, kParameter);
}

TEST_F(EngineTest, TimedHangUpEndsARun) {
  // The letter 0 ties the hang-up to no command; it comes 5500 ms on, in the middle of the run
  // started next.
  engine.AddMisbehaviour({Misbehaviour::Kind::kHangUp, 0, 0, 1, 5500});
  Ask(StateCommand(0xE1));
  engine.Advance(10000);
  EXPECT_TRUE(engine.HungUp());
  // -1 means that nothing is due any more, although the run would still have had samples to send.
  EXPECT_EQ(engine.MsUntilNextEvent(), -1);
}

TEST(MisbehaviourText, IsParsedWithItsKeys) {
  Misbehaviour m;
  std::string err;
  ASSERT_TRUE(ParseMisbehaviour("late", &m, &err));
  EXPECT_EQ(m.kind, Misbehaviour::Kind::kLate);
  EXPECT_EQ(m.delayMs, 1000);
  ASSERT_TRUE(ParseMisbehaviour("garbage,letter=P,skip=2,count=-1", &m, &err));
  EXPECT_EQ(m.kind, Misbehaviour::Kind::kGarbage);
  EXPECT_EQ(m.letter, 'P');
  EXPECT_EQ(m.skip, 2);
  EXPECT_EQ(m.count, -1);
  ASSERT_TRUE(ParseMisbehaviour("hangup,after=5000", &m, &err));
  // The key "after" fills the same field as the delay of a late reply.
  EXPECT_EQ(m.delayMs, 5000);
  // The bad texts cover an empty text, an unknown kind, a trailing comma, a key without a value, a
  // letter of two characters, a delay that is no number, an unknown key and a negative skip. A
  // count of -1, by contrast, is accepted above.
  for (const char* bad : {"", "explode", "drop,", "drop,count", "drop,letter=PP", "late,ms=x",
                          "drop,colour=red", "drop,skip=-1"})
    EXPECT_FALSE(ParseMisbehaviour(bad, &m, &err)) << bad;
}

TEST(EngineOwnRun, StartedAtTheInstrumentAndPredictingWithAStoredModel) {
  Engine engine;
  engine.SetStoredText(kPlsModel, "[PLSMODELL]\r\nUsed = 0\r\n");
  engine.StartOwnRun();
  EXPECT_TRUE(engine.Running());
  engine.Advance(3000);
  std::string rest;
  const auto frames = ReadFrames(engine.TakeOutput(), &rest);
  EXPECT_TRUE(rest.empty());
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].bytes, Bytes("?C\r\n\x61"));  // no reply: no command came
  int samples = 0, results = 0;
  double mean = 0;  // of the sensors of the sample before
  for (const auto& f : frames) {
    if (f.letter == kSample) {
      ++samples;
      const int n = f.Byte(4);
      // Reset for each sample, because a result frame is compared with the sample sent just before
      // it.
      mean = 0;
      // The loop stops at the count byte's number of sensors, so the temperature and flow readings
      // after them stay out of the mean.
      for (int i = 0; i < n; ++i) mean += ReadFloat(U(f.bytes, 5 + 4 * static_cast<std::size_t>(i))) / n;
    }
    if (f.letter != kResults) continue;
    ++results;
    // One result record takes 5 bytes, a number and a float, after the 6 bytes of header, flag and
    // record count.
    ASSERT_EQ(f.bytes.size(), 6u + 5);
    EXPECT_EQ(f.Byte(4), 1);  // flag
    EXPECT_EQ(f.Byte(5), 1);  // one record
    EXPECT_EQ(f.Byte(6), 1);  // result number 1
    EXPECT_NEAR(ReadFloat(U(f.bytes, 7)), mean, 0.01);
  }
  EXPECT_EQ(samples, 4);  // at 0, 1, 2 and 3 s
  EXPECT_EQ(results, samples);
  engine.StartOwnRun();  // already measuring: nothing new
  EXPECT_TRUE(engine.TakeOutput().empty());
}

}  // namespace
}  // namespace instrument_sim
