#pragma once
// The instrument's identity line (parameter 89): at most its 84 characters
// are taken, whatever the reply holds, and the copy ends after them.
#include <string>

class CDeviceInterface;

constexpr unsigned kIdentityLineLength = 84;

// Reads the line into g_szDeviceInfo (tabs and line feeds as blanks, CRs as
// ';') and g_DeviceInfo; *raw (when given) gets the line as it came. False
// when the instrument gives none.
bool ReadIdentityLine(CDeviceInterface& instrument, std::string* raw = nullptr);
// The bounded copy of a reply and its cleaned form.
std::string BoundedIdentity(const char* reply, unsigned length);
std::string CleanIdentity(const std::string& line);
