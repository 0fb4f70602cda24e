/*
 * Finds the highest x86-64 level that the processor and operating system run, asked once per
 * process, and caps it by a process-wide limit that tests may lower. supported() keeps the answer
 * in a function-local static that is initialised on first call. current() takes the smaller of
 * that answer and the limit, which starts at v4 and so caps nothing until set_limit lowers it.
 */
#include "isa/isa.hpp"

#include <algorithm>
#include <atomic>

namespace quarnelite::isa {
namespace {

Level ask_processor() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  // The features are checked together with the operating system's support
  // for the wider registers (XCR0). GCC knows the levels by name.
#if defined(__clang__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
    return Level::v4;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2"))
    return Level::v3;
#else
  if (__builtin_cpu_supports("x86-64-v4")) return Level::v4;
  if (__builtin_cpu_supports("x86-64-v3")) return Level::v3;
#endif
#endif
  // Reached below v3, and on any target other than x86-64, where the checks above are compiled
  // out.
  return Level::v2;
}

std::atomic<Level> limit{Level::v4};

}  // namespace

std::string_view name(Level level) {
  switch (level) {
    case Level::v4:
      return "x86-64-v4";
    case Level::v3:
      return "x86-64-v3";
    case Level::v2:
      break;
  }
  return "x86-64-v2";
}

bool variants_built() {
#if defined(QUARNELITE_ISA_VARIANTS)
  return true;
#else
  return false;
#endif
}

Level supported() {
  static const Level level = ask_processor();
  return level;
}

Level current() { return std::min(supported(), limit.load(std::memory_order_relaxed)); }

void set_limit(Level level) { limit.store(level, std::memory_order_relaxed); }

}  // namespace quarnelite::isa
