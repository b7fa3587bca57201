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

// The text of q / 10^D "." q % 10^D with its sign, into the end of buf.
template <int D>
char* FixedText(char* end, std::uint64_t q, bool negative) {
  constexpr std::uint64_t scale = kPow10[D];
  std::uint64_t whole = q / scale;
  unsigned frac = static_cast<unsigned>(q % scale);
  char* p = end;
  if constexpr (D == 4) {
    p = Pair(p, frac % 100);
    p = Pair(p, frac / 100);
  } else {
    for (int d = 0; d < D; ++d) {
      *--p = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
  }
  if (D > 0) *--p = '.';
  while (whole >= 100) {
    p = Pair(p, static_cast<unsigned>(whole % 100));
    whole /= 100;
  }
  if (whole >= 10)
    p = Pair(p, static_cast<unsigned>(whole));
  else
    *--p = static_cast<char>('0' + whole);
  if (negative) *--p = '-';
  return p;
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
  char* const end = buf + sizeof buf;
  char* first = end;
  switch (decimals) {
    case 0: first = FixedText<0>(end, q, negative); break;
    case 1: first = FixedText<1>(end, q, negative); break;
    case 2: first = FixedText<2>(end, q, negative); break;
    case 3: first = FixedText<3>(end, q, negative); break;
    default: first = FixedText<4>(end, q, negative); break;
  }
  out.append(first, static_cast<std::size_t>(end - first));
}

}  // namespace platform
