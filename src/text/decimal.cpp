#include "text/decimal.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE4_1__)
#include <immintrin.h>
#endif

namespace quarnelite::text {
namespace {

using u128 = unsigned __int128;

constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^k for k = 0..19, all below 2^64.
constexpr auto kTens = [] {
  std::array<std::uint64_t, 20> t{};
  t[0] = 1;
  for (std::size_t k = 1; k < t.size(); ++k) t[k] = t[k - 1] * 10;
  return t;
}();

// Largest power of ten handled without the general parser: 5^27 < 2^63.
constexpr int kMaxPower = 27;

// floor(2^b / 5^k) with b chosen so that it lies in [2^127, 2^128), for
// k = 0..27, and b itself. Binary long division: the remainder stays below
// 5^k < 2^63, so doubling it never overflows.
struct Reciprocal {
  u128 value;
  int shift;  // b
};
constexpr Reciprocal reciprocal(int k) {
  std::uint64_t d = 1;
  for (int i = 0; i < k; ++i) d *= 5;
  // Quotient bits of 2^b / d from the top, b growing until the quotient
  // reaches 128 bits: the numerator is a 1 followed by b zeros.
  u128 quotient = 0;
  std::uint64_t remainder = 0;
  for (int b = 0;; ++b) {
    remainder = 2 * remainder + (b == 0 ? 1 : 0);
    const bool bit = remainder >= d;
    if (bit) remainder -= d;
    quotient = (quotient << 1) | (bit ? 1 : 0);
    if (quotient >> 127) return {quotient, b};
  }
}
constexpr auto make_reciprocals() {
  struct Table {
    Reciprocal r[kMaxPower + 1];
  } t{};
  for (int k = 0; k <= kMaxPower; ++k) t.r[k] = reciprocal(k);
  return t;
}
constexpr auto kReciprocals = make_reciprocals();

// x87 extended precision: a 64-bit significand holds every 19-digit mantissa
// and 10^k up to 10^27 exactly, so w * 10^k is one correctly rounded
// operation; rounding that to a double is exact unless it sits exactly on a
// midpoint between two doubles.
constexpr bool kExtended = std::numeric_limits<long double>::digits == 64 &&
                           std::numeric_limits<long double>::radix == 2 && sizeof(long double) >= 10;
constexpr long double kExtendedPowers[] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

inline bool digit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

// Bit i set when byte i of the word is not an ASCII digit; exact per byte
// (no carries between bytes), packed into the low eight bits.
inline unsigned non_digits(std::uint64_t word) noexcept {
  const std::uint64_t x = word ^ 0x3030303030303030;  // digits become 0..9
  const std::uint64_t high = ((x & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | x;
  return static_cast<unsigned>((((high & 0x8080808080808080) >> 7) * 0x0102040810204080) >> 56);
}

// The value of the first `count` (0..8) digits at p; the bytes after them
// are ignored.
inline std::uint64_t chunk_value(const char* p, unsigned count) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  v -= 0x3030303030303030;  // borrows only run towards the ignored bytes
  const unsigned drop = 8 * (8 - count);
  v = (v << (drop / 2)) << (drop - drop / 2);  // two steps: a shift by 64 is undefined
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
          (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
         32;
}

// Accumulates the digits at p into `mantissa` (wrapping harmlessly past 19
// digits, which the caller refuses) and returns their end.
inline const char* digits(const char* p, const char* end, std::uint64_t& mantissa) noexcept {
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const auto count = static_cast<unsigned>(std::countr_zero(non_digits(word) | 0x100u));  // 8: all digits
    mantissa = mantissa * kTens[count] + chunk_value(p, count);
    p += count;
    if (count < 8) return p;
  }
  for (; p < end && digit(*p); ++p) mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
  return p;
}

// w / 10^k correctly rounded, for 1 <= w < 2^64 and 1 <= k <= 27, by one
// 64 x 128-bit product with floor(2^b / 5^k). The product undershoots the true
// scaled value by less than 2^64, so only a value within that distance of a
// midpoint between doubles is undecided: false then.
inline bool divide(std::uint64_t w, int k, double& out) noexcept {
  const int lz = std::countl_zero(w);
  w <<= lz;
  const Reciprocal& r = kReciprocals.r[k];
  const u128 high = static_cast<u128>(w) * static_cast<std::uint64_t>(r.value >> 64);
  const u128 low = static_cast<u128>(w) * static_cast<std::uint64_t>(r.value);
  // The product's top 128 bits (hi, lo) lie in [2^126, 2^128); no carry leaves them.
  const u128 upper = high + (low >> 64);
  const auto hi = static_cast<std::uint64_t>(upper >> 64);
  const auto lo = static_cast<std::uint64_t>(upper);
  const int top = static_cast<int>(hi >> 63);  // 1 when the product has 192 bits
  const int cut = 10 + top;                    // bits of hi under the 53 kept
  std::uint64_t kept = hi >> cut;
  const std::uint64_t rest = hi & ((1ULL << cut) - 1);  // with lo, what is rounded away
  const std::uint64_t half = 1ULL << (cut - 1);
  // The true value lies in [product, product + 2^64), so its top 128 bits
  // are (hi, lo) or one more: undecided when that straddles the midpoint
  // (half, 0), or may be it.
  if ((rest == half && lo == 0) || (rest == half - 1 && lo == ~0ULL)) return false;
  kept += rest >= half;
  // value = upper * 2^64 / 2^(lz + b + k) = kept * 2^(cut + 128 - lz - b - k)
  int exponent = cut + 128 - lz - r.shift - k;
  const int carry = static_cast<int>(kept >> 53);
  kept >>= carry;
  exponent += carry;
  // kept in [2^52, 2^53): the biased exponent of kept * 2^exponent is exponent + 52 + 1023.
  const std::uint64_t bits =
      (static_cast<std::uint64_t>(exponent + 52 + 1023) << 52) | (kept & ((1ULL << 52) - 1));
  out = std::bit_cast<double>(bits);
  return true;
}

// The value of `count` (0..19) digits at p, in as few chunks as they need.
inline std::uint64_t digits_value(const char* p, unsigned count) noexcept {
  if (count <= 8) return chunk_value(p, count);
  if (count <= 16) return chunk_value(p, 8) * kTens[count - 8] + chunk_value(p + 8, count - 8);
  return (chunk_value(p, 8) * 100000000 + chunk_value(p + 8, 8)) * kTens[count - 16] + chunk_value(p + 16, count - 16);
}

#if defined(__SSE4_1__)
// Bit i set when byte i of the 16 at p is not an ASCII digit.
inline std::uint32_t non_digit_mask16(const char* p) noexcept {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i digit = _mm_cmpeq_epi8(_mm_max_epu8(values, _mm_set1_epi8(9)), _mm_set1_epi8(9));
  return ~static_cast<std::uint32_t>(_mm_movemask_epi8(digit)) & 0xffffu;
}

// Bit i set when byte i of the 32 at p is not an ASCII digit, in two 16-byte
// halves: SSE, so that every x86-64-v2 processor takes this path.
inline std::uint32_t non_digit_mask(const char* p) noexcept {
  return non_digit_mask16(p) | non_digit_mask16(p + 16) << 16;
}

// The value of `count` (0..16) digits at p: the digits moved to the end of a
// 16-byte vector behind zeros, then pairs, quads and octets summed.
inline std::uint64_t digits16_value(const char* p, unsigned count) noexcept {
  alignas(16) static constexpr auto kAlign = [] {
    std::array<std::array<std::int8_t, 16>, 17> table{};
    for (int n = 0; n <= 16; ++n)
      for (int i = 0; i < 16; ++i) table[n][i] = static_cast<std::int8_t>(i >= 16 - n ? i - (16 - n) : -128);
    return table;
  }();
  __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
  v = _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kAlign[count].data())));
  v = _mm_maddubs_epi16(v, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
  v = _mm_madd_epi16(v, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  v = _mm_packus_epi32(v, v);
  v = _mm_madd_epi16(v, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const auto high = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
  const auto low = static_cast<std::uint32_t>(_mm_extract_epi32(v, 1));
  return std::uint64_t{high} * 100000000 + low;
}
#else
inline std::uint32_t non_digit_mask(const char* p) noexcept {
  std::uint64_t words[4];
  std::memcpy(words, p, sizeof words);
  return non_digits(words[0]) | non_digits(words[1]) << 8 | non_digits(words[2]) << 16 |
         static_cast<std::uint32_t>(non_digits(words[3])) << 24;
}

inline std::uint64_t digits16_value(const char* p, unsigned count) noexcept { return digits_value(p, count); }
#endif

// The common shapes ([sign] digits [. digits] [e [sign] digits], at most 19
// digits in all, 32 bytes at most) read from one classification of the 32
// bytes at the literal, with no branch per digit. Needs 64 readable bytes;
// returns null for anything else, which the byte-wise path then takes.
const char* window_decimal(const char* p, double& out) noexcept {
  const bool negative = *p == '-';
  const char* const q = p + (negative || *p == '+');
  const std::uint32_t mask = non_digit_mask(q);
  if (mask == 0) return nullptr;
  const unsigned whole = static_cast<unsigned>(std::countr_zero(mask));
  unsigned at = whole, fraction = 0;
  if (q[at] == '.') {
    if (at + 1 >= 32) return nullptr;
    const std::uint32_t rest = mask >> (at + 1);
    if (rest == 0) return nullptr;
    fraction = static_cast<unsigned>(std::countr_zero(rest));
    at += 1 + fraction;
  }
  const unsigned count = whole + fraction;
  if (count == 0 || count > 19) return nullptr;
  int exponent = 0;
  if ((q[at] | 0x20) == 'e') {
    const bool minus = q[at + 1] == '-';
    const unsigned first = at + 1 + (minus || q[at + 1] == '+');
    if (first >= 32) return nullptr;
    const std::uint32_t rest = mask >> first;
    if (rest == 0) return nullptr;
    const unsigned length = static_cast<unsigned>(std::countr_zero(rest));
    if (length == 0 || length > 4) return nullptr;
    for (unsigned i = 0; i < length; ++i) exponent = exponent * 10 + (q[first + i] - '0');
    if (minus) exponent = -exponent;
    at = first + length;
  }
  const std::uint64_t integral = whole == 1 ? static_cast<std::uint64_t>(q[0] - '0') : digits_value(q, whole);
  const std::uint64_t decimals =
      fraction <= 16 ? digits16_value(q + whole + 1, fraction) : digits_value(q + whole + 1, fraction);
  const std::uint64_t mantissa = integral * kTens[fraction] + decimals;
  const int power = exponent - static_cast<int>(fraction);
  double value;
  // Long mantissas (data written exactly, 15 to 17 digits) take the integer
  // product; short ones (instruments write 6 to 9 digits) divide in floating
  // point. The cut between them keeps the branch predictable for either kind
  // of file.
  if (count > 12 && power < 0 && power >= -kMaxPower) {
    if (mantissa == 0) value = 0.0;
    else if (!divide(mantissa, -power, value)) return nullptr;
  } else if (count <= 15 && power >= -22 && power <= 22) {
    // Both factors are exact doubles (the mantissa is below 10^15): one rounding.
    value = static_cast<double>(mantissa);
    value = power < 0 ? value / kPowers[-power] : value * kPowers[power];
  } else if (mantissa == 0) {
    value = 0.0;
  } else if (power < 0 && power >= -kMaxPower) {
    if (!divide(mantissa, -power, value)) return nullptr;
  } else if (mantissa <= (1ULL << 53) && power >= 0 && power <= 22) {
    value = static_cast<double>(mantissa) * kPowers[power];  // both exact: one rounding
  } else {
    return nullptr;
  }
  out = negative ? -value : value;
  return q + at;
}

}  // namespace

const char* fast_decimal(const char* p, const char* end, double& out) noexcept {
  if (end - p >= 64)
    if (const char* stop = window_decimal(p, out)) return stop;
  bool negative = false;
  if (p < end) {
    negative = *p == '-';
    p += negative || *p == '+';
  }
  const char* const first = p;
  while (p < end && *p == '0') ++p;  // leading zeros are not significant
  std::uint64_t mantissa = 0;
  const char* const whole = p;
  p = digits(p, end, mantissa);
  std::ptrdiff_t significant = p - whole;
  bool any = p != first;
  std::ptrdiff_t fraction = 0;
  if (p < end && *p == '.') {
    const char* const point = ++p;
    if (significant == 0)
      while (p < end && *p == '0') ++p;
    const char* const start = p;
    p = digits(p, end, mantissa);
    significant += p - start;
    fraction = p - point;
    any = any || p != point;
  }
  // Beyond 19 digits the mantissa has wrapped; the general parser decides.
  if (!any || significant > 19) return nullptr;
  int exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool minus = false;
    if (p < end && (*p == '-' || *p == '+')) minus = *p++ == '-';
    if (p == end || !digit(*p)) return nullptr;
    for (; p < end && digit(*p); ++p) {
      exponent = exponent * 10 + (*p - '0');
      if (exponent > 100000) return nullptr;
    }
    if (minus) exponent = -exponent;
  }
  if (mantissa == 0) {
    out = negative ? -0.0 : 0.0;
    return p;
  }
  const std::ptrdiff_t power = exponent - fraction;
  double value;
  if (significant <= 15 && power >= -22 && power <= 22) {
    // Both factors are exact doubles: one rounding.
    value = static_cast<double>(mantissa);
    value = power < 0 ? value / kPowers[-power] : value * kPowers[power];
  } else if (power < 0 && power >= -kMaxPower) {
    if (!divide(mantissa, static_cast<int>(-power), value)) return nullptr;
  } else if (kExtended && power >= 0 && power <= kMaxPower) {
    const long double y = static_cast<long double>(mantissa) * kExtendedPowers[power];
    std::uint64_t bits;  // the explicit 64-bit significand comes first
    std::memcpy(&bits, &y, sizeof bits);
    if ((bits & 0x7FF) == 0x400) return nullptr;  // on a midpoint between doubles
    value = static_cast<double>(y);
  } else {
    return nullptr;
  }
  out = negative ? -value : value;
  return p;
}

}  // namespace quarnelite::text
