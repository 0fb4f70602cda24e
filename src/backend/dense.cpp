/*
 * Merges the own solver's capabilities with the paired dense kernels' description into one record.
 */
#include "backend/dense.hpp"

#include <fmt/format.h>

namespace quarnelite::backend::dense {

Capabilities capabilities(Capabilities own, const DenseKernels& kernels) {
  Capabilities k = kernels.description();
  Capabilities out;
  out.name = fmt::format("{}-{}", own.name, k.name);
  out.version = fmt::format("{} with {} {}", own.version, k.name, k.version);
  out.licence = fmt::format("{}; {}: {}", own.licence, k.name, k.licence);
  if (k.threading.kind == Threading::Kind::Described) {
    out.threading = Threading::described(
        fmt::format("fronts run on the process-wide thread pool; the dense kernels: {}", k.threading.text));
  } else {
    out.threading = Threading::pool();
  }
  // The first three flags come from the own solver alone; the fourth needs both the own fourth
  // flag and the kernels' first.
  out.flags = {own.flags[0], own.flags[1], own.flags[2], own.flags[3] && k.flags[0]};
  return out;
}

}  // namespace quarnelite::backend::dense
