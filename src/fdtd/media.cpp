/*
 * Advances the dispersive pole groups around the E half step: snapshot saves E^n at every node
 * before the curl update, and update, after it, adds the poles' polarisation to the new field and
 * advances each pole's two currents. The two must be called in that order each step, because
 * update moves snapshot into previous; without a fresh snapshot, E^{n-1} would be a stale value.
 */
#include "fdtd/media.hpp"

#include "pool/pool.hpp"

namespace quarnelite::fdtd::media {

void Media::snapshot(const std::array<std::vector<double>, 3>& e) {
  for (Group& g : groups)
    for (std::size_t n = 0; n < g.nodes.size(); ++n) g.snapshot[n] = e[g.nodes[n].first][g.nodes[n].second];
}

void Media::update(std::array<std::vector<double>, 3>& e, double dt) {
  for (Group& g : groups) {
    const std::size_t poles = g.poles.size();
    pool::for_chunks(g.nodes.size(), 256, [&](std::size_t begin, std::size_t end) {
      for (std::size_t n = begin; n < end; ++n) {
        double* j = g.current.data() + n * poles;
        double* j_previous = g.current_previous.data() + n * poles;
        double sum = 0;
        for (std::size_t p = 0; p < poles; ++p)
          sum += g.poles[p].xi * j_previous[p] + (1 + g.poles[p].alpha) * j[p];
        const double polarisation = g.constant * g.previous[n] - 0.5 * sum;
        double& field = e[g.nodes[n].first][g.nodes[n].second];
        const double next = g.c[n] * polarisation + field;
        for (std::size_t p = 0; p < poles; ++p) {
          const double old = j[p];
          j[p] = g.poles[p].alpha * j[p] + g.poles[p].xi * j_previous[p] +
                 g.poles[p].gamma * (next - g.previous[n]) / (2 * dt);
          j_previous[p] = old;
        }
        g.previous[n] = g.snapshot[n];
        field = next;
      }
    });
  }
}

}  // namespace quarnelite::fdtd::media
