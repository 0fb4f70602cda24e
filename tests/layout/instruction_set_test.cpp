// The rounding rule's compile options took effect: this file is compiled
// with the library's options, so the compiler's instruction-set macros here
// are the library's. A compiler that keeps AVX-512 behind another switch
// (GCC 14 turns on AVX10.1 for -march=native on processors with AVX-512 FP16,
// and -mno-avx512f leaves it on) may fuse multiply-adds with EVEX encodings.
#include <gtest/gtest.h>

namespace quarnelite {
namespace {

TEST(InstructionSet, BuildTargetsNoFusedMultiplyAdd) {
#if defined(__FMA__) || defined(__FMA4__)
  ADD_FAILURE() << "the build targets FMA3 or FMA4";
#endif
#if defined(__AVX512F__) || defined(__AVX10_1__)
  ADD_FAILURE() << "the build targets AVX-512, whose encoding carries fused multiply-adds";
#endif
#if defined(__FP_FAST_FMA) || defined(__FP_FAST_FMAF)
  ADD_FAILURE() << "the compiler has a fused multiply-add instruction for this build";
#endif
  SUCCEED();
}

}  // namespace
}  // namespace quarnelite
