#pragma once
// Helpers of the file readers and writers for numbers and fields read from
// files: conversions that stay defined for any text, and field splitting.
#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace filetext {

// A double read from a file as a float; values beyond the float range saturate.
inline float ToFloat(double v) {
  if (std::isnan(v)) return static_cast<float>(v);
  if (v > FLT_MAX) return std::isinf(v) ? HUGE_VALF : FLT_MAX;
  if (v < -FLT_MAX) return std::isinf(v) ? -HUGE_VALF : -FLT_MAX;
  return static_cast<float>(v);
}

// Truncates towards 0 into an int; out-of-range values saturate, NaN gives 0.
inline int TruncateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// Splits at any of the delimiters; runs of delimiters count once and give no
// empty fields.
inline std::vector<std::string_view> SplitFields(std::string_view text, const char* delimiters) {
  std::vector<std::string_view> fields;
  size_t pos = text.find_first_not_of(delimiters);
  while (pos != std::string_view::npos) {
    size_t end = text.find_first_of(delimiters, pos);
    fields.push_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) break;
    pos = text.find_first_not_of(delimiters, end);
  }
  return fields;
}

// Removes the characters of `set` from both ends.
inline void Trim(std::string& s, const char* set) {
  size_t b = s.find_first_not_of(set);
  if (b == std::string::npos) {
    s.clear();
    return;
  }
  size_t e = s.find_last_not_of(set);
  s = s.substr(b, e - b + 1);
}

// At most `bytes` bytes of a UTF-8 text, never cutting a character in two.
inline std::string CutUtf8(const std::string& s, size_t bytes) {
  if (s.size() <= bytes) return s;
  size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

}  // namespace filetext
