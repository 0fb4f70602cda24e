/*
 * Turns each [[task.monitor]] item into a MonitorPlan and derives the cells where the time loop
 * watches the field. Setup::monitor dispatches on the item's type to a plan function. Each plan
 * function first refuses keys outside its type's list through item.only, then places its geometry
 * through the Placement methods (planes, windows and points snapped to cells) and returns the
 * first error it meets. probe_points then reads the finished plans: one point per plane, one per
 * face of a box, or the cell of a resonance. probe_components picks the field components that the
 * probes sum.
 */
#include "job/fdtd/monitors.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "format/number.hpp"
#include "format/quote.hpp"
#include "job/fdtd/setup.hpp"
#include "panic.hpp"
#include "units/units.hpp"

namespace quarnelite::job::fdtd {
namespace {

// The keys each type accepts, passed to item.only so that any other key is refused with the item's
// prefix.
constexpr std::string_view mode_keys[] = {"name", "normal", "at_um", "x_um", "y_um", "z_um", "polarization"};
constexpr std::string_view field_keys[] = {"name", "wavelengths_um"};
constexpr std::string_view resonance_keys[] = {"name", "position_um", "component"};

}  // namespace

// The number is used only when the item is unnamed. Example: type "flux_box" as monitor 3 gives
// "flux box 3".
std::string monitor_name(const ItemSpec& item, std::size_t number) {
  if (item.name) return *item.name;
  std::string type = item.type;
  std::ranges::replace(type, '_', ' ');
  return fmt::format("{} {}", type, number);
}

Result<ModeMonitor> plan_mode_monitor(const Placement& place, const ItemSpec& item, std::string_view prefix,
                                      std::string name) {
  if (auto ok = item.only(prefix, mode_keys); !ok) return std::unexpected(ok.error());
  // item_plane yields the normal axis and the node index of the monitor's plane.
  const auto plane = place.item_plane(item, prefix);
  if (!plane) return std::unexpected(plane.error());
  const auto [normal, node] = *plane;
  const auto window = place.window(item, normal, prefix);
  if (!window) return std::unexpected(window.error());
  const auto te = place.polarization(item, prefix);
  if (!te) return std::unexpected(te.error());
  return ModeMonitor{std::move(name), normal, node, *window, *te};
}

Result<FieldMonitor> plan_field_monitor(const ItemSpec& item, std::string_view prefix, const Band& band,
                                        double wavelength_um) {
  if (auto ok = item.only(prefix, field_keys); !ok) return std::unexpected(ok.error());
  // With no list given, the monitor holds one wavelength, the task's.
  std::vector<double> wavelengths = item.wavelengths_um.value_or(std::vector<double>{wavelength_um});
  if (wavelengths.empty() || wavelengths.size() > 20) {
    return task_fail(fmt::format("{}: wavelengths_um must hold 1 to 20 wavelengths", prefix));
  }
  // The spectrum must hold at least one wavelength, because minmax on an empty range has no
  // result.
  expect(!band.wavelengths_um.empty(), "a job's spectrum holds at least one wavelength");
  const auto [shortest, longest] = std::ranges::minmax(band.wavelengths_um);
  // The pulse's band is widened to take in the whole spectrum. Example: carrier 0.645 and
  // bandwidth 0.1 with a spectrum of 1.5 to 1.6 um give f_lo = 0.545 and f_hi = 0.745, which
  // accepts 1.342 to 1.835 um.
  const double f_lo = std::min(band.carrier - band.bandwidth, 1 / longest);
  const double f_hi = std::max(band.carrier + band.bandwidth, 1 / shortest);
  for (const double lambda : wavelengths) {
    // Wavelength::um runs first, so a wavelength that is zero, negative or not finite gets its own
    // error before 1/lambda is taken.
    if (auto ok = units::Wavelength::um(lambda); !ok) return std::unexpected(ok.error());
    const double f = 1 / lambda;
    // Both ends of the band are inclusive.
    if (!(f_lo <= f && f <= f_hi)) {
      return task_fail(fmt::format("{}: {} um is outside the pulse's band, {} to {} um", prefix, format::shortest(lambda),
                                   format::rounded(1 / f_hi, 4), format::rounded(1 / f_lo, 4)));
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
    return task_fail(fmt::format("{}: unknown component \"{}\": Ex, Ey, Ez, Hx, Hy or Hz", prefix,
                                 format::excerpt(text)));
  }
  const auto [field, axis] = *parsed;
  // The component has to belong to the job's polarization.
  if (auto ok = in_polarization(place.three_d, place.te, field, axis, prefix); !ok) return std::unexpected(ok.error());
  // The position keeps two coordinates in 2-D and three in 3-D, while the cell is found from the
  // full point.
  std::vector<double> position{(*point)[0], (*point)[1]};
  if (place.three_d) position.push_back((*point)[2]);
  return ResonanceMonitor{std::move(name), std::move(position), place.cell_of(*point), field, axis};
}

namespace {

using FluxPlane = quarnelite::fdtd::monitors::FluxPlane;

constexpr std::string_view flux_keys[] = {"name", "normal", "at_um", "x_um", "y_um", "z_um"};
constexpr std::string_view flux_box_keys[] = {"name", "x_um", "y_um", "z_um"};

const std::optional<Window>& along(const ItemSpec& item, Axis a) {
  return a == Axis::X ? item.x_um : a == Axis::Y ? item.y_um : item.z_um;
}

// A flux window's ends snapped to cells: at least two different cells.
Result<FluxPlane::Window> flux_range(const Placement& place, Axis a, Window window, std::string_view prefix) {
  if (auto ok = check_window(fmt::format("{}'s {}_um", prefix, axis_letter(a)), window); !ok) {
    return std::unexpected(ok.error());
  }
  // Both ends are snapped to indexes along the axis by half_plane.
  const auto lo = place.half_plane(a, prefix, window[0]);
  if (!lo) return std::unexpected(lo.error());
  const auto hi = place.half_plane(a, prefix, window[1]);
  if (!hi) return std::unexpected(hi.error());
  // Ends that snap to the same index, or come out reversed, are refused, so a window spans at
  // least one cell.
  if (*hi <= *lo) return task_fail(fmt::format("{}: its {}_um covers less than a cell", prefix, axis_letter(a)));
  return FluxPlane::Window{*lo, *hi};
}

Result<MonitorPlan::Flux> plan_flux(const Placement& place, const ItemSpec& item, std::string_view prefix,
                                    std::string name) {
  if (auto ok = item.only(prefix, flux_keys); !ok) return std::unexpected(ok.error());
  const auto normal = place.normal(item, prefix, true);
  if (!normal) return std::unexpected(normal.error());
  // at_um is required because it fixes the plane on the normal.
  if (!item.at_um) return task_fail(fmt::format("{}: needs at_um, its plane", prefix));
  const auto cell = place.half_plane(*normal, prefix, *item.at_um);
  if (!cell) return std::unexpected(cell.error());
  // A window along the normal would contradict at_um, and a 2-D job has no z window.
  if (along(item, *normal) || (!place.three_d && item.z_um)) {
    return task_fail(fmt::format("{}: give at_um, and windows along the plane's other axes{}", prefix,
                                 place.three_d ? "" : " (x or y: z is for a 3D job)"));
  }
  FluxPlane plane{.normal = *normal, .node = *cell, .window = {}};
  const auto across = transverse(*normal);
  // The slots follow transverse(normal); a window not given stays empty, which means the whole
  // axis.
  for (std::size_t slot = 0; slot < 2; ++slot) {
    const auto& given = along(item, across[slot]);
    if (!given) continue;
    const auto range = flux_range(place, across[slot], *given, prefix);
    if (!range) return std::unexpected(range.error());
    plane.window[slot] = *range;
  }
  return MonitorPlan::Flux{std::move(name), plane};
}

Result<MonitorPlan::FluxBox> plan_flux_box(const Placement& place, const ItemSpec& item, std::string_view prefix,
                                           std::string name) {
  if (auto ok = item.only(prefix, flux_box_keys); !ok) return std::unexpected(ok.error());
  // Indexed by axis number; in a 2-D job z stays empty.
  std::array<std::optional<FluxPlane::Window>, 3> box{};
  for (const Axis a : {Axis::X, Axis::Y, Axis::Z}) {
    const auto& given = along(item, a);
    if (a == Axis::Z && !place.three_d) {
      if (given) return task_fail(fmt::format("{}: z_um is for a 3D job", prefix));
      continue;
    }
    // Each axis of the box needs its own window.
    if (!given) return task_fail(fmt::format("{}: needs its box's {}_um", prefix, axis_letter(a)));
    const auto range = flux_range(place, a, *given, prefix);
    if (!range) return std::unexpected(range.error());
    box[fdfd::three::index(a)] = *range;
  }
  MonitorPlan::FluxBox plan{std::move(name), {}};
  // Each axis with a range gives two faces: the low one weighted -1 and the high one +1. A face's
  // windows are the box's ranges on the other two axes, and an empty one spans the whole axis.
  for (const Axis a : {Axis::X, Axis::Y, Axis::Z}) {
    const auto& range = box[fdfd::three::index(a)];
    if (!range) continue;
    const auto across = transverse(a);
    const std::array<std::optional<FluxPlane::Window>, 2> window{box[fdfd::three::index(across[0])],
                                                                 box[fdfd::three::index(across[1])]};
    plan.faces.emplace_back(FluxPlane{.normal = a, .node = range->lo, .window = window}, -1.0);
    plan.faces.emplace_back(FluxPlane{.normal = a, .node = range->hi, .window = window}, +1.0);
  }
  return plan;
}

// The probe point of a plane: its cell or node on the normal, and across it
// the middle of each window (of the whole axis when absent).
Cell plane_point(const Placement& place, Axis normal, Index at, const std::array<std::optional<FluxPlane::Window>, 2>& window) {
  Cell cell{};
  cell[fdfd::three::index(normal)] = at;
  const auto across = transverse(normal);
  for (std::size_t slot = 0; slot < 2; ++slot) {
    cell[fdfd::three::index(across[slot])] =
        window[slot] ? (window[slot]->lo + window[slot]->hi) / 2 : place.count(across[slot]) / 2;
  }
  // Keeps the z index inside the nz cells, whatever the normal or the window gave.
  cell[2] = std::min(cell[2], place.grid.nz - 1);
  return cell;
}

}  // namespace

Result<MonitorPlan> Setup::monitor(std::size_t j) const {
  expect(j < task.monitor.size(), "a monitor index inside the task's list");
  const ItemSpec& item = task.monitor[j];
  // The number is j + 1, so the third item reads "monitor 3 (flux)".
  const std::string prefix = fmt::format("monitor {} ({})", j + 1, format::excerpt(item.type));
  std::string name = monitor_name(item, j + 1);
  // Lifts each type's result into the MonitorPlan variant and passes its error on unchanged.
  const auto wrap = [](auto planned) -> Result<MonitorPlan> {
    if (!planned) return std::unexpected(std::move(planned.error()));
    return MonitorPlan{std::move(*planned)};
  };
  if (item.type == "mode") return wrap(plan_mode_monitor(*this, item, prefix, std::move(name)));
  if (item.type == "flux") return wrap(plan_flux(*this, item, prefix, std::move(name)));
  if (item.type == "flux_box") return wrap(plan_flux_box(*this, item, prefix, std::move(name)));
  if (item.type == "field") {
    // A field monitor is checked against the job's band and spectrum and takes no name.
    return wrap(plan_field_monitor(item, prefix, Band{carrier, bandwidth, wavelengths_um}, task.wavelength_um));
  }
  if (item.type == "resonance") return wrap(plan_resonance(*this, item, prefix, std::move(name)));
  return task_fail(
      fmt::format("monitor {}: unknown type \"{}\": mode, flux, flux_box, field or resonance", j + 1,
                  format::excerpt(item.type)));
}

std::vector<Cell> Setup::probe_points() const {
  std::vector<Cell> points;
  for (const MonitorPlan& plan : monitors) {
    if (const auto* mode = std::get_if<MonitorPlan::Mode>(&plan.kind)) {
      // A mode's window always has both ends, so both slots are filled.
      const std::array<std::optional<FluxPlane::Window>, 2> window{
          FluxPlane::Window{mode->window[0][0], mode->window[0][1]},
          FluxPlane::Window{mode->window[1][0], mode->window[1][1]}};
      points.push_back(plane_point(*this, mode->normal, mode->node, window));
    } else if (const auto* flux = std::get_if<MonitorPlan::Flux>(&plan.kind)) {
      points.push_back(plane_point(*this, flux->plane.normal, flux->plane.node, flux->plane.window));
    } else if (const auto* box = std::get_if<MonitorPlan::FluxBox>(&plan.kind)) {
      // A flux box adds one point per face: four in a 2-D job and six in a 3-D one.
      for (const auto& [face, weight] : box->faces) points.push_back(plane_point(*this, face.normal, face.node, face.window));
    } else if (const auto* resonance = std::get_if<MonitorPlan::Resonance>(&plan.kind)) {
      points.push_back(resonance->cell);
    }
  }
  // With no plane or resonance monitor (for example only field monitors), the centre of the grid
  // becomes the one probe, so the decay rule always has something to watch.
  if (points.empty()) points.push_back(Cell{grid.nx / 2, grid.ny / 2, grid.nz / 2});
  return points;
}

// A 3-D job sums all three E components; a 2-D job sums one z component, Hz for TE and Ez for TM.
std::vector<std::pair<Field, Axis>> Setup::probe_components(bool three_d, bool te) {
  if (three_d) return {{Field::E, Axis::X}, {Field::E, Axis::Y}, {Field::E, Axis::Z}};
  return {{te ? Field::H : Field::E, Axis::Z}};
}

}  // namespace quarnelite::job::fdtd
