// kdx-sim: plays the KDX unit on a pseudo-terminal until interrupted.
//
//   kdx-sim [--firmware 2.40] [--speed N] [--link PATH] [--com N]
//           [--drop] [--late MS] [--garbage] [--truncate] [--hangup]
//           [--error 128..133] [--fail-sections MASK]
//           [--standby] [--temperature-reports MS] [--temperature C]
//
// It prints the terminal's path; --link also makes a symbolic link to it and
// --com N maps COMN to it in the user's registry (key Software\Quorvel\Ports
// of HKEY_CURRENT_USER), so that the program finds the unit on that port.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com_ports.h"
#include "platform/registry.h"
#include "tools/kdx-sim/unit_runner.h"

namespace {

// The handler only sets this flag, because hardly anything else is allowed inside a signal
// handler. The loop in main looks at it every 100 ms and leaves the shutdown to ordinary code.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: kdx-sim [--firmware V] [--speed N] [--link PATH] [--com N] [--drop] [--late MS]\n"
               "               [--garbage] [--truncate] [--hangup] [--error B] [--fail-sections MASK]\n"
               "               [--standby] [--temperature-reports MS] [--temperature C]\n");
  return 2;
}

// Creates the key when it is missing and writes the path as a text value, so --com 7 gives a value
// named COM7. The stored size counts the closing zero, as REG_SZ data requires. The value stays in
// the registry when the program ends.
bool MapCom(int n, const std::string& path) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, platform::kComPortsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                     nullptr) != ERROR_SUCCESS)
    return false;
  const std::string name = "COM" + std::to_string(n);
  const LONG rc = RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                static_cast<DWORD>(path.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  kdxsim::UnitConfig config;
  kdxsim::Faults faults;
  std::string link;
  int com = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the option and moves i past it. At the end of the list it gives
    // null, so the condition of that option fails and the chain falls through to Usage: a closing
    // --speed without a number ends the program with code 2.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--firmware" && (v = value())) config.firmware = static_cast<float>(std::atof(v));
    else if (a == "--speed" && (v = value())) config.cycleSpeed = static_cast<unsigned>(std::max(1, std::atoi(v)));
    else if (a == "--link" && (v = value())) link = v;
    else if (a == "--com" && (v = value())) com = std::atoi(v);
    else if (a == "--drop") faults.dropReplies = true;
    else if (a == "--late" && (v = value())) faults.lateMs = static_cast<std::uint32_t>(std::atoi(v));
    else if (a == "--garbage") faults.garbage = true;
    else if (a == "--truncate") faults.truncate = true;
    else if (a == "--hangup") faults.hangUpOnCommand = true;
    else if (a == "--error" && (v = value())) faults.errorByte = static_cast<std::uint8_t>(std::atoi(v));
    else if (a == "--standby") config.initialStatus = kdxsim::kStatusReady;
    else if (a == "--temperature-reports" && (v = value()))
      config.temperatureReportMs = static_cast<std::uint32_t>(std::max(0, std::atoi(v)));
    else if (a == "--temperature" && (v = value())) config.temperature = std::atoi(v);
    else if (a == "--fail-sections" && (v = value()))
      faults.failingSections = static_cast<std::uint8_t>(std::strtoul(v, nullptr, 0));
    else return Usage();
  }

  kdxsim::UnitRunner runner(config);
  // The faults are in the engine before Start, so they apply from the first command received.
  runner.WithEngine([&](kdxsim::UnitEngine& e) { e.faults() = faults; });
  if (runner.Start() != ERROR_SUCCESS) {
    std::fprintf(stderr, "kdx-sim: cannot open a pseudo-terminal\n");
    return 1;
  }
  // symlink fails when the name exists, so a link left by an earlier run has to go first.
  if (!link.empty()) {
    ::unlink(link.c_str());
    if (::symlink(runner.SlavePath().c_str(), link.c_str()) != 0) {
      std::fprintf(stderr, "kdx-sim: cannot link %s: %s\n", link.c_str(), std::strerror(errno));
      return 1;
    }
  }
  if (com > 0 && !MapCom(com, runner.SlavePath())) {
    std::fprintf(stderr, "kdx-sim: cannot map COM%d\n", com);
    return 1;
  }
  // Printed after the link and the port mapping are in place, so whoever reads the path can use
  // them at once. Without the flush the line would stay in the buffer when stdout is a pipe.
  std::printf("%s\n", runner.SlavePath().c_str());
  std::fflush(stdout);

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!g_stop && !runner.HungUp()) ::usleep(100000);
  runner.Stop();
  if (!link.empty()) ::unlink(link.c_str());
  return 0;
}
