/*
 * Decomposes a beam's tangential E on an entry plane into the grid's discrete plane waves, then
 * rebuilds the incident field at the Yee points that surface links read. make samples E_a and E_b
 * at their own Yee positions and analyses them with transform at sign -1 and a 1/(n_a n_b) scale.
 * It then gives each wave its discrete normal wavenumbers kn and kz. planes calls synthesize once
 * per distinct key for that key's distance from the plane and transforms back at sign +1 at that
 * key's positions. Planes::value looks the stored result up per node.
 */
#include "fdtd/plane_spectrum.hpp"

#include <cmath>

#include "numeric/complex.hpp"
#include "numeric/complex_asin.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::fdtd::sources {

namespace {

using Complex = std::complex<double>;

// Whether the (field, component) point sits half a step off the nodes along t.
bool half_along(Field field, std::size_t component, std::size_t t) {
  // An E component c is offset along its own axis, and an H component c along the two others; for
  // example, H_x with t = y gives true.
  return field == Field::E ? t == component : t != component;
}

// 2 pi (i - floor((n - 1)/2)) / (n d): the window's Fourier series, one
// more positive than negative wavenumber for an even count.
std::vector<double> wavenumbers(std::size_t n, double d) {
  std::vector<double> k(n);
  // Example n = 4, d = 1: shift = 1 and k = 2π(-1, 0, 1, 2)/4, that is -π/2, 0, π/2, π. n = 3
  // gives -2π/3, 0, 2π/3. With n = 0 the loop never runs.
  const double shift = static_cast<double>((n - 1) / 2);
  for (std::size_t i = 0; i < n; ++i)
    k[i] = numeric::two_pi * (static_cast<double>(i) - shift) / (static_cast<double>(n) * d);
  return k;
}

// The matrix of one axis, row-major n x n.
std::vector<Complex> matrix(std::span<const double> k, std::span<const double> x, int sign) {
  const std::size_t n = k.size();
  std::vector<Complex> m(n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      m[i * n + j] = sign < 0 ? std::polar(1.0, -k[i] * x[j]) : std::polar(1.0, k[j] * x[i]);
  return m;
}

}  // namespace

std::pair<std::vector<double>, std::vector<double>> transverse_positions(const fdfd::three::Grid3d& grid,
                                                                         fdfd::three::Axis axis, const Window& window,
                                                                         Field field, std::uint8_t component) {
  std::array<std::vector<double>, 2> out;
  for (std::size_t s = 0; s < 2; ++s) {
    // s = 0 picks a = axis + 1 and s = 1 picks b = axis + 2, matching window[0] and window[1].
    const std::size_t t = (fdfd::three::index(axis) + 1 + s) % 3;
    const double d = grid.step(t), o = grid.origin(t);
    const double half = half_along(field, component, t) ? d / 2 : 0.0;
    for (std::size_t i = window[s].first; i < window[s].second; ++i)
      out[s].push_back(o + d * static_cast<double>(i) + half);
  }
  return {std::move(out[0]), std::move(out[1])};
}

std::vector<Complex> transform(std::span<const Complex> data, std::size_t n_a, std::size_t n_b,
                               std::span<const double> kx, std::span<const double> ky, std::span<const double> xa,
                               std::span<const double> xb, int sign) {
  // The sum is separable, first along a for each q and then along b, costing n_a n_b (n_a + n_b)
  // products instead of (n_a n_b)^2. kx and xa must have n_a entries, and ky and xb n_b entries.
  const auto ma = matrix(kx, xa, sign), mb = matrix(ky, xb, sign);
  std::vector<Complex> rows(n_a * n_b), out(n_a * n_b);
  for (std::size_t q = 0; q < n_b; ++q)
    for (std::size_t i = 0; i < n_a; ++i) {
      Complex sum{};
      for (std::size_t p = 0; p < n_a; ++p) sum += data[p + n_a * q] * ma[i * n_a + p];
      rows[i + n_a * q] = sum;
    }
  for (std::size_t j = 0; j < n_b; ++j)
    for (std::size_t i = 0; i < n_a; ++i) {
      Complex sum{};
      for (std::size_t q = 0; q < n_b; ++q) sum += rows[i + n_a * q] * mb[j * n_b + q];
      out[i + n_a * j] = sum;
    }
  return out;
}

PlaneSpectrum PlaneSpectrum::make(const fdfd::three::Grid3d& grid, fdfd::three::Axis axis, std::size_t plane,
                                  const Window& window, bool forward, double k, double eps, const BeamField& field) {
  const std::size_t l = fdfd::three::index(axis), a = (l + 1) % 3, b = (l + 2) % 3;
  const std::size_t n_a = window[0].second - window[0].first, n_b = window[1].second - window[1].first;
  const double da = grid.step(a), db = grid.step(b), dl = grid.step(l);
  PlaneSpectrum s;
  s.kx = wavenumbers(n_a, da);
  s.ky = wavenumbers(n_b, db);
  s.plane = plane;
  s.window = window;
  s.k = k;
  s.axis = axis;

  // The tangential E at its own Yee points on the entry plane, analysed.
  const auto spectrum = [&](std::size_t c) {
    const auto [xa, xb] = transverse_positions(grid, axis, window, Field::E, static_cast<std::uint8_t>(c));
    std::vector<Complex> samples(n_a * n_b);
    std::array<double, 3> r{};
    // The normal coordinate is the plane's own node for both E_a and E_b, since neither is offset
    // along l.
    r[l] = grid.origin(l) + dl * static_cast<double>(plane);
    for (std::size_t j = 0; j < n_b; ++j)
      for (std::size_t i = 0; i < n_a; ++i) {
        r[a] = xa[i];
        r[b] = xb[j];
        samples[i + n_a * j] = field(static_cast<std::uint8_t>(c), r);
      }
    auto out = transform(samples, n_a, n_b, s.kx, s.ky, xa, xb, -1);
    // This scale makes the unscaled sign +1 synthesis in planes reproduce the samples at delta =
    // 0.
    const double scale = 1.0 / (static_cast<double>(n_a) * static_cast<double>(n_b));
    for (auto& v : out) v *= scale;
    return out;
  };
  const auto spectrum_a = spectrum(a), spectrum_b = spectrum(b);

  const double sign = forward ? 1.0 : -1.0;
  s.kz.resize(n_a * n_b);
  s.amplitudes.resize(n_a * n_b);
  s.wavevectors.resize(n_a * n_b);
  for (std::size_t j = 0; j < n_b; ++j)
    for (std::size_t i = 0; i < n_a; ++i) {
      const std::size_t p = i + n_a * j;
      // ka and kb are the eigenvalues of the Yee central difference for each Fourier wavenumber.
      // The largest, kx = π/da, gives ka = 2/da.
      const double ka = 2 / da * std::sin(s.kx[i] * da / 2), kb = 2 / db * std::sin(s.ky[j] * db / 2);
      const double rest = eps * k * k - ka * ka - kb * kb;
      // Evanescent waves decay away from the plane in the launch direction.
      const Complex kn = rest >= 0 ? Complex{sign * std::sqrt(rest), 0.0} : Complex{0.0, sign * std::sqrt(-rest)};
      // kz is the wavenumber whose Yee difference along l equals kn, since 2/dl sin(kz dl/2) = kn.
      // For an imaginary kn, kz is imaginary too, so exp(i kz delta) decays rather than
      // oscillates.
      s.kz[p] = 2 / dl * numeric::principal_asin(kn * (dl / 2));
      s.wavevectors[p][a] = ka;
      s.wavevectors[p][b] = kb;
      s.wavevectors[p][l] = kn;
      // Near-grazing waves keep the zero amplitudes set by the resize, since the divergence step
      // divides by kn.
      if (std::abs(kn) > 1e-12 * k) {
        s.amplitudes[p][a] = spectrum_a[p];
        s.amplitudes[p][b] = spectrum_b[p];
        // K . E = 0, the discrete divergence condition.
        s.amplitudes[p][l] = -(ka * spectrum_a[p] + kb * spectrum_b[p]) / kn;
      }
    }
  return s;
}

std::vector<Complex> PlaneSpectrum::synthesize(Field field, std::uint8_t component, double delta) const {
  const std::size_t c = component, u = (c + 1) % 3, v = (c + 2) % 3;
  std::vector<Complex> out(amplitudes.size());
  for (std::size_t p = 0; p < out.size(); ++p) {
    const auto& e = amplitudes[p];
    const auto& kv = wavevectors[p];
    // (K × E)_c = K_u E_v - K_v E_u, with u = c + 1 and v = c + 2 (mod 3). kz, wavevectors and
    // amplitudes all share the kx-fastest index p.
    const Complex value = field == Field::E ? e[c] : (kv[u] * e[v] - kv[v] * e[u]) / k;
    out[p] = value * numeric::exp_i(kz[p] * delta);
  }
  return out;
}

Planes PlaneSpectrum::planes(const fdfd::three::Grid3d& grid, const std::vector<SurfaceLink>& links) const {
  const std::size_t l = fdfd::three::index(axis);
  const double dl = grid.step(l);
  const std::size_t n_a = window[0].second - window[0].first, n_b = window[1].second - window[1].first;
  Planes out{window, {}, axis};
  for (const auto& link : links) {
    const std::size_t node = link.source_node[l];
    Planes::Key key{link.source_field, link.source_component, node};
    // Several links share a key; the first one synthesizes it and later ones reuse the stored
    // values.
    if (out.values.contains(key)) continue;
    const double h = half_along(link.source_field, link.source_component, l) ? 1.0 : 0.0;
    // Signed node distance without wrapping.
    const double steps = node >= plane ? static_cast<double>(node - plane) : -static_cast<double>(plane - node);
    // Example: an H point half a step along l at node plane + 1 has h = 1, so delta = (2 + 1) dl /
    // 2 = 1.5 dl. An E_a point at node plane - 2 has h = 0, so delta = -2 dl.
    const double delta = (steps * 2 + h) * dl / 2;
    const auto coefficients = synthesize(link.source_field, link.source_component, delta);
    const auto [xa, xb] = transverse_positions(grid, axis, window, link.source_field, link.source_component);
    // Positions follow the source point kind, so each field and component is rebuilt at its own
    // staggered transverse positions. No extra scale is needed, because make already divided by
    // n_a n_b.
    out.values.emplace(key, transform(coefficients, n_a, n_b, kx, ky, xa, xb, +1));
  }
  return out;
}

std::complex<double> Planes::value(Field field, std::uint8_t component, const std::array<std::size_t, 3>& node) const {
  const std::size_t l = fdfd::three::index(axis), a = (l + 1) % 3, b = (l + 2) % 3;
  // A node outside the window on either transverse axis reads zero, whatever the normal node.
  if (node[a] < window[0].first || node[a] >= window[0].second || node[b] < window[1].first ||
      node[b] >= window[1].second)
    return {};
  const auto found = values.find(Key{field, component, node[l]});
  if (found == values.end()) return {};
  const std::size_t n_a = window[0].second - window[0].first;
  // This is a window-relative index with a fastest, the same layout transform produced.
  return found->second[(node[a] - window[0].first) + (node[b] - window[1].first) * n_a];
}

}  // namespace quarnelite::fdtd::sources
