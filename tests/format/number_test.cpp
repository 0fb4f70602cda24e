#include "format/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "numeric/saturate.hpp"

namespace quarnelite::format {
namespace {

// Messages: plain from 1e-9 to below 1e21 in magnitude, as they always
// were; beyond, the same shortest digits with an exponent, where the plain
// form would run to hundreds of characters.
TEST(Shortest, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, std::string> cases[] = {
      {1.55, "1.55"},
      {0.1, "0.1"},
      {0.001, "0.001"},
      {1500, "1500"},
      {2.0, "2"},
      {1e-7, "0.0000001"},
      {1e-9, "0.000000001"},
      {-1.2345678901234566e-9, "-0.0000000012345678901234566"},  // 28 characters, the longest
      {123456789012, "123456789012"},
      {-18446744073709551616.0, "-18446744073709552000"},
      {-0.0, "-0"},
      {0.0, "0"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {123456.789, "123456.789"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.5e-3, "-0.0025"},
      {9.999999999999999e-10, "9.999999999999999e-10"},
      {1e21, "1e21"},
      {-1.5e21, "-1.5e21"},
      {1e300, "1e300"},
      {-1e-300, "-1e-300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(shortest(x), text) << x;
  EXPECT_EQ(complex({1e300, -1e-300}), "1e300-1e-300i");
}

// Texts whose form is fixed stay plain at any length.
TEST(Plain, Table) {
  const std::pair<double, std::string> cases[] = {
      {1.55, "1.55"},
      {-0.0, "-0"},
      {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(plain(x), text) << x;
}

// Fixed decimals in messages: as `fixed` below 1e21, `shortest` from there.
TEST(Rounded, Table) {
  const struct {
    double x;
    int decimals;
    std::string text;
  } cases[] = {
      {1.5, 4, "1.5000"},
      {3.68, 3, "3.680"},
      {1e-300, 4, "0.0000"},
      {9.5e20, 1, "950000000000000000000.0"},
      {1e21, 4, "1e21"},
      {-2.5e300, 4, "-2.5e300"},
      {std::numeric_limits<double>::quiet_NaN(), 4, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(rounded(c.x, c.decimals), c.text) << c.x;
}

TEST(Shortest, FloatsAndDebugAndComplex) {
  EXPECT_EQ(shortest(1.1f), "1.1");
  EXPECT_EQ(shortest(3.0f), "3");
  EXPECT_EQ(shortest(1e-8f), "0.00000001");
  EXPECT_EQ(debug(2.0), "2.0");
  EXPECT_EQ(debug(1.55), "1.55");
  EXPECT_EQ(debug(1e-7), "1e-7");
  EXPECT_EQ(debug(-1.5e16), "-1.5e16");
  EXPECT_EQ(debug(0.0), "0.0");
  EXPECT_EQ(complex({1.5, 0.25}), "1.5+0.25i");
  EXPECT_EQ(complex({1.0, -2.0}), "1-2i");
  EXPECT_EQ(complex({0.0, -0.0}), "0-0i");
}

// Expected texts by hand: one correctly rounded digit after the point (ties
// to even on the exact binary value), the exponent without "+" or zeros.
TEST(Exponent1, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, std::string> cases[] = {
      {1.5e12, "1.5e12"},
      {5e-4, "5.0e-4"},
      {1e100, "1.0e100"},
      {-2.5e-7, "-2.5e-7"},
      {9.96e5, "1.0e6"},
      {1.25, "1.2e0"},  // exact tie, even digit kept
      {1.35, "1.4e0"},  // 1.350000000000000088... rounds up
      {0.0, "0.0e0"},
      {-0.0, "-0.0e0"},
      {5e-324, "4.9e-324"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(exponent1(x), text) << x;
}

TEST(Debug, ExponentFormKeepsAllShortestDigits) {
  EXPECT_EQ(debug(-1.2345678901234568e-5), "-1.2345678901234568e-5");
  EXPECT_EQ(debug(9.999e-5), "9.999e-5");
  EXPECT_EQ(debug(1e-4), "0.0001");
  EXPECT_EQ(debug(9999999999999998.0), "9999999999999998.0");
  EXPECT_EQ(debug(1e16), "1e16");
  EXPECT_EQ(debug(1.7976931348623157e308), "1.7976931348623157e308");
  EXPECT_EQ(debug(5e-324), "5e-324");
}

// Every double read back from its text is the same double.
TEST(Shortest, RoundTripsRandomBits) {
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double x = std::bit_cast<double>(state);
    if (!std::isfinite(x)) continue;
    const std::string text = shortest(x);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)), state) << text;
  }
}

TEST(SaturatingCast, ClampsAndMapsNanToZero) {
  using numeric::saturating_cast;
  EXPECT_EQ(saturating_cast<int>(std::nan("")), 0);
  EXPECT_EQ(saturating_cast<int>(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(saturating_cast<int>(-1e300), std::numeric_limits<int>::min());
  EXPECT_EQ(saturating_cast<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_cast<std::size_t>(-3.0), 0u);
  EXPECT_EQ(saturating_cast<int>(-2.7), -2);
  EXPECT_EQ(saturating_cast<unsigned>(std::numeric_limits<double>::infinity()), std::numeric_limits<unsigned>::max());
}

}  // namespace
}  // namespace quarnelite::format
