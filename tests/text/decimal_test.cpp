#include "text/decimal.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace quarnelite::text {
namespace {

// Every literal either converts to exactly what std::from_chars gives (and
// ends where it ends) or is handed back to the general parser. Each is read
// alone and followed by a blank and plenty of text (the wide-window path).
struct Oracle {
  std::size_t fast = 0, fallback = 0;
  void check(const std::string& s) {
    once(s, s.size());
    once(s + " " + std::string(80, '7'), s.size());
  }
  void once(const std::string& s, std::size_t length) {
    const char* begin = s.data();
    const char* end = begin + length;
    double ours = 0;
    const char* stop = fast_decimal(begin, begin + s.size(), ours);
    if (!stop) {
      ++fallback;
      return;
    }
    ++fast;
    const char* from = begin + (s[0] == '+' ? 1 : 0);
    double theirs = 0;
    const auto r = std::from_chars(from, end, theirs, std::chars_format::general);
    ASSERT_EQ(r.ec, std::errc()) << s;
    ASSERT_EQ(r.ptr, stop) << s;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(ours), std::bit_cast<std::uint64_t>(theirs)) << s;
  }
};

TEST(FastDecimal, AgreesWithTheGeneralParserOnRandomLiterals) {
  std::mt19937_64 rng(20261213);
  Oracle oracle;
  char buffer[64];
  // Doubles of every magnitude the fast paths cover, at every precision.
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> scale(-30, 30);
  for (int k = 0; k < 200000; ++k) {
    const double x = unit(rng) * std::pow(10.0, scale(rng));
    const int digits = k % 19;
    std::snprintf(buffer, sizeof buffer, "%.*e", digits, x);
    oracle.check(buffer);
    std::snprintf(buffer, sizeof buffer, "%.17g", x);
    oracle.check(buffer);
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
    oracle.check(std::string(buffer, ptr));
  }
  // Random digit strings with the point anywhere and random exponents.
  std::uniform_int_distribution<int> length(1, 19), digit(0, 9), exponent(-40, 40);
  for (int k = 0; k < 200000; ++k) {
    std::string s = k % 2 ? "-" : "";
    const int n = length(rng);
    const int point = std::uniform_int_distribution<int>(0, n)(rng);
    for (int i = 0; i < n; ++i) {
      if (i == point) s += '.';
      s += char('0' + digit(rng));
    }
    if (k % 3) s += "e" + std::to_string(exponent(rng));
    oracle.check(s);
  }
  // Exact midpoints between neighbouring doubles and their neighbours.
  for (std::uint64_t m = 1; m < 4000; ++m) {
    for (std::uint64_t base : {1ULL << 53, 3ULL << 52, 1ULL << 54}) {
      const std::uint64_t w = base + 2 * m + 1;  // odd beyond 2^53: a midpoint
      for (const std::uint64_t v : {w - 1, w, w + 1}) oracle.check(std::to_string(v));
      oracle.check(std::to_string(w) + "e-3");
      // The same midpoints with a fraction, and a hair either side of them.
      for (const char* tail : {".0", ".00", ".1", ".9", ".4999", ".5001"}) {
        oracle.check(std::to_string(w) + tail);
        oracle.check(std::to_string(w - 1) + tail);
      }
    }
  }
  // Midpoints with a binary fraction, (2^53 + odd) / 2^s: exact decimals of
  // up to 19 digits that need a tie broken.
  for (std::uint64_t j = 0; j < 2000; ++j) {
    const std::uint64_t m = (1ULL << 53) + 2 * j + 1;
    for (int s = 1; s <= 3; ++s) {
      std::uint64_t fraction = m & ((1ULL << s) - 1);
      for (int i = 0; i < s; ++i) fraction *= 5;
      std::string digits = std::to_string(fraction);
      digits.insert(0, std::size_t(s) - digits.size(), '0');
      oracle.check(std::to_string(m >> s) + "." + digits);
    }
  }
}

// Data as files hold it (values of order one, written shortest or with a
// few digits) almost never needs the general parser.
TEST(FastDecimal, TypicalDataStaysOnTheFastPaths) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  Oracle oracle;
  char buffer[64];
  for (int k = 0; k < 100000; ++k) {
    const double x = value(rng);
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    oracle.check(std::string(buffer, ptr));
    std::snprintf(buffer, sizeof buffer, "%.8e", x);
    oracle.check(buffer);
  }
  EXPECT_GT(oracle.fast, 500 * oracle.fallback);
}

TEST(FastDecimal, GrammarAndSpecialCases) {
  const struct {
    const char* text;
    bool fast;
    double value;
    std::size_t length;
  } cases[] = {
      {"0", true, 0.0, 1},           {"-0", true, -0.0, 2},       {"+2.5", true, 2.5, 4},
      {"1e3 4", true, 1000.0, 3},    {"1.", true, 1.0, 2},        {".5", true, 0.5, 2},
      {"-0.000e-9", true, -0.0, 9},  {"1e", false, 0, 0},         {"1e+", false, 0, 0},
      {"e5", false, 0, 0},           {".", false, 0, 0},          {"-", false, 0, 0},
      {"1e400", false, 0, 0},        {"1e-400", false, 0, 0},     {"12345678901234567890", false, 0, 0},
      {"00000000000000000000000000001", true, 1.0, 29},           {"1.5x", true, 1.5, 3},
      {"9007199254740993", false, 0, 0},  // 2^53 + 1: exactly between two doubles
  };
  for (const auto& c : cases)
    for (const std::string& text : {std::string(c.text), std::string(c.text) + " " + std::string(80, '7')}) {
      const char* begin = text.data();
      const char* end = begin + text.size();
      double value = 42;
      const char* stop = fast_decimal(begin, end, value);
      EXPECT_EQ(stop != nullptr, c.fast) << c.text;
      if (stop && c.fast) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.value)) << c.text;
        EXPECT_EQ(std::size_t(stop - begin), c.length) << c.text;
      }
    }
}

}  // namespace
}  // namespace quarnelite::text
