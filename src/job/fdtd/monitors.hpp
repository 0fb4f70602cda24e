#pragma once
// Monitor plans of an fdtd job: each [[task.monitor]] item checked against
// its type, placed on the grid with the placement rules, and named. Every
// refusal is a task error starting with the item's prefix
// "monitor {n} ({type})", except a field wavelength that is not positive and
// finite (the invalid "wavelength" error of units::Wavelength::um).
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "job/fdtd/placement.hpp"
#include "job/fdtd/task.hpp"

namespace quarnelite::job::fdtd {

// The guided mode at a clear plane normal to x or y.
struct ModeMonitor {
  std::string name;
  Axis normal = Axis::X;
  Index node = 0;
  std::array<Range, 2> window{};
  bool te = true;
};

// Field maps at 1 to 20 wavelengths (um), in the order given; never named.
struct FieldMonitor {
  std::vector<double> wavelengths_um;
};

// The component whose ringing gives resonances, at a point.
struct ResonanceMonitor {
  std::string name;
  std::vector<double> position_um;  // [x, y] in 2-D, [x, y, z] in 3-D
  Cell cell{};                      // the cell that holds the point
  Field field = Field::E;
  Axis component = Axis::Y;
};

// What a field monitor's wavelengths are checked against: the pulse's
// carrier f0 and band B (c/um) and the job's spectrum (um).
struct Band {
  double carrier = 0;
  double bandwidth = 0;
  std::span<const double> wavelengths_um;
};

// The name of monitor `number` (from 1): `name` as given, else its type
// with "_" as blanks, a blank and the number ("flux box 3").
std::string monitor_name(const ItemSpec& item, std::size_t number);

Result<ModeMonitor> plan_mode_monitor(const Placement& place, const ItemSpec& item, std::string_view prefix,
                                      std::string name);

// Each wavelength (the task's wavelength_um when none is given) must lie in
// the pulse's band: f_lo = min(f0 - B, 1/lambda_max) <= 1/lambda <=
// f_hi = max(f0 + B, 1/lambda_min) over the spectrum.
Result<FieldMonitor> plan_field_monitor(const ItemSpec& item, std::string_view prefix, const Band& band,
                                        double wavelength_um);

// Component "Ey" in 3-D, "Hz" in a 2-D TE job and "Ez" in a TM one by default.
Result<ResonanceMonitor> plan_resonance(const Placement& place, const ItemSpec& item, std::string_view prefix,
                                        std::string name);

}  // namespace quarnelite::job::fdtd
