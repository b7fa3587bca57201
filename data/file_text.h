#pragma once
// Helpers of the file readers and writers for numbers and fields read from
// files: conversions that stay defined for any text, and field splitting.
#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace filetext {

// The UTF-8 byte-order mark EF BB BF as the line readers return it (three
// Windows-1252 characters).
inline constexpr char kByteOrderMark[] = "\xC3\xAF\xC2\xBB\xC2\xBF";

// Removes a byte-order mark that an editor put in front of a file's first line.
inline void StripByteOrderMark(std::string& firstLine) {
  if (firstLine.rfind(kByteOrderMark, 0) == 0) firstLine.erase(0, sizeof kByteOrderMark - 1);
}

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

// A free comment as written into a [Comment] section: a line that would read
// back as a section line ("[Data]", "[PLS]", ...) gets a leading blank, so it
// stays a comment line and cannot end the section or start another.
inline std::string CommentForFile(const std::string& comment) {
  std::string out;
  out.reserve(comment.size());
  size_t b = 0;
  while (b <= comment.size()) {
    size_t e = comment.find('\n', b);
    if (e == std::string::npos) e = comment.size();
    std::string_view line(comment.data() + b, e - b);
    std::string_view bare = line;
    while (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
    if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') out += ' ';
    out += line;
    if (e < comment.size()) out += '\n';
    b = e + 1;
  }
  return out;
}

// At most `bytes` bytes of a UTF-8 text, never cutting a character in two.
inline std::string CutUtf8(const std::string& s, size_t bytes) {
  if (s.size() <= bytes) return s;
  size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

}  // namespace filetext
