#pragma once
// Splits the instrument's output into frames the way the program reads them
// (lengths by letter, count bytes, the "Used" line of texts, the directory's
// count text), skipping bytes that start no frame. A test-side reader written
// from the frame table, independent of the simulator's builders.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace instrument_sim::testing {

struct Frame {
  char lead = 0;
  char letter = 0;
  std::string bytes;  // the whole frame
  std::uint8_t Byte(std::size_t i) const { return static_cast<std::uint8_t>(bytes.at(i)); }
  std::string Payload() const { return bytes.substr(4); }
};

// Length of the frame at the start of s; 0 when incomplete; -1 when no frame starts here.
inline long FrameLength(const std::string& s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const std::size_t n = s.size();
  if (n < 5) return 0;
  if ((p[0] != '?' && p[0] != '!') || p[2] != '\r' || p[3] != '\n') return -1;
  auto need = [n](std::size_t len) { return n >= len ? static_cast<long>(len) : 0L; };
  switch (p[1]) {
    case 'P': return need(9);
    case 'C': return need(5);
    case 'G': return p[4] < 128 ? need(5 + 4 * p[4]) : -1;
    case 'F': return p[4] < 128 ? need(17 + 4 * p[4]) : -1;
    case 'D': return need(103);
    case 'V': return need(89);
    case 'Z': return need(13);
    case 'a': return p[4] == 'r' ? (n < 6 ? 0 : need(6 + p[5])) : -1;
    case 'A':
      if (p[4] == 1 || p[4] == 2) return n < 6 ? 0 : need(6 + 4 * p[5]);
      return 5;
    case 'R': return n < 6 ? 0 : need(6 + 5 * p[5]);
    case 'M':
    case 'Y':
    case 'K': {
      if (n < 6) return 0;
      if (p[4] != 'i' || p[5] != 0) return 6;
      std::size_t at = s.find("Used = 0\r\n", 6);
      if (at == std::string::npos) at = s.find("Used = 1\r\n", 6);
      return at == std::string::npos ? 0 : static_cast<long>(at + 10);
    }
    case 'L':
      switch (p[4]) {
        case 'd':
        case 'i': return need(6);
        case 's': return need(14);
        case 'y': {
          if (n >= 8 && s.compare(5, 3, "000") == 0) return 8;
          for (std::size_t sp = 11; sp <= 13; ++sp) {
            if (n <= sp) return 0;
            if (p[sp] == ' ') {
              const std::size_t start = sp - 3;
              const long k = std::atol(s.substr(5, start - 5).c_str());
              const long records = (k > 997 || k < -1) ? 999 : k;
              return need(start + 39 * static_cast<std::size_t>(records));
            }
          }
          return -1;
        }
        default: return 5;
      }
    default: return -1;
  }
}

// Frames in s, in order; incomplete trailing bytes go to rest; skipped bytes are counted.
inline std::vector<Frame> ReadFrames(const std::string& s, std::string* rest = nullptr,
                                     std::size_t* skipped = nullptr) {
  std::vector<Frame> frames;
  std::size_t pos = 0;
  if (skipped) *skipped = 0;
  while (pos < s.size()) {
    const std::string tail = s.substr(pos);
    const long len = FrameLength(tail);
    if (len < 0) {
      ++pos;
      if (skipped) ++*skipped;
      continue;
    }
    if (len == 0) break;
    frames.push_back(Frame{tail[0], tail[1], tail.substr(0, static_cast<std::size_t>(len))});
    pos += static_cast<std::size_t>(len);
  }
  if (rest) *rest = s.substr(pos);
  return frames;
}

}  // namespace instrument_sim::testing
