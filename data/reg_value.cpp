// Typed registry values stored as text, and the system texts of their results.
#include <strings.h>

#include <cstring>

#include "data/datei.h"
#include "platform/c_locale.h"
#include "platform/language.h"
#include "platform/registry.h"
#include "platform/ui_services.h"

// Gives fixed English texts for the results listed; a code without a case falls through to its
// number, so 1234 gives "Error 1234.". Report and ReportWrite put the text behind the value name.
std::string SystemErrorText(LONG code) {
  switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough storage is available to process this command.";
    case ERROR_INVALID_DATA: return "The data is invalid.";
    case ERROR_GEN_FAILURE: return "A device attached to the system is not functioning.";
    case ERROR_SHARING_VIOLATION:
      return "The process cannot access the file because it is being used by another process.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    case ERROR_MORE_DATA: return "More data is available.";
    case ERROR_NO_MORE_ITEMS: return "No more data is available.";
    case ERROR_BADDB: return "The configuration registry database is corrupt.";
    case ERROR_KEY_DELETED: return "Illegal operation attempted on a registry key that has been marked for deletion.";
    default: return platform::StringFormat("Error %ld.", static_cast<long>(code));
  }
}

namespace {

// GetText sizes its local buffer by this value, so a limit passed to it must not be larger.
constexpr DWORD kTextBuffer = 200;  // texts are read through a 200-byte buffer

// Passes the result through unchanged, so a getter can end with "return Report(...)". A box
// appears only for verbose 1 and a failure. The form must hold two %s, first for the name, then
// for the system text; a null name is shown as empty.
LONG Report(const char* form, const char* name, LONG result, char verbose) {
  if (verbose == 1 && result != ERROR_SUCCESS)
    platform::MessageBoxText(platform::StringFormat(form, name ? name : "", SystemErrorText(result).c_str()),
                             MB_OK | MB_ICONEXCLAMATION);
  return result;
}

// A failed write: within a save (a registry batch) it is logged and the save
// shows one box for all of them; alone, it is shown at once.
LONG ReportWrite(HKEY key, const char* name, LONG result, char verbose) {
  // Like Report, this stays silent unless verbose is exactly 1; otherwise the returned result is
  // the caller's only sign of the failure.
  if (verbose == 1 && result != ERROR_SUCCESS)
    platform::ReportRegistryWriteFailure(
        key, platform::StringFormat("SetRegValue [%s] - %s", name ? name : "", SystemErrorText(result).c_str()),
        result);
  return result;
}

LONG SetText(HKEY key, const char* name, const std::string& text, char verbose) {
  // The stored length counts the terminating zero: "abc" is written as 4 bytes, an empty text as
  // 1.
  LONG r = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
  return ReportWrite(key, name, r, verbose);
}

// Reads a text value (REG_SZ or REG_EXPAND_SZ) of at most 199 characters; the
// result always ends at the first zero or at the stored length.
LONG GetText(HKEY key, const char* name, std::string& out, DWORD limit = kTextBuffer) {
  char buffer[kTextBuffer + 1] = {};
  DWORD type = REG_NONE;
  // Goes in as the room in the buffer and comes back as the stored length in bytes.
  DWORD size = limit;
  LONG r = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (r != ERROR_SUCCESS) return r;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  // Keeps the scan below inside the buffer even if a larger length is reported.
  if (size > limit) size = limit;
  // Stored text need not end in a zero, hence the two stop conditions. The 5 bytes "12", zero,
  // "xy" give n = 2.
  std::size_t n = 0;
  while (n < size && buffer[n] != '\0') ++n;
  // With limit 200, 199 characters and a zero pass, while 200 bytes without a zero give n = 200
  // and are refused. Since out is assigned only after this test, it keeps its value on each
  // failure.
  if (n >= limit) return ERROR_MORE_DATA;  // no room for the terminating zero
  out.assign(buffer, n);
  return ERROR_SUCCESS;
}

// The shared path of the numeric getters: fetch the text, convert it, cast to T, report. Only a
// successful fetch changes out. The text is not checked for being a number and the cast is not
// range checked, so what convert returns is taken as it comes.
template <typename T, typename Convert>
LONG GetNumber(HKEY key, const char* name, T& out, char verbose, Convert convert, DWORD limit = kTextBuffer) {
  std::string text;
  LONG r = GetText(key, name, text, limit);
  if (r == ERROR_SUCCESS) out = static_cast<T>(convert(text.c_str()));
  return Report("GetRegValue [%s] - %s", name, r, verbose);
}

}  // namespace

// Numbers are stored as readable text, not as REG_DWORD, so the value has to be read back through
// a text getter such as the int overload of GetRegValue.
LONG CDatei::SetRegValue(HKEY key, const char* name, int value, char verbose) {
  return SetText(key, name, platform::CFormat("%d", value), verbose);
}
// "%e" keeps six digits after the point: 1234.56789 is stored as 1.234568e+03, so a double comes
// back with about seven significant digits.
LONG CDatei::SetRegValue(HKEY key, const char* name, double value, char verbose) {
  return SetText(key, name, platform::CFormat("%e", value), verbose);
}
// A null text is stored as an empty one; the replacement must happen here because SetText takes a
// std::string, which cannot be built from null.
LONG CDatei::SetRegValue(HKEY key, const char* name, const char* text, char verbose) {
  return SetText(key, name, text ? text : "", verbose);
}
LONG CDatei::SetRegValue(HKEY key, const char* name, const std::string& text, char verbose) {
  return SetText(key, name, text, verbose);
}
LONG CDatei::SetRegValue(HKEY key, const char* name, long value, char verbose) {
  return SetText(key, name, platform::CFormat("%ld", value), verbose);
}
LONG CDatei::SetRegValue(HKEY key, const char* name, short value, char verbose) {
  return SetText(key, name, platform::CFormat("%d", static_cast<int>(value)), verbose);
}
// The cast makes the byte a number in the text: 65 is stored as "65", not as the letter A.
LONG CDatei::SetRegValue(HKEY key, const char* name, unsigned char value, char verbose) {
  return SetText(key, name, platform::CFormat("%u", static_cast<unsigned>(value)), verbose);
}
// Fixed notation with six decimals, unlike the double overload: 0.25 becomes "0.250000", and a
// magnitude below 0.0000005 becomes zero.
LONG CDatei::SetRegValue(HKEY key, const char* name, float value, char verbose) {
  return SetText(key, name, platform::CFormat("%f", static_cast<double>(value)), verbose);
}
// Stores the raw bytes without any header or length of its own; the block getter therefore has to
// be called with the same size.
LONG CDatei::SetRegValue(HKEY key, const char* name, const void* block, DWORD size, char verbose) {
  LONG r = RegSetValueEx(key, name, 0, REG_BINARY, static_cast<const BYTE*>(block), size);
  return ReportWrite(key, name, r, verbose);
}
// Only the value 1 counts as true; 2 or -1 is stored as "false". The words are those the bool
// overload of GetRegValue accepts.
LONG CDatei::SetRegBool(HKEY key, const char* name, int value, char verbose) {
  return SetText(key, name, value == 1 ? "true" : "false", verbose);
}

// On failure out keeps its old value. CRegLookup::Find depends on this when it tries one root
// after the other.
LONG CDatei::GetRegValue(HKEY key, const char* name, int& out, char verbose) {
  return GetNumber(key, name, out, verbose, platform::CAtoi);
}
LONG CDatei::GetRegValue(HKEY key, const char* name, double& out, char verbose) {
  return GetNumber(key, name, out, verbose, platform::CAtof);
}
LONG CDatei::GetRegValue(HKEY key, const char* name, std::string& out, char verbose) {
  return Report("GetRegValue [%s] - %s", name, GetText(key, name, out), verbose);
}
LONG CDatei::GetRegValue(HKEY key, const char* name, float& out, char verbose) {
  // The largest float in "%f" form takes 47 characters with its sign, so what the float setter
  // writes fits this smaller limit.
  return GetNumber(key, name, out, verbose, platform::CAtof, 100);  // floats: a 100-byte buffer
}
LONG CDatei::GetRegValue(HKEY key, const char* name, unsigned char& out, char verbose) {
  return GetNumber(key, name, out, verbose, platform::CAtoi);
}
LONG CDatei::GetRegValue(HKEY key, const char* name, short& out, char verbose) {
  return GetNumber(key, name, out, verbose, platform::CAtoi);
}
LONG CDatei::GetRegValue(HKEY key, const char* name, long& out, char verbose) {
  return GetNumber(key, name, out, verbose, platform::CAtol);
}
// Reads a block only if it is REG_BINARY and exactly size bytes long. A 36-byte value asked for as
// 40 bytes gives ERROR_INVALID_DATA; a longer one already fails in the query. The bytes go through
// a temporary, so the caller's block is never left half filled.
LONG CDatei::GetRegValue(HKEY key, const char* name, void* block, DWORD size, char verbose) {
  std::string data(size, '\0');
  DWORD type = REG_NONE, got = size;
  LONG r = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
  if (r == ERROR_SUCCESS && (type != REG_BINARY || got != size)) r = ERROR_INVALID_DATA;
  // Size 0 skips the copy, so block is not touched for an empty value.
  if (r == ERROR_SUCCESS && size > 0) std::memcpy(block, data.data(), size);
  return Report("GetRegValue [%s] - %s", name, r, verbose);
}
// Accepts just the two words, in upper or lower case. Another text, "1" included, gives
// ERROR_INVALID_DATA and leaves out as it was.
LONG CDatei::GetRegValue(HKEY key, const char* name, bool& out, char verbose) {
  std::string text;
  LONG r = GetText(key, name, text);
  if (r == ERROR_SUCCESS) {
    if (strcasecmp(text.c_str(), "false") == 0)
      out = false;
    else if (strcasecmp(text.c_str(), "true") == 0)
      out = true;
    else
      r = ERROR_INVALID_DATA;
  }
  return Report("GetRegValue [%s] - %s", name, r, verbose);
}
