/*
 * Drives the simulated unit's engine directly, without a terminal, a thread or a real clock. Time
 * is a plain number that the tests move on themselves, so waits of ten seconds cost nothing and
 * due times can be checked to the millisecond. The Exchange helper hands bytes in at the current
 * time, moves the clock and takes out what the unit has said; Lines splits that into lines. The
 * clock variable is passed by reference, so successive exchanges in a test run on one timeline.
 */
#include "tools/kdx-sim/unit_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kdxsim::UnitEngine;

namespace {

// Sends bytes at t and returns what the unit has said by t + waitMs.
std::string Exchange(UnitEngine& u, const std::string& bytes, std::uint64_t& t,
                     std::uint64_t waitMs = 0) {
  u.Receive(bytes, t);
  t += waitMs;
  u.Advance(t);
  return u.TakeOutput();
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    // The split looks for the CR LF pair, not for either byte alone, because a status byte can
    // have the value 13 or 10, as in the cycle test. An unfinished tail is dropped.
    const std::size_t e = s.find("\r\n", pos);
    if (e == std::string::npos) break;
    out.push_back(s.substr(pos, e - pos));
    pos = e + 2;
  }
  return out;
}

}  // namespace

TEST(UnitEngine, AnswersEachCommandWithItsLine) {
  struct Case {
    std::string sent;
    std::uint64_t waitMs;
    std::string reply;
  } cases[] = {
      {"!V\r\n", 0, "!V2.40\r\n"},
      {"xx\x13!V\r\n", 0, "!V2.40\r\n"},  // noise before a command is dropped
      {"!B\r\n", 0, "!B\r\n"},
      {"!A\r\n", 0, "!A\r\n"},
      {"!D\r\n", 0, std::string("!D\x11\r\n")},
      {"!M\r\n\x02", 0, "!M\r\n"},
      {"!M\r\n", 25, "!M\r\n"},  // flag byte 0 is never sent: the unit waits, then takes 0
      {"!Q\r\n", 50, ""},        // unknown commands stay unanswered
  };
  for (const Case& c : cases) {
    UnitEngine u;
    std::uint64_t t = 0;
    EXPECT_EQ(Exchange(u, c.sent, t, c.waitMs), c.reply) << c.sent;
  }
  UnitEngine u;
  std::uint64_t t = 0;
  // Flag 3 first, so that the 0 read below must come from the silence and not from the initial
  // value.
  Exchange(u, "!M\r\n\x03", t);
  EXPECT_EQ(u.flags(), 3);
  EXPECT_EQ(Exchange(u, "!M\r\n", t, 30), "!M\r\n");
  EXPECT_EQ(u.flags(), 0);
}

TEST(UnitEngine, ParametersWrittenComeBackAtTheirColumns) {
  UnitEngine u;
  std::uint64_t t = 0;
  const std::string z =
      "!Z\r\n1200\n030\n110\n060\n060\n310\n025\n026\n200\n190\n220\n300\n100\n099\n002\n001\n0120\n000\n007\n";
  EXPECT_EQ(Exchange(u, z, t), "!Z\r\n");
  const auto lines = Lines(Exchange(u, "!P\r\n", t));
  ASSERT_EQ(lines.size(), 1u);
  const std::string& p = lines[0];
  // 3 characters for !P and a space, 4 for the sampling time, 15 times 4, then 5, 4 and 4 for the
  // last three fields with their spaces: 80. The fifteen fields start at column 8 and then every 4
  // columns, so 190, the ninth, is at 8 + 8 * 4 = 40.
  ASSERT_EQ(p.size(), 80u);
  EXPECT_EQ(p.substr(3, 4), "1200");
  EXPECT_EQ(p.substr(8, 3), "030");
  EXPECT_EQ(p.substr(32, 3), "026");
  EXPECT_EQ(p.substr(40, 3), "190");
  EXPECT_EQ(p.substr(56, 3), "099");
  EXPECT_EQ(p.substr(64, 3), "001");
  EXPECT_EQ(p.substr(68, 4), "0120");
  EXPECT_EQ(p.substr(77, 3), "007");

  // An incomplete method is dropped without a reply.
  EXPECT_EQ(Exchange(u, "!Z\r\n001\n002\n", t, 600), "");
  // Two of nineteen lines had come, so nothing was taken over and the first method stands.
  EXPECT_EQ(u.parameters().samplingTime, 1200u);
}

TEST(UnitEngine, CycleReportsItsPhasesAndProgress) {
  kdxsim::UnitConfig cfg;
  cfg.cycleSpeed = 10;
  UnitEngine u(cfg);
  std::uint64_t t = 0;
  auto& p = u.parameters();
  p.samplingTime = 20;  // 2 s of the clock at speed 10
  p.postSamplingTime = 10;
  p.desorptionTime = 10;
  p.injectionTime = 10;
  p.cleaningTime = 10;
  p.coolingTime = 10;
  std::string all = Exchange(u, "!S\r\n", t);
  EXPECT_TRUE(u.cycleRunning());
  // The cycle lasts 7 s on this clock, that is 70 steps; the bound of 200 ends the loop if the
  // cycle never finishes.
  for (int i = 0; i < 200 && u.cycleRunning(); ++i) {
    t += 100;
    u.Advance(t);
    all += u.TakeOutput();
  }
  EXPECT_FALSE(u.cycleRunning());
  std::string statuses;
  int progress = 0;
  for (const std::string& l : Lines(all)) {
    if (l.rfind("!D", 0) == 0) statuses += std::to_string(static_cast<unsigned char>(l[2])) + " ";
    if (l.rfind("!Y", 0) == 0) {
      ++progress;
      EXPECT_EQ(l.size(), 5u);
    }
  }
  EXPECT_EQ(Lines(all).front(), "!S");
  EXPECT_EQ(statuses, "10 11 13 14 15 19 5 ") << "no stand-by inside the cycle, announced at its end";
  EXPECT_GE(progress, 2);
  EXPECT_EQ(u.status(), kdxsim::kStatusReady);
  // The next cycle starts from there.
  all = Exchange(u, "!S\r\n", t);
  EXPECT_TRUE(u.cycleRunning());
}

TEST(UnitEngine, SelfCheckSendsOneVerdictLinePerSection) {
  kdxsim::UnitConfig cfg;
  cfg.sectionMs = 100;
  UnitEngine u(cfg);
  u.faults().failingSections = 0x10;
  std::uint64_t t = 0;
  // Sections 0x10 and 0x04 with the start bit; power-on selection 0x80.
  const std::string sent = std::string("!T\r\n") + '\x16' + '\x80';
  EXPECT_EQ(Exchange(u, sent, t), "!T\r\n");
  EXPECT_EQ(u.status(), kdxsim::kStatusBusy);
  const auto lines = Lines(Exchange(u, "", t, 250));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string("!U\x15\x04\x01\x80", 6));  // still testing: bit 0
  EXPECT_EQ(lines[1], std::string("!U\x14\x14\x01\x80", 6));  // 0x10 failed: no 0x18
  // Asked again after the verdict, bit 0 is clear, so 0x15 has become 0x14.
  EXPECT_EQ(Exchange(u, "!U\r\n", t), std::string("!U\x14\x14\x01\x80\r\n", 8));
  EXPECT_EQ(Exchange(u, "", t, 10000), "") << "a failed check leaves the unit out of stand-by";
  EXPECT_EQ(u.status(), kdxsim::kStatusHeaterFault);

  // Checked again and passed: equilibration, then stand-by.
  u.faults().failingSections = 0;
  Exchange(u, sent, t);
  EXPECT_EQ(Lines(Exchange(u, "", t, 200)).size(), 2u);
  // The last verdict line came at 200 ms, equilibration is due one section time later and stand-by
  // after the equilibration time, so each wait below ends exactly on its event.
  EXPECT_EQ(Lines(Exchange(u, "", t, 100)), std::vector<std::string>{std::string("!D\x10", 3)})
      << "equilibration follows";
  EXPECT_EQ(Lines(Exchange(u, "", t, cfg.equilibrationMs)), std::vector<std::string>{std::string("!D\x05", 3)})
      << "then stand-by";
  EXPECT_EQ(u.status(), kdxsim::kStatusReady);
}

TEST(UnitEngine, SelfCheckWithoutSectionsStillGivesItsVerdictAndEndsInStandby) {
  UnitEngine u;
  std::uint64_t t = 0;
  EXPECT_EQ(Exchange(u, std::string("!T\r\n") + '\x02' + '\x00', t, 25), "!T\r\n");
  const auto lines = Lines(Exchange(u, "", t, 10000));
  ASSERT_EQ(lines.size(), 3u);
  // The length is given because the text would otherwise end at its first zero byte.
  EXPECT_EQ(lines[0], std::string("!U\x00\x00\x00\x00", 6));
  EXPECT_EQ(lines[1], std::string("!D\x10", 3));
  EXPECT_EQ(lines[2], std::string("!D\x05", 3));
}

TEST(UnitEngine, StopEndsCycleAndSelfCheck) {
  UnitEngine u;
  std::uint64_t t = 0;
  // Only the first of the two test bytes is sent; after the gap the unit takes the second as 0 and
  // starts the check. The cycle started next replaces that check, and !X must end whatever is
  // left.
  Exchange(u, std::string("!T\r\n") + '\xFE', t, 25);
  Exchange(u, "!S\r\n", t);
  EXPECT_EQ(Exchange(u, "!X\r\n", t), std::string("!X\r\n!D\x05\r\n", 9)) << "back in stand-by, announced";
  EXPECT_FALSE(u.cycleRunning());
  EXPECT_EQ(Exchange(u, "", t, 10000), "");
  EXPECT_EQ(u.status(), kdxsim::kStatusReady);
}

TEST(UnitEngine, MisbehaviourSwitches) {
  {
    UnitEngine u;
    u.faults().dropReplies = true;
    std::uint64_t t = 0;
    EXPECT_EQ(Exchange(u, "!V\r\n", t, 1000), "");
  }
  {
    UnitEngine u;
    u.faults().lateMs = 300;
    std::uint64_t t = 0;
    EXPECT_EQ(Exchange(u, "!V\r\n", t, 299), "");
    // The due time is the arrival at 0 plus 300 ms, so 299 is one too early.
    EXPECT_EQ(u.NextDueMs(), 300u);
    EXPECT_EQ(Exchange(u, "", t, 1), "!V2.40\r\n");
  }
  {
    UnitEngine u;
    u.faults().truncate = true;
    std::uint64_t t = 0;
    EXPECT_EQ(Exchange(u, "!P\r\n", t), "!P \r\n");
  }
  {
    UnitEngine u;
    u.faults().garbage = true;
    std::uint64_t t = 0;
    const std::string out = Exchange(u, "!V\r\n", t);
    EXPECT_EQ(out.find("!V"), std::string::npos);
    EXPECT_NE(out.find("!Q"), std::string::npos);
  }
  {
    UnitEngine u;
    u.faults().errorByte = 130;
    std::uint64_t t = 0;
    EXPECT_EQ(Exchange(u, "!D\r\n", t), "!D\x82\r\n");
  }
  {
    UnitEngine u;
    u.faults().hangUpOnCommand = true;
    std::uint64_t t = 0;
    EXPECT_EQ(Exchange(u, "!V\r\n", t), "");
    EXPECT_TRUE(u.HangUpRequested());
  }
}

TEST(UnitEngine, HeaterValuesFollowTheFirmwareLayout) {
  for (float fw : {2.3f, 2.4f}) {
    kdxsim::UnitConfig cfg;
    cfg.firmware = fw;
    UnitEngine u(cfg);
    std::uint64_t t = 0;
    const auto lines = Lines(Exchange(u, "!L\r\n", t));
    ASSERT_EQ(lines.size(), 1u);
    // Before 2.4 the line has 2 + 6 * 9 = 56 characters, from 2.4 on 2 + 8 * 10 = 82. Each value
    // brings a leading space.
    EXPECT_EQ(lines[0].size(), fw < 2.4f ? 56u : 82u);
  }
}
