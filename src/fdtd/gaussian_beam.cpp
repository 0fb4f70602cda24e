/*
 * Builds Gaussian-beam sources on a plane normal to one axis. beam_profile turns a beam
 * description into grid geometry: the crossing point, heading, focus point, Rayleigh range and
 * polarization. BeamProfile::field evaluates the paraxial E from that geometry.
 * Simulation::add_beam validates the beam and limits the entry plane to the cells between the
 * transverse CPML layers. It then decomposes the profile into plane waves, requires a uniform
 * medium at the entry and appends the resulting E and H surface currents.
 */
#include "fdtd/gaussian_beam.hpp"

#include <fmt/format.h>

#include <cmath>

#include "error/try.hpp"
#include "format/number.hpp"
#include "fdtd/plane_spectrum.hpp"
#include "fdtd/simulation.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::fdtd {

namespace sources {

namespace {

using Complex = std::complex<double>;

std::array<double, 3> cross(const std::array<double, 3>& p, const std::array<double, 3>& q) {
  return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}

}  // namespace

std::string debug(const GaussianBeam& beam) {
  using format::debug;
  return fmt::format(
      "GaussianBeam {{ axis: {}, plane: {}, direction: {}, centre: [{}, {}], waist: {}, focus: {}, tilt: {}, angle: "
      "{}, polarization: {}, eps: {} }}",
      fdfd::three::debug(beam.axis), beam.plane, fdfd::ports::debug(beam.direction), debug(beam.centre[0]),
      debug(beam.centre[1]), debug(beam.waist), debug(beam.focus), fdfd::three::debug(beam.tilt), debug(beam.angle),
      beam.polarization == BeamPolarization::Parallel ? "Parallel" : "Perpendicular", debug(beam.eps));
}

BeamProfile beam_profile(const GaussianBeam& beam, const fdfd::three::Grid3d& grid, const std::array<bool, 3>& varies,
                         double k) {
  // The axis indices sum to 3, so w is the third axis: l = X with t = Y gives w = Z.
  const std::size_t l = fdfd::three::index(beam.axis), t = fdfd::three::index(beam.tilt), w = 3 - l - t;
  BeamProfile p;
  std::array<double, 3> crossing{};
  crossing[l] = static_cast<double>(beam.plane) * grid.step(l) + grid.origin(l);
  crossing[(l + 1) % 3] = beam.centre[0];
  crossing[(l + 2) % 3] = beam.centre[1];
  // heading is a unit vector in the l-t plane: cos(angle) along the normal, negated for a backward
  // beam, and sin(angle) along the tilt.
  p.heading[l] = beam.direction == fdfd::ports::Direction::Backward ? -std::cos(beam.angle) : std::cos(beam.angle);
  p.heading[t] = std::sin(beam.angle);
  // focus is signed along the heading, so a positive value puts the waist downstream of the plane.
  for (std::size_t j = 0; j < 3; ++j) p.focus_point[j] = crossing[j] + beam.focus * p.heading[j];
  p.wavenumber = k * std::sqrt(beam.eps);
  // z_R = w0^2 kn / 2; for example w0 = 1 and kn = 2 give z_R = 1.
  p.rayleigh = beam.waist * beam.waist * p.wavenumber / 2;
  // field uses dims to choose between q and its root.
  p.dims = static_cast<std::size_t>(varies[(l + 1) % 3]) + static_cast<std::size_t>(varies[(l + 2) % 3]);
  p.varies = varies;
  std::array<double, 3> normal{};
  normal[w] = 1;
  if (beam.polarization == BeamPolarization::Perpendicular) {
    p.polarization = normal;
  } else {
    // w x heading lies in the l-t plane and is perpendicular to the heading.
    auto a = cross(normal, p.heading);
    // A positive component along the tilt, whichever way the beam runs.
    if (a[t] < 0 || (a[t] == 0 && a[l] < 0))
      for (double& v : a) v = -v;
    p.polarization = a;
  }
  return p;
}

Complex BeamProfile::field(std::uint8_t component, const std::array<double, 3>& position) const {
  std::array<double, 3> d{};
  // Along an axis that does not vary, d stays 0, so positions there are treated as lying on the
  // beam axis.
  for (std::size_t j = 0; j < 3; ++j)
    if (varies[j]) d[j] = position[j] - focus_point[j];
  const double z = heading[0] * d[0] + heading[1] * d[1] + heading[2] * d[2];
  // z is the distance from the focus along the heading, and rho2 is the squared distance from the
  // beam axis.
  const double rho2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - z * z;
  const Complex q = rayleigh / Complex{rayleigh, z};
  const Complex factor = dims == 2 ? q : std::sqrt(q);
  const double spread = 2 * (rayleigh * rayleigh + z * z);
  // This is -rho^2 / w(z)^2 + i (kn z + kn rho^2 / (2 R(z))), with w^2 = 2 (z_R^2 + z^2) / (kn
  // z_R) and 1 / R = z / (z^2 + z_R^2). At the focus it reduces to exp(-rho^2 / w0^2).
  const Complex exponent{-rho2 * wavenumber * rayleigh / spread, wavenumber * z + rho2 * wavenumber * z / spread};
  return polarization[component] * factor * std::exp(exponent);
}

}  // namespace sources

Status Simulation::add_beam(const sources::GaussianBeam& beam, const Waveform& waveform) {
  if (twin) return std::unexpected(invalid("a beam needs real fields: with a Bloch phase, launch a Current with it instead"));
  if (!(std::isfinite(beam.waist) && beam.waist > 0 && std::isfinite(beam.eps) && beam.eps > 0 &&
        std::isfinite(beam.focus)))
    return std::unexpected(invalid(fmt::format(
        "a beam needs a positive waist and permittivity and a finite focus, got {}", sources::debug(beam))));
  const std::size_t l = fdfd::three::index(beam.axis), t = fdfd::three::index(beam.tilt);
  // The angle must lie strictly inside (-pi/2, pi/2), and a nonzero tilt needs the field to vary
  // along t.
  if (t == l || !(std::abs(beam.angle) < numeric::half_pi) || (beam.angle != 0 && !varies[t]))
    return std::unexpected(invalid(
        fmt::format("a beam tilts towards an axis across its plane along which the field varies, by less than 90 "
                    "degrees, got {}",
                    sources::debug(beam))));
  QUARNELITE_RETURN_IF_ERROR(check_launch_plane(l, beam.plane, "a beam", "the beam's"));
  const std::size_t m = beam.plane, nl = grid.count(l);
  const auto k = carrier_wavenumber(waveform, std::nullopt, "a beam");
  if (!k) return std::unexpected(k.error());

  sources::Window window;
  std::array<std::pair<std::size_t, std::size_t>, 3> box{};
  for (std::size_t s = 0; s < 2; ++s) {
    const std::size_t a = (l + 1 + s) % 3, n = grid.count(a);
    if (const auto* cpml_ends = std::get_if<Boundary::Cpml>(&boundaries[a].kind))
      window[s] = {std::min(cpml_ends->low, n), n - std::min(cpml_ends->high, n)};
    else
      window[s] = {0, n};
    // When the layers overlap, the window becomes empty at the low end instead of inverted.
    if (window[s].second < window[s].first) window[s].second = window[s].first;
    box[a] = window[s];
  }
  const auto profile = sources::beam_profile(beam, grid, varies, *k);
  const auto spectrum = sources::PlaneSpectrum::make(
      grid, beam.axis, m, window, beam.direction == fdfd::ports::Direction::Forward, *k, beam.eps,
      [&](std::uint8_t c, const std::array<double, 3>& r) { return profile.field(c, r); });
  // Along the normal the box spans m - 1 up to m + 3, cut at the grid's end.
  box[l] = {m - 1, std::min(m + 3, nl)};
  const auto found = links(box, sources::Side{sources::PlaneSide{beam.axis, m, beam.direction}});
  // The decomposition assumes the medium beam.eps with no conductivity, so every link found must
  // match it.
  if (!uniform(found, beam.eps))
    return std::unexpected(invalid(fmt::format(
        "the medium where the beam enters must be uniform, with its permittivity {} and no conductivity",
        format::shortest(beam.eps))));
  const auto planes = spectrum.planes(grid, found);
  const auto e_value = [&](std::uint8_t c, const std::array<std::size_t, 3>& node) {
    return planes.value(Field::E, c, node);
  };
  const auto h_value = [&](std::uint8_t c, const std::array<std::size_t, 3>& node) {
    return planes.value(Field::H, c, node);
  };
  // Currents are only appended, so adding the same beam twice doubles the source.
  for (auto& applied : phasor_surface(found, e_value, h_value, waveform)) currents.push_back(std::move(applied));
  return {};
}

}  // namespace quarnelite::fdtd
