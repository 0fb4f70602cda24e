#pragma once
// Eigen, at one instruction-set level in every build: the only file that
// includes Eigen's headers (tests/layout/eigen_includes_test.cpp refuses
// any other; keep this header out of widely included ones, it is heavy).
//
// Eigen chooses its packets from the compiler's instruction-set macros: four
// doubles (AVX) or eight (AVX-512) at a time where the build targets them,
// two (SSE) otherwise. The width decides the order in which its dot
// products, norms and matrix products add up, so a native build
// (-march=native) and the portable one (x86-64-v2) would round them
// differently. With the wider sets' macros hidden while Eigen is read, it
// uses SSE packets in every build on every processor and gives one result
// to the bit (the rounding rule in CMakeLists.txt). The compiler still
// compiles for the build's target; only Eigen's choice is pinned.
//
// Every translation unit must see Eigen the same way: an inline Eigen
// function compiled with two packet widths would leave the linker to keep
// either copy.

#pragma push_macro("__AVX__")
#pragma push_macro("__AVX2__")
#pragma push_macro("__FMA__")
#pragma push_macro("__F16C__")
#pragma push_macro("__AVX512F__")
#pragma push_macro("__AVX512VL__")
#pragma push_macro("__AVX512DQ__")
#pragma push_macro("__AVX512BW__")
#pragma push_macro("__AVX512ER__")
#pragma push_macro("__AVX512BF16__")
#pragma push_macro("__AVX512FP16__")
#undef __AVX__
#undef __AVX2__
#undef __FMA__
#undef __F16C__
#undef __AVX512F__
#undef __AVX512VL__
#undef __AVX512DQ__
#undef __AVX512BW__
#undef __AVX512ER__
#undef __AVX512BF16__
#undef __AVX512FP16__

// GCC 12 mistakes the free() in Eigen's aligned_free, inlined into a
// vector's resize on the 16-byte path that SSE packets take, for a use after
// free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#include <Eigen/Dense>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#pragma GCC diagnostic pop

#pragma pop_macro("__AVX512FP16__")
#pragma pop_macro("__AVX512BF16__")
#pragma pop_macro("__AVX512ER__")
#pragma pop_macro("__AVX512BW__")
#pragma pop_macro("__AVX512DQ__")
#pragma pop_macro("__AVX512VL__")
#pragma pop_macro("__AVX512F__")
#pragma pop_macro("__F16C__")
#pragma pop_macro("__FMA__")
#pragma pop_macro("__AVX2__")
#pragma pop_macro("__AVX__")

// Eigen read before this header, in the same translation unit, kept the
// build's widths.
#if defined(EIGEN_VECTORIZE_AVX) || defined(EIGEN_VECTORIZE_AVX2) || defined(EIGEN_VECTORIZE_FMA) || \
    defined(EIGEN_VECTORIZE_AVX512)
#error "Eigen was included before numeric/eigen.hpp: include it only through that header"
#endif
