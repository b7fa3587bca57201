/*
 * Runs CSerialPort against a pseudo-terminal that plays the unit. The fixture maps COM7 to the
 * terminal's slave side, RecordingPort opens it, and the tests work the other end through pty.
 * Received bytes and the loss of the line arrive through virtual calls from the port's monitor, so
 * the tests wait for them with a time limit. CReceiveQueue, which finds and cuts out replies, is
 * tested alone at the end.
 */
#include "instruments/serial_port.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <mutex>
#include <string>
#include <thread>

#include "data/globals.h"
#include "kdx_test_support.h"
#include "platform/pty.h"
#include "platform/testing/recording_ui_services.h"

using kdxtest::WaitUntil;

namespace {

constexpr DWORD kLong = 5000;

class RecordingPort : public CSerialPort {
 public:
  // Closes here and not only in the base class: the monitor calls the overrides below and uses m
  // and got, which are gone once this destructor has finished.
  ~RecordingPort() override { Close(); }
  void OnReceiveChar(BYTE c) override {
    std::lock_guard<std::mutex> g(m);
    got += static_cast<char>(c);
  }
  void OnLineLost() override { lost = true; }
  std::string Received() {
    // The monitor may be appending at this moment, so the text is copied under the lock.
    std::lock_guard<std::mutex> g(m);
    return got;
  }
  std::mutex m;
  std::string got;
  std::atomic<bool> lost{false};
};

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    ASSERT_EQ(pty.Open(), ERROR_SUCCESS);
    ASSERT_TRUE(kdxtest::MapComPort(7, pty.SlavePath()));
  }
  BOOL OpenPort(int baud = 19200) { return port.Open(7, baud, 'N', 8, 1, EV_RXCHAR, 512); }
  // Declared before port, so the port is destroyed, and thereby closed, while the terminal still
  // exists.
  platform::PseudoTerminal pty;
  RecordingPort port;
};

// Processor time of the whole process, user and system, in milliseconds; time spent sleeping does
// not count.
double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

}  // namespace

TEST_F(SerialPortTest, OpensOnlyAtTheUnitsBaudRates) {
  EXPECT_EQ(OpenPort(9600), 0);
  EXPECT_EQ(port.m_nBaudRate, 0);
  EXPECT_EQ(port.m_strPortName, "");
  // A refused rate holds no device: another user can take the line.
  platform::SerialLine other;
  EXPECT_EQ(other.Open(pty.SlavePath()), ERROR_SUCCESS);
  // Gives the device back before the port opens it in the loop below.
  other.Close();

  for (int baud : {19200, 56000, 57600, 115200}) {
    // There is no Close between the rounds, so Open must also cope with a port that is already
    // open at another rate.
    EXPECT_EQ(OpenPort(baud), 1) << baud;
    EXPECT_EQ(port.m_nBaudRate, baud);
    EXPECT_EQ(port.m_strPortName, "\\\\.\\COM7");
    EXPECT_TRUE(port.IsMonitorAlive());
  }
  CSerialPort* none = &port;
  EXPECT_EQ(none->Open(99, 19200, 'N', 8, 1, EV_RXCHAR, 512), 0);  // no such device
}

TEST_F(SerialPortTest, WritesKeepTheirExactLength) {
  ASSERT_EQ(OpenPort(), 1);
  std::string got;
  port.Write("!V\r\n", 0);  // a text goes without its terminator
  ASSERT_EQ(pty.Read(&got, 4, kLong), ERROR_SUCCESS);
  EXPECT_EQ(got, "!V\r\n");

  // The explicit length of 8 keeps the zero bytes, at which a plain literal would end. Four bytes
  // of command are followed by four of data.
  const std::string binary("!K\r\n\0\x01\0\x02", 8);  // with a length, zero bytes go too
  port.Write(binary.data(), static_cast<int>(binary.size()));
  ASSERT_EQ(pty.Read(&got, binary.size(), kLong), ERROR_SUCCESS);
  EXPECT_EQ(got, binary);

  // Longer than the write buffer: nothing is cut and nothing beyond it is sent.
  const std::string text(700, 'x');
  port.Write(text.c_str(), 0);
  ASSERT_EQ(pty.Read(&got, text.size(), kLong), ERROR_SUCCESS);
  EXPECT_EQ(got, text);
  std::string more;
  // Waits a little for further bytes, since one sent too many would come after the 700 already
  // read.
  EXPECT_EQ(pty.ReadAvailable(&more, 50, 200), ERROR_SUCCESS);
  EXPECT_EQ(more, "");
}

TEST_F(SerialPortTest, EveryReceivedByteReachesTheOwnerInOrder) {
  ASSERT_EQ(OpenPort(), 1);
  // The monitor discards what came before it ran: let it answer a write first.
  std::string echo;
  port.Write("!B\r\n", 0);
  ASSERT_EQ(pty.Read(&echo, 4, kLong), ERROR_SUCCESS);
  std::string sent;
  // The values 0 to 250 include zero, line ends and flow control characters, which a line not in
  // raw mode would change or swallow. The period of 251 fits no power of two, so a lost or
  // repeated block shows.
  for (int i = 0; i < 2000; ++i) sent += static_cast<char>(i % 251);
  ASSERT_EQ(pty.Write(sent, kLong), ERROR_SUCCESS);
  EXPECT_TRUE(WaitUntil([&] { return port.Received().size() >= sent.size(); }));
  EXPECT_EQ(port.Received(), sent);
}

TEST_F(SerialPortTest, MonitorSleepsWhileTheLineIsIdle) {
  ASSERT_EQ(OpenPort(), 1);
  const double before = CpuMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A monitor that polled without pause would use about 300 ms of processor time here.
  EXPECT_LT(CpuMs() - before, 60.0);
}

TEST_F(SerialPortTest, CloseKeepsTheNameOfAnOpenedPortAndRepeatsHarmlessly) {
  ASSERT_EQ(OpenPort(57600), 1);
  EXPECT_EQ(port.Close(), 1);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_FALSE(port.IsMonitorAlive());
  EXPECT_EQ(port.m_strPortName, "\\\\.\\COM7");
  EXPECT_EQ(port.m_nBaudRate, 57600);
  EXPECT_EQ(port.Close(), 1);
  EXPECT_EQ(port.m_strPortName, "\\\\.\\COM7");
  EXPECT_EQ(port.m_nBaudRate, 57600);
  port.Write("!V\r\n", 0);  // closed: nothing happens
  std::string got;
  EXPECT_EQ(pty.ReadAvailable(&got, 50, 200), ERROR_SUCCESS);
  EXPECT_EQ(got, "");
}

TEST_F(SerialPortTest, HangUpIsReportedOnceAndCloseStillReturns) {
  velmora::testing::RecordingUiServices ui;
  ASSERT_EQ(OpenPort(), 1);
  // Closing the master side is the hang-up for the port on the slave side.
  pty.Close();
  EXPECT_TRUE(WaitUntil([&] { return port.lost.load(); }));
  port.Write("!V\r\n", 0);  // a write to a dead line is reported, not retried for ever
  EXPECT_TRUE(WaitUntil([&] { return ui.count() >= 1; }));
  EXPECT_EQ(port.Close(), 1);
  EXPECT_EQ(ui.last().caption, "Application Error");
  EXPECT_NE(ui.last().text.find("WriteFile()"), std::string::npos);
}

TEST(ReceiveQueue, FindAndExtract) {
  CReceiveQueue q;
  EXPECT_EQ(q.FindByte('!'), -1);
  EXPECT_EQ(q.FindString("\r\n"), -1);
  for (char c : std::string("!V2.31\r\n")) q.Add(static_cast<BYTE>(c));
  // The text fills positions 0 to 7, with the carriage return at 6.
  EXPECT_EQ(q.FindString("\r\n"), 6);
  EXPECT_EQ(q.FindString("V"), 1);
  EXPECT_EQ(q.FindString(""), -1);
  EXPECT_EQ(q.FindString("\n\r"), -1);
  EXPECT_TRUE(q.MatchAt("2.31", 2));
  // Only two bytes are left from position 6, and three are compared.
  EXPECT_FALSE(q.MatchAt("\r\nX", 6));  // does not fit
  q.Add('x');
  q.Add('y');
  ASSERT_EQ(q.GetSize(), 10);
  ASSERT_NE(q.Extract(3, 0), nullptr);
  // The second argument is the number of bytes, and 0 means up to the end. Asking for 5 bytes from
  // position 8 of 10 gives null, not a shorter text.
  EXPECT_STREQ(q.Extract(3, 0), ".31\r\nxy");
  EXPECT_EQ(q.Extract(8, 5), nullptr);
  EXPECT_STREQ(q.Extract(8, 2), "xy");
  q.RemoveAt(0, 8);
  EXPECT_EQ(q.GetSize(), 2);
  // Here a count that is too large is cut to what the queue holds.
  q.RemoveAt(1, 99);
  EXPECT_EQ(q.GetSize(), 1);
}
