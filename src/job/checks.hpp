#pragma once
// The checks that every job kind runs on its task, and the one way a task's
// content is reported wrong: a Parse error whose context word is "task".
// Pure functions; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <string_view>

#include "error/error.hpp"

namespace quarnelite::stack {
class Structure;
}

namespace quarnelite::job {

using Window = std::array<double, 2>;  // [low, high], um

// Parse {"task", message}.
error::Error task_error(std::string message);
inline std::unexpected<error::Error> task_fail(std::string message) {
  return std::unexpected(task_error(std::move(message)));
}

// step_nm > 0 and finite: "step_nm must be positive, got {}".
Status check_step(double step_nm);

// Cells across [a, b] at step_nm / 1000 um: the count rounded half away from
// zero must not exceed 10000 and the unrounded count must be at least 2.
// A NaN count (NaN or infinite window or step) is refused as too few cells.
// The too-many message writes the count as messages write numbers
// (format::shortest: "1500000000000", "9e303").
Status check_cells(std::string_view name, Window window, double step_nm);

// a, b finite and a < b: "{} must go from a smaller to a larger number, got [{}, {}]".
Status check_window(std::string_view name, Window window);

// Absent or finite: "{} must be a number, got {}".
Status check_finite(std::string_view name, std::optional<double> value);

// At most this many points in a sweep.
inline constexpr std::uint64_t max_sweep_points = 1'000'000;

// points >= 2, from and to finite, points <= max_sweep_points, from != to.
Status check_sweep(std::uint64_t points, double from, double to);

// Every wavelength (um), in list order, must be positive and finite
// (InvalidValue "wavelength") and inside the validity range of every medium:
// the substrate, the cladding, then each layer's shape and fill materials,
// bottom up (OutsideValidity of the first medium that fails). An empty list
// passes.
Status check_materials(const stack::Structure& structure, std::span<const double> wavelengths_um);

}  // namespace quarnelite::job
