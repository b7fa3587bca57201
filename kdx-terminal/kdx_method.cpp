/*
 * Keeps named parameter sets in the registry, one key of decimal texts per set, and moves them to
 * and from .red files. CKdxRegKey holds at most one open key; CKdxSettings opens the key it needs,
 * works through it and closes it again. The table from MethodValues ties stored names to record
 * fields, so reading, writing, export and import walk the same list. ReadMethod and WriteMethod
 * take their key from the ActiveConfig value, not from a name passed in, so SetActiveConfig has to
 * come before them when another method is meant.
 */
#include "kdx-terminal/kdx_method.h"

// .red files are 8-bit text; no wide-character conversion is wanted.
#define SI_NO_CONVERSION
// The packaged header keeps the template bodies behind this switch.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/c_locale.h"
#include "platform/file_read.h"
#include "platform/text_codec.h"
#include "platform/text_file.h"
#include "platform/ui_services.h"

namespace kdx {
namespace {

// DELETE is not among these rights, so removing a key goes by root and path in DeleteKeyTree, not
// through m_key.
constexpr REGSAM kAccess = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS;
// Counts the terminator too, so 199 characters fit. A longer value makes the query in ReadString
// fail and then counts as unreadable.
constexpr DWORD kMaxStringBytes = 200;
// Largest .red file imported: one method of 18 values is far below 1 KB.
constexpr std::size_t kMaxMethodFileBytes = std::size_t{64} << 10;

std::string Upper(const std::string& s) {
  std::string u = s;
  // toupper is undefined for negative values, which a plain char can hold for bytes from 0x80 up;
  // hence the cast to unsigned char first.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The path ends in a backslash, and an empty name yields the path of the settings key itself.
std::string MethodKey(const std::string& name) { return std::string(kSettingsKey) + name + "\\"; }

}  // namespace

// The constructor runs this too. The comment is the one member left as it was.
void CKdxMethodParams::Reset() {
  samplingFlow = 0;
  name.clear();
  sections = 0;
  samplingTime = postSamplingTime = desorptionTime = injectionTime = cleaningTime = coolingTime = 0;
  samplingTemperature = desorptionTemperature = injectionTemperature = cleaningTemperature = 0;
  valveConfig = 0;
  firmware = 0.0f;
  shortInjection = autoStart = cycleTime = cyclicOperation = 0;
  detectorLineTemperature = samplingLineTemperature = 0;
  const bool initial[5] = {true, true, true, false, false};
  for (int i = 0; i < 5; ++i) flags[i] = initial[i];
}

// The mask is replaced, not merged: a source with 0x10 copies its comment and leaves the unit
// values here alone, yet sections becomes 0x10 afterwards. A mask of 0x18 copies both parts. The
// flags are not copied under any mask.
void CKdxMethodParams::AssignMasked(const CKdxMethodParams& s) {
  if (s.sections & kSectionUnit) {
    samplingFlow = s.samplingFlow;
    samplingTime = s.samplingTime;
    postSamplingTime = s.postSamplingTime;
    desorptionTime = s.desorptionTime;
    injectionTime = s.injectionTime;
    cleaningTime = s.cleaningTime;
    coolingTime = s.coolingTime;
    samplingTemperature = s.samplingTemperature;
    desorptionTemperature = s.desorptionTemperature;
    injectionTemperature = s.injectionTemperature;
    cleaningTemperature = s.cleaningTemperature;
    shortInjection = s.shortInjection;
    autoStart = s.autoStart;
    cycleTime = s.cycleTime;
    cyclicOperation = s.cyclicOperation;
    detectorLineTemperature = s.detectorLineTemperature;
    samplingLineTemperature = s.samplingLineTemperature;
  }
  if (s.sections & kSectionComment) comment = s.comment;
  name = s.name;
  sections = s.sections;
  valveConfig = s.valveConfig;
  firmware = s.firmware;
}

// Order matters. The first kStoredValues entries need a non-null field, because the write, export
// and import loops use it unchecked; a new stored value goes before "Injectionsignal" and raises
// kStoredValues. The names are the keys in the registry and in .red files, so a changed spelling
// no longer finds existing values.
const std::vector<MethodValue>& MethodValues() {
  using P = CKdxMethodParams;
  static const std::vector<MethodValue> values = {
      {"Abkuehlzeit", "310", &P::coolingTime},
      {"Desorptionstemperatur", "200", &P::desorptionTemperature},
      {"Desorbtionszeit", "110", &P::desorptionTime},
      {"Injektionstemperatur", "200", &P::injectionTemperature},
      {"Injektionszeit", "60", &P::injectionTime},
      {"Nachsammelzeit", "30", &P::postSamplingTime},
      {"Reinigungstemperatur", "220", &P::cleaningTemperature},
      {"Reinigungszeit", "60", &P::cleaningTime},
      {"Sammelfluss", "300", &P::samplingFlow},
      {"Sammeltemperatur", "25", &P::samplingTemperature},
      {"Sammelzeit", "30", &P::samplingTime},
      {"TemperaturTRL_D", "100", &P::detectorLineTemperature},
      {"TemperaturTRL_S", "100", &P::samplingLineTemperature},
      {"Zykluslauf", "0", &P::cyclicOperation},
      {"Zykluszeit", "0", &P::cycleTime},
      {"ShortInjection", "0", &P::shortInjection},
      {"AutoStart", "0", &P::autoStart},
      {"VentilConfig", "2", &P::valveConfig},
      {"Injectionsignal", "0", nullptr},
      {"ReadOnly", "1", nullptr},
  };
  return values;
}

// The limit counts bytes: 127 pass, 128 do not. A backslash is refused because it would make a key
// within a key.
bool IsValidMethodName(const std::string& name) {
  if (name.empty() || name.size() > kMaxMethodName) return false;
  // Read as unsigned, the bytes of non-ASCII characters are 0x80 or more and pass; as negative
  // chars they would fall below 0x20 and be refused.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\') return false;
  return true;
}

bool SameMethodName(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// ---- CKdxRegKey ----

CKdxRegKey::~CKdxRegKey() { Close(); }

// Uses a handle of its own, so a key already open in m_key stays open.
bool CKdxRegKey::KeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  m_lResult = RegOpenKeyEx(root, path.c_str(), 0, kAccess, &key);
  if (m_lResult != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Succeeds as well when the key is already there. The handle is closed again, so a caller that
// wants to write must call Open next.
bool CKdxRegKey::Create(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  m_lResult = RegCreateKeyEx(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, nullptr, &key,
                             nullptr);
  if (m_lResult != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Closing first keeps a second Open from leaking the earlier handle, which lets WriteDefaults go
// from key to key. On failure no key is open, while m_root and m_path still describe the last one
// opened.
bool CKdxRegKey::Open(HKEY root, const std::string& path) {
  Close();
  m_lResult = RegOpenKeyEx(root, path.c_str(), 0, kAccess, &m_key);
  if (m_lResult != ERROR_SUCCESS) {
    m_key = nullptr;
    return false;
  }
  m_root = root;
  m_path = path;
  return true;
}

void CKdxRegKey::Close() {
  if (m_key) RegCloseKey(m_key);
  m_key = nullptr;
}

// Without a data buffer the query only asks for type and size, so a value of any type or length
// counts as existing.
bool CKdxRegKey::ValueExists(const std::string& name) {
  if (!m_key) return false;
  DWORD type = 0, size = 0;
  m_lResult = RegQueryValueEx(m_key, name.c_str(), nullptr, &type, nullptr, &size);
  return m_lResult == ERROR_SUCCESS;
}

bool CKdxRegKey::WriteString(const std::string& name, const std::string& text) {
  if (!m_key) return false;
  // The size of a REG_SZ value includes its terminating zero, hence the + 1.
  m_lResult = RegSetValueEx(m_key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1));
  return m_lResult == ERROR_SUCCESS;
}

// On failure *out is untouched, which lets callers keep a default in it. Numbers and binary values
// are refused by type.
bool CKdxRegKey::ReadString(const std::string& name, std::string* out) {
  if (!m_key) return false;
  BYTE buf[kMaxStringBytes + 1] = {};
  DWORD size = kMaxStringBytes;
  DWORD type = 0;
  m_lResult = RegQueryValueEx(m_key, name.c_str(), nullptr, &type, buf, &size);
  if (m_lResult != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // A stored text may lack its terminator. "310" saved as 3 bytes gets its zero at buf[3]; a full
  // 200 bytes get it at buf[200], the spare byte of the buffer.
  buf[std::min(size, kMaxStringBytes)] = 0;
  *out = reinterpret_cast<const char*>(buf);
  return true;
}

// Returns false both when the key cannot be opened and when it has no subkeys. Being static, it
// leaves m_lResult alone.
bool CKdxRegKey::EnumSubKeys(HKEY root, const std::string& path, std::vector<std::string>* names) {
  names->clear();
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, kAccess, &key) != ERROR_SUCCESS) return false;
  for (DWORD i = 0;; ++i) {
    char name[129];
    // The call overwrites len with the length found, so it is set anew for each key. 128 includes
    // the terminator, which leaves room for the 127 bytes of kMaxMethodName.
    DWORD len = 128;
    const LONG rc = RegEnumKeyEx(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;  // a name longer than the buffer is skipped
    if (rc != ERROR_SUCCESS) break;
    names->emplace_back(name, len);
  }
  RegCloseKey(key);
  return !names->empty();
}

// Removes the key with everything below it. The paths built here end in a backslash, which is
// stripped so that the last part names the key.
bool CKdxRegKey::DeleteKeyTree(HKEY root, const std::string& path) {
  std::string p = path;
  while (!p.empty() && p.back() == '\\') p.pop_back();
  m_lResult = RegDeleteTree(root, p.c_str());
  return m_lResult == ERROR_SUCCESS;
}

// ---- CKdxSettings ----

CKdxSettings::CKdxSettings() : CKdxRegKey(HKEY_CURRENT_USER) {
  // A failure shows a message but the object still exists; DefaultsWritten tells the caller about
  // it.
  m_bDefaults = WriteDefaults();
  if (!m_bDefaults) platform::MessageBoxId(IDS_REGISTRY_WRITE_FAILED, MB_OK | MB_ICONSTOP);
}

CKdxSettings::~CKdxSettings() = default;

// Fills gaps only: values already present are kept, so it can run at every start. Just the default
// method gets the full table, including ReadOnly "1", which bars it from being renamed or deleted.
bool CKdxSettings::WriteDefaults() {
  const std::string defaultKey = MethodKey(kDefaultMethod);
  if (!KeyExists(HKEY_CURRENT_USER, defaultKey) && !Create(HKEY_CURRENT_USER, defaultKey)) return false;
  // The machine-wide VentilConfig, if readable, replaces "2" as the default. With "3" there, a
  // user without the value gets "3"; a user who has one keeps it.
  std::string valve = "2";
  if (Open(HKEY_LOCAL_MACHINE, defaultKey)) {
    std::string v;
    if (ReadString("VentilConfig", &v)) valve = v;
    Close();
  }
  if (!Open(HKEY_CURRENT_USER, defaultKey)) return false;
  for (const MethodValue& v : MethodValues()) {
    if (ValueExists(v.name)) continue;
    const std::string text = std::string(v.name) == "VentilConfig" ? valve : v.defaultText;
    if (!WriteString(v.name, text)) return false;
  }
  if (!Open(HKEY_CURRENT_USER, kSettingsKey)) return false;
  if (!ValueExists("ActiveConfig") && !WriteString("ActiveConfig", kDefaultMethod)) return false;
  if (!Open(HKEY_CURRENT_USER, kRootKey)) return false;
  if (!ValueExists("Baudrate") && !WriteString("Baudrate", "")) return false;
  if (!ValueExists("ComPort") && !WriteString("ComPort", "0")) return false;
  Close();
  return true;
}

bool CKdxSettings::EnumMethods(std::vector<std::string>* names) {
  return EnumSubKeys(HKEY_CURRENT_USER, kSettingsKey, names);
}

bool CKdxSettings::GetActiveConfig(std::string* name) {
  if (!Open(HKEY_CURRENT_USER, kSettingsKey)) return false;
  const bool ok = ReadString("ActiveConfig", name);
  Close();
  return ok;
}

// Does not check that the method exists. Import and rename rely on this: they set the name first
// and let WriteMethod create the key.
bool CKdxSettings::SetActiveConfig(const std::string& name) {
  if (!Open(HKEY_CURRENT_USER, kSettingsKey)) return false;
  const bool ok = WriteString("ActiveConfig", name);
  Close();
  return ok;
}

bool CKdxSettings::MethodExists(const std::string& name) {
  std::vector<std::string> names;
  EnumMethods(&names);
  for (const std::string& n : names)
    if (SameMethodName(n, name)) return true;
  return false;
}

// If no active method can be opened, the record is unchanged. Otherwise only the name and the
// fields of the table are set; comment, mask, version and flags stay.
bool CKdxSettings::ReadMethod(CKdxMethodParams& record) {
  std::string active;
  if (!GetActiveConfig(&active) || !IsValidMethodName(active)) return false;
  if (!Open(HKEY_CURRENT_USER, MethodKey(active))) return false;
  for (const MethodValue& v : MethodValues()) {
    if (!v.field) continue;
    std::string text;
    // Missing, overlong and non-string values all end up here with the table's default, for
    // example 300 for Sammelfluss.
    if (!ReadString(v.name, &text)) text = v.defaultText;
    record.*v.field = std::atoi(text.c_str());
  }
  Close();
  record.name = active;
  return true;
}

// The key comes from ActiveConfig; record.name is not used. Writing stops at the first failure,
// and values written before it remain.
bool CKdxSettings::WriteMethod(const CKdxMethodParams& record) {
  std::string active;
  if (!GetActiveConfig(&active) || !IsValidMethodName(active)) return false;
  const std::string key = MethodKey(active);
  if (!Open(HKEY_CURRENT_USER, key)) {
    if (!Create(HKEY_CURRENT_USER, key) || !Open(HKEY_CURRENT_USER, key)) {
      platform::MessageBoxId(IDS_REGISTRY_READ_FAILED, MB_OK | MB_ICONSTOP);
      return false;
    }
  }
  bool ok = true;
  for (std::size_t i = 0; i < kStoredValues && ok; ++i) {
    const MethodValue& v = MethodValues()[i];
    ok = WriteString(v.name, std::to_string(record.*v.field));
  }
  Close();
  return ok;
}

// Only the exact text "1" protects a method. A missing value or a key that cannot be opened counts
// as writable, and WriteMethod stores no ReadOnly, so methods it creates can be renamed and
// deleted.
bool CKdxSettings::IsWritable(const std::string& name) {
  if (!Open(HKEY_CURRENT_USER, MethodKey(name))) return true;
  std::string text;
  const bool readOnly = ReadString("ReadOnly", &text) && text == "1";
  Close();
  return !readOnly;
}

bool CKdxSettings::RenameMethod(const std::string& oldName, const std::string& newName) {
  if (!IsWritable(oldName)) {
    platform::MessageBoxId(IDS_CANNOT_RENAME_METHOD, MB_OK | MB_ICONSTOP);
    return false;
  }
  if (!IsValidMethodName(newName)) {
    platform::MessageBoxId(IDS_INVALID_METHOD_NAME, MB_OK | MB_ICONSTOP);
    return false;
  }
  // Another method of the same name (without regard to case) would be merged.
  if (!SameMethodName(oldName, newName) && MethodExists(newName)) {
    platform::MessageBoxId(IDS_METHOD_EXISTS, MB_OK | MB_ICONSTOP);
    return false;
  }
  // ReadMethod loads the active method, so oldName has to be the active one. The values must be in
  // memory before the old key goes. Deleting before writing also lets a change of case alone,
  // "abc" to "ABC", create the key in its new spelling.
  CKdxMethodParams record;
  if (!ReadMethod(record)) return false;
  DeleteKeyTree(HKEY_CURRENT_USER, MethodKey(oldName));
  if (!SetActiveConfig(newName)) return false;
  return WriteMethod(record);
}

bool CKdxSettings::DeleteMethod(const std::string& name, const std::string& newActive) {
  if (!IsWritable(name)) {
    platform::MessageBoxId(IDS_CANNOT_DELETE_METHOD, MB_OK | MB_ICONSTOP);
    return false;
  }
  // The name check must precede the deletion: an empty name would lead to the settings key and
  // take every method with it.
  if (!IsValidMethodName(name) || !DeleteKeyTree(HKEY_CURRENT_USER, MethodKey(name))) return false;
  return SetActiveConfig(newActive);
}

bool CKdxSettings::ExportMethods(const std::string& path) {
  CKdxMethodParams record;
  if (!ReadMethod(record)) return false;
  CSimpleIniA ini;
  // Gives lines such as Sammelfluss=300, without blanks around the equals sign.
  ini.SetSpaces(false);
  for (std::size_t i = 0; i < kStoredValues; ++i) {
    const MethodValue& v = MethodValues()[i];
    if (ini.SetValue(record.name.c_str(), v.name, std::to_string(record.*v.field).c_str()) < 0) return false;
  }
  std::string text;
  if (ini.Save(text, false) < 0) return false;
  // Windows-1252 with CR LF lines, as the profile functions write them; written
  // beside the target and renamed over it, so a failed or refused write (a
  // read-only file, a folder of that name) leaves the target as it was.
  return platform::SaveTextFileAtomic(path, text);
}

bool CKdxSettings::ImportMethods(const std::string& path) {
  CKdxMethodParams record;
  CSimpleIniA ini;
  // Only a regular file of a method file's size: a FIFO, a device or a folder
  // is refused without blocking, and nothing large is parsed.
  std::string bytes;
  if (!platform::ReadRegularFile(path, bytes, kMaxMethodFileBytes) || ini.LoadData(bytes) < 0) return false;
  CSimpleIniA::TNamesDepend sections;
  ini.GetAllSections(sections);
  if (sections.empty()) return false;
  // Sorted by load order, the front entry is the section that comes first in the file; later
  // sections are ignored.
  sections.sort(CSimpleIniA::Entry::LoadOrder());
  const std::string section = sections.front().pItem;
  // The check applies to the converted name, which can be longer: 100 letters "ü" are 100 bytes in
  // the file but 200 in UTF-8, too many for a key. The unconverted section is kept for the lookups
  // below.
  const std::string name = platform::Cp1252ToUtf8(section);
  if (!IsValidMethodName(name)) {
    platform::MessageBoxId(IDS_INVALID_METHOD_NAME, MB_OK | MB_ICONSTOP);
    return false;
  }
  if (MethodExists(name)) {
    platform::MessageBoxId(IDS_METHOD_EXISTS, MB_OK | MB_ICONSTOP);
    return false;
  }
  for (std::size_t i = 0; i < kStoredValues; ++i) {
    const MethodValue& v = MethodValues()[i];
    // A missing entry becomes 0, not the table's default, while an entry with nothing after the
    // equals sign refuses the file. The registry is not touched until all values are read.
    const char* text = ini.GetValue(section.c_str(), v.name, "0");
    if (!text || !*text) return false;
    // A number beyond the range of an int reads as the nearest limit.
    record.*v.field = platform::CAtoi(text);
  }
  // Must come before WriteMethod, which writes under the active name.
  if (!SetActiveConfig(name)) return false;
  return WriteMethod(record);
}

bool CKdxSettings::SavePort(const std::string& portName, int baud) {
  if (!Open(HKEY_CURRENT_USER, kRootKey)) return false;
  // One transaction: Velmora writes the same pair.
  platform::RegistryBatch batch;
  const bool ok = WriteString("ComPort", portName) && WriteString("Baudrate", std::to_string(baud));
  Close();
  return ok;
}

// Returns true in every case. What cannot be read leaves the caller's values alone, so they should
// hold usable settings beforehand; the baud rate is read only if the port was.
bool CKdxSettings::LoadPort(std::string* portName, int* baud) {
  platform::RegistryBatch batch;  // the port with the baud rate it was saved with
  if (!Open(HKEY_CURRENT_USER, kRootKey)) return true;
  if (ReadString("ComPort", portName)) {
    std::string b;
    if (ReadString("Baudrate", &b)) *baud = std::atoi(b.c_str());
  }
  Close();
  return true;
}

}  // namespace kdx
