#pragma once
// The x86-64 instruction-set level that the hot kernels run at.
//
// A portable build (the default, and what `pip install .` makes) compiles
// for x86-64-v2, so that it runs on any x86-64 processor of the last fifteen
// years. The few kernels whose speed hangs on the vector width are compiled
// twice more, for x86-64-v3 (AVX2) and x86-64-v4 (AVX-512), and every call
// runs the variant of the highest level that the processor and the operating
// system support. The variants compute the same values to the last bit:
// their code is IEEE arithmetic that is never contracted into fused
// multiply-adds (the rule in CMakeLists.txt), and no variant reorders a sum,
// so a wider vector only handles more elements at once.
//
// A kernel with variants is written once, as an always-inline body, and
// defined once per level:
//
//   void band_v2(const Band& b) { band(b); }
//   [[QUARNELITE_ISA_V3]] void band_v3(const Band& b) { band(b); }
//   [[QUARNELITE_ISA_V4]] void band_v4(const Band& b) { band(b); }
//   constexpr isa::Variants<void(const Band&)> band_variants{band_v2, band_v3, band_v4};
//   ...
//   band_variants()(b);
//
// What the body calls without inlining runs at x86-64-v2. The v3 and v4
// variants stand in the section "quarnelite_isa", the only place of a
// portable module where instructions beyond x86-64-v2 may stand
// (scripts/check-isa verifies this on a built module).
//
// A native build (QUARNELITE_NATIVE) compiles everything for the building
// machine: its variants are alike and the v2 one always runs.
#include <cstdint>
#include <string_view>

// The v4 variant keeps to 256-bit vectors, as GCC's tuning for AVX-512
// processors does: it gains the extra registers and masked remainders
// without the lower clock some processors take for 512-bit instructions
// (on the FDTD kernels 512-bit vectors measured within 5% either way).
//
// Kernels with complex products take QUARNELITE_ISA_V3_UNFUSED instead:
// x86-64-v3 without FMA, for GCC's vectoriser fuses complex products into
// vfmaddsub wherever the ISA has FMA, -ffp-contract=off or not (the rule in
// CMakeLists.txt). AVX-512 carries FMA in its own encoding, so such a kernel
// has no v4 variant of its own: its v3 one serves v4 processors too.
#if defined(QUARNELITE_ISA_VARIANTS)
#define QUARNELITE_ISA_V3 gnu::target("arch=x86-64-v3"), gnu::section("quarnelite_isa")
#define QUARNELITE_ISA_V4 gnu::target("arch=x86-64-v4,prefer-vector-width=256"), gnu::section("quarnelite_isa")
#define QUARNELITE_ISA_V3_UNFUSED gnu::target("arch=x86-64-v3,no-fma"), gnu::section("quarnelite_isa")
#else
#define QUARNELITE_ISA_V3
#define QUARNELITE_ISA_V4
#define QUARNELITE_ISA_V3_UNFUSED
#endif

namespace quarnelite::isa {

enum class Level : std::uint8_t { v2, v3, v4 };

// "x86-64-v2", "x86-64-v3", "x86-64-v4".
std::string_view name(Level level);

// Whether this build has variants to choose from (a portable build on x86-64).
bool variants_built();

// The highest level this processor and its operating system run (asked of
// the processor once). v2 on a processor below v2, which a portable module
// does not run on anyway.
Level supported();

// The level the kernels run at: supported(), or lower after set_limit.
// Thread-safe.
Level current();

// For tests, which compare every variant with the v2 one: from now on the
// kernels run at most at `level` (process-wide; v4 lifts the limit).
void set_limit(Level level);

// One kernel's variants, one per level; operator() gives the one to call.
template <class F>
struct Variants {
  F* v2;
  F* v3;
  F* v4;

  F* operator()() const {
    if (!variants_built()) return v2;
    switch (current()) {
      case Level::v4:
        return v4;
      case Level::v3:
        return v3;
      case Level::v2:
        break;
    }
    return v2;
  }
};

}  // namespace quarnelite::isa
