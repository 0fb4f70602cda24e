/*
 * Turns each [[task.source]] item into the record the engine takes, one planner per type, and
 * dispatches to them from Setup::source. Each planner first limits the item to its type's keys,
 * then reads and checks the remaining fields in a fixed order against the Placement (grid,
 * boundaries, CPMLs, dimensions, polarization), returning the first failure as a task error that
 * starts with the item's prefix. Plane waves and dipoles are also given the job's pulse; mode
 * sources and beams are not.
 */
#include "job/fdtd/sources.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "format/number.hpp"
#include "format/quote.hpp"
#include "job/fdtd/setup.hpp"
#include "numeric/constants.hpp"
#include "panic.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::sources::BeamPolarization;
using quarnelite::fdtd::sources::GaussianBeam;
using quarnelite::fdtd::sources::PlaneWave;

// The keys each source type accepts, handed to ItemSpec::only so that any other key in the item is
// refused first.
constexpr std::string_view mode_keys[] = {"normal", "at_um", "direction", "x_um", "y_um", "z_um", "polarization"};
constexpr std::string_view plane_wave_keys[] = {"x_um", "y_um", "z_um", "direction", "polarization"};
constexpr std::string_view dipole_keys[] = {"position_um", "component"};
constexpr std::string_view beam_keys[] = {"normal",   "at_um",    "direction", "center_um",
                                          "waist_um", "focus_um", "angle_deg", "polarization"};

// The item's box window along axis a; any axis other than X or Y yields z_um.
const std::optional<Window>& box_window(const ItemSpec& item, Axis a) {
  return a == Axis::X ? item.x_um : a == Axis::Y ? item.y_um : item.z_um;
}

std::optional<Axis> axis_of(char letter) {
  switch (letter) {
    case 'x': return Axis::X;
    case 'y': return Axis::Y;
    case 'z': return Axis::Z;
    default: return std::nullopt;
  }
}

}  // namespace

Result<ModeSource> plan_mode_source(const Placement& place, const ItemSpec& item, std::string_view prefix) {
  if (auto ok = item.only(prefix, mode_keys); !ok) return std::unexpected(ok.error());
  // The plane gives the normal axis (first) and its node along that axis (second); the window
  // across it is read only once the normal is known.
  const auto plane = place.item_plane(item, prefix);
  if (!plane) return std::unexpected(plane.error());
  const auto direction = direction_of(item.direction, prefix);
  if (!direction) return std::unexpected(direction.error());
  const auto window = place.window(item, plane->first, prefix);
  if (!window) return std::unexpected(window.error());
  const auto te = place.polarization(item, prefix);
  if (!te) return std::unexpected(te.error());
  return ModeSource{plane->first, plane->second, *window, *direction, *te};
}

Result<PlaneWave> plan_plane_wave(const Placement& place, const ItemSpec& item, std::string_view prefix,
                                  const quarnelite::fdtd::Waveform& waveform) {
  if (auto ok = item.only(prefix, plane_wave_keys); !ok) return std::unexpected(ok.error());
  if (!item.direction) return task_fail(fmt::format("{}: needs a direction, e.g. \"+x\"", prefix));
  const std::string& text = *item.direction;
  // A direction is exactly two characters, a sign and an axis letter; anything else, or z in a 2-D
  // job, is refused with the list of valid directions.
  const auto p = text.size() == 2 ? axis_of(text[1]) : std::nullopt;
  if (!p || (text[0] != '+' && text[0] != '-') || (*p == Axis::Z && !place.three_d)) {
    return task_fail(fmt::format("{}: unknown direction \"{}\": +x, -x, +y or -y{}", prefix, format::excerpt(text),
                                 place.three_d ? ", +z or -z" : ""));
  }
  PlaneWave wave{.waveform = waveform};
  // The direction is a unit vector: one component set to +1 or -1, the other two left at their
  // default.
  wave.direction[fdfd::three::index(*p)] = text[0] == '+' ? 1 : -1;

  for (const Axis a : {Axis::X, Axis::Y, Axis::Z}) {
    const std::size_t k = fdfd::three::index(a);
    const std::optional<Window>& given = box_window(item, a);
    // In 2-D the z range is not the task's to give: the box always covers every z cell.
    if (a == Axis::Z && !place.three_d) {
      if (given) return task_fail(fmt::format("{}: z_um is for a 3D job", prefix));
      wave.low[k] = 0;
      wave.high[k] = place.count(a);
      continue;
    }
    const char letter = axis_letter(a);
    // Across a periodic axis the wave is infinite: its box spans the whole
    // axis, as the engine requires there (no CPML to keep clear of).
    const bool periodic = a != *p && std::holds_alternative<quarnelite::fdtd::Boundary::Bloch>(place.boundaries[k].kind);
    if (periodic && !given) {
      wave.low[k] = 0;
      wave.high[k] = place.count(a);
      continue;
    }
    if (!given) return task_fail(fmt::format("{}: needs its box's {}_um, the total field inside", prefix, letter));
    if (auto ok = check_window(fmt::format("{}'s {}_um", prefix, letter), *given); !ok) return std::unexpected(ok.error());
    const auto lo = place.node(a, prefix, (*given)[0]);
    if (!lo) return std::unexpected(lo.error());
    const auto hi = place.node(a, prefix, (*given)[1]);
    if (!hi) return std::unexpected(hi.error());
    if (periodic) {
      // A window given along a periodic axis is accepted only when its nodes are 0 and the axis's
      // full count.
      if (*lo != 0 || *hi != place.count(a)) {
        return task_fail(fmt::format("{}: along the periodic {} its box spans the whole window: give {}_um from end to "
                                     "end or leave it out",
                                     prefix, letter, letter));
      }
      wave.low[k] = 0;
      wave.high[k] = place.count(a);
      continue;
    }
    const auto [low, high] = place.cpml(a);
    // The box must start at least two cells past the low CPML, end after it starts, and stop at
    // least two cells short of the high CPML: with 100 cells and 10-cell CPMLs at both ends, lo
    // must be at least 12 and hi at most 88.
    if (*lo < low + 2 || *hi <= *lo || *hi + 2 + high > place.count(a)) {
      return task_fail(fmt::format("{}: its box's {}_um, {} to {}, must be clear of the CPMLs ({} and {} cells) by two cells",
                                   prefix, letter, format::shortest((*given)[0]), format::shortest((*given)[1]), low, high));
    }
    wave.low[k] = *lo;
    wave.high[k] = *hi;
  }

  Axis e;
  if (!item.polarization) {
    if (place.three_d) return task_fail(fmt::format("{}: needs a polarization, E's direction: x, y or z", prefix));
    // In 2-D, TM puts E along z; TE puts it in the plane across the travel direction, y for a wave
    // along x and x for one along y.
    e = !place.te ? Axis::Z : *p == Axis::X ? Axis::Y : Axis::X;
  } else {
    if (!place.three_d) {
      return task_fail(fmt::format("{}: a 2D job's polarization is the task's; leave it out here", prefix));
    }
    const std::string& pol = *item.polarization;
    const auto axis = pol.size() == 1 ? axis_of(pol[0]) : std::nullopt;
    // A 3-D polarization must be one axis letter and must not be the travel axis, since E lies
    // across it.
    if (!axis || *axis == *p) {
      return task_fail(fmt::format("{}: its polarization, E's direction, must be x, y or z across its direction, got \"{}\"",
                                   prefix, format::excerpt(pol)));
    }
    e = *axis;
  }
  // E is a unit vector along the chosen axis; the surrounding medium is set to a permittivity of
  // 1.
  wave.polarization[fdfd::three::index(e)] = 1.0;
  wave.eps = 1.0;
  return wave;
}

Result<GaussianBeam> plan_beam(const Placement& place, const ItemSpec& item, std::string_view prefix) {
  if (auto ok = item.only(prefix, beam_keys); !ok) return std::unexpected(ok.error());
  const auto plane = place.item_plane(item, prefix);
  if (!plane) return std::unexpected(plane.error());
  const auto [normal, node] = *plane;
  const auto direction = direction_of(item.direction, prefix);
  if (!direction) return std::unexpected(direction.error());

  // The in-plane axis across the normal; the beam tilts towards it.
  const Axis across = normal == Axis::X ? Axis::Y : Axis::X;
  // center_um holds one coordinate per transverse axis: the in-plane one alone in 2-D, that one
  // and z in 3-D.
  const std::size_t wanted = place.three_d ? 2 : 1;
  if (!item.center_um || item.center_um->size() != wanted) {
    return task_fail(fmt::format("{}: center_um must be where the beam crosses its plane: [{}]{}", prefix,
                                 axis_letter(across), place.three_d ? " and z" : ""));
  }
  const double c = (*item.center_um)[0];
  // A 2-D beam is centred in z at the middle of the grid, z0 plus half of nz cells of dz.
  const double z = place.three_d ? (*item.center_um)[1]
                                 : place.grid.z0 + static_cast<double>(place.grid.nz) * place.grid.dz / 2;
  // Stored in transverse order: (y, z) for normal x, (z, x) for normal y.
  const std::array<double, 2> centre = normal == Axis::X ? std::array{c, z} : std::array{z, c};

  if (!item.waist_um) return task_fail(fmt::format("{}: needs waist_um", prefix));
  const double degrees = item.angle_deg.value_or(0.0);
  // The negated test refuses NaN as well as any angle whose magnitude reaches 90 degrees.
  if (!(std::fabs(degrees) < 90)) {
    return task_fail(fmt::format("{}: angle_deg must be between -90 and 90, got {}", prefix, format::shortest(degrees)));
  }
  BeamPolarization polarization;
  if (!item.polarization) {
    // With no polarization given, a 3-D beam and a 2-D TM beam are s (Perpendicular) and a 2-D TE
    // beam is p (Parallel); only a 3-D item may name s or p itself.
    polarization = place.three_d || !place.te ? BeamPolarization::Perpendicular : BeamPolarization::Parallel;
  } else if (!place.three_d) {
    return task_fail(fmt::format("{}: a 2D job's polarization is the task's; leave it out here", prefix));
  } else if (*item.polarization == "s") {
    polarization = BeamPolarization::Perpendicular;
  } else if (*item.polarization == "p") {
    polarization = BeamPolarization::Parallel;
  } else {
    return task_fail(fmt::format("{}: unknown polarization \"{}\": s (E across the plane of incidence) or p", prefix,
                                 format::excerpt(*item.polarization)));
  }
  return GaussianBeam{.axis = normal,
                      .plane = node,
                      .direction = *direction,
                      .centre = centre,
                      .waist = *item.waist_um,
                      .focus = item.focus_um.value_or(0.0),
                      .tilt = across,
                      .angle = degrees * numeric::degree,
                      .polarization = polarization,
                      .eps = 1.0};
}

Result<quarnelite::fdtd::sources::Dipole> plan_dipole(const Placement& place, const ItemSpec& item,
                                                      std::string_view prefix,
                                                      const quarnelite::fdtd::Waveform& waveform) {
  if (auto ok = item.only(prefix, dipole_keys); !ok) return std::unexpected(ok.error());
  const auto position = place.position(item.position_um, prefix);
  if (!position) return std::unexpected(position.error());
  if (!item.component) return task_fail(fmt::format("{}: needs a component, e.g. \"Ez\"", prefix));
  const auto parsed = component(*item.component);
  if (!parsed) {
    return task_fail(fmt::format("{}: unknown component \"{}\": Ex, Ey, Ez, Hx, Hy or Hz", prefix,
                                 format::excerpt(*item.component)));
  }
  const auto [field, axis] = *parsed;
  // Refuses a component that the job's dimensions and polarization do not carry.
  if (auto ok = in_polarization(place.three_d, place.te, field, axis, prefix); !ok) return std::unexpected(ok.error());
  return quarnelite::fdtd::sources::Dipole{field, axis, *position, {1.0, 0.0}, waveform};
}

Result<SourcePlan> Setup::source(std::size_t i) const {
  // An index at or past the end of the task's sources breaks this precondition and is not returned
  // as a task error.
  expect(i < task.source.size(), "a source index inside the task's list");
  const ItemSpec& item = task.source[i];
  // Items are numbered from 1 in messages, and the type is shown as an excerpt.
  const std::string prefix = fmt::format("source {} ({})", i + 1, format::excerpt(item.type));
  // Lifts each planner's result into a SourcePlan, keeping the planner's error unchanged.
  const auto wrap = [](auto planned) -> Result<SourcePlan> {
    if (!planned) return std::unexpected(std::move(planned.error()));
    return SourcePlan{std::move(*planned)};
  };
  if (item.type == "mode") return wrap(plan_mode_source(*this, item, prefix));
  if (item.type == "dipole") return wrap(plan_dipole(*this, item, prefix, waveform()));
  if (item.type == "plane_wave") return wrap(plan_plane_wave(*this, item, prefix, waveform()));
  if (item.type == "beam") return wrap(plan_beam(*this, item, prefix));
  // An unknown type has no trusted type text to put in the prefix, so its message names only the
  // item's number.
  return task_fail(fmt::format("source {}: unknown type \"{}\": mode, dipole, plane_wave or beam", i + 1,
                               format::excerpt(item.type)));
}

}  // namespace quarnelite::job::fdtd
