/*
 * Wraps the C library's formatting and parsing so that each call runs with the thread's locale
 * switched and then put back. The variadic and shorter forms pass their work to CFormatV, CStrtod
 * and CStrtol, which hold a CLocaleScope while the library works. FormatLocaleTime goes the other
 * way and hands a user locale straight to strftime_l, leaving the thread's locale alone.
 */
#include "platform/c_locale.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

locale_t CLocale() {
  // Created once and kept for the life of the process.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Makes the C locale current on this thread for one scope.
class CLocaleScope {
 public:
  // uselocale returns the thread's previous locale, and the destructor restores it on every way
  // out, exceptions included. Scopes can therefore be nested.
  CLocaleScope() : old_(uselocale(CLocale())) {}
  ~CLocaleScope() { uselocale(old_); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t old_;
};

}  // namespace

std::string CFormatV(const char* format, va_list args) {
  CLocaleScope c;
  char small[256];
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy, made beforehand.
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  std::string out;
  // n leaves out the terminating zero: 255 characters still fit, 256 need the second pass. A
  // negative n, a formatting error, gives an empty string.
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else if (n >= 0) {
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    out.assign(big.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

std::string CFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = CFormatV(format, args);
  va_end(args);
  return out;
}

int CScan(const char* text, const char* format, ...) {
  if (!text) return EOF;
  CLocaleScope c;
  va_list args;
  va_start(args, format);
  int n = std::vsscanf(text, format, args);
  va_end(args);
  return n;
}

double CStrtod(const char* text, char** end) {
  if (!text) {
    if (end) *end = nullptr;
    return 0.0;
  }
  CLocaleScope c;
  return std::strtod(text, end);
}

double CAtof(const char* text) { return CStrtod(text, nullptr); }

long CStrtol(const char* text, char** end, int base) {
  if (!text) {
    if (end) *end = nullptr;
    return 0;
  }
  CLocaleScope c;
  return std::strtol(text, end, base);
}

long CAtol(const char* text) { return CStrtol(text, nullptr, 10); }

int CAtoi(const char* text) {
  long v = CAtol(text);
  // Where long has 64 bits, "3000000000" passes strtol unchanged and is cut to INT_MAX here.
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

std::string FormatCreationTime(std::time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return {};
  // tm_year counts from 1900, so 126 gives 26. Adding 100 keeps earlier years positive: -1 gives
  // 99.
  return CFormat("%02d/%02d/%02d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, (tm.tm_year % 100 + 100) % 100,
                 tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string FormatLocaleTime(const std::tm& t) {
  // mktime rewrites its argument, hence the copy.
  std::tm filled = t;
  filled.tm_isdst = -1;
  std::mktime(&filled);  // the weekday, and the zone's daylight saving
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!user) user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  char text[128] = {};
  // strftime_l returns 0 when the text does not fit, which yields an empty string.
  const size_t n = user ? strftime_l(text, sizeof text, "%c", &filled, user) : 0;
  if (user) freelocale(user);
  return std::string(text, n);
}

}  // namespace platform
