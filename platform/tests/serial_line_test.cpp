/*
 * Tests SerialLine against a pseudo-terminal: the PseudoTerminal object plays the device at the
 * far end, the line opens its slave path, and what one side writes the other side reads. Results
 * are Win32-style error codes, while byte counts, events and settings come back through pointers.
 * Fixture tests start with both ends open; the plain tests open their own ends, mostly because
 * opening is what they check. Waits meant to succeed get a bound of seconds and waits meant to run
 * out get tens of milliseconds, so a passing run stays short.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/pty.h"
#include "platform/serial_line.h"
#include "platform/serial_termios.h"
#include "platform/sync.h"
#include "platform/testing/test_support.h"

using platform::FlowControl;
using platform::Parity;
using platform::PseudoTerminal;
using platform::SerialLine;
using platform::SerialSettings;
using platform::StopBits;

namespace {

constexpr DWORD kLong = 5000;  // bound for waits that are expected to succeed

class SerialLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pty has to be open before its slave path can be used. A failed ASSERT here also makes
    // gtest skip the test body, so the tests need not check the fixture again.
    ASSERT_EQ(pty.Open(), ERROR_SUCCESS);
    ASSERT_EQ(line.Open(pty.SlavePath()), ERROR_SUCCESS);
  }
  // Members are destroyed in reverse order, so the line goes first, while the pty still exists.
  PseudoTerminal pty;
  SerialLine line;
};

}  // namespace

TEST_F(SerialLineTest, BytesPassBothWaysUnchanged) {
  // Raw mode: CR, LF, NUL, XON/XOFF and 8-bit bytes pass as they are.
  const std::string frame("?E\r\n\0\x11\x13\xff\x80", 9);
  std::size_t n = 0;
  // The length of 9 was given to the frame explicitly, because the NUL at index 4 would otherwise
  // end the literal after four bytes.
  ASSERT_EQ(line.Write(frame.data(), frame.size(), &n, kLong), ERROR_SUCCESS);
  EXPECT_EQ(n, frame.size());
  std::string got;
  ASSERT_EQ(pty.Read(&got, frame.size(), kLong), ERROR_SUCCESS);
  EXPECT_EQ(got, frame);

  ASSERT_EQ(pty.Write(frame, kLong), ERROR_SUCCESS);
  char buf[16] = {};
  ASSERT_EQ(line.ReadExact(buf, frame.size(), &n, kLong), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf, n), frame);
}

TEST_F(SerialLineTest, ReadTimeoutsAndPartialReads) {
  char buf[8];
  // Starts at a value no call here can return, so a Read that leaves the count untouched fails the
  // check for 0.
  std::size_t n = 99;
  EXPECT_EQ(line.Read(buf, sizeof buf, &n, 0), ERROR_SUCCESS);  // non-blocking: nothing there
  EXPECT_EQ(n, 0u);
  // A wait that runs out is an error, while the zero-time poll above succeeds; both report 0
  // bytes.
  EXPECT_EQ(line.Read(buf, sizeof buf, &n, 30), ERROR_TIMEOUT);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(pty.Write("abc", kLong), ERROR_SUCCESS);
  // A timed-out ReadExact still hands over what it got and takes it off the line. That is why the
  // count below expects 3 bytes for "xyz", not 6.
  EXPECT_EQ(line.ReadExact(buf, 5, &n, 50), ERROR_TIMEOUT);  // 3 of 5 came
  EXPECT_EQ(std::string(buf, n), "abc");
  ASSERT_EQ(pty.Write("xyz", kLong), ERROR_SUCCESS);
  DWORD waiting = 0;
  // BytesWaiting does not wait, and the bytes may reach the slave side a little after Write
  // returns, so the count is polled up to a deadline.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLong);
  while (waiting < 3 && std::chrono::steady_clock::now() < until) line.BytesWaiting(&waiting);
  EXPECT_EQ(waiting, 3u);
  // Read stops at the buffer size it is given, so "z" stays on the line.
  EXPECT_EQ(line.Read(buf, 2, &n, kLong), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf, n), "xy");
}

// Shared by the translation test and the live test. The rows cover 5 to 8 data bits and each
// parity, stop-bit and flow setting used in this table at least once, with two rates that have no
// termios constant.
const SerialSettings kSettingCases[] = {
    {57600, 8, Parity::None, StopBits::One, FlowControl::None},
    {56000, 8, Parity::None, StopBits::One, FlowControl::None},  // no rate constant
    {14400, 7, Parity::Even, StopBits::Two, FlowControl::Hardware},
    {19200, 5, Parity::Odd, StopBits::OneAndHalf, FlowControl::Software},
    {115200, 6, Parity::Mark, StopBits::One, FlowControl::None},
    {9600, 8, Parity::Space, StopBits::Two, FlowControl::None},
};

TEST(SerialSettings, TranslateToTerminalAttributesAndBack) {
  for (const SerialSettings& s : kSettingCases) {
    SCOPED_TRACE(s.baudRate);
    termios t{};
    bool standard = false;
    ASSERT_TRUE(platform::detail::SettingsToTermios(s, &t, &standard));
    // For 56000 and 14400 the termios struct cannot carry the rate, and the flag tells the caller
    // to set it another way.
    EXPECT_EQ(standard, s.baudRate != 56000 && s.baudRate != 14400);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, s.parity != Parity::None);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);  // raw
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // termios has a single stop-bit flag, CSTOPB, so one and a half cannot be told from two. The
    // stop bits in use are therefore passed in rather than decoded.
    SerialSettings back = platform::detail::SettingsFromTermios(t, s.stopBits);
    if (!standard) back.baudRate = s.baudRate;  // set through the extended call
    EXPECT_EQ(back, s);
  }
}

TEST_F(SerialLineTest, SettingsApplyAndReadBack) {
  // A pseudo-terminal keeps speed, stop bits and flow control (it forces
  // 8 bits without parity, so those come back from it as 8N).
  for (const SerialSettings& s : kSettingCases) {
    SCOPED_TRACE(s.baudRate);
    // All rows go to the same open line, so each one must also undo what the row before it set,
    // such as hardware flow control before software flow control.
    ASSERT_EQ(line.Configure(s), ERROR_SUCCESS);
    SerialSettings back;
    ASSERT_EQ(line.GetSettings(&back), ERROR_SUCCESS);
    // Unlike the struct test, the odd rates 56000 and 14400 must come back here from the terminal
    // itself.
    EXPECT_EQ(back.baudRate, s.baudRate);
    EXPECT_EQ(back.stopBits, s.stopBits);
    EXPECT_EQ(back.flow, s.flow);
  }
}

TEST_F(SerialLineTest, BadSettingsAreRefusedAndChangeNothing) {
  // Uses 8 bits without parity because a pseudo-terminal reports exactly that, so the whole struct
  // can be compared at the end.
  const SerialSettings good{19200, 8, Parity::None, StopBits::One, FlowControl::None};
  ASSERT_EQ(line.Configure(good), ERROR_SUCCESS);
  // Each copy gets one wrong field, so a refusal can only come from that field. The casts make
  // enum values outside the accepted range.
  SerialSettings bad[5] = {good, good, good, good, good};
  bad[0].baudRate = 0;
  bad[1].dataBits = 9;
  bad[2].parity = static_cast<Parity>(5);
  bad[3].flow = static_cast<FlowControl>(3);
  bad[4].stopBits = static_cast<StopBits>(3);
  for (const SerialSettings& s : bad) EXPECT_EQ(line.Configure(s), ERROR_INVALID_PARAMETER);
  SerialSettings back;
  ASSERT_EQ(line.GetSettings(&back), ERROR_SUCCESS);
  EXPECT_EQ(back, good);
}

TEST_F(SerialLineTest, WaitEventReportsReceivedDataAndTimesOut) {
  DWORD ev = 0;
  EXPECT_EQ(line.WaitEvent(EV_RXCHAR, 30, &ev), ERROR_TIMEOUT);
  EXPECT_EQ(ev, 0u);
  // The delay makes it likely that the wait below is already blocked when the bytes come.
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pty.Write("!V2.31\r\n", kLong);
  });
  EXPECT_EQ(line.WaitEvent(EV_RXCHAR | EV_CTS | EV_DSR, kLong, &ev), ERROR_SUCCESS);
  // The write must be finished before the Purge below, or late bytes would set off the last wait.
  sender.join();
  // Only what happened is reported, not the whole mask: CTS and DSR were asked for but did not
  // change.
  EXPECT_EQ(ev, EV_RXCHAR);
  // Level-triggered: unread bytes are reported again at once.
  EXPECT_EQ(line.WaitEvent(EV_RXCHAR, 0, &ev), ERROR_SUCCESS);
  EXPECT_EQ(line.Purge(PURGE_RXCLEAR | PURGE_TXCLEAR), ERROR_SUCCESS);
  EXPECT_EQ(line.WaitEvent(EV_RXCHAR, 20, &ev), ERROR_TIMEOUT);
}

TEST_F(SerialLineTest, CancelWakesAReaderWaitingForEver) {
  // The reader thread of a transport: waits for comm events until stopped.
  LONG rc = -1;
  platform::Event done(true);
  std::thread reader([&] {
    DWORD ev = 0;
    rc = line.WaitEvent(EV_RXCHAR, INFINITE, &ev);
    done.Set();
  });
  // Running out of time here shows that the reader is still blocked, so the cancel below is what
  // wakes it.
  EXPECT_EQ(done.Wait(30), WAIT_TIMEOUT);
  line.CancelWaits();
  ASSERT_EQ(done.Wait(kLong), WAIT_OBJECT_0);
  // rc is a plain variable; joining first makes the reader's write to it visible here.
  reader.join();
  EXPECT_EQ(rc, ERROR_OPERATION_ABORTED);
  // The cancel holds until it is reset, so a stop set early is not lost.
  char c;
  EXPECT_EQ(line.Read(&c, 1, nullptr, kLong), ERROR_OPERATION_ABORTED);
  line.ResetCancel();
  EXPECT_EQ(line.Read(&c, 1, nullptr, 10), ERROR_TIMEOUT);
}

TEST_F(SerialLineTest, CloseWakesWaitsOnOtherThreadsAndThenCloses) {
  LONG rc = -1;
  std::thread reader([&] {
    char buf[4];
    rc = line.Read(buf, sizeof buf, nullptr, INFINITE);
  });
  // Gives the reader time to enter Read. On a slow machine Close may still come first, and then
  // Read finds a closed line and gives the second code accepted below.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(line.Close(), ERROR_SUCCESS);
  reader.join();
  EXPECT_TRUE(rc == ERROR_OPERATION_ABORTED || rc == ERROR_INVALID_HANDLE) << rc;
  EXPECT_FALSE(line.IsOpen());
  // Closing a closed line is not an error.
  EXPECT_EQ(line.Close(), ERROR_SUCCESS);
}

TEST_F(SerialLineTest, ModemLinesOfAPseudoTerminalAreNotSupported) {
  DWORD status = 0;
  EXPECT_EQ(line.GetModemStatus(&status), platform::ERROR_NOT_SUPPORTED);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(line.SetDtr(true), platform::ERROR_NOT_SUPPORTED);
  EXPECT_EQ(line.SetRts(false), platform::ERROR_NOT_SUPPORTED);
  // A wait for line changes alone never fires, and still ends in time.
  DWORD ev = 0;
  // With a mask of line changes only, the missing modem lines do not turn the wait into an error;
  // it runs its 20 ms and reports a timeout.
  EXPECT_EQ(line.WaitEvent(EV_CTS | EV_RING, 20, &ev), ERROR_TIMEOUT);
}

TEST_F(SerialLineTest, HangUpOfTheOtherSideIsAFailureNotASpin) {
  // Without the pty object's own slave handle the line sees the hang-up.
  PseudoTerminal other;
  ASSERT_EQ(other.Open(), ERROR_SUCCESS);
  SerialLine l2;
  ASSERT_EQ(l2.Open(other.SlavePath()), ERROR_SUCCESS);
  other.Close();
  DWORD ev = 0;
  // The bound is 5 seconds, but the hang-up must end the wait as a failure; a timeout would give
  // another code and fail the check.
  EXPECT_EQ(l2.WaitEvent(EV_RXCHAR, kLong, &ev), ERROR_GEN_FAILURE);
  char c;
  EXPECT_EQ(l2.Read(&c, 1, nullptr, kLong), ERROR_GEN_FAILURE);
  // Only failure is required here; the exact code of a write after a hang-up is left open.
  EXPECT_NE(l2.Write("x", 1, nullptr, kLong), ERROR_SUCCESS);
}

TEST(SerialLine, OpenErrorsAndClosedLine) {
  SerialLine line;
  // A closed line: every operation answers 6.
  char c;
  DWORD d;
  SerialSettings s;
  EXPECT_EQ(line.Read(&c, 1, nullptr, 0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(line.Write(&c, 1, nullptr, 0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(line.WaitEvent(EV_RXCHAR, 0, &d), ERROR_INVALID_HANDLE);
  EXPECT_EQ(line.Purge(PURGE_RXCLEAR), ERROR_INVALID_HANDLE);
  EXPECT_EQ(line.GetSettings(&s), ERROR_INVALID_HANDLE);
  EXPECT_EQ(line.BytesWaiting(&d), ERROR_INVALID_HANDLE);
  EXPECT_EQ(line.SetDtr(true), ERROR_INVALID_HANDLE);

  EXPECT_EQ(line.Open("/dev/nonexistent-tty"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(line.Open(""), ERROR_FILE_NOT_FOUND);
  // A plain file is no serial line.
  const std::string file = velmora::testing::TestDir() + "/not-a-tty";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // Open sees it.
  std::ofstream(file) << "x";
  EXPECT_EQ(line.Open(file), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(line.IsOpen());

  PseudoTerminal pty;
  ASSERT_EQ(pty.Open(), ERROR_SUCCESS);
  SerialSettings bad;
  // One below the smallest data size used in the table above.
  bad.dataBits = 4;
  // The path is good and only the settings are refused. The line must end up closed and let go of
  // the device, or the Open two steps below would fail.
  EXPECT_EQ(line.Open(pty.SlavePath(), bad), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(line.IsOpen());
  ASSERT_EQ(line.Open(pty.SlavePath()), ERROR_SUCCESS);
  // An open line keeps its device; opening it again does not switch or reopen it.
  EXPECT_EQ(line.Open(pty.SlavePath()), platform::ERROR_ALREADY_INITIALIZED);
  EXPECT_EQ(line.Path(), pty.SlavePath());
  // The line is taken: a second user is refused until it is closed.
  SerialLine second;
  EXPECT_EQ(second.Open(pty.SlavePath()), ERROR_ACCESS_DENIED);
  line.Close();
  EXPECT_EQ(second.Open(pty.SlavePath()), ERROR_SUCCESS);
}

TEST(SerialLine, DeviceWithoutPermissionIsAccessDenied) {
  // Root passes permission checks, so mode 0 would not stop the open.
  if (geteuid() == 0) GTEST_SKIP() << "root opens any device";
  PseudoTerminal pty;
  ASSERT_EQ(pty.Open(), ERROR_SUCCESS);
  ASSERT_EQ(chmod(pty.SlavePath().c_str(), 0), 0);
  SerialLine line;
  EXPECT_EQ(line.Open(pty.SlavePath()), ERROR_ACCESS_DENIED);
}

TEST(PseudoTerminal, ReadUntilKeepsWhatFollowsTheDelimiter) {
  PseudoTerminal pty;
  ASSERT_EQ(pty.Open(), ERROR_SUCCESS);
  SerialLine line;
  ASSERT_EQ(line.Open(pty.SlavePath()), ERROR_SUCCESS);
  // Two complete lines and an unfinished one arrive together, so ReadUntil has to keep what it
  // read past the first delimiter for the next call.
  const std::string two = "!V\r\n!S1\r\n!X";
  ASSERT_EQ(line.Write(two.data(), two.size(), nullptr, kLong), ERROR_SUCCESS);
  std::string got;
  EXPECT_EQ(pty.ReadUntil(&got, "\r\n", kLong), ERROR_SUCCESS);
  EXPECT_EQ(got, "!V\r\n");
  EXPECT_EQ(pty.ReadUntil(&got, "\r\n", kLong), ERROR_SUCCESS);
  EXPECT_EQ(got, "!S1\r\n");
  // On a timeout the unfinished text is handed over and not kept: the bounded read below starts
  // with "0123", not with "!X01".
  EXPECT_EQ(pty.ReadUntil(&got, "\r\n", 30), ERROR_TIMEOUT);
  EXPECT_EQ(got, "!X");
  // A runaway line is cut at the bound instead of growing without end.
  ASSERT_EQ(line.Write("0123456789", 10, nullptr, kLong), ERROR_SUCCESS);
  EXPECT_EQ(pty.ReadUntil(&got, "\r\n", kLong, 4), ERROR_MORE_DATA);
  EXPECT_EQ(got, "0123");
  // Asks for up to 20 bytes but returns with the 6 that the cut left behind, instead of waiting
  // for more.
  EXPECT_EQ(pty.ReadAvailable(&got, 20, kLong), ERROR_SUCCESS);
  EXPECT_EQ(got, "456789");
  EXPECT_EQ(pty.Read(&got, 1, 20), ERROR_TIMEOUT);
  EXPECT_EQ(got, "");
}
