// Velmora and the KDX terminal running at once, as two real processes on one
// registry store under $XDG_CONFIG_HOME, each against its simulator: the
// instrument simulator for Velmora (COM9) and a unit simulator for each
// program's unit link (COM7 for Velmora, as its operator set it up once; COM5
// for the terminal, which finds it by searching the ports). Both are
// started from their command lines on an X server of their own (Xvfb) and
// driven with xdotool as an operator does: windows moved, the programs closed
// from their File menus. Afterwards the store holds every value each program
// wrote; where both write the same value (the unit's port in the shared key)
// the program that ended last has the final word.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using velmora::testing::ArtefactDir;
using velmora::testing::BinDir;
using velmora::testing::TestDir;
using Clock = std::chrono::steady_clock;

constexpr const char* kVelmoraTitle = "^Velmora";
constexpr const char* kKdxTitle = "Instrument Control Panel";
constexpr const char* kSharedKey = "SOFTWARE\\Quorvel\\KDX Vedozodi";
constexpr const char* kVelmoraKey = "Software\\Quorvel\\Velmora";

bool OnPath(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool WaitUntil(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() >= end) return false;
    Sleep(50);
  }
  return true;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The output of a shell command (xdotool, screen-grab), without the last line end.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A child process with its output in a log file; ended on destruction when
// still running.
class Process {
 public:
  Process() = default;
  Process(const std::vector<std::string>& argv, const fs::path& log, const fs::path& cwd = {}, int extraFd = -1)
      : log_(log) {
    pid_ = fork();
    if (pid_ == 0) {
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0) dup2(null, 0);
      if (extraFd >= 0) dup2(extraFd, 3);
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  ~Process() { Stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  Process(Process&& o) noexcept { *this = std::move(o); }
  Process& operator=(Process&& o) noexcept {
    Stop();
    pid_ = o.pid_;
    log_ = std::move(o.log_);
    o.pid_ = -1;
    return *this;
  }

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    if (r == pid_) {
      status_ = status;
      pid_ = -1;
    }
    return false;
  }
  // Waits for the end by itself; true when it ended with exit status 0.
  bool EndsCleanly(int ms) {
    if (!WaitUntil([this] { return !Running(); }, ms)) return false;
    return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!WaitUntil([this] { return !Running(); }, 3000)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  std::string Log() const { return ReadText(log_); }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  fs::path log_;
};

// What the registry store holds: "key path\value name" -> type and data.
using StoreDump = std::map<std::string, std::pair<DWORD, std::string>>;

void DumpKey(HKEY key, const std::string& path, StoreDump* out) {
  for (DWORD i = 0;; ++i) {
    char name[512];
    DWORD cch = sizeof name;
    DWORD type = 0;
    BYTE data[4096];
    DWORD cb = sizeof data;
    if (RegEnumValue(key, i, name, &cch, nullptr, &type, data, &cb) != ERROR_SUCCESS) break;
    (*out)[path + "\\" + name] = {type, std::string(reinterpret_cast<char*>(data), cb)};
  }
  for (DWORD i = 0;; ++i) {
    char name[512];
    DWORD cch = sizeof name;
    if (RegEnumKeyEx(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    if (RegOpenKeyEx(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    DumpKey(sub, path.empty() ? name : path + "\\" + name, out);
    RegCloseKey(sub);
  }
}

// Reads the store afresh, as it is on disk now.
StoreDump DumpStore() {
  platform::ResetRegistryStore();
  StoreDump dump;
  DumpKey(HKEY_CURRENT_USER, "", &dump);
  platform::ResetRegistryStore();
  return dump;
}

std::string Text(const StoreDump& d, const std::string& key, const std::string& name) {
  for (const auto& [path, value] : d) {
    if (strcasecmp(path.c_str(), (key + "\\" + name).c_str()) != 0) continue;
    std::string s = value.second;
    if (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
  }
  return "(missing)";
}

// LONG number i of a stored window placement (length, flags, showCmd, min
// and max position, then left, top, right, bottom).
long PlacementField(const StoreDump& d, const std::string& name, int i) {
  auto it = d.find(std::string(kVelmoraKey) + "\\Settings\\" + name);
  if (it == d.end() || it->second.second.size() != 44) return -1;
  std::int32_t v = 0;
  std::memcpy(&v, it->second.second.data() + 4 * i, 4);
  return v;
}

std::string IntegrityOf(const fs::path& db) {
  sqlite3* h = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return result;
}

// Whatever a program reports about the store (a write that failed, a store
// moved aside, a read-only store) is a finding.
bool MentionsTheStore(const std::string& log) {
  for (const char* word : {"registry store", "Registry store", "Registry konnte"})
    if (log.find(word) != std::string::npos) return true;
  return false;
}

// One X server, the simulators and the two programs, in a profile of the test's own.
class TwoPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* t = std::getenv("TMPDIR")) savedTmp_ = t;
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is missing";
    dir_ = TestDir();
    bin_ = BinDir();
    config_ = dir_ / "config";
    data_ = dir_ / "data";
    for (const char* sub : {"Messung", "Muster", "Neuro"}) fs::create_directories(data_ / sub);
    fs::create_directories(dir_ / "runtime");
    fs::permissions(dir_ / "runtime", fs::perms::owner_all);
    // The terminal runs once per temporary folder: a folder of the test's own
    // keeps it apart from every other terminal on the machine.
    fs::create_directories(dir_ / "tmp");
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    // Both programs find the store under $XDG_CONFIG_HOME; the machine root
    // goes beside it, never into /etc.
    store_ = config_ / "Quorvel" / "registry";
    fs::create_directories(store_);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    setenv("XDG_DATA_HOME", data_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
    setenv("QUORVEL_REGISTRY_DIR", store_.c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    platform::ResetRegistryStore();
    // Velmora's unit is on COM7 (its own setting, text as Velmora keeps it).
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (std::string(kVelmoraKey) + "\\KDX").c_str(), 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "ComPort", 0, REG_SZ, reinterpret_cast<const BYTE*>("7"), 2), ERROR_SUCCESS);
    RegCloseKey(key);
    platform::ResetRegistryStore();
    StartX();
    StartSimulators();
  }

  void TearDown() override {
    kdx_ = Process();
    velmora_ = Process();
    sims_.clear();
    x_ = Process();
    platform::ResetRegistryStore();
    if (savedTmp_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", savedTmp_.c_str(), 1);
  }

  void StartX() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // -noreset: between rounds no client is left, and a server that resets
    // then drops the program that connects at that moment.
    x_ = Process({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-noreset"},
                 dir_ / "xvfb.log", {}, fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << ReadText(dir_ / "xvfb.log");
    setenv("DISPLAY", (":" + number).c_str(), 1);
    ASSERT_TRUE(WaitUntil([] { return Shell("xdotool getmouselocation 2>/dev/null").size() > 0; }, 5000));
  }

  void StartSim(std::vector<std::string> argv, const std::string& name) {
    const fs::path log = dir_ / (name + ".log");
    sims_.emplace_back(argv, log);
    ASSERT_TRUE(WaitUntil([&] { return ReadText(log).find("/dev/") != std::string::npos; }, 5000))
        << name << ": " << ReadText(log);
  }

  void StartSimulators() {
    StartSim({bin_ / "instrument-sim", "--register", "--instrument-port", "--com=9", "--serial=31017", "--samples=60"},
             "instrument-sim");
    StartSim({bin_ / "kdx-sim", "--com", "7"}, "kdx-sim-velmora");
    StartSim({bin_ / "kdx-sim", "--com", "5", "--standby", "--temperature-reports", "1000"}, "kdx-sim-terminal");
  }

  static std::string Window(const char* title) {
    return Shell("xdotool search --onlyvisible --name '" + std::string(title) + "' 2>/dev/null | head -n1");
  }
  static void Focus(const std::string& win) {
    Shell("xdotool windowactivate --sync " + win + " 2>/dev/null || xdotool windowfocus --sync " + win);
  }
  static void Keys(const std::string& win, const std::string& keys) {
    Focus(win);
    Shell("xdotool key --delay 120 " + keys);
    Sleep(400);
  }

  std::string StartVelmora(int n) {
    velmora_ = Process({bin_ / "velmora", "-lang:e"}, dir_ / ("velmora" + std::to_string(n) + ".log"), data_);
    return WaitForVelmora();
  }
  std::string WaitForVelmora() {
    std::string win;
    EXPECT_TRUE(WaitUntil([&] { return !(win = Window(kVelmoraTitle)).empty(); }, 20000)) << velmora_.Log();
    if (win.empty()) return win;
    Sleep(1500);
    Keys(win, "shift");  // the splash goes with the first key
    return win;
  }

  std::string StartKdx(int n) {
    kdx_ = Process({bin_ / "kdx"}, dir_ / ("kdx" + std::to_string(n) + ".log"));
    return WaitForKdx();
  }
  std::string WaitForKdx() {
    std::string win;
    EXPECT_TRUE(WaitUntil([&] { return !(win = Window(kKdxTitle)).empty(); }, 20000)) << kdx_.Log();
    // The first start searches the ports and reports the unit it found.
    WaitUntil([] { return !Window("Device found").empty(); }, 3000);
    if (std::string box = Window("Device found"); !box.empty()) Keys(box, "Return");
    return win;
  }

  void Shot(const std::string& name) {
    Shell("'" + (bin_ / "screen-grab").string() + "' '" + ArtefactDir() + "/journey6_" + name + ".png'");
  }

  static void CloseVelmora(const std::string& win) { Keys(win, "alt+f x"); }
  static void CloseKdx(const std::string& win) { Keys(win, "alt+f q"); }

  void ExpectQuietLogs() {
    EXPECT_FALSE(MentionsTheStore(velmora_.Log())) << velmora_.Log();
    EXPECT_FALSE(MentionsTheStore(kdx_.Log())) << kdx_.Log();
    EXPECT_EQ(IntegrityOf(store_ / "user.db"), "ok");
  }

  fs::path dir_, bin_, config_, data_, store_;
  std::string savedTmp_;
  Process x_, velmora_, kdx_;
  std::vector<Process> sims_;
};

// The operator works with both programs side by side: the terminal is started
// while Velmora runs, closed and started again; a window of Velmora is moved;
// Velmora ends while the terminal runs, then the terminal. Nothing either
// program wrote is missing afterwards.
TEST_F(TwoPrograms, BothKeepEverySettingTheyWrote) {
  std::string vel = StartVelmora(1);
  ASSERT_FALSE(vel.empty());
  std::string kdx = StartKdx(1);
  ASSERT_FALSE(kdx.empty());
  // The terminal's window beside Velmora's (there is no window manager).
  Shell("xdotool windowsize " + kdx + " 420 300 windowmove " + kdx + " 860 0");
  Sleep(300);
  Shot("both_running");

  // The terminal found its unit on COM5 and keeps that port when it ends.
  CloseKdx(kdx);
  ASSERT_TRUE(kdx_.EndsCleanly(15000)) << kdx_.Log();
  StoreDump afterKdx = DumpStore();
  EXPECT_EQ(Text(afterKdx, kSharedKey, "ComPort"), "COM5");
  const std::string kdxBaud = Text(afterKdx, kSharedKey, "Baudrate");
  EXPECT_NE(kdxBaud, "(missing)");

  // Started again, it goes to the saved port while Velmora goes on.
  kdx = StartKdx(2);
  ASSERT_FALSE(kdx.empty());
  Shell("xdotool windowsize " + kdx + " 420 300 windowmove " + kdx + " 860 0");
  Sleep(1500);
  Shot("terminal_restarted");

  // The bar window of Velmora is dragged down by its title bar (it sits in
  // the lower right quarter of the client area, below menu and tool bar).
  std::istringstream geo(Shell("xdotool getwindowgeometry --shell " + vel));
  std::map<std::string, int> g;
  for (std::string line; std::getline(geo, line);)
    if (auto eq = line.find('='); eq != std::string::npos) g[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  const int top = 50, status = 22;
  const int bx = g["WIDTH"] * 3 / 4 - 10, by = top + (g["HEIGHT"] - top - status) / 2 + 12;
  const int drop = 70;
  Focus(vel);
  Shell("xdotool mousemove --window " + vel + " " + std::to_string(bx) + " " + std::to_string(by) + " mousedown 1");
  for (int step = 1; step <= 8; ++step) {
    Shell("xdotool mousemove --window " + vel + " " + std::to_string(bx) + " " + std::to_string(by + drop * step / 8));
    Sleep(50);
  }
  Shell("xdotool mouseup 1");
  Sleep(400);
  Shell("xdotool mousemove --window " + vel + " 200 200 click 1");
  Sleep(400);
  Shot("bar_window_moved");
  // The measurement view is closed from the View menu (a fresh profile opened it).
  Keys(vel, "alt+v m");

  CloseVelmora(vel);
  ASSERT_TRUE(velmora_.EndsCleanly(20000)) << velmora_.Log();
  StoreDump afterVelmora = DumpStore();
  // Velmora's own settings, its unit settings and its system configuration,
  // and the port of its unit link in the shared key.
  EXPECT_GT(afterVelmora.size(), afterKdx.size());
  EXPECT_EQ(Text(afterVelmora, kSharedKey, "ComPort"), "COM7");
  EXPECT_EQ(Text(afterVelmora, kSharedKey, "Baudrate"), "57600");
  EXPECT_EQ(Text(afterVelmora, std::string(kVelmoraKey) + "\\System", "ComPort"), "9");
  EXPECT_EQ(Text(afterVelmora, std::string(kVelmoraKey) + "\\Settings", "nIsMessDispl"), "0");
  const long barTop = PlacementField(afterVelmora, "BarPolarWindowSize", 8);
  EXPECT_NEAR(barTop, by + drop - 12 - top, 15) << "the bar window's placement";

  Shot("velmora_closed");
  CloseKdx(kdx);
  ASSERT_TRUE(kdx_.EndsCleanly(15000)) << kdx_.Log();
  const StoreDump after = DumpStore();
  ExpectQuietLogs();

  // Everything Velmora left is there, with its data; the shared port is the
  // terminal's, which ended last.
  for (const auto& [path, value] : afterVelmora) {
    auto it = after.find(path);
    ASSERT_NE(it, after.end()) << path << " is lost";
    const bool sharedPort = strncasecmp(path.c_str(), kSharedKey, std::strlen(kSharedKey)) == 0 &&
                            (path.ends_with("\\ComPort") || path.ends_with("\\Baudrate"));
    if (!sharedPort) {
      EXPECT_EQ(it->second, value) << path;
    }
  }
  EXPECT_EQ(Text(after, kSharedKey, "ComPort"), "COM5");
  EXPECT_EQ(Text(after, kSharedKey, "Baudrate"), kdxBaud);
  for (const auto& [path, value] : afterKdx) EXPECT_NE(after.find(path), after.end()) << path << " is lost";
}

// Both programs start at the same moment and end at the same moment, round
// after round, with the shared key gone before each round: both start-ups
// complete it at once, both ends write the unit's port into it, and Velmora
// saves all its settings in one transaction meanwhile. No write fails, no
// store is damaged, nothing goes missing, and the port is one program's whole
// (its port with its baud rate).
TEST_F(TwoPrograms, StartAndEndTogetherRoundAfterRound) {
  constexpr int kRounds = 4;
  std::size_t velmoraValues = 0;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    platform::ResetRegistryStore();
    ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, kSharedKey), round == 1 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
    platform::ResetRegistryStore();
    velmora_ = Process({bin_ / "velmora", "-lang:e"}, dir_ / ("velmora" + std::to_string(round) + ".log"), data_);
    kdx_ = Process({bin_ / "kdx"}, dir_ / ("kdx" + std::to_string(round) + ".log"));
    std::string vel = WaitForVelmora();
    std::string kdx = WaitForKdx();
    ASSERT_FALSE(vel.empty());
    ASSERT_FALSE(kdx.empty());
    if (round == 1) {
      Shell("xdotool windowsize " + kdx + " 420 300 windowmove " + kdx + " 860 0");
      Sleep(300);
      Shot("stress_both_running");
    }
    // One close right after the other: the two ends overlap.
    Focus(vel);
    Shell("xdotool key alt+f x");
    Focus(kdx);
    Shell("xdotool key alt+f q");
    ASSERT_TRUE(velmora_.EndsCleanly(20000)) << velmora_.Log();
    ASSERT_TRUE(kdx_.EndsCleanly(15000)) << kdx_.Log();
    ExpectQuietLogs();

    const StoreDump d = DumpStore();
    std::size_t own = 0, method = 0;
    for (const auto& entry : d) {
      own += strncasecmp(entry.first.c_str(), kVelmoraKey, std::strlen(kVelmoraKey)) == 0;
      method += strncasecmp(entry.first.c_str(), kSharedKey, std::strlen(kSharedKey)) == 0 &&
                entry.first.find("\\default\\") != std::string::npos;
    }
    if (round == 1) velmoraValues = own;
    EXPECT_EQ(own, velmoraValues);
    EXPECT_EQ(method, 20u) << "the default method of the shared key";
    const std::string settings = std::string(kSharedKey) + "\\settings";
    EXPECT_EQ(Text(d, settings + "\\default", "Desorbtionszeit"), "110");
    EXPECT_EQ(Text(d, settings, "ActiveConfig"), "default");
    const std::string port = Text(d, kSharedKey, "ComPort"), baud = Text(d, kSharedKey, "Baudrate");
    EXPECT_TRUE((port == "COM7" && baud == "57600") || (port == "COM5" && baud == "19200")) << port << " " << baud;
    EXPECT_EQ(Text(d, std::string(kVelmoraKey) + "\\KDX", "ComPort"), "7");
    EXPECT_EQ(Text(d, std::string(kVelmoraKey) + "\\System", "ComPort"), "9");
  }
}

}  // namespace
