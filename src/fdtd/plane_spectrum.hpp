#pragma once
// A beam's transverse E on its entry plane as the grid's own discrete plane
// waves: transverse wavenumbers from the window's discrete Fourier series,
// each with the longitudinal wavenumber the Yee dispersion relation asks for,
// so that the incident field rebuilt near the plane leaks nothing but
// rounding through a total-field/scattered-field surface.
//
// Axes: `axis` is the normal; a = axis + 1 and b = axis + 2 (mod 3) are the
// transverse axes. A window is a half-open node range along a and one along
// b; a list over it has n_a n_b values, the a index fastest.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "fdfd/three/grid.hpp"
#include "fdtd/field.hpp"
#include "fdtd/surface.hpp"

namespace quarnelite::fdtd::sources {

using Window = std::array<std::pair<std::size_t, std::size_t>, 2>;

// The incident values at exactly the Yee points some surface link reads.
struct Planes {
  // (field, component, node along the normal).
  using Key = std::tuple<Field, std::uint8_t, std::size_t>;

  Window window;
  std::map<Key, std::vector<std::complex<double>>> values;
  fdfd::three::Axis axis = fdfd::three::Axis::X;

  // The incident phasor at a Yee point; 0 outside the window or for a key
  // that was not prepared.
  std::complex<double> value(Field field, std::uint8_t component, const std::array<std::size_t, 3>& node) const;
};

// E component `component` (x, y, z) of the beam at a position in um.
using BeamField = std::function<std::complex<double>(std::uint8_t component, const std::array<double, 3>& position)>;

struct PlaneSpectrum {
  std::vector<double> kx, ky;                            // along a and along b, rad/um
  std::vector<std::complex<double>> kz;                  // per plane wave, kx fastest
  std::vector<std::array<std::complex<double>, 3>> amplitudes;   // E, by x, y, z
  std::vector<std::array<std::complex<double>, 3>> wavevectors;  // discrete K, by x, y, z
  std::size_t plane = 0;
  Window window;
  double k = 0;  // leapfrog free-space wavenumber of the carrier
  fdfd::three::Axis axis = fdfd::three::Axis::X;

  // Samples the tangential E on the entry plane and analyses it. `forward`
  // launches towards +axis; evanescent waves decay in the launch direction.
  // Waves whose normal wavenumber is within 1e-12 k of zero carry nothing.
  static PlaneSpectrum make(const fdfd::three::Grid3d& grid, fdfd::three::Axis axis, std::size_t plane,
                            const Window& window, bool forward, double k, double eps, const BeamField& field);

  // The coefficient of every plane wave for the point kind (field,
  // component) at distance `delta` (um) from the entry plane: E, or the
  // discrete Faraday H = K x E / k, times exp(i kz delta).
  std::vector<std::complex<double>> synthesize(Field field, std::uint8_t component, double delta) const;

  // The values at the source points of `links`, one synthesis per distinct
  // (field, component, node along the normal), in the links' order.
  Planes planes(const fdfd::three::Grid3d& grid, const std::vector<SurfaceLink>& links) const;
};

// The Yee positions (um) of the window's nodes along a and along b for the
// points of (field, component).
std::pair<std::vector<double>, std::vector<double>> transverse_positions(const fdfd::three::Grid3d& grid,
                                                                         fdfd::three::Axis axis, const Window& window,
                                                                         Field field, std::uint8_t component);

// A direct two-dimensional Fourier sum at arbitrary positions. sign < 0
// (analysis): out[i + n_a j] = sum data[p + n_a q] e^(-i kx_i x_p) e^(-i ky_j y_q);
// sign >= 0 (synthesis): out[i + n_a j] = sum data[p + n_a q] e^(i kx_p x_i) e^(i ky_q y_j).
// Unscaled.
std::vector<std::complex<double>> transform(std::span<const std::complex<double>> data, std::size_t n_a,
                                            std::size_t n_b, std::span<const double> kx, std::span<const double> ky,
                                            std::span<const double> xa, std::span<const double> xb, int sign);

}  // namespace quarnelite::fdtd::sources
