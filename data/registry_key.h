#pragma once
// CRegistryKey: one open registry key with typed value access. Every value
// operation keeps its system result, type and size of the last value.
#include <string>
#include <vector>

#include "platform/registry.h"

class CRegistryKey {
 public:
  explicit CRegistryKey(HKEY initial = nullptr) : m_hKey(initial) {}
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;
  virtual ~CRegistryKey() { Close(); }

  // Opens and closes the path again; leaves no key open.
  bool KeyExists(HKEY root, const std::string& path);
  // Creates or opens the path and keeps it open.
  bool Create(HKEY root, const std::string& path);
  bool Open(HKEY root, const std::string& path);
  void Close();

  bool ValueExists(const std::string& name);
  bool WriteDword(const std::string& name, DWORD value);
  bool WriteString(const std::string& name, const std::string& text);
  // type REG_BINARY: the 4 raw bytes; REG_SZ: the text "%f"; else nothing.
  bool WriteFloat(const std::string& name, float value, DWORD type);
  // REG_BINARY in the archive form of a DWORD array.
  bool WriteDwordArray(const std::string& name, const std::vector<DWORD>& values);

  // A 4-byte value (REG_DWORD or 4 binary bytes; texts fail).
  bool ReadDword(const std::string& name, int& out);
  bool ReadWord(const std::string& name, unsigned short& out);
  // A text of at most 199 characters.
  bool ReadString(const std::string& name, std::string& out);
  bool ReadFloat(const std::string& name, float& out);
  bool ReadBool(const std::string& name, bool& out);
  // Loads a REG_BINARY archive of a DWORD array into out, which keeps the size
  // it had before the call (missing elements 0, surplus dropped). Fails on a
  // value of another type or a malformed archive.
  bool ReadDwordArray(const std::string& name, std::vector<DWORD>& out);

  // Names of the subkeys of root\path in enumeration order.
  static bool EnumSubKeys(HKEY root, const std::string& path, std::vector<std::string>& out);

  LONG GetLastResult() const { return m_lastResult; }
  DWORD GetLastType() const { return m_lastType; }
  DWORD GetLastSize() const { return m_lastSize; }
  HKEY GetKey() const { return m_hKey; }
  const std::string& GetPath() const { return m_path; }

 private:
  bool Query(const std::string& name, std::vector<BYTE>& data, DWORD limit);
  bool Set(const std::string& name, DWORD type, const BYTE* data, DWORD size);

  LONG m_lastResult = ERROR_SUCCESS;
  DWORD m_lastType = REG_NONE;
  DWORD m_lastSize = 0;
  HKEY m_hKey = nullptr;
  std::string m_path;
};

// The archive form of a DWORD array: a 16-bit little-endian count (0xFFFF
// followed by a 32-bit count from 65535 on), then the values, 32-bit
// little-endian.
std::vector<BYTE> SerializeDwordArray(const std::vector<DWORD>& values);
// False when the block is too short for its count.
bool DeserializeDwordArray(const BYTE* data, std::size_t size, std::vector<DWORD>& out);
