#pragma once
// Where an fdtd job's sources and monitors sit on its grid: coordinates
// snapped to nodes or cells with fixed clearances from the CPMLs, windows,
// points, and the words normal, direction and polarization of an item.
//
// Along an axis of n cells of step d from corner o, node i is o + i d
// (i = 0 ... n) and cell i lies between nodes i and i + 1. "Round" is to
// the nearest integer with halves away from zero; ranges are tested in
// double before any conversion to an index. Every refusal is a task error
// that starts with the item's prefix ("source 2 (dipole)").
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "fdfd/ports.hpp"
#include "fdfd/three/grid.hpp"
#include "job/fdtd/component.hpp"
#include "job/fdtd/grid.hpp"
#include "job/fdtd/task.hpp"

namespace quarnelite::job::fdtd {

using Index = std::size_t;
using Range = std::array<Index, 2>;  // [lo, hi]
using Point = std::array<double, 3>;  // x, y, z in um
using Cell = std::array<Index, 3>;

// The two axes across a normal a, in this order: (a + 1, a + 2) mod 3.
std::array<Axis, 2> transverse(Axis normal);

// "+" or absent: Forward; "-": Backward; else
// "{prefix}: unknown direction \"{}\": \"+\" (towards +normal) or \"-\"".
Result<quarnelite::fdfd::ports::Direction> direction_of(const std::optional<std::string>& direction, std::string_view prefix);

// What the placement rules read of a plan: its grid, the boundaries that
// give each axis' CPML cells, and whether it is 3-D or a 2-D TE job.
struct Placement {
  quarnelite::fdfd::three::Grid3d grid;
  Boundaries boundaries{};
  bool three_d = false;
  bool te = true;

  Index count(Axis a) const;
  double step(Axis a) const;
  double corner(Axis a) const;
  // The CPML cells at the low and high end (0 for walls and periodic axes).
  std::array<Index, 2> cpml(Axis a) const;

  // The item's normal: "x" or "y", and "z" when allow_z in a 3-D job.
  Result<Axis> normal(const ItemSpec& item, std::string_view prefix, bool allow_z) const;
  // round((x - o)/d), inside [0, n].
  Result<Index> node(Axis a, std::string_view prefix, double x) const;
  // A node on a non-periodic axis 6 cells clear of the CPML (or the end)
  // before it and 9 after: the plane of a mode source, beam or mode monitor.
  Result<Index> clear_plane(Axis a, std::string_view prefix, double x) const;
  // An item's normal (x or y) and its clear plane at at_um: "{prefix}:
  // needs at_um, its plane" when at_um is absent.
  Result<std::pair<Axis, Index>> item_plane(const ItemSpec& item, std::string_view prefix) const;
  // The cell whose centre is nearest x, round((x - o)/d - 1/2), outside the
  // CPMLs and never the last cell: a flux plane or a flux window's end.
  Result<Index> half_plane(Axis a, std::string_view prefix, double x) const;
  // A transverse window's node range: [0, n] when absent, else both ends
  // rounded to nodes, inside the window and at least 3 cells apart.
  Result<Range> cells(Axis a, const std::optional<Window>& window, std::string_view prefix) const;
  // The two transverse node ranges of a plane normal to x or y, in
  // transverse order; in a 2-D job z is [0, 1].
  Result<std::array<Range, 2>> window(const ItemSpec& item, Axis normal, std::string_view prefix) const;
  // [x, y, z] of position_um ([x, y] in 2-D, z then the one cell's middle),
  // each inside the window, ends included.
  Result<Point> position(const std::optional<std::vector<double>>& position_um, std::string_view prefix) const;
  // The cell that holds the point, clamped into the grid.
  Cell cell_of(const Point& point) const;
  // A mode source's or monitor's polarization: true for TE. Only a 3-D item
  // says "te" or "tm"; a 2-D item takes the job's.
  Result<bool> polarization(const ItemSpec& item, std::string_view prefix) const;
};

}  // namespace quarnelite::job::fdtd
