#pragma once
// Small builders shared by the FDTD tests.
#include <cstring>
#include <random>

#include "fdtd/simulation.hpp"

namespace quarnelite::fdtd::testing {

inline Boundary wall() { return {Boundary::Cpml{0, 0}}; }
inline Boundary cpml(std::size_t low, std::size_t high) { return {Boundary::Cpml{low, high}}; }
inline Boundary periodic(double k = 0) { return {Boundary::Bloch{k}}; }
// The CPML parameters the FDTD job always passes.
inline Cpml job_cpml() { return {1e-8, std::nullopt, 3.0, 1.0, 0.0}; }

inline fdfd::three::Permittivity uniform(double eps) {
  return [eps](double, double, double) { return eps; };
}

inline Simulation make(const fdfd::three::Grid3d& grid, const fdfd::three::Permittivity& eps,
                       std::array<Boundary, 3> axes, double courant = 0.9, Cpml cpml = job_cpml()) {
  auto s = Simulation::new_parallel(grid, eps, Boundaries{axes, cpml}, courant);
  if (!s) throw std::runtime_error(s.error().message());
  return std::move(*s);
}

// Fills every field value with a reproducible pseudo-random number.
inline void scramble(Components& f, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  for (auto& c : f)
    for (double& v : c) v = u(rng);
}

inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  // memcmp may not be given the null data of an empty vector.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// E, H and every psi bit for bit.
inline bool same_state(const Simulation& a, const Simulation& b) {
  for (std::size_t c = 0; c < 3; ++c)
    if (!same_bits(a.e[c], b.e[c]) || !same_bits(a.h[c], b.h[c])) return false;
  if (a.slabs.size() != b.slabs.size()) return false;
  for (std::size_t s = 0; s < a.slabs.size(); ++s)
    if (!same_bits(a.slabs[s].psi, b.slabs[s].psi)) return false;
  return true;
}

}  // namespace quarnelite::fdtd::testing
