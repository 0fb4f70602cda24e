#pragma once
// One two-dimensional frequency-domain problem at one wavelength, ready to
// solve: grid and boundaries, averaged permittivity, the assembled operator A
// (kept for products and residuals) and its direct factorization. A sweep
// builds the first wavelength with `new_on`, which chooses the direct solver,
// and the others with `build` on `direct().plan()`, sharing one symbolic
// analysis; those builds may run concurrently.
#include <complex>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "backend/choice.hpp"
#include "backend/matrix.hpp"
#include "fdfd/averaged.hpp"
#include "fdfd/direct.hpp"
#include "fdfd/field2d.hpp"
#include "fdfd/grid2d.hpp"
#include "fdfd/operator.hpp"
#include "fdfd/ports.hpp"

namespace quarnelite::fdfd {

using Complex = std::complex<double>;

// The averaged permittivity the operator reads: per cell (E along z) or on
// the faces (H along z); the other vectors stay empty.
struct Permittivities {
  std::vector<Complex> cells;    // nx ny, unknown order
  std::vector<Complex> x_faces;  // (nx+1) ny, index j (nx+1) + i
  std::vector<Complex> y_faces;  // nx (ny+1), index j nx + i
};

// The averaging step of a build: with H along z the faces normal to x
// (harmonic along y) and then those normal to y (harmonic along x), else the
// cells (plain mean), each from 8 x 8 samples. Rows of values are averaged
// in parallel on the pool, so `eps` is called from several threads at once;
// each value is computed alone, so the result doesn't depend on the threads.
Permittivities averaged_permittivity(const Grid2d& grid, bool h_along_z, const Permittivity2d& eps);
// The same, polling `stop` (pool/stop.hpp) before each chunk of rows,
// from the pool's threads: nothing once it answers true.
std::optional<Permittivities> averaged_permittivity_until(const Grid2d& grid, bool h_along_z,
                                                          const Permittivity2d& eps,
                                                          const std::function<bool()>& stop);

// The factorization step of a build: the operator's compressed rows on its
// stencil (`compressed` as `assemble_values` fills it), with one position
// per unknown k for the solver's ordering, (k mod nx, k div nx, 0) in cell
// units, then Direct::make, which polls `stop`. The plan carries the stencil
// on to the next wavelength.
Result<std::optional<direct::Direct>> factorize(std::shared_ptr<const Stencil> stencil,
                                                std::span<const Complex> compressed, direct::Plan plan,
                                                const std::function<bool()>& stop);

class Solver2d {
 public:
  // The plan for `choice` (kind "fdfd2d", nx ny unknowns, aperiodic when no
  // axis is Bloch), then `build`. Errors: the plan's, then those of `build`.
  static Result<Solver2d> new_on(const Grid2d& grid, bool h_along_z, Permittivity2d eps, Boundaries2d boundaries,
                                 const backend::Choice& choice, double wavelength);

  // `check`, then the wavelength (invalid "fdfd", "the wavelength must be
  // positive and finite, got {} um"), the permittivity averaged with 8 x 8
  // samples (x faces then y faces, or the cells), then `finish` with
  // k0 = 2 pi / wavelength. `eps` is dropped when the build ends.
  static Result<Solver2d> build(const Grid2d& grid, bool h_along_z, Permittivity2d eps, Boundaries2d boundaries,
                                direct::Plan plan, double wavelength);

  // The common tail: k0 positive and finite (invalid "fdfd", "the vacuum
  // wavenumber must be positive and finite, got {} rad/um"); every value
  // finite (invalid "fdfd permittivity", "every value must be finite"); no
  // face of modulus 0 ("with H along z, the permittivity on a face between
  // cells can't be 0"); then the values-only assembly on the plan's stencil
  // (made afresh when the plan has none of this grid) and `factorize`. The vectors the
  // field choice reads must have the grid's lengths (a broken invariant
  // otherwise: panics); the grid and boundaries must have passed `check`.
  static Result<Solver2d> finish(const Grid2d& grid, bool h_along_z, Boundaries2d boundaries, Permittivities eps,
                                 direct::Plan plan, double k0);

  // The three steps above polling `stop` (pool/stop.hpp): per chunk of
  // rows inside the averaging, before and after the stencil is made, and
  // inside the factorization that follows the assembly (Direct::make: before
  // the analysis and before the numeric factors). Nothing when it stops,
  // else what the plain step gives, bit for bit.
  static Result<std::optional<Solver2d>> new_on_until(const Grid2d& grid, bool h_along_z, Permittivity2d eps,
                                                      Boundaries2d boundaries, const backend::Choice& choice,
                                                      double wavelength, const std::function<bool()>& stop);
  static Result<std::optional<Solver2d>> build_until(const Grid2d& grid, bool h_along_z, Permittivity2d eps,
                                                     Boundaries2d boundaries, direct::Plan plan, double wavelength,
                                                     const std::function<bool()>& stop);
  static Result<std::optional<Solver2d>> finish_until(const Grid2d& grid, bool h_along_z, Boundaries2d boundaries,
                                                      Permittivities eps, direct::Plan plan, double k0,
                                                      const std::function<bool()>& stop);

  // x with A x = b, one step of iterative refinement on the unscaled
  // operator: x = x0 + A^-1 (b - A x0). Errors (invalid "fdfd source"):
  // "needs {n} values, one per cell, got {len}", "every value must be
  // finite"; then the direct solver's.
  Result<Field2d> solve_system(std::span<const Complex> b) const;

  // `solve_system` for several right-hand sides at once: each pass of the
  // direct solver reads the factors once for all of them. Field k is what
  // `solve_system(rhs[k])` gives, bit for bit; the first refused right-hand
  // side's error (in order) is returned.
  Result<std::vector<Field2d>> solve_systems(std::span<const std::vector<Complex>> rhs) const;
  // The same, polling `stop` before the solve and before its refinement:
  // nothing when it stops. One pass of the direct solver runs whole.
  Result<std::optional<std::vector<Field2d>>> solve_systems_until(std::span<const std::vector<Complex>> rhs,
                                                                  const std::function<bool()>& stop) const;
  Result<std::optional<Field2d>> solve_system_until(std::span<const Complex> b,
                                                    const std::function<bool()>& stop) const;

  // A x, summed over the operator's triplets in order (rows in parallel);
  // x must have nx ny values (panics otherwise).
  std::vector<Complex> apply(std::span<const Complex> x) const;

  // |b - A x|_2 / max(|b|_2, smallest normal double); a NaN |b| counts as the
  // floor. Error (invalid "fdfd residual"): "needs {n} values, one per cell"
  // unless both b and the field have nx ny values.
  Result<double> residual(const Field2d& field, std::span<const Complex> b) const;

  // The guided modes of grid column `column` over the window of rows
  // lo .. hi-1 (walls at its edges), at most `count` of them, largest
  // Re(beta_d) first (IEEE total order, stable): the eigenpairs of the
  // window's one-dimensional operator (the same stretch and face rule along
  // y as the 2-D operator, eigenvalue beta^2) nearest k0^2 eps_max, eps_max
  // the largest real permittivity of the window's column (at least 1), by
  // shift-invert Krylov-Schur to 1e-10. Errors (invalid "fdfd port"), first
  // failure only: "the window, rows {lo} to {hi}, must have 3 rows or more on
  // the grid's {ny}"; "a port needs PMLs or walls along y, not Bloch-periodic
  // sides"; "column {c} must be two cells clear of the PMLs ({a} and {b}
  // cells) and the ends of {nx} columns"; then the eigensolver's.
  Result<std::vector<ports::PortMode>> port_modes_within(std::size_t column, std::size_t lo, std::size_t hi,
                                                         std::size_t count) const;
  // The same, the eigensolver polling `stop` before its factorisation and
  // before every solve: nothing when it stops.
  Result<std::optional<std::vector<ports::PortMode>>> port_modes_until(std::size_t column, std::size_t lo,
                                                                       std::size_t hi, std::size_t count,
                                                                       const std::function<bool()>& stop) const;

  // The right-hand side that launches `mode` from its column c in
  // `direction` only: with e the mode continued over the whole grid,
  // sign profile_j exp(g (i - c) dx), g = +-i beta_d (sign -1 for a Backward
  // launch with H along z), and Q the mask of the side the wave isn't
  // launched into (columns i < c for Forward, i > c + 1 for Backward),
  // b = Q A e - A Q e. With PML x ends it is non-zero on the mask's edge
  // columns only. The mode must come from this solver's port modes (ny
  // profile values, column + 1 < nx, this k0 and dx): panics otherwise.
  std::vector<Complex> mode_source(const ports::PortMode& mode, ports::Direction direction) const;

  // S[i][j], the outgoing amplitude at port i per unit incident amplitude at
  // port j, power-normalised by p = sqrt(dy sin(beta_d dx) / (2 k0 dx)):
  // every port driven in turn by its mode source and solved, amplitudes
  // collected at every port (incident = forward for a Forward port), and
  // S = B A^-1 by a dense LU with partial pivoting. The P solves are one
  // `solve_systems`. Errors: invalid "fdfd port", "a port's mode must come
  // from this problem's port_modes" (before any solve) for a mode of
  // another profile length, field choice, k0 or dx, or a column + 1 >= nx;
  // the first failing solve's; invalid "fdfd", "the ports' incident
  // amplitudes are singular" when A can't be inverted. No ports: no rows.
  Result<std::vector<std::vector<Complex>>> s_matrix(std::span<const ports::Port> ports) const;
  // The same, polling `stop` before each port's source and inside the
  // solves (solve_systems_until): nothing when it stops.
  Result<std::optional<std::vector<std::vector<Complex>>>> s_matrix_until(std::span<const ports::Port> ports,
                                                                          const std::function<bool()>& stop) const;

  const Boundaries2d& boundaries() const { return boundaries_; }
  const std::vector<Complex>& eps_cells() const { return eps_.cells; }
  const std::vector<Complex>& eps_x_faces() const { return eps_.x_faces; }
  const std::vector<Complex>& eps_y_faces() const { return eps_.y_faces; }
  // The operator, read as its triplets in assembly order.
  const Operator& op() const { return operator_; }
  const direct::Direct& direct() const { return direct_; }
  const Grid2d& grid() const { return grid_; }
  double k0() const { return k0_; }
  bool h_along_z() const { return h_along_z_; }

 private:
  Solver2d(Boundaries2d boundaries, Permittivities eps, Operator op, direct::Direct direct,
           Grid2d grid, double k0, bool h_along_z)
      : boundaries_(boundaries), eps_(std::move(eps)), operator_(std::move(op)), direct_(std::move(direct)),
        grid_(grid), k0_(k0), h_along_z_(h_along_z) {}

  Boundaries2d boundaries_;
  Permittivities eps_;
  Operator operator_;
  direct::Direct direct_;
  Grid2d grid_;
  double k0_;
  bool h_along_z_;
};

}  // namespace quarnelite::fdfd
