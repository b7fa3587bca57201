// instrument-sim: serves the simulated instrument on a pseudo-terminal until
// SIGINT or SIGTERM. Prints the slave path (one line on stdout); with
// --register also enters it as a COM port of the registry, so that the
// program finds the instrument under "COMn".
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "tools/instrument-sim/pty_runner.h"

namespace {

using instrument_sim::Config;
using instrument_sim::Misbehaviour;
using instrument_sim::PtyRunner;

constexpr const char* kPortsKey = "Software\\Quorvel\\Ports";
constexpr int kDefaultCom = 9;
constexpr int kMaxCom = 255;

void Usage() {
  std::fprintf(stderr,
               "usage: instrument-sim [options]\n"
               "  --register          enter the pty as COMn under HKEY_CURRENT_USER\\%s\n"
               "  --com=N             the port number to register (default: first free from %d)\n"
               "  --instrument-port   with --register: make that port the instrument port of the\n"
               "                      program's system configuration, and its baseline the zero\n"
               "                      values of the program's settings where none are stored\n"
               "  --misbehave=SPEC    a fault, repeatable: KIND[,letter=X][,skip=N][,count=N][,ms=N]\n"
               "                      KIND: drop, late, garbage, truncate, hangup (count=-1: always;\n"
               "                      hangup,after=MS: the line dies MS after start)\n"
               "  --serial=N          serial number (default 33017)\n"
               "  --firmware=TEXT     firmware version (default 2.14)\n"
               "  --sensors=N         sensor channels (default 10)\n"
               "  --records=N         records in the stored log at start (default 3)\n"
               "  --samples=N         with --instrument-port: the program's measurement matrix holds\n"
               "                      N samples where no size is stored (a run it clocks ends there)\n"
               "  --substance=N       the sample gas the sensors answer, 1..9 (default 1)\n"
               "  --parameter=C=V     parameter C (1..127) starts with the value V, e.g. 7=200\n"
               "                      (sampling interval in ms), 1=5000 (measurement time in ms)\n"
               "  --running           start measuring at once, as if started at the instrument\n",
               kPortsKey, kDefaultCom);
}

bool IntArg(const std::string& arg, const char* prefix, int lo, int hi, int* out) {
  const std::size_t len = std::strlen(prefix);
  if (arg.compare(0, len, prefix) != 0) return false;
  char* end = nullptr;
  const long v = std::strtol(arg.c_str() + len, &end, 10);
  if (arg.size() == len || *end != '\0' || v < lo || v > hi) {
    std::fprintf(stderr, "instrument-sim: bad value in %s\n", arg.c_str());
    std::exit(2);
  }
  *out = static_cast<int>(v);
  return true;
}

instrument_sim::wire::TimeStamp LocalNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_wday, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string ReadPort(HKEY key, int n) {
  const std::string name = "COM" + std::to_string(n);
  char buf[1024];
  DWORD type = 0;
  DWORD size = sizeof buf;
  if (RegQueryValueEx(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return {};
  return std::string(buf, strnlen(buf, std::min<std::size_t>(size, sizeof buf)));
}

// Enters the path as "COMn"; returns n, or 0 when it failed.
int RegisterPort(const std::string& path, int wanted) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyEx(HKEY_CURRENT_USER, kPortsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) {
    std::fprintf(stderr, "instrument-sim: cannot open the ports key (error %d)\n", static_cast<int>(rc));
    return 0;
  }
  int n = wanted;
  if (n == 0) {
    // The first port without a value, or whose device is gone (an earlier run's pty).
    for (n = kDefaultCom; n <= kMaxCom; ++n) {
      const std::string held = ReadPort(key, n);
      if (held.empty() || ::access(held.c_str(), F_OK) != 0) break;
    }
    if (n > kMaxCom) {
      RegCloseKey(key);
      std::fprintf(stderr, "instrument-sim: no free COM port number\n");
      return 0;
    }
  }
  const std::string name = "COM" + std::to_string(n);
  rc = RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>(path.size() + 1));
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) {
    std::fprintf(stderr, "instrument-sim: cannot write %s (error %d)\n", name.c_str(), static_cast<int>(rc));
    return 0;
  }
  return n;
}

// Makes COMn the instrument port of the system configuration ("ComPort"
// under the program's system key), so that the program opens it at start.
bool SetInstrumentPort(int n) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Quorvel\\Velmora\\System", 0, nullptr,
                     REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const std::string value = std::to_string(n);
  const LONG rc = RegSetValueEx(key, "ComPort", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// Gives the program's settings the instrument's baseline as zero values
// ("dnullN"), where none is stored yet, so that the first run's ratios lie
// near 1 before any zero-point measurement.
void SetZeroValues(const std::vector<double>& baseline) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Quorvel\\Velmora\\Settings", 0, nullptr,
                     REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  for (std::size_t i = 0; i < baseline.size() && i < 10; ++i) {
    const std::string name = "dnull" + std::to_string(i + 1);
    if (RegQueryValueEx(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) continue;
    char value[64];
    std::snprintf(value, sizeof value, "%.3f", baseline[i]);
    RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                  static_cast<DWORD>(std::strlen(value) + 1));
  }
  RegCloseKey(key);
}

// Sizes the program's measurement matrix ("maximale Anzahl der
// Datenvektoren" of its system configuration) where no size is stored: a run
// the program clocks ends with its file when the matrix is full.
void SetMatrixSamples(int samples) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Quorvel\\Velmora\\System", 0, nullptr,
                     REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  const char* name = "maximale Anzahl der Datenvektoren";
  if (RegQueryValueEx(key, name, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    const std::string value = std::to_string(samples);
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                  static_cast<DWORD>(value.size() + 1));
  }
  RegCloseKey(key);
}

// Removes the entry again when it still names our pty.
void UnregisterPort(const std::string& path, int n) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kPortsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  if (ReadPort(key, n) == path) RegDeleteValue(key, ("COM" + std::to_string(n)).c_str());
  RegCloseKey(key);
}

}  // namespace

int main(int argc, char** argv) {
  Config config;
  config.clockStart = LocalNow();
  std::vector<Misbehaviour> faults;
  std::vector<std::pair<int, std::uint32_t>> parameters;
  bool registerPort = false;
  bool instrumentPort = false;
  int com = 0;
  int records = 3;
  int matrixSamples = 0;
  bool running = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (arg == "--register") {
      registerPort = true;
    } else if (arg == "--running") {
      running = true;
    } else if (arg == "--instrument-port") {
      instrumentPort = true;
    } else if (IntArg(arg, "--com=", 1, kMaxCom, &com) ||
               IntArg(arg, "--serial=", 1, 99999999, &config.serial) ||
               IntArg(arg, "--sensors=", 1, instrument_sim::wire::kMaxCount - 3, &config.sensors) ||
               IntArg(arg, "--records=", 0, instrument_sim::wire::kMaxDirectoryCount, &records) ||
               IntArg(arg, "--samples=", 10, 1000000, &matrixSamples) ||
               IntArg(arg, "--substance=", 1, 9, &config.substance)) {
    } else if (arg.rfind("--parameter=", 0) == 0) {
      const std::string spec = arg.substr(12);
      char* end = nullptr;
      const long code = std::strtol(spec.c_str(), &end, 10);
      const long long value = *end == '=' ? std::strtoll(end + 1, &end, 10) : -1;
      if (code < 1 || code > 127 || value < 0 || value > 0xFFFFFFFFll || *end != '\0') {
        std::fprintf(stderr, "instrument-sim: bad value in %s\n", arg.c_str());
        return 2;
      }
      parameters.emplace_back(static_cast<int>(code), static_cast<std::uint32_t>(value));
    } else if (arg.rfind("--firmware=", 0) == 0) {
      config.firmware = arg.substr(11);
    } else if (arg.rfind("--misbehave=", 0) == 0) {
      Misbehaviour m;
      std::string error;
      if (!instrument_sim::ParseMisbehaviour(arg.substr(12), &m, &error)) {
        std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
        return 2;
      }
      faults.push_back(m);
    } else {
      std::fprintf(stderr, "instrument-sim: unknown argument %s\n", arg.c_str());
      Usage();
      return 2;
    }
  }

  // SIGINT and SIGTERM are taken by sigtimedwait below, in no other thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  PtyRunner runner(config);
  runner.WithEngine([&](instrument_sim::Engine& e) {
    for (const auto& m : faults) e.AddMisbehaviour(m);
    for (const auto& [code, value] : parameters) e.SetParameterValue(code, value);
    // A few stored runs of the past days, so that the log has something to show.
    const std::int64_t now = instrument_sim::SecondsFromTimeStamp(config.clockStart);
    for (int k = records; k >= 1; --k)
      e.AddRecord(instrument_sim::TimeStampFromSeconds(now - k * 86400 + 3600 * (k % 5)), 90);
    if (running) e.StartOwnRun();
    return 0;
  });
  std::string error;
  if (!runner.Start(&error)) {
    std::fprintf(stderr, "instrument-sim: %s\n", error.c_str());
    return 1;
  }
  // Registered before the path is printed: whoever reads the path may use the port at once.
  int registered = 0;
  if (registerPort) {
    registered = RegisterPort(runner.SlavePath(), com);
    if (registered == 0) return 1;
    if (instrumentPort && !SetInstrumentPort(registered)) {
      std::fprintf(stderr, "instrument-sim: cannot set the instrument port\n");
      return 1;
    }
    if (instrumentPort && matrixSamples > 0) SetMatrixSamples(matrixSamples);
    if (instrumentPort) SetZeroValues(runner.WithEngine([](instrument_sim::Engine& e) { return e.ZeroValues(); }));
  }
  std::printf("%s\n", runner.SlavePath().c_str());
  std::fflush(stdout);
  const std::string model = runner.WithEngine([](instrument_sim::Engine& e) { return e.config().model; });
  std::fprintf(stderr, "instrument-sim: %s %d, firmware %s, on %s", model.c_str(), config.serial,
               config.firmware.c_str(), runner.SlavePath().c_str());
  if (registered) std::fprintf(stderr, " (COM%d)", registered);
  std::fprintf(stderr, "\n");

  const timespec tick{0, 200 * 1000 * 1000};
  while (true) {
    const int sig = sigtimedwait(&signals, nullptr, &tick);
    if (sig == SIGINT || sig == SIGTERM) break;
    if (runner.HungUp()) {
      std::fprintf(stderr, "instrument-sim: hung up as told\n");
      break;
    }
  }
  runner.Stop();
  if (registered) UnregisterPort(runner.SlavePath(), registered);
  return 0;
}
