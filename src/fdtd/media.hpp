#pragma once
// Dispersive pole groups (Lorentz-type poles by an auxiliary differential
// equation). The step is wired for them; nothing in the library creates a
// group yet, so a simulation's media are empty and cost nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace quarnelite::fdtd::media {

// The cells of one dispersive material.
struct Group {
  struct Pole {
    double alpha, xi, gamma;
  };
  std::vector<std::pair<std::uint8_t, std::size_t>> nodes;  // (component, cell)
  std::vector<Pole> poles;
  std::vector<double> c;         // per node
  std::vector<double> previous;  // per node: E^{n-1}
  std::vector<double> snapshot;  // per node: E^n, taken at the start of the E half step
  std::vector<double> current;   // per node and pole (node-major): J_p
  std::vector<double> current_previous;  // per node and pole: J'_p
  double constant = 0;           // C
};

struct Media {
  std::vector<Group> groups;
  std::set<std::pair<std::uint8_t, std::size_t>> covered;  // (component, cell) of some group

  // Stores E^n of every node; the E half step calls it before its curl update.
  void snapshot(const std::array<std::vector<double>, 3>& e);
  // After the E half step produced E* at each node:
  //   e' = C E^{n-1} - 1/2 sum_p (xi_p J'_p + (1 + alpha_p) J_p);  E^{n+1} = c_i e' + E*;
  //   J_p <- alpha_p J_p + xi_p J'_p + gamma_p (E^{n+1} - E^{n-1})/(2 dt), J'_p <- old J_p;
  //   E^{n-1} <- E^n; E^{n+1} is written back. Parallel over the nodes of a group.
  void update(std::array<std::vector<double>, 3>& e, double dt);
};

}  // namespace quarnelite::fdtd::media
