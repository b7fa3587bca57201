// A method stored as the typed values of one registry key: the sections of
// the method file without "[FileInfo]" and the calibration vectors.
#include <array>
#include <vector>

#include "data/file_text.h"
#include "data/periphery_files.h"
#include "data/registry_key.h"
#include "platform/registry.h"

namespace {

constexpr unsigned kUserSelection = 0x80000001u;
constexpr unsigned kMachineSelection = 0x80000002u;
constexpr float kMaxEuklidDistLimit = 1000000.0f;
constexpr float kMaxEuklidDistCap = 21474836.0f;

// The thirteen int fields of the thermal unit, in the method file's order.
struct UnitKey {
  const char* name;
  // A pointer to a member, so one constant table serves every record: m->*k.field picks the field
  // when a method is read or written.
  int CMethodParams::*field;
};
// Writer and reader both loop over this table, so a value name cannot differ between them. The
// same goes for the float and flag tables below.
constexpr std::array<UnitKey, 13> kUnitKeys{{
    {"KdxSamplingTime", &CMethodParams::m_nUnitSamplingTime},
    {"KdxPostSamplingTime", &CMethodParams::m_nUnitPostSamplingTime},
    {"KdxDesorbtionTime", &CMethodParams::m_nUnitDesorptionTime},
    {"KdxInjectionTime", &CMethodParams::m_nUnitInjectionTime},
    {"KdxCleaningTime", &CMethodParams::m_nUnitCleaningTime},
    {"KdxCoolingTime", &CMethodParams::m_nUnitCoolingTime},
    {"KdxSamplingTemperature", &CMethodParams::m_nUnitSamplingTemperature},
    {"KdxDesorbtionTemperature", &CMethodParams::m_nUnitDesorptionTemperature},
    {"KdxInjectionTemperature", &CMethodParams::m_nUnitInjectionTemperature},
    {"KdxCleaningTemperature", &CMethodParams::m_nUnitCleaningTemperature},
    {"KdxSammelFluss", &CMethodParams::m_nSammelFluss},
    {"KdxTransfer1Temperature", &CMethodParams::m_nUnitTransfer1Temperature},
    {"KdxTransfer2Temperature", &CMethodParams::m_nUnitTransfer2Temperature},
}};

struct FloatKey {
  const char* name;
  float CMethodParams::*field;
};
constexpr std::array<FloatKey, 8> kMeasurementFloats{{
    {"SampleInterval", &CMethodParams::m_fSampleInterval},
    {"PreSamplingTime", &CMethodParams::m_fPreSamplingTime},
    {"LongTimeInterval", &CMethodParams::m_fLongTimeInterval},
    {"MeasurementTime", &CMethodParams::m_fMeasurementTime},
    {"FlushTime", &CMethodParams::m_fFlushTime},
    {"ChamberFlow", &CMethodParams::m_fChamberFlow},
    {"InjectionFlow", &CMethodParams::m_fInjectionFlow},
    {"DilutionMax", &CMethodParams::m_fDilutionMax},
}};

struct FlagKey {
  const char* name;
  BYTE CMethodParams::*field;
};
constexpr std::array<FlagKey, 4> kMeasurementFlags{{
    {"Dilution", &CMethodParams::m_bDilution},
    {"DilutionAuto", &CMethodParams::m_bDilutionAuto},
    {"FFTAdapt", &CMethodParams::m_bFftAdapt},
    {"SaveFlushPhase", &CMethodParams::m_bSaveFlushPhase},
}};

// Key paths are names joined by "\": none may be empty or longer than a key
// name can be.
bool ValidKeyPath(const std::string& path) {
  if (path.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    // Checks one name per pass. "A\B" passes with two names of length 1, while "\A", "A\" and
    // "A\\B" each contain an empty name and are refused.
    const std::size_t sep = path.find('\\', start);
    const std::size_t len = (sep == std::string::npos ? path.size() : sep) - start;
    if (len == 0 || len > kRegistryKeyNameChars) return false;
    if (sep == std::string::npos) return true;
    start = sep + 1;
  }
}

// Widens an array of any integer type to the words the registry functions take. A negative int
// wraps, and the cast back to int in the reader restores it.
template <std::size_t N, typename T>
std::vector<DWORD> Words(const T (&a)[N]) {
  std::vector<DWORD> w(N);
  for (std::size_t i = 0; i < N; ++i) w[i] = static_cast<DWORD>(a[i]);
  return w;
}

// The two keys of a read: every value from the user's key when it has it,
// else from the machine's.
class MethodKeys {
 public:
  // Read access is enough, and a read-only machine root still opens.
  MethodKeys(const std::string& path, unsigned selection)
      : user_(OpenRead(HKEY_CURRENT_USER, path, (selection & kUserSelection) != 0)),
        machine_(OpenRead(HKEY_LOCAL_MACHINE, path, (selection & kMachineSelection) != 0)) {}
  bool Any() const { return user_.GetKey() || machine_.GetKey(); }

  template <typename Reader>
  bool Read(Reader read) {
    // The machine's key is tried only when the user's key is not open or its read fails. This is
    // decided for each value, so one section may draw on both keys.
    return (user_.GetKey() && read(user_)) || (machine_.GetKey() && read(machine_));
  }
  bool Float(const char* name, float& out) {
    return Read([&](CRegistryKey& k) { return k.ReadFloat(name, out); });
  }
  bool Int(const char* name, int& out) {
    return Read([&](CRegistryKey& k) { return k.ReadDword(name, out); });
  }
  bool Flag(const char* name, BYTE& out) {
    // Read through a local, so out keeps its value when neither key has the entry.
    bool v = false;
    if (!Read([&](CRegistryKey& k) { return k.ReadBool(name, v); })) return false;
    out = v ? 1 : 0;
    return true;
  }
  bool Array(const char* name, std::vector<DWORD>& out, std::size_t size) {
    // Starts from zeros at the full size, so a vector used for several arrays carries nothing over
    // from the one before.
    out.assign(size, 0);
    return Read([&](CRegistryKey& k) { return k.ReadDwordArray(name, out); });
  }

 private:
  static HKEY OpenRead(HKEY root, const std::string& path, bool wanted) {
    HKEY h = nullptr;
    // The path is checked before the registry is asked. An unwanted root, a bad path and a failed
    // open all give null, which Any and Read take as a key that is not there.
    if (!wanted || !ValidKeyPath(path) || RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
      return nullptr;
    return h;
  }

  CRegistryKey user_, machine_;
};

}  // namespace

bool CDateiPeriphery::MethodRegistryPath(const std::string& parent, const std::string& name, std::string& out) {
  // The name has to be a single key name, so a "\" in it is refused; otherwise it would add a
  // level to the path. On false, out is left as it was.
  if (name.empty() || name.size() > kRegistryKeyNameChars || name.find('\\') != std::string::npos) return false;
  // Parent "Methods" and name "A" give "Methods\A". The parent is not checked here; reading and
  // writing check the whole path.
  out = parent.empty() ? name : parent + "\\" + name;
  return true;
}

// Writes the sections in the record's mask under the current user's key. True means that every
// single value was written.
bool CDateiPeriphery::WriteMethodToRegistry(const CMethodParams* m, const char* path) {
  if (!m || !path || !ValidKeyPath(path)) return false;
  platform::RegistryBatch batch;  // one transaction for the whole method
  CRegistryKey key;
  if (!key.Create(HKEY_CURRENT_USER, path)) return false;
  const int mask = m->m_nSections;
  bool ok = key.WriteString("Pathname", path);
  // The write stands before "&& ok", so a failed value does not stop the later ones; it only makes
  // the final result false. The two helpers below work the same way.
  auto dword = [&](const char* name, DWORD v) { ok = key.WriteDword(name, v) && ok; };
  auto real = [&](const char* name, float v) { ok = key.WriteFloat(name, v, REG_BINARY) && ok; };
  auto array = [&](const char* name, const std::vector<DWORD>& v) { ok = key.WriteDwordArray(name, v) && ok; };

  // Cut to the length limit for registry text before it is written.
  if (mask & METHOD_COMMENT)
    ok = key.WriteString("Comment", filetext::CutUtf8(m->m_strComment, kRegistryTextChars)) && ok;
  if (mask & METHOD_MEASUREMENT) {
    for (const FloatKey& k : kMeasurementFloats) real(k.name, m->*k.field);
    dword("MeasurementCount", static_cast<DWORD>(m->m_messDurchlaeufe));
    dword("ZeroPointCount", static_cast<DWORD>(m->m_maxDurchlauf));
    dword("ZeroPointCountAuto", static_cast<DWORD>(m->m_maxDurchlaufAuto));
    for (const FlagKey& k : kMeasurementFlags) dword(k.name, m->*k.field);
    dword("DilutionChannel", static_cast<DWORD>(static_cast<int>(m->m_nDilutionChannel)));
  }
  if (mask & METHOD_KDX)
    for (const UnitKey& k : kUnitKeys) dword(k.name, static_cast<DWORD>(m->*k.field));
  if (mask & METHOD_PATTERN) {
    dword("First", static_cast<DWORD>(m->m_nFirst));
    dword("Range", static_cast<DWORD>(m->m_nRange));
    dword("Last", static_cast<DWORD>(m->m_nLast));
    dword("Offset", static_cast<DWORD>(m->m_nOffset));
    dword("Procedure", static_cast<DWORD>(m->m_nProcedure));
    real("ThresholdValue", m->m_fThresholdValue);
  }
  if (mask & METHOD_RESULT) {
    dword("DFA-Komponents", static_cast<DWORD>(m->m_nDfaComponents));
    // The default of -1 is stored as 0xFFFFFFFF and becomes -1 again when read into an int.
    dword("ZiradeziType", static_cast<DWORD>(m->m_nZiradeziType));
    dword("AutoRecSubstance", static_cast<DWORD>(m->m_nAutoRecSubstance));
    real("DFA-Probability", m->m_fDfaProbability);
    dword("G_G0", m->m_bG_G0);
    array("G_G0-Channels", Words(m->m_G_G0Channels));
    array("Norm", Words(m->NormCode));
    std::vector<DWORD> channels(METHOD_CHANNELS);
    // Any non-zero channel flag is stored as 1.
    for (int i = 0; i < METHOD_CHANNELS; ++i) channels[static_cast<std::size_t>(i)] = m->m_bChannels[i] ? 1 : 0;
    array("Channels", channels);
    real("KNN", m->m_fMaxEuklidDist);
  }
  if (mask & METHOD_ONLINE) {
    dword("Autosample", m->m_bAutosample);
    dword("Driftcompensation", m->m_bDriftCompensation);
  }
  // Closed by hand so that the key is released before the batch, which was declared first, goes
  // out of scope.
  key.Close();
  return ok;
}

// Returns the sections asked for but not found, so 0 means success; the method file reader returns
// the sections found instead. A null record also gives 0. Calibration has no values here, so
// asking for it always reports it as missing.
int CDateiPeriphery::ReadMethodFromRegistry(CMethodParams* m, const char* path, unsigned rootSelection) {
  if (!m) return 0;
  int asked = m->m_nSections;
  // Cleared at once, so the early return below leaves a record that claims no sections.
  m->m_nSections = 0;
  MethodKeys keys(path ? path : "", rootSelection);
  if (!keys.Any()) return asked;
  int found = 0;

  if (asked & METHOD_COMMENT) {
    std::string comment;
    if (keys.Read([&](CRegistryKey& k) { return k.ReadString("Comment", comment); })) {
      filetext::Trim(comment, "\r\n");
      m->m_strComment = comment;
      found |= METHOD_COMMENT;
    }
  }
  if (asked & METHOD_MEASUREMENT) {
    bool all = true;
    // The read comes before "&& all", so a missing value does not keep the later ones from being
    // read. Values that were found are already in the record even when the section is then
    // reported missing.
    for (const FloatKey& k : kMeasurementFloats) all = keys.Float(k.name, m->*k.field) && all;
    all = keys.Int("MeasurementCount", m->m_messDurchlaeufe) && all;
    all = keys.Int("ZeroPointCount", m->m_maxDurchlauf) && all;
    all = keys.Int("ZeroPointCountAuto", m->m_maxDurchlaufAuto) && all;
    for (const FlagKey& k : kMeasurementFlags) all = keys.Flag(k.name, m->*k.field) && all;
    // The registry call fills an unsigned word; the cast to short brings back a negative channel
    // number.
    unsigned short channel = 0;
    if (keys.Read([&](CRegistryKey& k) { return k.ReadWord("DilutionChannel", channel); }))
      m->m_nDilutionChannel = static_cast<short>(channel);
    else
      all = false;
    if (all) found |= METHOD_MEASUREMENT;
  }
  if (asked & METHOD_KDX) {
    bool all = true;
    for (const UnitKey& k : kUnitKeys) all = keys.Int(k.name, m->*k.field) && all;
    if (all) found |= METHOD_KDX;
  }
  if (asked & METHOD_PATTERN) {
    bool all = keys.Int("First", m->m_nFirst);
    all = keys.Int("Range", m->m_nRange) && all;
    all = keys.Int("Last", m->m_nLast) && all;
    all = keys.Int("Offset", m->m_nOffset) && all;
    all = keys.Int("Procedure", m->m_nProcedure) && all;
    all = keys.Float("ThresholdValue", m->m_fThresholdValue) && all;
    if (all) found |= METHOD_PATTERN;
  }
  if (asked & METHOD_RESULT) {
    bool all = keys.Int("DFA-Komponents", m->m_nDfaComponents);
    all = keys.Int("ZiradeziType", m->m_nZiradeziType) && all;
    all = keys.Int("AutoRecSubstance", m->m_nAutoRecSubstance) && all;
    all = keys.Float("DFA-Probability", m->m_fDfaProbability) && all;
    all = keys.Flag("G_G0", m->m_bG_G0) && all;
    std::vector<DWORD> words;
    if (keys.Array("G_G0-Channels", words, METHOD_CHANNELS)) {
      // All eighteen, as the method file reader takes them: a method comes back
      // as it was stored.
      for (int i = 0; i < METHOD_CHANNELS; ++i)
        m->m_G_G0Channels[i] = static_cast<int>(words[static_cast<std::size_t>(i)]);
    } else {
      all = false;
    }
    // The buffer is used again; Array resets it to the new size before reading.
    if (keys.Array("Norm", words, METHOD_NORM_CODES)) {
      for (int i = 0; i < METHOD_NORM_CODES; ++i) m->NormCode[i] = words[static_cast<std::size_t>(i)];
    } else {
      all = false;
    }
    if (keys.Array("Channels", words, METHOD_CHANNELS)) {
      for (int i = 0; i < METHOD_CHANNELS; ++i) m->m_bChannels[i] = words[static_cast<std::size_t>(i)] ? 1 : 0;
    } else {
      all = false;
    }
    if (keys.Float("KNN", m->m_fMaxEuklidDist)) {
      // The same limit as in the method file reader: 2000000 becomes 21474836, while 1000000
      // stays.
      if (m->m_fMaxEuklidDist > kMaxEuklidDistLimit) m->m_fMaxEuklidDist = kMaxEuklidDistCap;
    } else {
      all = false;
    }
    if (all) found |= METHOD_RESULT;
  }
  if (asked & METHOD_ONLINE) {
    bool all = keys.Flag("Autosample", m->m_bAutosample);
    all = keys.Flag("Driftcompensation", m->m_bDriftCompensation) && all;
    if (all) found |= METHOD_ONLINE;
  }
  // From here the mask names only complete sections. Asked 0x07 with 0x05 found leaves 0x05 in the
  // record and returns 0x02.
  m->m_nSections = found;
  return asked & ~found;
}
