#pragma once
// The program's profile in the registry, under HKEY_CURRENT_USER:
// "Software\<maker>\<program>\<section>", values read and written by name. The program's name is
// fixed in code (not taken from the language library), so that the settings
// of both languages live under one key. Velmora uses "Quorvel" and
// "Velmora"; the terminal program sets its own name.
#include <string>

namespace velmora::controls {

void SetAppProfile(const std::string& maker, const std::string& program);
const std::string& AppProfileMaker();
const std::string& AppProfileName();
// "Software\Quorvel\Velmora".
std::string AppProfileKey();

// REG_DWORD values; DEFAULT when the value is missing or unreadable.
int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue);
bool WriteProfileInt(const std::string& section, const std::string& entry, int value);
std::string GetProfileString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue = {});
bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);
// Deletes one value, or with an empty ENTRY the whole section.
bool DeleteProfileEntry(const std::string& section, const std::string& entry);

}  // namespace velmora::controls
