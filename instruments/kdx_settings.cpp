/*
 * Fills the gaps in the registry settings shared with the terminal program and stores the unit's
 * port there. The constructor works through three keys in turn, first the default method, then the
 * settings key, then the shared key itself, and adds a value only where none exists, so text
 * already stored there stays. SavePort opens the shared key for itself and closes it again, so it
 * depends on no key left open by the constructor.
 */
#include "instruments/kdx_settings.h"

#include "platform/registry.h"
#include "platform/ui_services.h"

namespace {

struct Default {
  const char* name;
  const char* text;
};

// The terminal program's default method.
constexpr Default kMethodDefaults[] = {
    {"Abkuehlzeit", "310"},          {"Desorptionstemperatur", "200"}, {"Desorbtionszeit", "110"},
    {"Injectionsignal", "0"},        {"Injektionstemperatur", "200"},  {"Injektionszeit", "60"},
    {"Nachsammelzeit", "30"},        {"Reinigungstemperatur", "220"},  {"Reinigungszeit", "60"},
    {"Sammelfluss", "300"},          {"Sammeltemperatur", "25"},       {"Sammelzeit", "30"},
    {"TemperaturTRL_D", "100"},      {"TemperaturTRL_S", "100"},       {"VentilConfig", "2"},
    {"Zykluslauf", "0"},             {"Zykluszeit", "0"},              {"ShortInjection", "0"},
    {"ReadOnly", "1"},               {"AutoStart", "0"},
};

}  // namespace

CKdxSettings::CKdxSettings() {
  // When the key is absent and cannot be created, the constructor stops after the message and none
  // of the defaults below are added.
  if (!KeyExists(HKEY_CURRENT_USER, kKdxSharedDefaultKey) && !Create(HKEY_CURRENT_USER, kKdxSharedDefaultKey)) {
    platform::MessageBoxText("Registry konnte nicht beschrieben werden.", MB_ICONSTOP);
    return;
  }
  if (Open(HKEY_CURRENT_USER, kKdxSharedDefaultKey)) {
    for (const Default& d : kMethodDefaults)
      if (!ValueExists(d.name)) WriteString(d.name, d.text);
  }
  if (Open(HKEY_CURRENT_USER, kKdxSharedSettingsKey) && !ValueExists("ActiveConfig"))
    WriteString("ActiveConfig", "default");
  if (Open(HKEY_CURRENT_USER, kKdxSharedKey)) {
    if (!ValueExists("Baudrate")) WriteString("Baudrate", "");
    if (!ValueExists("ComPort")) WriteString("ComPort", "0");
  }
  Close();
}

CKdxSettings::~CKdxSettings() = default;

BOOL CKdxSettings::SavePort(const std::string& portName, int baudRate) {
  if (!Open(HKEY_CURRENT_USER, kKdxSharedKey)) return 0;
  // One transaction: the terminal program writes the same pair.
  platform::RegistryBatch batch;
  // If writing "ComPort" fails, "Baudrate" is not attempted and the result is 0.
  const bool ok = WriteString("ComPort", portName) && WriteString("Baudrate", std::to_string(baudRate));
  Close();
  return ok ? 1 : 0;
}
