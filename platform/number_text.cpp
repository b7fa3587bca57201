#include "platform/number_text.h"

#include <fast_float/fast_float.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/c_locale.h"

namespace platform {
namespace {

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

}  // namespace

double ParseDouble(std::string_view f) {
  std::size_t i = 0;
  while (i < f.size() && IsCSpace(f[i])) ++i;
  const std::size_t start = i;
  bool fast = true;
  if (i < f.size() && f[i] == '+') {
    ++i;
    fast = !(i < f.size() && (f[i] == '+' || f[i] == '-'));
  }
  const std::size_t j = i < f.size() && f[i] == '-' ? i + 1 : i;
  if (j + 1 < f.size() && f[j] == '0' && (f[j + 1] | 0x20) == 'x') fast = false;  // hexadecimal
  if (fast) {
    double v = 0;
    auto r = fast_float::from_chars(f.data() + i, f.data() + f.size(), v);
    if (r.ec == std::errc()) return v;
  }
  // The full conversion for what the fast one does not take.
  std::string s(f.substr(start));
  return CAtof(s.c_str());
}

namespace {

// "00" to "99".
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline char* Pair(char* p, unsigned two) {
  p -= 2;
  std::memcpy(p, kPairs + 2 * two, 2);
  return p;
}

// Decimal digits of x, 1 for 0.
inline int DigitCount(std::uint64_t x) {
  static constexpr std::uint64_t kPow[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                           10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
                                           100000000000ull, 1000000000000ull, 10000000000000ull,
                                           100000000000000ull, 1000000000000000ull, 10000000000000000ull,
                                           100000000000000000ull, 1000000000000000000ull,
                                           10000000000000000000ull};
  x |= 1;
  const int guess = (std::bit_width(x) * 1233) >> 12;  // bit width * log10(2), at most one too many
  return guess + (x >= kPow[guess]);
}

// The digits of whole at p; returns their end.
char* WholeText(char* p, std::uint64_t whole) {
  char* const end = p + DigitCount(whole);
  char* w = end;
  while (whole >= 100) {
    w = Pair(w, static_cast<unsigned>(whole % 100));
    whole /= 100;
  }
  if (whole >= 10)
    Pair(w, static_cast<unsigned>(whole));
  else
    w[-1] = static_cast<char>('0' + whole);
  return end;
}

// The text of q / 10^D "." q % 10^D with its sign, written at p; returns the end.
template <int D>
char* FixedText(char* p, std::uint64_t q, bool negative) {
  constexpr std::uint64_t scale = kPow10[D];
  *p = '-';
  char* const point = WholeText(p + negative, q / scale);
  if constexpr (D == 0) {
    return point;
  } else {
    *point = '.';
    char* const end = point + 1 + D;
    unsigned frac = static_cast<unsigned>(q % scale);
    for (char* f = end; f > point + 1; frac /= 10) *--f = static_cast<char>('0' + frac % 10);
    return end;
  }
}

}  // namespace

void AppendFixed(std::string& out, double v, int decimals) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  const bool negative = bits >> 63;
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  // Exact while the scaled value fits 64 bits; the rest (huge values, NaN,
  // infinity, other precisions) goes the general way.
  if (decimals < 0 || decimals > 4 || field == 0x7FF || std::fabs(v) >= 1e14) {
    out += CFormat("%.*f", decimals, v);
    return;
  }
  // v = m / 2^k exactly; q = v * 10^decimals rounded to nearest, ties to
  // even, as the runtime rounds the exact binary value.
  std::uint64_t m = field ? fraction | (std::uint64_t{1} << 52) : fraction;
  int k = field ? 1075 - field : 1074;
  std::uint64_t q = 0;
  if (m != 0) {
    // Trailing zero bits carry nothing: a float's value keeps 24 bits, and
    // the arithmetic stays in 64 bits.
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    k -= zeros;
    if (k <= 0) {
      q = (m * kPow10[decimals]) << -k;  // |v| < 1e14 keeps it within 64 bits
    } else if (m < (std::uint64_t{1} << 50) && k < 64) {
      const std::uint64_t p = m * kPow10[decimals];
      q = p >> k;
      const std::uint64_t rest = p & ((std::uint64_t{1} << k) - 1);
      const std::uint64_t half = std::uint64_t{1} << (k - 1);
      if (rest > half || (rest == half && (q & 1))) ++q;
    } else if (k < 128) {  // from 128 on, p < 2^67 is below half of 2^k and q is 0
      using u128 = unsigned __int128;
      const u128 p = static_cast<u128>(m) * kPow10[decimals];
      const u128 whole = p >> k;
      const u128 rest = p - (whole << k);
      const u128 half = static_cast<u128>(1) << (k - 1);
      q = static_cast<std::uint64_t>(whole);
      if (rest > half || (rest == half && (q & 1))) ++q;
    }
  }
  char buf[40];
  char* end = buf;
  switch (decimals) {
    case 0: end = FixedText<0>(buf, q, negative); break;
    case 1: end = FixedText<1>(buf, q, negative); break;
    case 2: end = FixedText<2>(buf, q, negative); break;
    case 3: end = FixedText<3>(buf, q, negative); break;
    default: end = FixedText<4>(buf, q, negative); break;
  }
  out.append(buf, static_cast<std::size_t>(end - buf));
}

namespace {

// The eight digits of hi (below 10^4) and lo (below 10^4) as characters, the
// first digit of hi in the lowest byte: the halves split into pairs and the
// pairs into digits by multiplications, all lanes at once.
inline std::uint64_t EightDigits(std::uint32_t hi, std::uint32_t lo) {
  const std::uint64_t quads = hi | static_cast<std::uint64_t>(lo) << 32;
  const std::uint64_t hundreds = ((quads * 10486) >> 20) & 0x0000007F0000007Full;  // x / 100 for x < 43699
  const std::uint64_t pairs = hundreds | (quads - 100 * hundreds) << 16;
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;  // x / 10 for x < 179
  return (tens | (pairs - 10 * tens) << 8) + 0x3030303030303030ull;
}

// A float times 10^4 is exact in a double (24 + 14 significant bits), and
// adding 2^52 rounds it to an integer, to nearest, ties to even, as the
// runtime rounds the exact binary value; that integer is then the low bits of
// the sum. For scaled values below 2^52.
inline std::uint64_t RoundScaled(double scaled) {
  return std::bit_cast<std::uint64_t>(scaled + 0x1p52) - std::bit_cast<std::uint64_t>(0x1p52);
}

// Values of 10^4 and more, NaN and infinity.
[[gnu::noinline]] char* WriteFixed4Wide(char* out, float value) {
  const double scaled = std::fabs(static_cast<double>(value)) * 10000.0;
  if (scaled < 0x1p52) return FixedText<4>(out, RoundScaled(scaled), std::signbit(value));
  std::string text;
  AppendFixed(text, value, 4);
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

char* WriteFixed4(char* out, float value) {
  const double scaled = std::fabs(static_cast<double>(value)) * 10000.0;
  if (!(scaled < 1e8)) [[unlikely]]  // 10^4 and more, NaN and infinity
    return WriteFixed4Wide(out, value);
  const std::uint64_t q = RoundScaled(scaled);
  char* p = out;
  *p = '-';
  p += std::bit_cast<std::uint32_t>(value) >> 31;
  // q / 10^4 by a multiplication, exact for q below 10^8.
  const std::uint32_t whole = static_cast<std::uint32_t>((q * 109951163) >> 40);
  const std::uint64_t text = EightDigits(whole, static_cast<std::uint32_t>(q) - whole * 10000);
  // Leading zeros of the whole part are dropped, its last digit kept. The
  // count comes from whole itself, so that the next text's place is known
  // before this one's digits are.
  const int digits = 1 + (whole >= 10) + (whole >= 100) + (whole >= 1000);
  const std::uint32_t wholeText = static_cast<std::uint32_t>(text) >> (8 * (4 - digits));
  std::memcpy(p, &wholeText, 4);  // little-endian: the first digit at p
  p += digits;
  *p = '.';
  const std::uint32_t decimals = static_cast<std::uint32_t>(text >> 32);
  std::memcpy(p + 1, &decimals, 4);
  return p + 5;
}

}  // namespace platform
