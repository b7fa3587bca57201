#pragma once
// The terminal's methods: one registry key per method below the tree that
// Velmora shares, the active method, the unit's serial port, and the .red
// method files (INI form). Every value is a decimal text. Each registry call
// is a short transaction of its own (the port and its baud rate one together),
// so the two programs never undo each other's writes.
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/win_types.h"

namespace kdx {

inline constexpr const char* kRootKey = "SOFTWARE\\Quorvel\\KDX Vedozodi\\";
inline constexpr const char* kSettingsKey = "SOFTWARE\\Quorvel\\KDX Vedozodi\\settings\\";
inline constexpr const char* kDefaultMethod = "default";

// String ids of the settings' messages.
constexpr UINT IDS_REGISTRY_READ_FAILED = 61240;
constexpr UINT IDS_CANNOT_DELETE_METHOD = 61244;
constexpr UINT IDS_CANNOT_RENAME_METHOD = 61245;
constexpr UINT IDS_METHOD_EXISTS = 61275;
constexpr UINT IDS_INVALID_METHOD_NAME = 61296;
constexpr UINT IDS_REGISTRY_WRITE_FAILED = 61298;

// Longest method name (characters); a registry key name allows no more here.
constexpr std::size_t kMaxMethodName = 127;

// The method record. The unit section is what "!Z" sends and "!P" fills.
struct CKdxMethodParams {
  static constexpr unsigned char kSectionUnit = 0x08;
  static constexpr unsigned char kSectionComment = 0x10;

  CKdxMethodParams() { Reset(); }
  // Unit section, version, sampling flow, mask and name to 0; flags to their
  // initial values.
  void Reset();
  // The masked copy: the parts the source's mask selects (0x08 sampling flow
  // and unit section, 0x10 the comment), and always the name, the mask, the
  // valve configuration and the version.
  void AssignMasked(const CKdxMethodParams& source);

  int samplingFlow = 0;
  std::string name;
  unsigned char sections = 0;
  // Unit section (seconds, degrees Celsius).
  int samplingTime = 0;
  int postSamplingTime = 0;
  int desorptionTime = 0;
  int injectionTime = 0;
  int cleaningTime = 0;
  int coolingTime = 0;
  int samplingTemperature = 0;
  int desorptionTemperature = 0;
  int injectionTemperature = 0;
  int cleaningTemperature = 0;
  int valveConfig = 0;
  float firmware = 0.0f;
  int shortInjection = 0;
  int autoStart = 0;
  int cycleTime = 0;  // minutes
  int cyclicOperation = 0;
  int detectorLineTemperature = 0;
  int samplingLineTemperature = 0;
  std::string comment;
  bool flags[5] = {true, true, true, false, false};
};

// One method value: its registry name, its default text and its field.
struct MethodValue {
  const char* name;
  const char* defaultText;
  int CKdxMethodParams::*field;  // null: written as a default only
};
// The values in the order WriteMethod and the .red files use (18 values),
// followed by the two that are only defaults ("Injectionsignal", "ReadOnly").
const std::vector<MethodValue>& MethodValues();
constexpr std::size_t kStoredValues = 18;

// Whether a method name may become a key: 1..127 characters, no key
// separator, no control character.
bool IsValidMethodName(const std::string& name);
bool SameMethodName(const std::string& a, const std::string& b);

// A registry key of the terminal: opened with query, set, create-subkey and
// enumerate rights only; strings only.
class CKdxRegKey {
 public:
  explicit CKdxRegKey(HKEY root = HKEY_CURRENT_USER) : m_root(root) {}
  virtual ~CKdxRegKey();
  CKdxRegKey(const CKdxRegKey&) = delete;
  CKdxRegKey& operator=(const CKdxRegKey&) = delete;

  bool KeyExists(HKEY root, const std::string& path);
  bool Create(HKEY root, const std::string& path);
  bool Open(HKEY root, const std::string& path);
  void Close();
  bool ValueExists(const std::string& name);
  bool WriteString(const std::string& name, const std::string& text);
  // Up to 200 bytes.
  bool ReadString(const std::string& name, std::string* out);
  static bool EnumSubKeys(HKEY root, const std::string& path, std::vector<std::string>* names);
  bool DeleteKeyTree(HKEY root, const std::string& path);

  LONG LastResult() const { return m_lResult; }

 protected:
  LONG m_lResult = ERROR_SUCCESS;
  HKEY m_root;
  HKEY m_key = nullptr;
  std::string m_path;
};

class CKdxSettings : public CKdxRegKey {
 public:
  // Writes every missing default value of the tree.
  CKdxSettings();
  ~CKdxSettings() override;

  bool DefaultsWritten() const { return m_bDefaults; }

  bool EnumMethods(std::vector<std::string>* names);
  bool GetActiveConfig(std::string* name);
  bool SetActiveConfig(const std::string& name);
  // Whether a method of that name exists (names compare without regard to case).
  bool MethodExists(const std::string& name);
  // The active method into the record; a missing value takes its default.
  bool ReadMethod(CKdxMethodParams& record);
  // The record under the active method, creating its key when needed.
  bool WriteMethod(const CKdxMethodParams& record);
  bool IsWritable(const std::string& name);
  bool RenameMethod(const std::string& oldName, const std::string& newName);
  bool DeleteMethod(const std::string& name, const std::string& newActive);
  bool ExportMethods(const std::string& path);
  bool ImportMethods(const std::string& path);
  bool SavePort(const std::string& portName, int baud);
  bool LoadPort(std::string* portName, int* baud);

 private:
  bool WriteDefaults();
  bool m_bDefaults = false;
};

}  // namespace kdx
