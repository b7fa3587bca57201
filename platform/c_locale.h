#pragma once
// Numbers in files and frames are formatted and parsed in the C locale, never
// in the user's: these helpers switch the calling thread to the C locale for
// the duration of one call (uselocale), so they are right whatever
// setlocale() the process has done and safe to call from any thread.
#include <cstdarg>
#include <ctime>
#include <string>

namespace platform {

// printf-style formatting in the C locale ("%4.4f" always writes a point).
std::string CFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string CFormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// sscanf in the C locale; returns what sscanf returns.
int CScan(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// The runtime library's conversions in the C locale. As the file readers rely
// on: leading white space is skipped, the longest number prefix is taken, and
// an unreadable text (or a null pointer) reads as 0. CStrtod/CStrtol set *end
// as strtod/strtol do (to text when nothing was read).
double CAtof(const char* text);
double CStrtod(const char* text, char** end);
long CStrtol(const char* text, char** end, int base);
// Out-of-range values are clamped to the limits of the result type.
long CAtol(const char* text);
int CAtoi(const char* text);

// The creation-time text that stored files hold: the Windows C runtime's "%c"
// in the C locale, MM/DD/YY HH:MM:SS in local time ("12/19/26 01:11:00").
std::string FormatCreationTime(std::time_t t);

// A date and time as the user reads them on the screen and on paper: "%c" in
// the time locale of the environment (LC_ALL, LC_TIME, LANG). Never for files.
std::string FormatLocaleTime(const std::tm& t);

}  // namespace platform
