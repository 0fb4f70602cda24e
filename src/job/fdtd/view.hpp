#pragma once
// What an fdtd job's field frames show: the field, the z plane and the
// interval between frames.
#include <optional>

#include "error/error.hpp"
#include "fdfd/three/grid.hpp"
#include "job/fdtd/component.hpp"
#include "job/fdtd/placement.hpp"
#include "job/fdtd/task.hpp"

namespace quarnelite::job::fdtd {

struct View {
  Shown shown;
  Index index = 0;   // the z cell that frames show
  double z_um = 0;   // its z, um
  std::optional<double> every_um;
};

// The view of [task.view]. The field defaults to "Ey" in 3-D, "Hz" in a
// 2-D TE job and "Ez" in a TM one, and a component must be the job's. In
// 3-D the plane is z_um or the layer's middle, and its cell
// floor((z - z0)/dz) must lie in the grid, whether or not [task.view] is
// given. A 2-D job is seen in its one cell, at the layer's middle, which
// its single z cell is centred on. every_um, when given, must be positive
// and finite. Task errors, first failure only.
Result<View> view_of(const std::optional<ViewSpec>& written, bool three_d, bool te, const quarnelite::fdfd::three::Grid3d& grid,
                     Window window_z, Window layer_z);

}  // namespace quarnelite::job::fdtd
