// The reference kernel: the plainest order of work for the formulas the
// row-parallel kernel uses, to check it against.
#include "fdtd/simulation.hpp"

#include "fdtd/kernel/arithmetic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd {

// H takes forward differences (next minus self) and E takes backward ones (self minus previous).
// Each axis's 1/kappa profile is divided by that axis's step, giving a per-node factor along that
// axis.
void Simulation::curl_update_reference(Field field) {
  using namespace kernel::arithmetic;
  const bool forward = field == Field::H;
  const kernel::Links links = offsets(forward);
  const double d[3] = {grid.dx, grid.dy, grid.dz};
  std::array<std::vector<double>, 3> factors;
  for (std::size_t a = 0; a < 3; ++a) {
    // Copies are scaled, so inv_kappa and inv_kappa_half themselves stay unchanged.
    factors[a] = forward ? inv_kappa_half[a] : inv_kappa[a];
    for (double& f : factors[a]) f /= d[a];
  }
  Components& target = forward ? h : e;
  const Components& source = forward ? e : h;
  const std::size_t nx = grid.nx, ny = grid.ny;
  for (std::size_t c = 0; c < 3; ++c) {
    // For component c, the other two axes are taken cyclically; for example, c = 0 gives a1 = 1
    // and a2 = 2. Each difference is paired with the factor of the axis it is taken along.
    const std::size_t a1 = (c + 1) % 3, a2 = (c + 2) % 3;
    // Each task handles one z plane. It writes only that plane's cells of the target and reads
    // only the other field.
    pool::for_each(grid.nz, [&](std::size_t k) {
      for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i) {
          const std::size_t cell = i + nx * (j + ny * k);
          const std::size_t index[3] = {i, j, k};
          // The difference of component f along axis a, through the link.
          const auto difference = [&](std::size_t f, std::size_t a) {
            const auto link = links[a][index[a]];
            const double self = source[f][cell];
            // A missing link reads the neighbour as 0. On a periodic axis the end wraps around;
            // for example, with nx = 4, forward at i = 3 the link is (1 - 4) * 1 = -3, which
            // reaches i = 0.
            const double other = link ? source[f][static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + *link)] : 0.0;
            return forward ? other - self : self - other;
          };
          const double curl_c =
              curl(difference(a2, a1), factors[a1][index[a1]], difference(a1, a2), factors[a2][index[a2]]);
          double& t = target[c][cell];
          // E also takes the old-field multiplier and the per-cell coefficient, both 0 on
          // conducting faces.
          t = forward ? h_update(t, dt, curl_c) : e_update(multiplier.at(c, i, j, k), t, e_coefficient[c][cell], curl_c);
        }
    });
  }
}

void Simulation::update_slabs_reference(Field field, const kernel::Links& links) {
  using namespace kernel::arithmetic;
  const bool forward = field == Field::H;
  Components& target = forward ? h : e;
  const Components& source = forward ? e : h;
  const std::size_t nx = grid.nx, ny = grid.ny;
  for (kernel::Slab& slab : slabs) {
    // Slabs of the other field are skipped.
    if (slab.field != field) continue;
    const auto r = slab.rows(grid);
    const auto box = slab.box(grid);
    const std::size_t l = r.axis;
    // Calls body(psi index, cell, node index along l) for every node of the box.
    const auto each = [&](auto&& body) {
      pool::for_each(box[2], [&](std::size_t kk) {
        for (std::size_t jj = 0; jj < box[1]; ++jj)
          for (std::size_t ii = 0; ii < box[0]; ++ii) {
            std::size_t index[3] = {ii, jj, kk};
            // Box coordinates start at 0, so only the slab's axis is shifted by r.start to reach
            // grid coordinates.
            index[l] += r.start;
            // The first argument is the node's flat index in the slab's psi array. The third is
            // its grid index along l, which selects the link and, after subtracting r.start, the
            // grading.
            body(ii + box[0] * (jj + box[1] * kk), index[0] + nx * (index[1] + ny * index[2]), index[l]);
          }
      });
    };
    each([&](std::size_t q, std::size_t cell, std::size_t node) {
      const auto link = links[l][node];
      const double self = source[r.source][cell];
      const double other = link ? source[r.source][static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + *link)] : 0.0;
      const double difference = forward ? other - self : self - other;
      // p is the node's position within the slab along l, and it indexes the graded b and a.
      const std::size_t p = node - r.start;
      r.psi[q] = psi_update(r.b[p], r.psi[q], difference, r.step, r.a[p]);
    });
    // This second pass starts only after every psi of the slab is updated; each correction uses
    // the new psi of its own node.
    each([&](std::size_t q, std::size_t cell, std::size_t) {
      double& t = target[r.component][cell];
      t = forward ? h_correction(t, r.sign, dt, r.psi[q]) : e_correction(t, r.sign, e_coefficient[r.component][cell], r.psi[q]);
    });
  }
}

}  // namespace quarnelite::fdtd
