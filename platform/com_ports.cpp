/*
 * Merges two sources of serial ports, the registry mapping and the device folder, into one
 * numbering. MappedPorts reads the key, and FoundPorts then numbers the devices around those
 * entries, so it needs the mapping first. Both public questions, one port's path and the whole
 * list, use these same steps, which keeps their answers in agreement. Nothing is cached: each call
 * reads the registry and, where needed, the folder again.
 */
#include "platform/com_ports.h"

#include <algorithm>
#include <strings.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/registry.h"

namespace platform {

namespace {

constexpr int kMaxPortNumber = 999;
constexpr DWORD kMaxPath = 4096;

// "COMn" with n in 1..999 written without leading zeros; else 0.
int PortNumberOfName(const char* name) {
  if (strncasecmp(name, "COM", 3) != 0) return 0;
  const char* digits = name + 3;
  const std::size_t len = std::strlen(digits);
  // "COM7" and "com12" give 7 and 12; "COM", "COM07" and "COM1000" give 0. Three digits at most
  // also keep n from overflowing.
  if (len == 0 || len > 3 || digits[0] == '0') return 0;
  int n = 0;
  for (const char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    n = n * 10 + (*p - '0');
  }
  return n;
}

// A mapping is taken only as an absolute path of sensible length.
std::optional<std::string> PathOfValue(DWORD type, const char* data, DWORD size) {
  if (type != REG_SZ || size == 0) return std::nullopt;
  // Registry data may come with or without its terminating zero, so the text ends at the first
  // zero or at size, whichever comes first.
  std::string path(data, strnlen(data, size));
  if (path.empty() || path[0] != '/') return std::nullopt;
  return path;
}

// Every valid "COMn" value of the key.
std::map<int, std::string> MappedPorts() {
  std::map<int, std::string> ports;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kComPortsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return ports;
  std::vector<char> data(kMaxPath);
  for (DWORD i = 0;; ++i) {
    char name[64];
    // Both lengths go in as the buffer's capacity and come back as the used length, so they are
    // set anew for each value.
    DWORD nameLen = sizeof name;
    DWORD type = REG_NONE;
    DWORD size = kMaxPath;
    const LONG rc = RegEnumValue(key, i, name, &nameLen, nullptr, &type,
                                 reinterpret_cast<BYTE*>(data.data()), &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;  // a name or path too long for a port
    const int n = PortNumberOfName(name);
    if (n < 1) continue;
    if (auto path = PathOfValue(type, data.data(), size)) ports[n] = *path;
  }
  RegCloseKey(key);
  return ports;
}

std::optional<std::string> MappedPort(int n) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kComPortsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  std::vector<char> data(kMaxPath);
  DWORD type = REG_NONE;
  DWORD size = kMaxPath;
  const std::string name = "COM" + std::to_string(n);
  const LONG rc = RegQueryValueEx(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  // Closed before the result is looked at, so that both ways out release the key.
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return PathOfValue(type, data.data(), size);
}

// Index of "<prefix><digits>", or -1.
int DeviceIndex(const std::string& name, const char* prefix) {
  const std::size_t len = std::strlen(prefix);
  // At least one and at most four digits: "ttyUSB0" gives 0, while "ttyUSB" and "ttyUSB12345" give
  // -1.
  if (name.compare(0, len, prefix) != 0 || name.size() == len || name.size() > len + 4) return -1;
  int n = 0;
  for (std::size_t i = len; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// The serial devices of the folder, numbered, without those the key names.
std::map<int, std::string> FoundPorts(const std::string& devDir, const std::map<int, std::string>& mapped) {
  std::map<int, std::string> found;
  std::vector<std::pair<int, std::string>> usb, acm;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives no entries instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(devDir, ec)) {
    const std::string name = entry.path().filename().string();
    const std::string path = devDir + "/" + name;
    int k;
    if ((k = DeviceIndex(name, "ttyS")) >= 0) {
      // ttyS0 becomes COM1; ttyS999 would be COM1000 and is left out.
      if (k + 1 <= kMaxPortNumber) found[k + 1] = path;
    } else if ((k = DeviceIndex(name, "ttyUSB")) >= 0) {
      usb.emplace_back(k, path);
    } else if ((k = DeviceIndex(name, "ttyACM")) >= 0) {
      acm.emplace_back(k, path);
    }
  }
  auto isMappedPath = [&](const std::string& path) {
    return std::any_of(mapped.begin(), mapped.end(), [&](const auto& m) { return m.second == path; });
  };
  for (auto it = found.begin(); it != found.end();) {
    // The mapping wins twice: a device gives way when its number is taken, and also when its path
    // is already listed under another number. erase returns the next valid iterator.
    if (mapped.count(it->first) || isMappedPath(it->second)) it = found.erase(it);
    else ++it;
  }
  // Numbering goes on above the highest number in use. With ttyS0 and ttyS3 found and COM7 mapped,
  // the first USB device becomes COM8.
  int next = 1;
  if (!found.empty()) next = std::max(next, found.rbegin()->first + 1);
  if (!mapped.empty()) next = std::max(next, mapped.rbegin()->first + 1);
  // A folder is listed in no fixed order. Sorting by the numeric index makes the numbers
  // repeatable and puts ttyUSB2 before ttyUSB10.
  std::sort(usb.begin(), usb.end());
  std::sort(acm.begin(), acm.end());
  for (const auto* list : {&usb, &acm}) {
    for (const auto& [index, path] : *list) {
      if (isMappedPath(path) || next > kMaxPortNumber) continue;
      found[next++] = path;
    }
  }
  return found;
}

}  // namespace

namespace detail {

std::string ComPortPathIn(int n, const std::string& devDir) {
  if (n < 1 || n > kMaxPortNumber) return {};
  if (auto mapped = MappedPort(n)) return *mapped;
  const auto found = FoundPorts(devDir, MappedPorts());
  if (auto it = found.find(n); it != found.end()) return it->second;
  // The last resort is built without looking whether the device exists: COM5 gives ttyS4 in the
  // folder, and opening it shows the rest.
  return devDir + "/ttyS" + std::to_string(n - 1);
}

std::vector<ComPort> EnumerateComPortsIn(const std::string& devDir) {
  std::map<int, std::string> all = MappedPorts();
  // emplace leaves an existing entry alone, so a mapped path is never replaced. FoundPorts has
  // finished with the map before the loop adds to it.
  for (auto& [n, path] : FoundPorts(devDir, all)) all.emplace(n, path);
  std::vector<ComPort> ports;
  for (auto& [n, path] : all) ports.push_back({n, path});
  return ports;
}

}  // namespace detail

std::string ComPortPath(int n) { return detail::ComPortPathIn(n, "/dev"); }

std::vector<ComPort> EnumerateComPorts() { return detail::EnumerateComPortsIn("/dev"); }

}  // namespace platform
