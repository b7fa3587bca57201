#pragma once
// Helpers of the KDX unit tests: COM numbers mapped to pseudo-terminals, and
// a bounded wait for a condition another thread makes true.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/com_ports.h"
#include "platform/registry.h"

namespace kdxtest {

// Makes COMn the device at path (the test's own registry).
inline bool MapComPort(int n, const std::string& path) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, platform::kComPortsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                     &key, nullptr) != ERROR_SUCCESS)
    return false;
  const std::string name = "COM" + std::to_string(n);
  const LONG rc = RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                static_cast<DWORD>(path.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// Polls cond until it holds or the limit passed (a bound for failures only).
inline bool WaitUntil(const std::function<bool()>& cond,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace kdxtest
