// The serial line, the transport and the instrument against a scripted
// instrument on a pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "data/globals.h"
#include "data/method_params.h"
#include "instrument_peer.h"
#include "instruments/instrument.h"
#include "instruments/serial.h"

using instrument_test::Peer;
using instrument_test::Word;

namespace {

// The serial line test spells this port out as COM7, so the number and those strings have to
// change together.
constexpr int kPort = 7;

// A block created with count 0 holds one value in place instead of an array, so GetCount() stays 0
// and GetInt() returns v.
CDataBlock Int(int v) {
  CDataBlock b(DATA_INT, 0);
  b.SetInt(v);
  return b;
}

// The calls before Open pin down what a closed line reports: the invalid handle error from Setup
// and Write, -1 as the rate and an empty event mask.
TEST(SerialLine, SettingsModesAndClosedLine) {
  Peer peer(kPort);
  ASSERT_TRUE(peer.ok());
  CSerial line;
  EXPECT_EQ(line.Setup(9600, 8, 0, 0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(line.GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(line.GetBaudrate(), -1);
  EXPECT_EQ(line.GetEventMask(), 0u);
  EXPECT_EQ(line.Write("x", 1, nullptr, 10), ERROR_INVALID_HANDLE);

  ASSERT_EQ(line.Open("\\\\.\\COM7"), 0);
  // A second Open is refused although the port is spelled without the device prefix this time, and
  // the line stays open.
  EXPECT_EQ(line.Open("COM7"), 1247);
  EXPECT_TRUE(line.IsPortOpen());
  EXPECT_EQ(line.GetBaudrate(), 9600);
  EXPECT_EQ(line.GetEventMask(), static_cast<DWORD>(EV_RXCHAR | EV_BREAK | EV_ERR));
  // A pseudo-terminal keeps the rate; character framing is a UART's affair.
  ASSERT_EQ(line.Setup(57600, 8, 0, 0), 0);
  EXPECT_EQ(line.GetBaudrate(), 57600);
  EXPECT_EQ(line.GetParity(), 0);
  EXPECT_EQ(line.Setup(57600, 9, 0, 0), ERROR_INVALID_PARAMETER);
  // Mode 0 comes last on purpose: after mode 3 is refused below, the handshaking must still read
  // 0, the last mode accepted.
  for (int mode : {1, 2, 0}) {
    ASSERT_EQ(line.SetupHandshaking(mode), 0);
    EXPECT_EQ(line.GetHandshaking(), mode);
  }
  EXPECT_EQ(line.SetupHandshaking(3), SERIAL_E_INVALIDARG);
  EXPECT_EQ(line.GetHandshaking(), 0);
  EXPECT_EQ(line.SetupReadTimeouts(2), SERIAL_E_INVALIDARG);

  // A wait that runs out of time, then one that sees data.
  EXPECT_EQ(line.WaitEvent(20), ERROR_TIMEOUT);
  peer.SetHandler([](const std::string&) { return std::string(); });
  peer.Push("abc");
  EXPECT_EQ(line.WaitEvent(2000), 0);
  EXPECT_EQ(line.GetEventType() & EV_RXCHAR, static_cast<DWORD>(EV_RXCHAR));
  // Reading the event type consumes it. The first call returned the received-character event, so
  // the second one has nothing left and returns all bits set.
  EXPECT_EQ(line.GetEventType(), 0xFFFFFFFFu);
  char buf[8];
  DWORD got = 0;
  // With a timeout of 0 the read takes what has already arrived: three bytes, although the buffer
  // has room for eight.
  EXPECT_EQ(line.Read(buf, sizeof buf, &got, 0), 0);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(line.Close(), 0);
  EXPECT_FALSE(line.IsPortOpen());
}

class InstrumentLink : public ::testing::Test {
 protected:
  // Only the port is set here. Each test opens the instrument itself, so it can first check the
  // closed state or attach a listener.
  void SetUp() override {
    ResetDataModel();
    ASSERT_TRUE(peer.ok());
    CDataBlock port = Int(kPort);
    ASSERT_EQ(instrument.SetParameter(PROPERTY_PORT, port), 0);
  }
  // Members are destroyed in reverse order, so the instrument goes first while the peer and its
  // thread still exist. Locals of a test body are gone before either of them.
  Peer peer{kPort};
  CInstrument instrument;
};

TEST_F(InstrumentLink, ParametersIdentityAndLineErrors) {
  CDataBlock b = Int(0);
  EXPECT_EQ(instrument.GetParameter(1, b), TRANSPORT_NOT_OPEN);
  ASSERT_EQ(instrument.Open(), 0);
  EXPECT_EQ(instrument.Open(), TRANSPORT_ALREADY_OPEN);

  b = Int(12345);
  // SetParameter uses the block in both directions: 12345 goes out, and on return the block holds
  // the answer code in its place. Refill the block before using it for another write.
  ASSERT_EQ(instrument.SetParameter(64, b), 0);
  EXPECT_EQ(b.GetInt(), 0);  // the instrument's answer code
  EXPECT_EQ(peer.Param(64), 12345u);
  ASSERT_EQ(instrument.GetParameter(64, b), 0);
  EXPECT_EQ(b.GetInt(), 12345);

  ASSERT_EQ(instrument.GetParameter(89, b), 0);
  ASSERT_EQ(b.GetType(), DATA_CHAR);
  // The peer's identity text is 44 characters plus 40 blanks, which makes the 84 expected here.
  ASSERT_EQ(b.GetCount(), 84u);
  EXPECT_EQ(std::string(b.Chars(), 4), "VXN3");

  // Line properties stay in the program.
  b = Int(28800);
  // One rate is refused with -2 and the next is accepted while the line is open. GetBaudrate then
  // shows the accepted one.
  EXPECT_EQ(instrument.SetParameter(PROPERTY_BAUDRATE, b), -2);
  b = Int(14400);
  EXPECT_EQ(instrument.SetParameter(PROPERTY_BAUDRATE, b), 0);
  EXPECT_EQ(instrument.GetBaudrate(), 14400);
  CDataBlock f(DATA_FLOAT, 0);
  EXPECT_EQ(instrument.SetParameter(PROPERTY_BAUDRATE, f), -2);
  ASSERT_EQ(instrument.GetParameter(PROPERTY_PORT, b), 0);
  EXPECT_EQ(b.GetInt(), kPort);
  EXPECT_EQ(instrument.Close(), 0);
  EXPECT_FALSE(instrument.IsOpen());
}

TEST_F(InstrumentLink, SilentLateAndGarbledPeers) {
  ASSERT_EQ(instrument.Open(), 0);
  // Static: the peer thread may still answer while the fixture closes the line.
  static std::atomic<int> mode;
  // A static keeps its value when the test is repeated in the same process, so it is set afresh
  // each time.
  mode = 0;
  peer.SetHandler([&](const std::string& f) -> std::string {
    // A full reply is 9 bytes: four of header, the echoed code and a four-byte value. Cutting it
    // to 6 leaves one value byte and three missing.
    const std::string reply = std::string("!P\r\n") + f[4] + Word(77);
    switch (mode.load()) {
      case 1: return {};                                       // silent
      case 2: return "\xFF\x13xx!Q\r\n" + reply;               // garbage first
      case 3: return reply.substr(0, 6);                       // truncated
      default: return reply;
    }
  });
  CDataBlock b = Int(0);
  mode = 1;
  EXPECT_EQ(instrument.GetParameter(65, b), TRANSPORT_NO_REPLY);
  mode = 2;
  ASSERT_EQ(instrument.GetParameter(65, b), 0);
  EXPECT_EQ(b.GetInt(), 77);
  // A truncated reply is no reply; the next frame completes the cut one, and
  // the reader finds its way back afterwards.
  mode = 3;
  EXPECT_EQ(instrument.GetParameter(65, b), TRANSPORT_NO_REPLY);
  mode = 0;
  // The cut reply still lacks three value bytes, so the clear comes before the next command is
  // sent. That command must then read 77 again.
  instrument.ClearReceiveBuffer();
  ASSERT_EQ(instrument.GetParameter(65, b), 0);
  EXPECT_EQ(b.GetInt(), 77);
}

// Records notifications and the thread they come on.
struct Listener : CInstrumentListener {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::pair<int, int>> events;
  std::thread::id thread;
  // Parameters share the event list, shifted by 1000 to keep them apart from events: parameter 64
  // is recorded as 1064.
  int OnParameter(int code, CDataBlock& b) override { return OnEvent(1000 + code, b); }
  int OnEvent(int event, CDataBlock& b) override {
    std::lock_guard<std::mutex> l(lock);
    // For an array the number of elements is recorded, for a single value (count 0) the value
    // itself. Five floats and the integer 5 therefore both appear as 5.
    events.emplace_back(event, b.GetCount() ? static_cast<int>(b.GetCount()) : b.GetInt());
    thread = std::this_thread::get_id();
    cv.notify_all();
    return 0;
  }
  // Returns false after five seconds without n events. The predicate is tested before waiting, so
  // events that came in earlier count too.
  bool WaitFor(std::size_t n) {
    std::unique_lock<std::mutex> l(lock);
    return cv.wait_for(l, std::chrono::seconds(5), [&] { return events.size() >= n; });
  }
};

TEST_F(InstrumentLink, NotificationsReachTheListenerOnTheReaderThread) {
  Listener listener;
  instrument.SetListener(&listener);
  ASSERT_EQ(instrument.Open(), 0);
  std::string sample = "?F\r\n" + std::string(1, '\x02');
  for (int i = 0; i < 5; ++i) sample += Word(0x3F800000);
  // Three notifications go out in one write. In 0x45 bits 5 and 6 give event 2 and the low five
  // bits the value 5; 0x40 is parameter 64, followed by its value 9.
  peer.Push(std::string("?C\r\n\x45", 5) + sample + "?P\r\n" + std::string(1, '\x40') + Word(9));
  ASSERT_TRUE(listener.WaitFor(3));
  EXPECT_EQ(listener.events[0], std::make_pair(2, 5));
  EXPECT_EQ(listener.events[1], std::make_pair(5, 5));
  EXPECT_EQ(listener.events[2], std::make_pair(1064, 9));
  EXPECT_NE(listener.thread, std::this_thread::get_id());
  // The listener is a local and dies with the test body, but the fixture's instrument lives on
  // with its reader. It must be detached here, or the reader could call a destroyed object.
  instrument.SetListener(nullptr);
}

TEST_F(InstrumentLink, HangUpMidFrameGivesNoReplyAndCloseEndsTheReader) {
  ASSERT_EQ(instrument.Open(), 0);
  // The reply stops after the header and the code byte 0x41, which is 65, so none of the four
  // value bytes ever arrive.
  peer.SetHandler([](const std::string&) { return std::string("!P\r\n\x41", 5); });
  CDataBlock b = Int(0);
  EXPECT_EQ(instrument.GetParameter(65, b), TRANSPORT_NO_REPLY);
  peer.HangUp();
  // Only the failure is checked, not its code.
  EXPECT_NE(instrument.GetParameter(65, b), 0);
  EXPECT_EQ(instrument.Close(), 0);  // returns: the reader has ended
  EXPECT_FALSE(instrument.IsOpen());
}

TEST_F(InstrumentLink, CommandsOfTwoThreadsKeepTheirOwnReplies) {
  ASSERT_EQ(instrument.Open(), 0);
  peer.SetHandler([](const std::string& f) {
    // The pause keeps one command waiting for its reply while the other thread tries to send its
    // own.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int code = f[4] & 0x7F;
    // The value depends on the code, 10 for code 1 and 640 for code 64, so a reply handed to the
    // wrong thread shows up as a wrong value.
    return std::string("!P\r\n") + f[4] + Word(static_cast<std::uint32_t>(code * 10));
  });
  // Both threads count here, hence the atomics. The totals are checked only after both joins.
  std::atomic<int> wrong{0}, failed{0};
  auto run = [&](int code) {
    for (int i = 0; i < 40; ++i) {
      CDataBlock b = Int(0);
      if (instrument.GetParameter(code, b) != 0) ++failed;
      else if (b.GetInt() != code * 10) ++wrong;
    }
  };
  std::thread a(run, 1), c(run, 64);
  a.join();
  c.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
}

// The per-sample recognition reports its class ("?S", no reply) from the
// reader thread, in the listener's call; a command of another thread may be
// waiting for its reply at that moment, and only the reader can read it.
TEST_F(InstrumentLink, NoWaitCommandFromTheReaderDoesNotWaitForAWaitingCommand) {
  struct Reporter : CInstrumentListener {
    CInstrument* instrument = nullptr;
    std::atomic<int> reported{0};
    int OnParameter(int, CDataBlock&) override { return 0; }
    int OnEvent(int, CDataBlock&) override {
      CDataBlock mark(DATA_CHAR, 0);
      mark.SetChar(3);
      // This runs on the reader thread while the test thread is still inside GetParameter. If
      // Execute waited for that command to finish, neither could go on.
      if (instrument->Execute(6, mark) == 0) ++reported;
      return 0;
    }
  } reporter;
  reporter.instrument = &instrument;
  instrument.SetListener(&reporter);
  ASSERT_EQ(instrument.Open(), 0);
  // A sample notification arrives just before the reply to the waiting read.
  peer.SetHandler([](const std::string& f) -> std::string {
    // The reports of the listener reach the peer as well and must stay unanswered; only parameter
    // commands get a reply.
    if (f[1] != 'P') return {};
    return std::string("?C\r\n\x45", 5) + "!P\r\n" + f[4] + Word(4321);
  });
  for (int i = 0; i < 3; ++i) {
    CDataBlock b = Int(0);
    ASSERT_EQ(instrument.GetParameter(65, b), 0) << "round " << i;
    EXPECT_EQ(b.GetInt(), 4321);
  }
  // In every round the notification precedes the reply in the stream, so its callback has returned
  // before GetParameter does. After three rounds the count is final.
  EXPECT_EQ(reporter.reported.load(), 3);
  instrument.SetListener(nullptr);
}

TEST_F(InstrumentLink, LongUploadGoesOutInChunksAndWaits) {
  ASSERT_EQ(instrument.Open(), 0);
  // The text is 1124 characters long and ends with the "Used = 0" line, by which the peer
  // recognises the end of the upload.
  std::string text = "[FileInfo]\r\n" + std::string(1100, 'x') + "\r\nUsed = 0\r\n";
  peer.SetHandler([](const std::string& f) { return std::string("!") + f[1] + "\r\n" + f[4] + '\0'; });
  CDataBlock b(DATA_CHAR, 0);
  b.Assign(DATA_CHAR, text.data(), static_cast<unsigned>(text.size()));
  ASSERT_EQ(instrument.SetParameter(86, b), 0);
  EXPECT_EQ(b.GetInt(), 0);
  const auto frames = peer.Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), "?M\r\nn" + text);
  // An upload brings its own, longer timeout with its command. It must not stay in force for the
  // commands that follow.
  EXPECT_EQ(instrument.GetReplyTimeout(), INSTRUMENT_REPLY_TIMEOUT);
}

TEST_F(InstrumentLink, MethodGoesToTheInstrumentAndComesBack) {
  ASSERT_EQ(instrument.Open(), 0);
  CMethodParams m;
  m.m_fSampleInterval = 0.3f;
  m.m_fMeasurementTime = 20;
  m.m_maxDurchlaufAuto = 7;
  m.m_messDurchlaeufe = 0x7FFFFFFF;
  m.m_fDilutionMax = 12.5f;
  m.m_nFirst = 3;
  m.m_nLast = 40;
  m.m_nOffset = -2;
  m.m_nRange = 4;
  m.m_nProcedure = 2;
  m.m_bG_G0 = 1;
  for (int i = 0; i < 16; ++i) m.m_G_G0Channels[i] = 1;
  m.m_bChannels[0] = m.m_bChannels[15] = 1;
  m.NormCode[0] = 0x01080000;
  m.m_nZiradeziType = 9;
  m.m_bAutosample = 1;
  m.m_bDriftCompensation = 1;
  ASSERT_TRUE(instrument.WriteMethod(m));
  // The interval is sent in thousandths, 0.3 as 300. The pass count 0x7FFFFFFF is sent as 0 in
  // parameter 6.
  EXPECT_EQ(peer.Param(7), 300u);
  EXPECT_EQ(peer.Param(2), 2100u);
  EXPECT_EQ(peer.Param(6), 0u);
  EXPECT_EQ(peer.Param(79), 6u);
  // Four characters travel as one word with the first in the lowest byte. Likewise bit i of
  // parameter 71 stands for channel i, so channels 0 and 15 give 0x8001.
  EXPECT_EQ(peer.Param(74), static_cast<std::uint32_t>('T' | 'A' << 8 | '0' << 16 | '0' << 24));
  EXPECT_EQ(peer.Param(71), 0x8001u);

  CMethodParams back;
  for (int i = 10; i < 16; ++i) back.m_G_G0Channels[i] = 5;
  // m_nSections is both request and result: the caller sets the groups wanted, and the read clears
  // those it did not deliver. Here 0x7F comes back as 0x67, without 0x08 and 0x10, and the call
  // still succeeds.
  back.m_nSections = 0x7F;
  EXPECT_TRUE(instrument.ReadConfiguration(back));
  EXPECT_EQ(back.m_nSections, 0x67);
  EXPECT_FLOAT_EQ(back.m_fSampleInterval, 0.3f);
  EXPECT_FLOAT_EQ(back.m_fMeasurementTime, 20.0f);
  EXPECT_EQ(back.m_maxDurchlaufAuto, 7);
  EXPECT_FLOAT_EQ(back.m_fDilutionMax, 12.5f);
  EXPECT_EQ(back.m_nOffset, -2);
  EXPECT_EQ(back.m_nProcedure, 2);
  EXPECT_EQ(back.m_G_G0Channels[9], 1);
  EXPECT_EQ(back.m_G_G0Channels[10], 5);  // only channels 1..10 come back
  EXPECT_EQ(back.NormCode[0], 0x01080000u);
  EXPECT_EQ(back.m_nZiradeziType, 8);
  EXPECT_EQ(back.m_bAutosample, 1);
  ASSERT_EQ(back.m_Correction.GetCount(), 3);
  EXPECT_EQ(back.m_Correction.GetType(1), 1u);
  // The peer computes factor i of a type as type + 0.25 * i, so the third factor of type 1 is
  // 1.75.
  EXPECT_FLOAT_EQ(static_cast<float>((*back.m_Correction.GetVector(3))(1)), 1.75f);
  // The instrument holds type 2 factors as well ("?a"), so they were asked for.
  bool askedType2 = false;
  for (const std::string& f : peer.Frames()) askedType2 = askedType2 || f == std::string("?A\r\n\x02");
  EXPECT_TRUE(askedType2);

  // A procedure the instrument refuses stops the write there.
  m.m_nProcedure = 4;
  // The 99 is a marker that must survive the failed write.
  peer.SetParam(69, 99);
  EXPECT_FALSE(instrument.WriteMethod(m));
  EXPECT_EQ(peer.Param(69), 99u);

  // A group whose read fails stays clear; the next group is still read.
  peer.SetHandler([&](const std::string& f) {
    // Code byte 64 without its top bit is a read. A write of the same parameter carries 0xC0 and
    // would still be answered.
    if (f[1] == 'P' && f[4] == 64) return std::string();
    return peer.Standard(f);
  });
  back.m_nSections = METHOD_PATTERN | METHOD_RESULT;
  EXPECT_FALSE(instrument.ReadConfiguration(back));
  EXPECT_EQ(back.m_nSections, METHOD_RESULT);
}

}  // namespace
