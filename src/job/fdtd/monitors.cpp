#include "job/fdtd/monitors.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "format/number.hpp"
#include "panic.hpp"
#include "units/units.hpp"

namespace quarnelite::job::fdtd {
namespace {

constexpr std::string_view mode_keys[] = {"name", "normal", "at_um", "x_um", "y_um", "z_um", "polarization"};
constexpr std::string_view field_keys[] = {"name", "wavelengths_um"};
constexpr std::string_view resonance_keys[] = {"name", "position_um", "component"};

}  // namespace

std::string monitor_name(const ItemSpec& item, std::size_t number) {
  if (item.name) return *item.name;
  std::string type = item.type;
  std::ranges::replace(type, '_', ' ');
  return fmt::format("{} {}", type, number);
}

Result<ModeMonitor> plan_mode_monitor(const Placement& place, const ItemSpec& item, std::string_view prefix,
                                      std::string name) {
  if (auto ok = item.only(prefix, mode_keys); !ok) return std::unexpected(ok.error());
  const auto normal = place.normal(item, prefix, false);
  if (!normal) return std::unexpected(normal.error());
  if (!item.at_um) return task_fail(fmt::format("{}: needs at_um, its plane", prefix));
  const auto node = place.clear_plane(*normal, prefix, *item.at_um);
  if (!node) return std::unexpected(node.error());
  const auto window = place.window(item, *normal, prefix);
  if (!window) return std::unexpected(window.error());
  const auto te = place.polarization(item, prefix);
  if (!te) return std::unexpected(te.error());
  return ModeMonitor{std::move(name), *normal, *node, *window, *te};
}

Result<FieldMonitor> plan_field_monitor(const ItemSpec& item, std::string_view prefix, const Band& band,
                                        double wavelength_um) {
  if (auto ok = item.only(prefix, field_keys); !ok) return std::unexpected(ok.error());
  std::vector<double> wavelengths = item.wavelengths_um.value_or(std::vector<double>{wavelength_um});
  if (wavelengths.empty() || wavelengths.size() > 20) {
    return task_fail(fmt::format("{}: wavelengths_um must hold 1 to 20 wavelengths", prefix));
  }
  expect(!band.wavelengths_um.empty(), "a job's spectrum holds at least one wavelength");
  const auto [shortest, longest] = std::ranges::minmax(band.wavelengths_um);
  const double f_lo = std::min(band.carrier - band.bandwidth, 1 / longest);
  const double f_hi = std::max(band.carrier + band.bandwidth, 1 / shortest);
  for (const double lambda : wavelengths) {
    if (auto ok = units::Wavelength::um(lambda); !ok) return std::unexpected(ok.error());
    const double f = 1 / lambda;
    if (!(f_lo <= f && f <= f_hi)) {
      return task_fail(fmt::format("{}: {} um is outside the pulse's band, {} to {} um", prefix, format::shortest(lambda),
                                   format::fixed(1 / f_hi, 4), format::fixed(1 / f_lo, 4)));
    }
  }
  return FieldMonitor{std::move(wavelengths)};
}

Result<ResonanceMonitor> plan_resonance(const Placement& place, const ItemSpec& item, std::string_view prefix,
                                        std::string name) {
  if (auto ok = item.only(prefix, resonance_keys); !ok) return std::unexpected(ok.error());
  const auto point = place.position(item.position_um, prefix);
  if (!point) return std::unexpected(point.error());
  const std::string text = item.component.value_or(place.three_d ? "Ey" : place.te ? "Hz" : "Ez");
  const auto parsed = component(text);
  if (!parsed) {
    return task_fail(fmt::format("{}: unknown component \"{}\": Ex, Ey, Ez, Hx, Hy or Hz", prefix, text));
  }
  const auto [field, axis] = *parsed;
  if (auto ok = in_polarization(place.three_d, place.te, field, axis, prefix); !ok) return std::unexpected(ok.error());
  std::vector<double> position{(*point)[0], (*point)[1]};
  if (place.three_d) position.push_back((*point)[2]);
  return ResonanceMonitor{std::move(name), std::move(position), place.cell_of(*point), field, axis};
}

}  // namespace quarnelite::job::fdtd
