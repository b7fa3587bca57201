/*
 * Reads and writes typed values under one open registry key and keeps the outcome of the last
 * operation for the caller to ask about. Create or Open must succeed before values are accessed,
 * unless the object was built on an open key. Typed writers turn their value into bytes and pass
 * them to Set; typed readers fetch bytes through Query, then check type and length and replace the
 * last result when these do not fit. DWORD arrays pass through a separate pair of functions that
 * define their byte layout. EnumSubKeys is independent of the object and opens a key of its own.
 */
#include "data/registry_key.h"

#include <strings.h>

#include <cstring>

#include "platform/c_locale.h"

namespace {

constexpr DWORD kTextLimit = 200;
// Room for 1023 values behind the 2-byte count (2 + 4 * 1023 = 4094). A longer stored block makes
// the query in ReadDwordArray fail.
constexpr DWORD kArrayLimit = 4096;

// Appends the low byte first whatever the machine's byte order: 0x1234 in 2 bytes becomes 34 12.
// At most 4 bytes may be asked for, as a DWORD cannot be shifted by 32 bits.
void PutLe(std::vector<BYTE>& out, DWORD v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
// Reverse of PutLe. The caller has to make sure that p holds that many bytes.
DWORD GetLe(const BYTE* p, int bytes) {
  DWORD v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<DWORD>(p[i]) << (8 * i);
  return v;
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// The text of a value: up to its first zero or its stored length.
std::string TextOf(const std::vector<BYTE>& data) {
  std::size_t n = 0;
  while (n < data.size() && data[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(data.data()), n);
}

}  // namespace

std::vector<BYTE> SerializeDwordArray(const std::vector<DWORD>& values) {
  std::vector<BYTE> out;
  out.reserve(6 + 4 * values.size());
  // Exactly 65535 values must already take the long form, because 0xFFFF in the short count is its
  // marker. The values 1 and 2 give 02 00, 01 00 00 00, 02 00 00 00.
  if (values.size() < 0xFFFF) {
    PutLe(out, static_cast<DWORD>(values.size()), 2);
  } else {
    PutLe(out, 0xFFFF, 2);
    PutLe(out, static_cast<DWORD>(values.size()), 4);
  }
  for (DWORD v : values) PutLe(out, v, 4);
  return out;
}

bool DeserializeDwordArray(const BYTE* data, std::size_t size, std::vector<DWORD>& out) {
  if (size < 2) return false;
  std::size_t pos = 2;
  std::size_t count = GetLe(data, 2);
  if (count == 0xFFFF) {
    if (size < 6) return false;
    count = GetLe(data + 2, 4);
    pos = 6;
  }
  // Dividing the size avoids the overflow that count * 4 could have, and the test precedes resize
  // so that a wrong count allocates nothing. A 10-byte block allows (10 - 2) / 4 = 2 values.
  // Surplus bytes at the end are accepted.
  if (count > (size - pos) / 4) return false;  // bounded by the value's real size
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = GetLe(data + pos + 4 * i, 4);
  return true;
}

// Uses a local handle, so the key the object holds stays open. False means that the key could not
// be opened with full access, which includes missing rights. The last result changes only on
// failure.
bool CRegistryKey::KeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  LONG r = RegOpenKeyEx(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (r != ERROR_SUCCESS) {
    m_lastResult = r;
    return false;
  }
  RegCloseKey(key);
  return true;
}

bool CRegistryKey::Create(HKEY root, const std::string& path) {
  // The old handle has to go first, since the call below overwrites m_hKey and it could no longer
  // be closed.
  Close();
  DWORD disposition = 0;
  m_lastResult = RegCreateKeyEx(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                nullptr, &m_hKey, &disposition);
  m_lastType = 0;
  m_lastSize = 0;
  if (m_lastResult != ERROR_SUCCESS) m_hKey = nullptr;
  return m_lastResult == ERROR_SUCCESS;
}

bool CRegistryKey::Open(HKEY root, const std::string& path) {
  Close();
  m_path = path;
  m_lastResult = RegOpenKeyEx(root, path.c_str(), 0, KEY_ALL_ACCESS, &m_hKey);
  m_lastType = 0;
  m_lastSize = 0;
  // A null handle after a failure keeps Close from closing something that was never opened.
  if (m_lastResult != ERROR_SUCCESS) m_hKey = nullptr;
  return m_lastResult == ERROR_SUCCESS;
}

void CRegistryKey::Close() {
  if (m_hKey) RegCloseKey(m_hKey);
  // Cleared so that a second Close, or the destructor after it, does nothing.
  m_hKey = nullptr;
}

// The common read step. On success data is cut to the bytes stored; on failure it stays limit
// bytes long, so callers must test the return value first. The type and size reported by the
// system are kept either way, and the readers check m_lastType right afterwards.
bool CRegistryKey::Query(const std::string& name, std::vector<BYTE>& data, DWORD limit) {
  data.assign(limit, 0);
  DWORD type = REG_NONE, size = limit;
  m_lastResult = RegQueryValueEx(m_hKey, name.c_str(), nullptr, &type, data.data(), &size);
  m_lastType = type;
  m_lastSize = size;
  if (m_lastResult != ERROR_SUCCESS) return false;
  data.resize(size < limit ? size : limit);
  return true;
}

bool CRegistryKey::Set(const std::string& name, DWORD type, const BYTE* data, DWORD size) {
  m_lastResult = RegSetValueEx(m_hKey, name.c_str(), 0, type, data, size);
  m_lastType = type;
  m_lastSize = size;
  return m_lastResult == ERROR_SUCCESS;
}

bool CRegistryKey::ValueExists(const std::string& name) {
  DWORD type = REG_NONE, size = 0;
  // Without a data buffer the call only tells whether the value is there, so the length of the
  // value does not matter.
  m_lastResult = RegQueryValueEx(m_hKey, name.c_str(), nullptr, &type, nullptr, &size);
  m_lastType = 0;
  m_lastSize = 0;
  return m_lastResult == ERROR_SUCCESS;
}

bool CRegistryKey::WriteDword(const std::string& name, DWORD value) {
  BYTE b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<BYTE>(value >> (8 * i));
  return Set(name, REG_DWORD, b, 4);
}

bool CRegistryKey::WriteString(const std::string& name, const std::string& text) {
  return Set(name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
}

bool CRegistryKey::WriteFloat(const std::string& name, float value, DWORD type) {
  if (type == REG_BINARY) {
    BYTE b[4];
    std::memcpy(b, &value, 4);
    return Set(name, REG_BINARY, b, 4);
  }
  if (type == REG_SZ) return WriteString(name, platform::CFormat("%f", static_cast<double>(value)));
  // Nothing was written, so the last type and size still belong to the operation before.
  m_lastResult = ERROR_INVALID_PARAMETER;
  return false;
}

bool CRegistryKey::WriteDwordArray(const std::string& name, const std::vector<DWORD>& values) {
  std::vector<BYTE> block = SerializeDwordArray(values);
  return Set(name, REG_BINARY, block.data(), static_cast<DWORD>(block.size()));
}

bool CRegistryKey::ReadDword(const std::string& name, int& out) {
  std::vector<BYTE> data;
  if (!Query(name, data, 4)) return false;
  // A shorter value is caught by its length, a longer one already failed in Query. The type test
  // is needed because a text such as "123" with its zero is also 4 bytes long.
  if (data.size() != 4 || IsText(m_lastType) || m_lastType == REG_MULTI_SZ) {
    m_lastResult = ERROR_INVALID_DATA;
    return false;
  }
  out = static_cast<int>(GetLe(data.data(), 4));
  return true;
}

bool CRegistryKey::ReadWord(const std::string& name, unsigned short& out) {
  int v = 0;
  if (!ReadDword(name, v)) return false;
  // Keeps the low 16 bits: 65537 is read as 1.
  out = static_cast<unsigned short>(v & 0xFFFF);
  return true;
}

bool CRegistryKey::ReadString(const std::string& name, std::string& out) {
  std::vector<BYTE> data;
  if (!Query(name, data, kTextLimit)) return false;
  if (!IsText(m_lastType)) {
    m_lastResult = ERROR_INVALID_DATA;
    return false;
  }
  std::string text = TextOf(data);
  // The size reaches the limit only when no zero was found in the first 200 bytes.
  if (text.size() >= kTextLimit) {  // no room for the terminating zero
    m_lastResult = ERROR_MORE_DATA;
    return false;
  }
  out = std::move(text);
  return true;
}

bool CRegistryKey::ReadFloat(const std::string& name, float& out) {
  std::vector<BYTE> data;
  if (!Query(name, data, kTextLimit)) return false;
  if (IsText(m_lastType)) {
    out = static_cast<float>(platform::CStrtod(TextOf(data).c_str(), nullptr));
    return true;
  }
  // Other types are refused even at 4 bytes; the bits of a REG_DWORD are not taken for a float.
  if (m_lastType == REG_BINARY && data.size() == 4) {
    std::memcpy(&out, data.data(), 4);
    return true;
  }
  m_lastResult = ERROR_INVALID_DATA;
  return false;
}

// Takes the words "true" and "false" in either case, or a REG_DWORD where each nonzero number is
// true. Other texts fall through to ERROR_INVALID_DATA at the end, with out unchanged.
bool CRegistryKey::ReadBool(const std::string& name, bool& out) {
  std::vector<BYTE> data;
  if (!Query(name, data, kTextLimit)) return false;
  if (IsText(m_lastType)) {
    std::string text = TextOf(data);
    if (strcasecmp(text.c_str(), "false") == 0) {
      out = false;
      return true;
    }
    if (strcasecmp(text.c_str(), "true") == 0) {
      out = true;
      return true;
    }
  } else if (m_lastType == REG_DWORD && data.size() == 4) {
    out = GetLe(data.data(), 4) != 0;
    return true;
  }
  m_lastResult = ERROR_INVALID_DATA;
  return false;
}

bool CRegistryKey::ReadDwordArray(const std::string& name, std::vector<DWORD>& out) {
  std::vector<BYTE> data;
  if (!Query(name, data, kArrayLimit)) return false;
  std::vector<DWORD> values;
  if (m_lastType != REG_BINARY || !DeserializeDwordArray(data.data(), data.size(), values)) {
    m_lastResult = ERROR_INVALID_DATA;
    return false;
  }
  // The caller sets the wanted count by sizing out beforehand. With 3 elements, an archive of 5
  // gives its first 3 and one of 2 gives a 0 in third place; an empty out stays empty.
  const std::size_t expected = out.size();
  values.resize(expected, 0);
  out = std::move(values);
  return true;
}

bool CRegistryKey::EnumSubKeys(HKEY root, const std::string& path, std::vector<std::string>& out) {
  out.clear();
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  for (DWORD i = 0;; ++i) {
    char name[256];
    // Must be set anew in each pass, because the call replaces the buffer size with the length of
    // the name found.
    DWORD cch = sizeof(name);
    LONG r = RegEnumKeyEx(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_MORE_DATA) continue;  // a name beyond 255 characters is skipped
    if (r != ERROR_SUCCESS) break;       // no more items, or the key went away
    out.emplace_back(name, cch);
  }
  RegCloseKey(key);
  return true;
}
