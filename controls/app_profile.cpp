/*
 * Reads and writes named numbers and texts under a per-user registry key made of a maker, a
 * program and a section. The key is put together anew at each call from two names held in static
 * strings, so a change through SetAppProfile applies from the next access and moves no stored
 * values. Reads and writes open their own key and close it again, so no handle outlives a call. A
 * failed read gives the caller's default, a failed write or delete gives false.
 */
#include "controls/app_profile.h"

#include <vector>

#include "platform/registry.h"

namespace velmora::controls {
namespace {

// A static inside the function is built on first use, so it is ready even for a caller that runs
// during static initialisation.
std::string& Maker() {
  static std::string maker = "Quorvel";
  return maker;
}
std::string& Program() {
  static std::string program = "Velmora";
  return program;
}

std::string SectionKey(const std::string& section) { return AppProfileKey() + "\\" + section; }

}  // namespace

void SetAppProfile(const std::string& maker, const std::string& program) {
  Maker() = maker;
  Program() = program;
}
const std::string& AppProfileMaker() { return Maker(); }
const std::string& AppProfileName() { return Program(); }
std::string AppProfileKey() { return "Software\\" + Maker() + "\\" + Program(); }

int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, SectionKey(section).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return defaultValue;
  }
  DWORD type = 0, value = 0, size = sizeof(value);
  const LONG rc = RegQueryValueEx(key, entry.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // A value of another type under the same name, such as text, counts as missing.
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return defaultValue;
  return static_cast<int>(value);
}

bool WriteProfileInt(const std::string& section, const std::string& entry, int value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, SectionKey(section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  // Negative numbers survive the round trip: -1 is stored as 0xFFFFFFFF and cast back to -1 on
  // reading.
  const DWORD v = static_cast<DWORD>(value);
  const LONG rc = RegSetValueEx(key, entry.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, SectionKey(section).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return defaultValue;
  }
  DWORD type = 0, size = 0;
  std::string result = defaultValue;
  // With no buffer, this query only reports the type and the size needed.
  if (RegQueryValueEx(key, entry.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    // The extra zero byte ends a text that was stored without its terminator: 3 stored bytes get a
    // buffer of 4.
    std::vector<BYTE> data(size + 1, 0);
    if (RegQueryValueEx(key, entry.c_str(), nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
      // Copies up to the first null, so the stored terminator does not become part of the string.
      result.assign(reinterpret_cast<const char*>(data.data()));
    }
  }
  RegCloseKey(key);
  return result;
}

bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, SectionKey(section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG rc = RegSetValueEx(key, entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

bool DeleteProfileEntry(const std::string& section, const std::string& entry) {
  if (entry.empty()) return RegDeleteTree(HKEY_CURRENT_USER, SectionKey(section).c_str()) == ERROR_SUCCESS;
  HKEY key = nullptr;
  // Opens rather than creates, so deleting from a missing section returns false and leaves no
  // empty key behind.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, SectionKey(section).c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) {
    return false;
  }
  const LONG rc = RegDeleteValue(key, entry.c_str());
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

}  // namespace velmora::controls
