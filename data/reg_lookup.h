#pragma once
// The loaders' lookup order: a value is taken from HKEY_CURRENT_USER, else
// from HKEY_LOCAL_MACHINE, else the built-in default.
#include <string>

#include "data/datei.h"

class CRegLookup {
 public:
  enum Source { kUser, kMachine, kDefault };

  explicit CRegLookup(const std::string& path) {
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &m_user) != ERROR_SUCCESS) m_user = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &m_machine) != ERROR_SUCCESS)
      m_machine = nullptr;
  }
  CRegLookup(const CRegLookup&) = delete;
  CRegLookup& operator=(const CRegLookup&) = delete;
  ~CRegLookup() {
    if (m_user) RegCloseKey(m_user);
    if (m_machine) RegCloseKey(m_machine);
  }

  // True when found under either root; out unchanged otherwise.
  template <typename T>
  bool Find(const std::string& name, T& out, Source* source = nullptr) {
    if (m_user && CDatei::GetRegValue(m_user, name.c_str(), out, 0) == ERROR_SUCCESS) {
      if (source) *source = kUser;
      return true;
    }
    if (m_machine && CDatei::GetRegValue(m_machine, name.c_str(), out, 0) == ERROR_SUCCESS) {
      if (source) *source = kMachine;
      return true;
    }
    if (source) *source = kDefault;
    return false;
  }
  bool FindBlock(const std::string& name, void* block, DWORD size) {
    return (m_user && CDatei::GetRegValue(m_user, name.c_str(), block, size, 0) == ERROR_SUCCESS) ||
           (m_machine && CDatei::GetRegValue(m_machine, name.c_str(), block, size, 0) == ERROR_SUCCESS);
  }
  // The value, or the default when neither root has it.
  template <typename T, typename D>
  Source Read(const std::string& name, T& out, D fallback) {
    Source source = kDefault;
    if (!Find(name, out, &source)) out = static_cast<T>(fallback);
    return source;
  }
  // From HKEY_CURRENT_USER only.
  template <typename T, typename D>
  void ReadUser(const std::string& name, T& out, D fallback) {
    if (!m_user || CDatei::GetRegValue(m_user, name.c_str(), out, 0) != ERROR_SUCCESS) out = static_cast<T>(fallback);
  }

 private:
  HKEY m_user = nullptr;
  HKEY m_machine = nullptr;
};

// A bool setting kept in a byte.
inline void ReadFlag(CRegLookup& reg, const std::string& name, BYTE& out, bool fallback) {
  bool v = fallback;
  reg.Read(name, v, fallback);
  out = v ? 1 : 0;
}

// The key path in string resource id, or the fallback when the language
// library has none.
std::string KeyPathFromResource(UINT id, const char* fallback);
// Creates or opens path under HKEY_CURRENT_USER for writing; on failure shows
// the system's text and gives null.
HKEY CreateSaveKey(const std::string& path);
