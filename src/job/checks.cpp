/*
 * Validates a task's numeric settings and the media's wavelength coverage. Each check returns an
 * empty Status when it passes and stops at its first failure otherwise. Failures are task Parse
 * errors built through task_fail, except in check_materials, which passes on the wavelength's own
 * error and reports OutsideValidity.
 */
#include "job/checks.hpp"

#include <fmt/format.h>

#include <cmath>

#include "format/number.hpp"
#include "stack/structure.hpp"
#include "units/units.hpp"

namespace quarnelite::job {
namespace {

constexpr double max_cells = 10000;
constexpr double min_cells = 2;

// The span as the too-few message shows it: six decimals from 0.001 um up.
std::string span_text(double span) {
  // Six decimals by rounding: a span of 0.0123456789 um gives round(12345.6789) / 1e6 = 0.012346;
  // smaller spans take the exponent form instead.
  if (std::fabs(span) >= 0.001) return format::shortest(std::round(span * 1e6) / 1e6);
  return format::exponent1(span);
}

}  // namespace

error::Error task_error(std::string message) { return error::Error(error::Parse{"task", std::move(message)}); }

Status check_step(double step_nm) {
  // The negated comparison refuses NaN along with zero and negatives; isfinite then refuses
  // positive infinity.
  if (!(step_nm > 0) || !std::isfinite(step_nm)) {
    return task_fail("step_nm must be positive, got " + format::shortest(step_nm));
  }
  return {};
}

Status check_cells(std::string_view name, Window window, double step_nm) {
  const double span = window[1] - window[0];
  // step_nm / 1000 is the step in um, so a window [0, 5] at 2 nm gives 5 / 0.002 = 2500 cells.
  const double cells = span / (step_nm / 1000);
  const double rounded = std::round(cells);
  if (rounded > max_cells) {
    return task_fail(fmt::format("{} at a step of {} nm is {} cells, more than {}: take a larger step_nm or a smaller window",
                                 name, format::shortest(step_nm), format::shortest(rounded), format::shortest(max_cells)));
  }
  // Written as a negated comparison so that a NaN count fails here too.
  if (!(cells >= min_cells)) {
    return task_fail(fmt::format("{} is {} um across, less than {} cells at a step of {} nm: take a smaller step_nm or a larger window",
                                 name, span_text(span), format::shortest(min_cells), format::shortest(step_nm)));
  }
  return {};
}

Status check_window(std::string_view name, Window window) {
  const auto [a, b] = window;
  if (!std::isfinite(a) || !std::isfinite(b) || !(a < b)) {
    return task_fail(fmt::format("{} must go from a smaller to a larger number, got [{}, {}]", name,
                                 format::shortest(a), format::shortest(b)));
  }
  return {};
}

Status check_finite(std::string_view name, std::optional<double> value) {
  if (value && !std::isfinite(*value)) {
    return task_fail(fmt::format("{} must be a number, got {}", name, format::shortest(*value)));
  }
  return {};
}

Status check_sweep(std::uint64_t points, double from, double to) {
  // A count below 2 and a non-finite end share one message.
  if (points < 2 || !std::isfinite(from) || !std::isfinite(to)) {
    return task_fail("a sweep needs from, to and at least 2 points");
  }
  // Every point is listed and solved: an unbounded count would exhaust memory.
  if (points > max_sweep_points) {
    return task_fail(fmt::format("a sweep of {} points is more than {}: take fewer points", points, max_sweep_points));
  }
  // Tested last, so both ends are known to be finite when the message prints them.
  if (from == to) return task_fail("a sweep's from and to must differ, got " + format::shortest(from) + " for both");
  return {};
}

Status check_materials(const stack::Structure& structure, std::span<const double> wavelengths_um) {
  const stack::LayerStack& stack = structure.stack();
  // The list order fixes which medium is named when several fail: substrate, cladding, then each
  // layer's material before its fill.
  std::vector<const material::Material*> media{&stack.substrate(), &stack.cladding()};
  for (const stack::Layer& layer : stack.layers()) {
    media.push_back(&layer.material);
    media.push_back(&layer.fill);
  }
  for (const double wavelength : wavelengths_um) {
    // The wavelength's own check comes before any medium, and its error is returned as it stands.
    if (auto checked = units::Wavelength::um(wavelength); !checked) return std::unexpected(checked.error());
    for (const material::Material* m : media) {
      if (!m->covers(wavelength)) {
        return std::unexpected(error::Error(error::OutsideValidity{m->name(), wavelength, m->shortest_um(), m->longest_um()}));
      }
    }
  }
  return {};
}

}  // namespace quarnelite::job
