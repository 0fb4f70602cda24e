#pragma once
// Live pictures of a running fdtd job: one field on the view plane, averaged
// over square blocks so that no side exceeds 240 pixels, scaled to its own
// peak and sent as signed bytes in Base64.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fdtd/simulation.hpp"
#include "job/event.hpp"

namespace quarnelite::job::fdtd {

struct Setup;

struct FrameImage {
  std::uint64_t nx = 0, ny = 0;  // pixels
  std::size_t block = 1;         // cells per pixel side
  double peak = 0;               // largest |pixel| before scaling; 0 for none
  std::string data;              // the pixels as signed bytes, Base64
};

// The image of a plane of nx x ny values (x fastest) without cx columns and
// cy rows at each end: block t = ceil(max(m, o)/240) (at least 1) over the
// m x o inner cells, each pixel the mean of the cells its block holds, rows
// from low y. Pixels scale by 127/peak, round half away from zero and clamp
// to [-127, 127]; NaN gives 0.
FrameImage frame_image(std::span<const double> plane, std::size_t nx, std::size_t ny, std::size_t cx,
                       std::size_t cy);

// The "fdtd_frame" of the plan's shown field on its view plane, from the
// stored (real) fields; the Bloch twin is not read.
Event frame(const quarnelite::fdtd::Simulation& simulation, const Setup& setup, std::uint64_t step,
            double time_um);

}  // namespace quarnelite::job::fdtd
