/*
 * Turns the coordinates and words of an fdtd item into grid indices and choices, refusing anything
 * outside the window or too close to the CPMLs. The per-axis accessors count, step, corner and
 * cpml read the grid and boundaries by axis. node, clear_plane, half_plane and cells snap a
 * coordinate in um to a node or cell. They test the range as a double before to_index converts it,
 * so an out-of-range value is refused rather than wrapped. item_plane and window combine these for
 * plane items; position, cell_of and polarization serve point items and per-item polarization.
 */
#include "job/fdtd/placement.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "format/number.hpp"
#include "format/quote.hpp"
#include "numeric/saturate.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::Boundary;
using format::shortest;

// Any axis other than X and Y reads z_um.
const std::optional<Window>& window_along(const ItemSpec& item, Axis a) {
  switch (a) {
    case Axis::X: return item.x_um;
    case Axis::Y: return item.y_um;
    default: return item.z_um;
  }
}

// An index from a rounded double that the caller has found in [0, n].
Index to_index(double rounded) { return numeric::saturating_cast<Index>(rounded); }

}  // namespace

// For example, normal X gives (Y, Z), Y gives (Z, X) and Z gives (X, Y).
std::array<Axis, 2> transverse(Axis normal) { return {fdfd::three::next(normal), fdfd::three::after_next(normal)}; }

Result<fdfd::ports::Direction> direction_of(const std::optional<std::string>& direction, std::string_view prefix) {
  // An absent direction counts as "+".
  if (!direction || *direction == "+") return fdfd::ports::Direction::Forward;
  if (*direction == "-") return fdfd::ports::Direction::Backward;
  return task_fail(fmt::format("{}: unknown direction \"{}\": \"+\" (towards +normal) or \"-\"", prefix,
                               format::excerpt(*direction)));
}

Index Placement::count(Axis a) const {
  // The three per-axis lookups pick from arrays ordered X, Y, Z by fdfd::three::index.
  const Index n[] = {grid.nx, grid.ny, grid.nz};
  return n[fdfd::three::index(a)];
}

double Placement::step(Axis a) const {
  const double d[] = {grid.dx, grid.dy, grid.dz};
  return d[fdfd::three::index(a)];
}

double Placement::corner(Axis a) const {
  const double o[] = {grid.x0, grid.y0, grid.z0};
  return o[fdfd::three::index(a)];
}

std::array<Index, 2> Placement::cpml(Axis a) const {
  // Any boundary kind other than CPML gives no CPML cells at either end.
  if (const auto* c = std::get_if<Boundary::Cpml>(&boundaries[fdfd::three::index(a)].kind)) return {c->low, c->high};
  return {0, 0};
}

Result<Axis> Placement::normal(const ItemSpec& item, std::string_view prefix, bool allow_z) const {
  if (!item.normal) return task_fail(fmt::format("{}: needs a normal, \"x\" or \"y\"", prefix));
  // z is accepted only when both the caller and the job allow it, and only then is it listed in
  // the refusal.
  const bool z_allowed = allow_z && three_d;
  if (*item.normal == "x") return Axis::X;
  if (*item.normal == "y") return Axis::Y;
  if (*item.normal == "z" && z_allowed) return Axis::Z;
  return task_fail(fmt::format("{}: unknown normal \"{}\": x or y{}", prefix, format::excerpt(*item.normal),
                               z_allowed ? " or z" : ""));
}

Result<Index> Placement::node(Axis a, std::string_view prefix, double x) const {
  // For example, corner 0 and step 0.05 put x = 1.03 um at 20.6, so node 21.
  const double i = std::round((x - corner(a)) / step(a));
  // A non-finite x is refused first; the negated test also refuses a NaN i, and i may equal n, the
  // last node.
  if (!std::isfinite(x) || !(i >= 0 && i <= static_cast<double>(count(a)))) {
    return task_fail(fmt::format("{}: {} = {} um is outside the window", prefix, axis_letter(a), shortest(x)));
  }
  return to_index(i);
}

Result<Index> Placement::clear_plane(Axis a, std::string_view prefix, double x) const {
  // A Bloch axis has no ends for the clearance below to count from.
  if (std::holds_alternative<Boundary::Bloch>(boundaries[fdfd::three::index(a)].kind)) {
    return task_fail(
        fmt::format("{}: a plane normal to {} needs ends along it, not periodic ones", prefix, axis_letter(a)));
  }
  const auto i = node(a, prefix, x);
  if (!i) return i;
  // For example, n = 100 with 10 CPML cells at each end accepts nodes 16 to 81 (i ≥ 16 and i + 19
  // ≤ 100).
  const auto [low, high] = cpml(a);
  // 6 cells before the plane and 9 after it; the counts are grid-sized, so
  // the sums cannot wrap.
  if (*i < low + 6 || *i + 9 + high > count(a)) {
    return task_fail(fmt::format(
        "{}: its plane at {} = {} um must be at least 6 cells clear of the CPML or the window's end before it ({} cells "
        "of CPML) and 9 of those after it ({})",
        prefix, axis_letter(a), shortest(x), low, high));
  }
  return i;
}

Result<std::pair<Axis, Index>> Placement::item_plane(const ItemSpec& item, std::string_view prefix) const {
  // Plane items here may be normal only to x or y.
  const auto axis = normal(item, prefix, false);
  if (!axis) return std::unexpected(axis.error());
  if (!item.at_um) return task_fail(fmt::format("{}: needs at_um, its plane", prefix));
  const auto at = clear_plane(*axis, prefix, *item.at_um);
  if (!at) return std::unexpected(at.error());
  return std::pair{*axis, *at};
}

Result<Index> Placement::half_plane(Axis a, std::string_view prefix, double x) const {
  // Subtracting a half picks the cell whose centre is nearest: with corner 0 and step 0.1, x =
  // 0.53 gives 4.8, so cell 5, centred at 0.55.
  const double i = std::round((x - corner(a)) / step(a) - 0.5);
  const auto [low, high] = cpml(a);
  const double n = static_cast<double>(count(a));
  // For example, n = 50 with 8 CPML cells at each end accepts cells 8 to 41; i + 1 < n excludes
  // the last cell even without CPML.
  if (!std::isfinite(x) || !(i >= static_cast<double>(low) && i + 1 + static_cast<double>(high) <= n && i + 1 < n)) {
    return task_fail(fmt::format("{}: {} = {} um is outside the window or inside its CPMLs ({} and {} cells)", prefix,
                                 axis_letter(a), shortest(x), low, high));
  }
  return to_index(i);
}

Result<Range> Placement::cells(Axis a, const std::optional<Window>& window, std::string_view prefix) const {
  // An absent window spans every node, 0 to n.
  if (!window) return Range{0, count(a)};
  const auto [lo_um, hi_um] = *window;
  // check_window's own refusal, named "{prefix}'s y_um" and the like, comes before any rounding.
  if (auto ok = check_window(fmt::format("{}'s {}_um", prefix, axis_letter(a)), *window); !ok) {
    return std::unexpected(ok.error());
  }
  const double lo = std::round((lo_um - corner(a)) / step(a));
  const double hi = std::round((hi_um - corner(a)) / step(a));
  if (lo < 0 || hi > static_cast<double>(count(a))) {
    return task_fail(fmt::format("{}: its {}_um, {} to {}, must lie inside the window", prefix, axis_letter(a),
                                 shortest(lo_um), shortest(hi_um)));
  }
  // With step 0.1, a window of 1.0 to 1.2 rounds to nodes 10 and 12 and is refused; 1.0 to 1.3
  // gives 10 and 13 and passes.
  if (hi < lo + 3) {
    return task_fail(fmt::format("{}: its {}_um, {} to {}, covers fewer than 3 cells", prefix, axis_letter(a),
                                 shortest(lo_um), shortest(hi_um)));
  }
  return Range{to_index(lo), to_index(hi)};
}

Result<std::array<Range, 2>> Placement::window(const ItemSpec& item, Axis normal, std::string_view prefix) const {
  // The plane's position along its normal comes only from at_um, so a window along it is refused.
  if (window_along(item, normal)) {
    return task_fail(fmt::format("{}: its plane is normal to {}: give at_um, and windows along the other axes", prefix,
                                 axis_letter(normal)));
  }
  // Without z_um, the z range is cells' default, all of z.
  if (!three_d && item.z_um) return task_fail(fmt::format("{}: z_um is for a 3D job", prefix));
  const auto [first, second] = transverse(normal);
  const auto a = cells(first, window_along(item, first), prefix);
  if (!a) return std::unexpected(a.error());
  const auto b = cells(second, window_along(item, second), prefix);
  if (!b) return std::unexpected(b.error());
  return std::array<Range, 2>{*a, *b};
}

Result<Point> Placement::position(const std::optional<std::vector<double>>& position_um, std::string_view prefix) const {
  if (!position_um) return task_fail(fmt::format("{}: needs position_um", prefix));
  // The count must match exactly: 3 values in a 3-D job, 2 in a 2-D one.
  if (position_um->size() != (three_d ? 3u : 2u)) {
    return task_fail(fmt::format("{}: position_um must be [x, y]{}", prefix, three_d ? ", z" : ""));
  }
  // In 2-D, z is the middle of the first cell, z0 + dz/2.
  const Point p{(*position_um)[0], (*position_um)[1], three_d ? (*position_um)[2] : grid.z0 + grid.dz / 2};
  for (const Axis a : {Axis::X, Axis::Y, Axis::Z}) {
    const double v = p[fdfd::three::index(a)];
    // The window runs from corner to corner + n·step, both ends accepted.
    const double end = corner(a) + static_cast<double>(count(a)) * step(a);
    if (!std::isfinite(v) || !(v >= corner(a) && v <= end)) {
      return task_fail(fmt::format("{}: its {} = {} um is outside the window", prefix, axis_letter(a), shortest(v)));
    }
  }
  return p;
}

Cell Placement::cell_of(const Point& point) const {
  Cell cell{};
  for (const Axis a : {Axis::X, Axis::Y, Axis::Z}) {
    const std::size_t k = fdfd::three::index(a);
    // floor picks the cell and the clamp keeps it in [0, n − 1], so a point on the last node gets
    // the last cell.
    const double i = std::floor((point[k] - corner(a)) / step(a));
    const double last = static_cast<double>(count(a) - 1);
    cell[k] = to_index(std::min(last, std::max(0.0, i)));
  }
  return cell;
}

Result<bool> Placement::polarization(const ItemSpec& item, std::string_view prefix) const {
  // Absent: a 3-D item defaults to TE and a 2-D item takes the job's te.
  if (!item.polarization) return three_d ? true : te;
  // Naming a polarization on a 2-D item is refused rather than ignored.
  if (!three_d) return task_fail(fmt::format("{}: a 2D job's polarization is the task's; leave it out here", prefix));
  if (*item.polarization == "te") return true;
  if (*item.polarization == "tm") return false;
  return task_fail(fmt::format("{}: unknown polarization \"{}\": te or tm", prefix,
                               format::excerpt(*item.polarization)));
}

}  // namespace quarnelite::job::fdtd
