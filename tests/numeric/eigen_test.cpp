#include "numeric/eigen.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <string>

namespace quarnelite::numeric {
namespace {

// Eigen adds up two doubles (one complex) at a time in every build, native
// or portable, on every x86-64 processor: the width it would take from an
// AVX or AVX-512 target is hidden from it.
TEST(EigenPinning, PacketsAreSseWhateverTheBuildTargets) {
  EXPECT_EQ(std::string(Eigen::SimdInstructionSetsInUse()), "SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2");
  EXPECT_EQ(Eigen::internal::packet_traits<double>::size, 2);
  EXPECT_EQ(Eigen::internal::packet_traits<std::complex<double>>::size, 1);
}

}  // namespace
}  // namespace quarnelite::numeric
