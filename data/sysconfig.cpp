// System configuration: the installation's limits, ports, sensor table and
// phase settings. Loaded first at start; the arrays are allocated right after
// the limits.
#include <filesystem>
#include <system_error>

#include "data/datei.h"
#include "data/reg_lookup.h"
#include "data/string_ids.h"
#include "platform/c_locale.h"
#include "platform/language.h"
#include "platform/port_io.h"
#include "platform/ui_services.h"

namespace {

// Used for sensors 1 to 15 without a stored text, in the form StoreSensor takes apart. Several
// blanks between two parts do no harm.
const char* const kDefaultSensors[15] = {
    "220000 MX10 aromatic",     "390000 MX09 broadrange",  "150000 MX08 aromatic",
    "3000  MX07 hydrogen",      "62000 MX06 arom-aliph",   "22000 MX05 broad-methane",
    "10000 MX04 sulphur-organic", "20000 MX03 broad-alcohol", "20000 MX02 sulph-chlor",
    "82000 MX01 methane-aliph", "1 Dilution (Factor)",     "1 ChamberFlow [ml/min]",
    "1 DilutionFlow [ml/min]",  "1 Autosampler []",        "1 N/A N/A"};

// These names are part of the registry value names, for example "Sammeln - ventil Zustand".
// Translating or respelling one would cut it off from the stored values. The two tables below
// follow the same order.
const char* const kPhaseNames[kPhases] = {"Monitoring", "Sammeln", "Desorbieren", "Injizieren", "Kalibrieren", "Nullgas"};
const short kDefaultValves[kPhases] = {0, 2, 2, 0, 6, 2};
const int kDefaultFlows[kPhases] = {0, 600, 600, 0, 300, 600};

// Indexes 4, 5 and 6 are 0x3bc, 0x378 and 0x278, which must agree with the ports LoadSystemConfig
// probes for these numbers. An index outside 0 to 6 gives 0x378.
unsigned short AdcPortOf(int index) {
  static const unsigned short ports[] = {0x3f8, 0x2f8, 0x3e8, 0x2e8, 0x3bc, 0x378, 0x278};
  return index >= 0 && index <= 6 ? ports[index] : 0x378;
}

// The values the saver writes, with where the loader took them from: a value
// is written into the user root only when it came from there or the program
// has changed it since, so that an unchanged installation value is never
// shadowed by a copy under the user root.
template <typename T>
struct Saved {
  // Stays false until the first Remember, so a save without a preceding load writes nothing.
  bool loaded = false;
  CRegLookup::Source source = CRegLookup::kDefault;
  T value{};
  void Remember(CRegLookup::Source s, const T& v) {
    loaded = true;
    source = s;
    value = v;
  }
  // A default of 1 that is still 1 is not due, but is once the program sets it to 2. A value from
  // the user root is due even when unchanged.
  bool Due(const T& current) const { return loaded && (source == CRegLookup::kUser || current != value); }
};
Saved<int> s_injectionFlow, s_monitoringFlow, s_deviceType;
Saved<short> s_comPort;
Saved<std::string> s_baudrate;

bool IsBlank(char c) { return c == ' '; }

// "<number> <name> <description>", blanks between the parts.
void StoreSensor(int s, const std::string& text) {
  // "3000  MX07 hydrogen" gives the value 3000, the name MX07 and the text hydrogen. An empty text
  // gives an empty name and description but still counts as a sensor.
  std::size_t p = 0;
  while (p < text.size() && !IsBlank(text[p])) ++p;
  g_pSensorValue->SetAt(static_cast<float>(platform::CAtof(text.substr(0, p).c_str())), s);
  g_pSensorChannel->SetAt(s, s);
  ++g_nSensors;
  while (p < text.size() && IsBlank(text[p])) ++p;
  // A line break ends the name as well. For "1 AB" followed by a line break the description is
  // empty, because the break is not skipped as a blank.
  std::size_t nameStart = p;
  while (p < text.size() && !IsBlank(text[p]) && text[p] != '\n') ++p;
  g_pSensorName->SetString(text.substr(nameStart, p - nameStart).c_str(), s);
  while (p < text.size() && IsBlank(text[p])) ++p;
  std::size_t end = text.find('\n', p);
  g_pSensorText->SetString(text.substr(p, end == std::string::npos ? std::string::npos : end - p).c_str(), s);
}

}  // namespace

// Probes by writing 1 and reading it back. The value found first is restored before the
// comparison, so the port is left as it was whatever the outcome. When the first read already
// reports no port, nothing is written.
bool IsPortPresent(unsigned short port) {
  const int first = platform::Inp(port);
  if (first == platform::kNoPort) return false;
  platform::Outp(port, 1);
  const int second = platform::Inp(port);
  platform::Outp(port, static_cast<BYTE>(first));
  return second == 1;
}

// Order matters: the limits size the arrays, and the sensor texts are then written into them.
// Returns 1 when no parallel port answered, otherwise 0; loading continues in both cases.
int CDatei::LoadSystemConfig() {
  CRegLookup reg(KeyPathFromResource(IDS_SYSCONFIG_KEY, kDefaultSysConfigKey));
  int result = 0;

  reg.Read("Externer Port", g_nExternerPort, 16);
  reg.Read("maximale Anzahl der Datenvektoren", g_nMaxDataVectors, kDefaultMaxDataVectors);
  reg.Read("maximale Anzahl der Mustervektoren", g_nMaxPatterns, kDefaultMaxPatterns);
  reg.Read("maximale Anzahl der Kanale", g_nChannels, kDefaultChannels);
  reg.Read("maximale Groesse f. Messdateien", g_nMaxFileSize, 0);
  reg.Read("maximale Anzahl der Stoffe", g_nMaxSubstances, kDefaultMaxSubstances);
  reg.Read("LPTDelay", g_dLptDelay, 1100.0);
  reg.Read("maximale Anzahl der Ergebnisse", g_nMaxResults, kDefaultMaxResults);
  CMuster::AllocData();

  // The error_code form keeps a failing query of the working directory from throwing.
  if (g_szProgramDir.empty()) {
    std::error_code ec;
    g_szProgramDir = std::filesystem::current_path(ec).string();
  }
  g_szDataRoot = g_szProgramDir;
  g_szLastMeasPath = g_szDataRoot + "/Messung/";
  g_szLastMusterPath = g_szDataRoot + "/Muster/";
  g_szNetDir = g_szDataRoot + "/Neuro/";

  // Remember takes its value by reference and copies it in its body, after Read has filled the
  // variable. This holds only while the variable has exactly the type of the Saved object; a
  // conversion could copy it too early.
  s_comPort.Remember(reg.Read("ComPort", g_nInstrumentPort, 1), g_nInstrumentPort);
  s_baudrate.Remember(reg.Read("Baudrate", g_szBaudrate, "57600"), g_szBaudrate);
  reg.Read("Vorgabewert fuer den Namen der Messdateien", g_szDefaultMessName, "noname.nos");
  reg.Read("Vorgabewert fuer den Namen der Musterdateien", g_szDefaultMusterName, "noname.mus");
  reg.Read("Schnittstelle A/D-Wandler", g_nAdcInterface, 5);
  reg.Read("Fast Machine", g_bFastMachine, false);

  // Without an answering parallel port the A/D converter cannot work; the
  // rest of the configuration is loaded all the same.
  if (g_nWinVersion == 1 && g_nAdcInterface > 3) {
    // Each miss moves on to the next number: a configured 4 with only 0x278 answering goes through
    // 5 and ends at 6. Earlier ports are not tried, so a configured 6 tests only 0x278.
    if (g_nAdcInterface == 4 && !IsPortPresent(0x3bc)) g_nAdcInterface = 5;
    if (g_nAdcInterface == 5 && !IsPortPresent(0x378)) g_nAdcInterface = 6;
    if (g_nAdcInterface == 6 && !IsPortPresent(0x278)) {
      platform::MessageBoxId(IDS_NO_PARALLEL_PORT, MB_OK | MB_ICONEXCLAMATION);
      result = 1;
    }
  }
  // Looked up after the probing, which may have changed the number.
  g_nAdcPort = AdcPortOf(g_nAdcInterface);

  g_nDeviceType = 34;  // the connected instrument's identity sets the real type
  // Remembered as a default, so the type is saved only once something has changed it from 34.
  s_deviceType.Remember(CRegLookup::kDefault, g_nDeviceType);

  // StoreSensor increments the count, so it has to start at zero or a second load would add to the
  // first.
  g_nSensors = 0;
  for (int s = 1; s <= g_nChannels; ++s) {
    std::string text;
    if (!reg.Find(platform::StringFormat("Sensor%d", s), text)) text = s < 16 ? kDefaultSensors[s - 1] : "";
    StoreSensor(s, text);
  }

  reg.Read("Fluss der Kammerpumpe [ml/min]", g_Method.m_fChamberFlow, 400.0f);
  reg.Read("Verduennungsregel P-Anteil", g_fDilutionP, 300.0f);
  reg.Read("Verduennungsregel I-Anteil", g_fDilutionI, 60.0f);
  g_fDilutionState2 = g_fDilutionP;
  g_fDilutionState1 = g_fDilutionI;

  for (int p = 0; p < kPhases; ++p) {
    reg.Read(platform::StringFormat("%s - ventil Zustand", kPhaseNames[p]), g_nPhaseValves[p], kDefaultValves[p]);
    CRegLookup::Source source =
        reg.Read(platform::StringFormat("%s - durchFluss", kPhaseNames[p]), g_nPhaseFlow[p], kDefaultFlows[p]);
    if (p == 0) s_monitoringFlow.Remember(source, g_nPhaseFlow[0]);
    if (p == 3) {
      s_injectionFlow.Remember(source, g_nPhaseFlow[3]);
      // Needs the chamber flow read before this loop. The defaults give 400 - 0 = 400; a stored
      // phase flow of 150 would give 250.
      g_Method.m_fInjectionFlow = g_Method.m_fChamberFlow - static_cast<float>(g_nPhaseFlow[3]);
    }
  }

  reg.Read("Geraete Name", g_szDeviceName, "VXN 3");
  reg.Read("Belastungs Daten Aufzeichnen (=1 Belstungsdatendatei erstellen, sonst =0)", g_bBelastungsDaten, 0);
  reg.Read("AutoSamplerSignalChannel", g_nAutoSamplerChannel, 14);
  return result;
}

// Writes only those of the five remembered values that are due. Returns -1 only when the key
// cannot be opened.
int CDatei::SaveSystemConfig() {
  HKEY key = CreateSaveKey(KeyPathFromResource(IDS_SYSCONFIG_KEY, kDefaultSysConfigKey));
  if (!key) return -1;
  {
    // The inner block ends the batch before the key is closed.
    platform::RegistryBatch batch;
    auto save = [key](auto& saved, const char* name, const auto& current) {
      if (!saved.Due(current)) return;
      // Only a successful write is remembered, as coming from the user root. After a failure the
      // old state stays, so the value is still due at the next save.
      if (SetRegValue(key, name, current, 1) == ERROR_SUCCESS) saved.Remember(CRegLookup::kUser, current);
    };
    save(s_injectionFlow, "Injizieren - durchFluss", g_nPhaseFlow[3]);
    save(s_monitoringFlow, "Monitoring - durchFluss", g_nPhaseFlow[0]);
    save(s_comPort, "ComPort", g_nInstrumentPort);
    save(s_baudrate, "Baudrate", g_szBaudrate);
    save(s_deviceType, "Geraete Typ", g_nDeviceType);
  }
  RegCloseKey(key);
  return 0;
}
