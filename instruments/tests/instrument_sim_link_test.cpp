// The instrument client against the instrument simulator on a pseudo-terminal:
// commands and their replies, transfers, a run's notifications, the faults of
// a misbehaving instrument, and a reader thread that does not poll.
#include <gtest/gtest.h>
#include <dirent.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/device_identity.h"
#include "data/globals.h"
#include "data/method_params.h"
#include "instrument_peer.h"
#include "instruments/instrument.h"
#include "tools/instrument-sim/pty_runner.h"

namespace {

using instrument_sim::Misbehaviour;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 11;
// Generous bounds: they keep a broken test from hanging and time nothing.
constexpr auto kBound = std::chrono::seconds(10);

CDataBlock Int(int v) {
  CDataBlock b(DATA_INT, 0);
  b.SetInt(v);
  return b;
}

CDataBlock Text(const std::string& text) {
  CDataBlock b(DATA_CHAR, 0);
  b.Assign(DATA_CHAR, text.data(), static_cast<unsigned>(text.size()));
  return b;
}

std::string Chars(const CDataBlock& b) {
  return b.GetType() == DATA_CHAR && b.GetCount() ? std::string(b.Chars(), b.GetCount()) : std::string();
}

// Notifications as they came, with the thread they came on.
struct Listener : CInstrumentListener {
  struct Note {
    int event;  // parameters as 1000 + code
    int value;  // the scalar, or the element count of an array
    int type;
  };
  std::mutex lock;
  std::condition_variable cv;
  std::vector<Note> notes;
  std::set<std::thread::id> threads;

  int OnParameter(int code, CDataBlock& b) override { return Record(1000 + code, b); }
  int OnEvent(int event, CDataBlock& b) override { return Record(event, b); }
  int Record(int event, CDataBlock& b) {
    std::lock_guard<std::mutex> l(lock);
    notes.push_back({event, b.GetCount() ? static_cast<int>(b.GetCount()) : b.GetInt(), b.GetType()});
    threads.insert(std::this_thread::get_id());
    cv.notify_all();
    return 0;
  }
  // Waits until a notification (event, value) has come.
  bool WaitFor(int event, int value) {
    std::unique_lock<std::mutex> l(lock);
    return cv.wait_for(l, kBound, [&] {
      for (const Note& n : notes)
        if (n.event == event && n.value == value) return true;
      return false;
    });
  }
  std::vector<Note> Taken() {
    std::lock_guard<std::mutex> l(lock);
    return notes;
  }
};

class SimLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    std::string error;
    ASSERT_TRUE(runner.Start(&error)) << error;
    ASSERT_TRUE(instrument_test::MapComPort(kPort, runner.SlavePath()));
    CDataBlock port = Int(kPort);
    ASSERT_EQ(instrument.SetParameter(PROPERTY_PORT, port), 0);
    ASSERT_EQ(instrument.Open(), 0);
  }
  template <class F>
  auto Sim(F&& fn) {
    return runner.WithEngine(std::forward<F>(fn));
  }
  void Misbehave(const std::string& how) {
    Misbehaviour m;
    std::string error;
    ASSERT_TRUE(instrument_sim::ParseMisbehaviour(how, &m, &error)) << error;
    Sim([&](auto& e) { e.AddMisbehaviour(m); });
  }
  int Get(int code, int* value) {
    CDataBlock b = Int(0);
    const int rc = instrument.GetParameter(code, b);
    *value = b.GetInt();
    return rc;
  }

  instrument_sim::PtyRunner runner;  // outlives the instrument
  CInstrument instrument;
};

TEST_F(SimLink, IdentityParametersStatesAndClock) {
  CDataBlock b = Int(0);
  ASSERT_EQ(instrument.GetParameter(89, b), 0);
  ASSERT_EQ(b.GetCount(), 84u);
  EXPECT_EQ(Chars(b), Sim([](auto& e) { return e.IdentityText(); }));
  CDeviceIdentity id(14, 40, 62);
  EXPECT_EQ(id.Parse(b.Chars(), 84), 0);
  EXPECT_EQ(id.GetSerial(), 33017);
  EXPECT_EQ(id.GetType(), 34);
  EXPECT_FLOAT_EQ(id.GetVersion(), 2.14f);

  // Parameters: kept, read back; the instrument's answer word comes back in the block.
  b = Int(12345);
  ASSERT_EQ(instrument.SetParameter(64, b), 0);
  EXPECT_EQ(b.GetInt(), 0);
  EXPECT_EQ(Sim([](auto& e) { return e.Parameter(64); }), 12345u);
  int v = 0;
  ASSERT_EQ(Get(64, &v), 0);
  EXPECT_EQ(v, 12345);
  b.SetFloat(12.5f);
  ASSERT_EQ(instrument.SetParameter(35, b), 0);
  ASSERT_EQ(instrument.GetParameter(35, b), 0);
  EXPECT_EQ(b.GetType(), DATA_FLOAT);
  EXPECT_FLOAT_EQ(b.GetFloat(), 12.5f);
  b = Int(50);  // below the instrument's shortest interval: refused by it
  ASSERT_EQ(instrument.SetParameter(7, b), 0);
  EXPECT_EQ(b.GetInt(), 1);
  ASSERT_EQ(Get(7, &v), 0);
  EXPECT_EQ(v, 1000);
  b = Int(5);  // refused before anything is sent
  EXPECT_EQ(instrument.SetParameter(68, b), INSTRUMENT_BAD_ARGUMENT);

  // Execute and Query of the state registers: outputs, mode, phase.
  struct Case {
    int op, v, queryOp, expect;
  } cases[] = {{0, 16 | 3, 0, 1}, {1, 3, 1, 3}, {2, 4, 2, 4}, {0, 3, 0, 0}};
  for (const Case& c : cases) {
    b = Int(c.v);
    ASSERT_EQ(instrument.Execute(c.op, b), 0) << c.op;
    EXPECT_EQ(b.GetInt(), c.expect) << c.op;
    b = Int(c.v);
    ASSERT_EQ(instrument.Query(c.queryOp, b), 0) << c.op;
    EXPECT_EQ(b.GetInt(), c.expect) << c.op;
  }
  EXPECT_EQ(Sim([](auto& e) { return e.Mode(); }), 3);

  // Zero values and current values.
  ASSERT_EQ(instrument.Query(4, b), 0);
  EXPECT_EQ(b.GetType(), DATA_INT);
  EXPECT_EQ(b.GetCount(), 10u);
  b = Int(2);
  ASSERT_EQ(instrument.Query(8, b), 0);
  ASSERT_EQ(b.GetCount(), 10u);
  const auto current = Sim([](auto& e) { return e.Model().Current(); });
  EXPECT_EQ(b.Ints()[0], static_cast<int>(std::lround(current[0])));
  EXPECT_EQ(b.Ints()[9], static_cast<int>(std::lround(current[9])));

  // The clock: Wednesday 20 November 2024 08:30:45.
  CDataBlock t = Int(0);
  t.m_time = SYSTEMTIME{2024, 11, 3, 20, 8, 30, 45, 0};
  ASSERT_EQ(instrument.SetParameter(90, t), 0);
  EXPECT_EQ(t.m_time.wYear, 2024);
  EXPECT_EQ(t.m_time.wMonth, 11);
  EXPECT_EQ(t.m_time.wDay, 20);
  EXPECT_EQ(t.m_time.wDayOfWeek, 3);
  EXPECT_EQ(t.m_time.wHour, 8);
  EXPECT_EQ(Sim([](auto& e) { return e.Clock().day; }), 20);

  // A time stamp mark is not answered: it returns once written.
  CDataBlock mark(DATA_CHAR, 0);
  mark.SetChar(7);
  mark.m_time = t.m_time;
  ASSERT_EQ(instrument.Execute(6, mark), 0);
  ASSERT_EQ(instrument.GetParameter(64, b), 0);  // the mark came before this
  EXPECT_EQ(Sim([](auto& e) { return e.LastMarkClass(); }), 7);
}

TEST_F(SimLink, MethodWrittenAndReadBackWithCalibrationFactors) {
  for (int code : {84, 85}) {
    const int n = code == 84 ? 2 : 4;
    CDataBlock f(DATA_FLOAT, static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i) f.Floats()[i] = static_cast<float>(code - 83) + 0.25f * static_cast<float>(i + 1);
    ASSERT_EQ(instrument.SetParameter(code, f), 0);
    EXPECT_EQ(f.GetInt(), 0);  // write status
  }
  CMethodParams m;
  m.m_fSampleInterval = 0.5f;
  m.m_fMeasurementTime = 20;
  m.m_fPreSamplingTime = 4;
  m.m_fFlushTime = 10;
  m.m_maxDurchlaufAuto = 7;
  m.m_messDurchlaeufe = 0x7FFFFFFF;
  m.m_fChamberFlow = 350.7f;
  m.m_fDilutionMax = 12.5f;
  m.m_nFirst = 3;
  m.m_nLast = 40;
  m.m_nOffset = -2;
  m.m_nRange = 4;
  m.m_nProcedure = 2;
  m.m_bG_G0 = 1;
  for (int i = 0; i < 16; ++i) m.m_G_G0Channels[i] = 1;
  m.m_bChannels[0] = m.m_bChannels[15] = 1;
  m.m_fMaxEuklidDist = 0.75f;
  m.NormCode[0] = 0x01080000;
  m.NormCode[4] = 0x10020400;
  m.m_nKnn = 5;
  m.m_nZiradeziType = 9;
  m.m_bAutosample = 1;
  m.m_bDriftCompensation = 1;
  ASSERT_TRUE(instrument.WriteMethod(m));
  EXPECT_EQ(Sim([](auto& e) { return e.Parameter(1); }), 10000u);
  EXPECT_EQ(Sim([](auto& e) { return e.Parameter(6); }), 0u);
  EXPECT_EQ(Sim([](auto& e) { return e.Parameter(71); }), 0x8001u);

  CMethodParams back;
  for (int i = 10; i < 16; ++i) back.m_G_G0Channels[i] = 5;
  back.m_nSections = 0x7F;
  EXPECT_TRUE(instrument.ReadConfiguration(back));
  EXPECT_EQ(back.m_nSections, 0x67);
  EXPECT_FLOAT_EQ(back.m_fSampleInterval, 0.5f);
  EXPECT_FLOAT_EQ(back.m_fMeasurementTime, 20.0f);
  EXPECT_FLOAT_EQ(back.m_fPreSamplingTime, 4.0f);
  EXPECT_FLOAT_EQ(back.m_fFlushTime, 10.0f);
  EXPECT_EQ(back.m_maxDurchlaufAuto, 7);
  EXPECT_EQ(back.m_messDurchlaeufe, 0);
  EXPECT_FLOAT_EQ(back.m_fChamberFlow, 350.0f);
  EXPECT_FLOAT_EQ(back.m_fDilutionMax, 12.5f);
  EXPECT_EQ(back.m_nFirst, 3);
  EXPECT_EQ(back.m_nOffset, -2);
  EXPECT_EQ(back.m_nProcedure, 2);
  EXPECT_EQ(back.m_G_G0Channels[9], 1);
  EXPECT_EQ(back.m_G_G0Channels[10], 5);  // only channels 1..10 come back
  EXPECT_EQ(back.m_bChannels[15], 1);
  EXPECT_EQ(back.m_bChannels[1], 0);
  EXPECT_FLOAT_EQ(back.m_fMaxEuklidDist, 0.75f);
  EXPECT_EQ(back.NormCode[0], 0x01080000u);
  EXPECT_EQ(back.NormCode[4], 0x10020400u);
  EXPECT_EQ(back.m_nKnn, 5);
  EXPECT_EQ(back.m_nZiradeziType, 8);
  EXPECT_EQ(back.m_bAutosample, 1);
  EXPECT_EQ(back.m_bDriftCompensation, 1);
  // Two channels of type 1 factors, then type 2 ("?a" names both types) for
  // the channels that hold none yet.
  ASSERT_EQ(back.m_Correction.GetCount(), 4);
  EXPECT_EQ(back.m_Correction.GetType(1), 1u);
  EXPECT_EQ(back.m_Correction.GetType(3), 2u);
  EXPECT_FLOAT_EQ(static_cast<float>((*back.m_Correction.GetVector(2))(1)), 1.5f);
  EXPECT_FLOAT_EQ(static_cast<float>((*back.m_Correction.GetVector(4))(1)), 3.0f);

  // The threshold procedure cannot be sent: the write stops at code 68.
  m.m_nProcedure = 4;
  m.m_bG_G0 = 0;
  EXPECT_FALSE(instrument.WriteMethod(m));
  EXPECT_EQ(Sim([](auto& e) { return e.Parameter(69); }), 1u);
}

TEST_F(SimLink, PatternSetModelStoredFileAndLogTransfers) {
  // Longer than one 512-byte chunk, so that it goes out paced.
  const std::string pattern = "[FileInfo]\r\nName = x\r\n[Data]\r\n" + std::string(1300, '1') + "\r\nUsed = 0\r\n";
  CDataBlock b = Text(pattern);
  ASSERT_EQ(instrument.SetParameter(86, b), 0);
  EXPECT_EQ(b.GetInt(), 0);
  EXPECT_EQ(Sim([](auto& e) { return e.StoredText('M'); }), pattern);
  ASSERT_EQ(instrument.GetParameter(86, b), 0);
  EXPECT_EQ(Chars(b), pattern);
  ASSERT_EQ(instrument.SetParameter(87, b), 0);  // the stored file made from it
  EXPECT_EQ(b.GetInt(), 0);
  ASSERT_EQ(instrument.GetParameter(87, b), 0);
  EXPECT_EQ(Chars(b), pattern);
  CDataBlock del(DATA_CHAR, 0);
  del.SetChar('d');
  ASSERT_EQ(instrument.SetParameter(86, del), 0);
  ASSERT_EQ(instrument.GetParameter(86, b), 0);
  EXPECT_EQ(b.GetCount(), 0u);
  EXPECT_EQ(b.GetInt(), 241);  // nothing stored

  const std::string model = "[PLS]\r\nFactors = 2\r\nUsed = 1\r\n";
  b = Text(model);
  ASSERT_EQ(instrument.SetParameter(88, b), 0);
  ASSERT_EQ(instrument.GetParameter(88, b), 0);
  EXPECT_EQ(Chars(b), model);
  b = Text("PLS without header\r\nUsed = 1\r\n");
  EXPECT_EQ(instrument.SetParameter(88, b), INSTRUMENT_BAD_ARGUMENT);

  // The log: directory, one record transferred as notifications, deletion.
  const instrument_sim::wire::TimeStamp start{2024, 6, 1, 3, 9, 15, 30};
  const int first = Sim([&](auto& e) { return e.AddRecord(start, 12); });
  const int second = Sim([&](auto& e) { return e.AddRecord(start, 5); });
  ASSERT_GT(first, 0);
  ASSERT_GT(second, first);
  b = Int(121);
  ASSERT_EQ(instrument.Query(7, b), 0);
  ASSERT_EQ(b.GetCount(), 48u);  // two records of 24 bytes
  std::int32_t id = 0, size = 0;
  SYSTEMTIME when{};
  std::memcpy(&id, b.Bytes(), 4);
  std::memcpy(&when, b.Bytes() + 4, sizeof when);
  std::memcpy(&size, b.Bytes() + 20, 4);
  const auto records = Sim([](auto& e) { return e.Records(); });
  EXPECT_EQ(id, first);
  EXPECT_EQ(when.wYear, 2024);
  EXPECT_EQ(when.wDay, 3);
  EXPECT_EQ(when.wMinute, 15);
  EXPECT_EQ(size, records[0].SizeBytes());

  Listener listener;
  instrument.SetListener(&listener);
  b = Int(105 + 65536 * first);
  ASSERT_EQ(instrument.Execute(7, b), 0);
  EXPECT_EQ(b.GetInt(), 0);
  ASSERT_TRUE(listener.WaitFor(7, 'e'));
  instrument.SetListener(nullptr);
  const auto notes = listener.Taken();
  ASSERT_GE(notes.size(), 3u);
  EXPECT_EQ(notes.front().event, 7);
  EXPECT_EQ(notes.front().value, 's');
  EXPECT_EQ(notes[1].event, 4);
  int samples = 0;
  for (const auto& n : notes) samples += n.event == 5 && n.value == 13 && n.type == DATA_FLOAT;
  EXPECT_EQ(samples, 12);

  b = Int(105 + 65536 * 42);
  ASSERT_EQ(instrument.Query(7, b), 0);
  EXPECT_EQ(b.GetInt(), 1);  // no such record
  b = Int(100 + 65536 * second);
  ASSERT_EQ(instrument.Execute(7, b), 0);
  EXPECT_EQ(b.GetInt(), 0);
  b = Int(121);
  ASSERT_EQ(instrument.Query(7, b), 0);
  EXPECT_EQ(b.GetCount(), 24u);
}

TEST_F(SimLink, StartedRunPushesItsNotificationsToTheListener) {
  // One short cycle: 100 ms samples, 400 ms measurement, 200 ms flush.
  for (auto [code, value] : {std::pair{7, 100}, {1, 400}, {4, 100}, {3, 200}, {6, 1}, {8, 1}}) {
    CDataBlock b = Int(value);
    ASSERT_EQ(instrument.SetParameter(code, b), 0);
    ASSERT_EQ(b.GetInt(), 0) << code;
  }
  Listener listener;
  instrument.SetListener(&listener);
  CDataBlock b = Int(1);
  ASSERT_EQ(instrument.Execute(3, b), 0);
  EXPECT_EQ(b.GetInt(), 1);
  ASSERT_TRUE(listener.WaitFor(3, 0));  // the run has ended
  instrument.SetListener(nullptr);

  const auto notes = listener.Taken();
  ASSERT_GE(notes.size(), 6u);
  EXPECT_EQ(notes.front().event, 3);
  EXPECT_EQ(notes.front().value, 1);
  std::vector<int> phases;
  int samples = 0, zeros = 0;
  for (const auto& n : notes) {
    if (n.event == 2) phases.push_back(n.value);
    if (n.event == 4) zeros += n.value == 10;
    if (n.event == 5) samples += n.value == 13 && n.type == DATA_FLOAT;
  }
  EXPECT_EQ(phases, (std::vector<int>{3, 0, 2}));  // measurement, flush, standby
  EXPECT_EQ(zeros, 1);
  EXPECT_GE(samples, 4);
  EXPECT_EQ(listener.threads.size(), 1u);
  EXPECT_EQ(listener.threads.count(std::this_thread::get_id()), 0u);
  EXPECT_FALSE(Sim([](auto& e) { return e.Running(); }));
}

// Each fault meets the first "?P" after it is set; the command after it gets
// its own, right answer: the reader has found its way back.
TEST_F(SimLink, MisbehavingInstrumentGivesCodesAndTheReaderRecovers) {
  struct Case {
    const char* how;
    int first;  // the code of the first command
  } cases[] = {
      {"drop,letter=P", TRANSPORT_NO_REPLY},
      {"late,letter=P,ms=800", TRANSPORT_NO_REPLY},  // comes while the next command waits
      {"garbage,letter=P", 0},
      {"truncate,letter=P", TRANSPORT_NO_REPLY},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const int a = 100 + n++, bValue = 500 + n;
    Sim([&](auto& e) {
      e.SetParameterValue(64, static_cast<std::uint32_t>(a));
      e.SetParameterValue(65, static_cast<std::uint32_t>(bValue));
    });
    Misbehave(c.how);
    int v = -1;
    const auto t0 = Clock::now();
    EXPECT_EQ(Get(64, &v), c.first);
    EXPECT_LT(Clock::now() - t0, kBound);
    if (c.first == 0) {
      EXPECT_EQ(v, a);
    }
    v = -1;
    EXPECT_EQ(Get(65, &v), 0);
    EXPECT_EQ(v, bValue);
    ASSERT_EQ(Get(64, &v), 0);
    EXPECT_EQ(v, a);
  }
  EXPECT_TRUE(instrument.IsOpen());
}

// A reply that comes after its command timed out arrives while the per-tick
// query of the current values waits: it is dropped and counted, and the
// query gets its own reply (ten integers), never the late "!P" value or the
// late zero values "!G".
TEST_F(SimLink, TheCurrentValuesQueryTakesOnlyItsOwnReply) {
  struct Case {
    const char* how;
    std::function<int()> timedOut;
  } cases[] = {
      {"late,letter=P,ms=800,count=1",
       [&] {
         int v = 0;
         return Get(64, &v);
       }},
      {"late,letter=G,ms=800,count=1",
       [&] {
         CDataBlock zeros = Int(0);
         return instrument.Query(4, zeros);
       }},
  };
  int dropped = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Misbehave(c.how);
    ASSERT_EQ(c.timedOut(), TRANSPORT_NO_REPLY);
    CDataBlock values = Int(1);
    ASSERT_EQ(instrument.Query(8, values), 0);
    unsigned count = 0;
    EXPECT_EQ(values.GetType(&count), DATA_INT);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(instrument.DroppedLateReplies(), ++dropped);
    // In step again: the next query gets its own reply at once.
    CDataBlock again = Int(1);
    ASSERT_EQ(instrument.Query(8, again), 0);
    EXPECT_EQ(again.GetType(&count), DATA_INT);
    EXPECT_EQ(count, 10u);
  }
}

TEST_F(SimLink, HangUpMidFrameGivesErrorsAndCloseEndsTheReader) {
  Listener listener;
  instrument.SetListener(&listener);
  // Half a reply, then the line goes dead at the next command.
  Misbehave("truncate,letter=P");
  Misbehave("hangup,letter=P");
  int v = 0;
  EXPECT_EQ(Get(64, &v), TRANSPORT_NO_REPLY);
  EXPECT_EQ(Get(64, &v), TRANSPORT_NO_REPLY);
  const auto limit = Clock::now() + kBound;
  while (!runner.HungUp() && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(runner.HungUp());
  const int rc = Get(64, &v);  // the line is gone
  EXPECT_NE(rc, 0);
  EXPECT_TRUE(listener.Taken().empty());  // the cut frame reached no one
  const auto t0 = Clock::now();
  EXPECT_EQ(instrument.Close(), 0);
  EXPECT_LT(Clock::now() - t0, kBound);
  EXPECT_FALSE(instrument.IsOpen());
  instrument.SetListener(nullptr);
}

// Thread ids of this process.
std::set<int> Tasks() {
  std::set<int> ids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ids.insert(std::atoi(e->d_name));
    closedir(d);
  }
  return ids;
}

struct TaskUse {
  long ticks = -1;           // user + system time in clock ticks
  long voluntarySwitches = -1;  // times the thread went to sleep
};

TaskUse Use(int tid) {
  TaskUse u;
  const std::string dir = "/proc/self/task/" + std::to_string(tid);
  std::ifstream stat(dir + "/stat");
  std::string line;
  if (std::getline(stat, line)) {
    // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::vector<std::string> f{std::istream_iterator<std::string>(rest), {}};
    if (f.size() > 12) u.ticks = std::atol(f[11].c_str()) + std::atol(f[12].c_str());
  }
  std::ifstream status(dir + "/status");
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.voluntarySwitches = std::atol(line.c_str() + 24);
  return u;
}

TEST_F(SimLink, IdleReaderThreadSleepsAndCloseEndsIt) {
  instrument.Close();
  const std::set<int> before = Tasks();
  ASSERT_EQ(instrument.Open(), 0);
  int v = 0;
  ASSERT_EQ(Get(64, &v), 0);  // the reader runs
  std::vector<int> reader;
  for (int tid : Tasks())
    if (!before.count(tid)) reader.push_back(tid);
  ASSERT_EQ(reader.size(), 1u);
  const TaskUse a = Use(reader[0]);
  ASSERT_GE(a.ticks, 0);
  ASSERT_GE(a.voluntarySwitches, 0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const TaskUse b = Use(reader[0]);
  // A thread that blocks until data comes neither wakes nor spends time; a
  // poller, even a slow one, wakes tens of times a second.
  EXPECT_LT(b.voluntarySwitches - a.voluntarySwitches, 5);
  EXPECT_LT(b.ticks - a.ticks, 5 * sysconf(_SC_CLK_TCK) / 100);  // 50 ms
  const auto t0 = Clock::now();
  EXPECT_EQ(instrument.Close(), 0);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
  // The joined thread's task entry can linger a moment after the join.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Tasks().count(reader[0]) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Tasks().count(reader[0]), 0u);
}

}  // namespace
