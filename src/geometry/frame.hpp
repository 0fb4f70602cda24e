#pragma once
// The turned frame of a primitive shape or an arc (internal to geometry): with
// axis = (ux, uy) = (cos phi, sin phi), the plane point (x, y) has local
// coordinates lx = ux (x - cx) + uy (y - cy), ly = ux (y - cy) - uy (x - cx).
#include "geometry/point.hpp"

namespace quarnelite::geometry::frame {

// The local coordinates of the plane point (x, y).
inline Point local(Point centre, Point axis, double x, double y) noexcept {
  const double dx = x - centre.x, dy = y - centre.y;
  return {axis.x * dx + axis.y * dy, axis.x * dy - axis.y * dx};
}

// The plane point of local coordinates l: the inverse of `local`.
inline Point to_plane(Point centre, Point axis, Point l) noexcept {
  return {centre.x + l.x * axis.x - l.y * axis.y, centre.y + l.x * axis.y + l.y * axis.x};
}

// The local direction v as a plane direction.
inline Point turn(Point axis, Point v) noexcept {
  return {v.x * axis.x - v.y * axis.y, v.x * axis.y + v.y * axis.x};
}

}  // namespace quarnelite::geometry::frame
