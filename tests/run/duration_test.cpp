/*
 * Tests whole_nanoseconds. It turns a count of seconds into a nanosecond duration by rounding the
 * exact value of the double, with halves going to even. It returns no value when the result does
 * not fit in 64 bits, and it panics for negative, NaN or infinite input.
 */
#include "run/duration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "panic.hpp"

namespace quarnelite::run {
namespace {

// Oracle: Python's round(Fraction(x) * 10**9), exact and halves to even.
TEST(WholeNanoseconds, RoundsTheExactBinaryValue) {
  struct Case {
    double seconds;
    std::int64_t nanoseconds;
  };
  // Only exact halves go to even. So 0.5e-9 giving 1 shows that its double lies just above half a
  // nanosecond.
  const Case cases[] = {
      {0.0, 0},
      {1.0, 1'000'000'000},
      {2.0, 2'000'000'000},
      {2.5e-9, 3},                    // the double lies just above 2.5 ns
      {1.5e-9, 1},                    // ... and this one just below 1.5 ns
      {0.5e-9, 1},
      {4.999999999e-10, 0},
      {1e-9, 1},
      {0.1, 100'000'000},
      {0.3, 300'000'000},
      {1.0000000005, 1'000'000'001},
      {0.9999999995, 999'999'999},
      {123.456789012345, 123'456'789'012},
      {std::numeric_limits<double>::denorm_min(), 0},
      {0x1p-31, 0},
      {9.2e9, 9'200'000'000'000'000'000},
      {9223372036.854774, 9'223'372'036'854'774'475},  // the largest that fits, less a few
  };
  for (const Case& c : cases) {
    const auto got = whole_nanoseconds(c.seconds);
    ASSERT_TRUE(got.has_value()) << c.seconds;
    EXPECT_EQ(got->count(), c.nanoseconds) << c.seconds;
  }
}

// 2^63 - 1 ns is 9223372036.854775807 s, and each of these values lies past it.
TEST(WholeNanoseconds, NoneBeyondSixtyFourBits) {
  for (double seconds : {9223372036.854776, 1e10, 0x1p63, 0x1p64, 1e300, std::numeric_limits<double>::max()})
    EXPECT_FALSE(whole_nanoseconds(seconds).has_value()) << seconds;
}

TEST(WholeNanoseconds, RefusesWhatCallersMustCheckFirst) {
  // -0x1p-1074 is the negative double nearest zero; even it must panic rather than round to zero.
  for (double seconds : {-1.0, -0x1p-1074, std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_THROW(whole_nanoseconds(seconds), Panic) << seconds;
}

}  // namespace
}  // namespace quarnelite::run
