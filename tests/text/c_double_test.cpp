#include "text/c_double.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarnelite::text {
namespace {

TEST(CDouble, ValueBytesReadAndOverflow) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* literal;
    double value;
    std::size_t used;
    bool overflow;
  };
  const Case cases[] = {
      {"1.5", 1.5, 3, false},
      {"-0.1e1", -1.0, 6, false},
      {"2.5x", 2.5, 3, false},           // reading stops at the first foreign byte
      {"1,5", 1.0, 1, false},            // never a decimal comma
      {"1e400", inf, 5, true},
      {"-1e400", -inf, 6, true},
      {"1e-400", 0.0, 6, false},         // underflow is zero, not a failure
      {"4.9e-324", 4.9406564584124654e-324, 8, false},
      {"", 0.0, 0, false},
  };
  for (const auto& c : cases) {
    const CDouble read = c_double(c.literal);
    EXPECT_EQ(read.value, c.value) << c.literal;
    EXPECT_EQ(read.used, c.used) << c.literal;
    EXPECT_EQ(read.overflow, c.overflow) << c.literal;
  }
}

}  // namespace
}  // namespace quarnelite::text
