// The KDX unit's settings under Velmora's own key (string resource 456): the
// unit part of the current method and the unit's port and baud rate.
#include <cctype>

#include "data/datei.h"
#include "data/globals.h"
#include "data/reg_lookup.h"
#include "platform/registry.h"

namespace {

// The baud rate field holds 11 characters: a longer or non-numeric text is
// not a baud rate.
bool ValidBaudText(const std::string& s) {
  if (s.empty() || s.size() > 11) return false;
  // isdigit is defined only for unsigned char values and EOF, hence the cast. Signs and blanks
  // fail too: "57600" passes, "+57600" does not.
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A null key counts as no value, so the caller can try both roots without testing them; out
// changes only once the text has passed.
bool ReadBaud(HKEY key, std::string& out) {
  std::string text;
  if (!key || CDatei::GetRegValue(key, "Baudrate", text, 0) != ERROR_SUCCESS) return false;
  if (!ValidBaudText(text)) return false;
  out = text;
  return true;
}

}  // namespace

// Looks up each value on its own: the user's, then the machine's, then the default. With neither
// key present it returns -1 and leaves the method, port and baud rate as they were.
int CDatei::LoadKdxSettings() {
  const std::string path = KeyPathFromResource(IDS_KDX_SETTINGS_KEY, kDefaultKdxSettingsKey);
  HKEY user = nullptr;
  HKEY machine = nullptr;
  // Null stands for "not open" in the tests and closes below, so a failed open sets it explicitly.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &user) != ERROR_SUCCESS) user = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &machine) != ERROR_SUCCESS) machine = nullptr;
  // The user's own values count even when the machine root has no such key.
  if (!user && !machine) return -1;

  // If Sammelzeit is missing under the user's key but 90 under the machine's, the result is 90;
  // missing in both, it is 60.
  auto read = [&](const char* name, auto& out, auto fallback) {
    if (user && GetRegValue(user, name, out, 0) == ERROR_SUCCESS) return;
    if (machine && GetRegValue(machine, name, out, 0) == ERROR_SUCCESS) return;
    out = fallback;
  };
  CMethodParams& m = g_Method;
  read("Abkuehlzeit", m.m_nUnitCoolingTime, 240);
  read("Desorptionstemperatur", m.m_nUnitDesorptionTemperature, 180);
  read("Desorptionszeit", m.m_nUnitDesorptionTime, 150);
  read("Injektionstemperatur", m.m_nUnitInjectionTemperature, 180);
  read("Injektionszeit", m.m_nUnitInjectionTime, 60);
  read("Reinigungstemperatur", m.m_nUnitCleaningTemperature, 200);
  read("Reinigungszeit", m.m_nUnitCleaningTime, 30);
  read("Sammeltemperatur", m.m_nUnitSamplingTemperature, 30);
  read("Sammelzeit", m.m_nUnitSamplingTime, 60);
  read("Nachsammelzeit", m.m_nUnitPostSamplingTime, 30);
  read("TemperaturTRL_D", m.m_nUnitTransfer1Temperature, 80);
  read("TemperaturTRL_S", m.m_nUnitTransfer2Temperature, 80);
  read("Sammelfluss", m.m_nSammelFluss, 300);
  read("VentilConfig", m.m_nVentilConfig, 0);
  read("ComPort", g_nKdxPort, static_cast<short>(1));
  // The default covers only a missing value; a stored port of 0 or less is raised to 1 here.
  if (g_nKdxPort < 1) g_nKdxPort = 1;
  // A text that is not a baud rate counts as missing: "fast" for the user and "19200" for the
  // machine give "19200".
  if (!ReadBaud(user, g_szKdxBaudrate) && !ReadBaud(machine, g_szKdxBaudrate)) g_szKdxBaudrate = "57600";

  if (user) RegCloseKey(user);
  if (machine) RegCloseKey(machine);
  return 0;
}

int CDatei::SaveKdxSettings() {
  HKEY key = CreateSaveKey(KeyPathFromResource(IDS_KDX_SETTINGS_KEY, kDefaultKdxSettingsKey));
  if (!key) return -1;
  // Lives until the function returns, so it spans all the writes below.
  platform::RegistryBatch batch;
  const CMethodParams& m = g_Method;
  // The value keeps its own type, so the port is passed on as a short, the type LoadKdxSettings
  // reads it into.
  auto put = [key](const char* name, auto value) { SetRegValue(key, name, value, 1); };
  put("Abkuehlzeit", m.m_nUnitCoolingTime);
  put("Desorptionstemperatur", m.m_nUnitDesorptionTemperature);
  put("Desorptionszeit", m.m_nUnitDesorptionTime);
  put("Injektionstemperatur", m.m_nUnitInjectionTemperature);
  put("Injektionszeit", m.m_nUnitInjectionTime);
  put("Reinigungstemperatur", m.m_nUnitCleaningTemperature);
  put("Reinigungszeit", m.m_nUnitCleaningTime);
  put("Sammeltemperatur", m.m_nUnitSamplingTemperature);
  put("Sammelzeit", m.m_nUnitSamplingTime);
  put("ComPort", g_nKdxPort);
  put("Baudrate", g_szKdxBaudrate.c_str());
  put("Nachsammelzeit", m.m_nUnitPostSamplingTime);
  put("TemperaturTRL_D", m.m_nUnitTransfer1Temperature);
  put("TemperaturTRL_S", m.m_nUnitTransfer2Temperature);
  put("Sammelfluss", m.m_nSammelFluss);
  RegCloseKey(key);
  return 0;
}
