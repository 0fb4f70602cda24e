/*
 * Builds a two-dimensional frequency-domain solve at one wavelength and then runs it. A build goes
 * from `new_on` (picks a direct-solver plan) to `build` (checks the grid and wavelength, averages
 * the permittivity in parallel) to `finish` (checks the permittivity, reuses or makes the stencil,
 * assembles the values, factorizes). Each plain entry point runs its `_until` twin with a
 * predicate that never stops. Solves gather every right-hand side into one block, pass it through
 * the factors once, and refine once with the kept operator, which `residual` also uses.
 */
#include "fdfd/solver2d.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "fdfd/assemble.hpp"
#include "format/number.hpp"
#include "numeric/complex.hpp"
#include "numeric/constants.hpp"
#include "panic.hpp"
#include "pool/buffer.hpp"
#include "pool/pool.hpp"
#include "pool/stop.hpp"
#include "units/units.hpp"

namespace quarnelite::fdfd {
namespace {

// Sample count per axis handed to `sample_offsets`, so each averaged value comes from 8 x 8
// samples.
constexpr std::size_t samples = 8;
// Averaged values per chunk of the parallel averaging (64 samples each).
constexpr std::size_t kValuesPerTask = 2048;
// Values per chunk of the element-wise steps of a solve.
constexpr std::size_t kValuesPerChunk = 16384;

// True for an empty span, so the unused permittivity vectors of the other field choice pass.
bool all_finite(std::span<const Complex> v) {
  for (const Complex& z : v)
    if (!numeric::finite(z)) return false;
  return true;
}

}  // namespace

// Runs the stoppable averaging with a predicate that never fires, so an empty result can only mean
// a broken invariant, and `expect` panics on it.
Permittivities averaged_permittivity(const Grid2d& g, bool h_along_z, const Permittivity2d& eps) {
  auto averaged = averaged_permittivity_until(g, h_along_z, eps, pool::never_stop());
  expect(averaged.has_value(), "an averaging stopped with a predicate that never stops");
  return std::move(*averaged);
}

std::optional<Permittivities> averaged_permittivity_until(const Grid2d& g, bool h_along_z, const Permittivity2d& eps,
                                                          const std::function<bool()>& stop) {
  Permittivities out;
  // Grid steps passed to every `averaged` call. The sampling window of each value spans one cell.
  const std::array<double, 2> steps{g.dx, g.dy};
  const auto x_at = [&](double i) { return g.x0 + i * g.dx; };
  const auto y_at = [&](double j) { return g.y0 + j * g.dy; };
  // `rows` rows of `width` values, value (i, j) averaged at point(i, j): rows
  // in parallel, each value written once by the same code on any thread.
  // False when stopped.
  const std::vector<double> offsets = sample_offsets(samples);
  // Resizes `values` before the chunks start, so threads only write into slots that already exist.
  // `for_chunks_until` reports false when `stop` answered true.
  const auto fill = [&](std::vector<Complex>& values, std::size_t width, std::size_t rows, Averaging rule,
                        const auto& point) {
    values.resize(width * rows);
    // Rows per chunk aim at about 2048 values, clamped to at least one row. For example, width 101
    // gives 2048/101 = 20 rows (2020 values), and width 4096 gives 0, raised to 1.
    return pool::for_chunks_until(rows, std::max<std::size_t>(1, kValuesPerTask / width), stop,
                                  [&](std::size_t first, std::size_t last) {
                                    for (std::size_t j = first; j < last; ++j)
                                      for (std::size_t i = 0; i < width; ++i)
                                        values[j * width + i] = averaged(eps, point(i, j), steps, offsets, rule);
                                  });
  };
  // Points on faces normal to x, on the cell edge at i and halfway up row j. The `x_faces` vector
  // has nx+1 of them per row.
  const auto x_face = [&](std::size_t i, std::size_t j) {
    return std::array<double, 2>{x_at(static_cast<double>(i)), y_at(static_cast<double>(j) + 0.5)};
  };
  const auto y_face = [&](std::size_t i, std::size_t j) {
    return std::array<double, 2>{x_at(static_cast<double>(i) + 0.5), y_at(static_cast<double>(j))};
  };
  const auto centre = [&](std::size_t i, std::size_t j) {
    return std::array<double, 2>{x_at(static_cast<double>(i) + 0.5), y_at(static_cast<double>(j) + 0.5)};
  };
  // The `&&` short-circuits: if the x faces stop, the y faces are never filled. With E along z
  // only `cells` is filled, and the face vectors stay empty.
  const bool done = h_along_z ? fill(out.x_faces, g.nx + 1, g.ny, Averaging::HarmonicAlongY, x_face) &&
                                    fill(out.y_faces, g.nx, g.ny + 1, Averaging::HarmonicAlongX, y_face)
                              : fill(out.cells, g.nx, g.ny, Averaging::Mean, centre);
  if (!done) return std::nullopt;
  return out;
}

namespace {

// Euclidean norm as the square root of the summed |z|^2. An empty span gives 0.
double norm2(std::span<const Complex> v) {
  double sum = 0;
  for (const Complex& z : v) sum += std::norm(z);
  return std::sqrt(sum);
}

}  // namespace

Result<std::optional<direct::Direct>> factorize(std::shared_ptr<const Stencil> stencil,
                                                std::span<const Complex> compressed, direct::Plan plan,
                                                const std::function<bool()>& stop) {
  // `s` stays valid after the pointer moves into `plan`, because the plan then holds the shared
  // ownership that `make` receives.
  const Stencil& s = *stencil;
  // The compressed pattern of the stencil paired with the compressed values. A null pairing tells
  // the direct solver that no symmetrizing scaling exists.
  const direct::Rows rows{s.n(), s.compressed_starts(), s.compressed_columns(), compressed,
                          s.pairing() ? &*s.pairing() : nullptr};
  plan.stencil = std::move(stencil);
  return direct::Direct::make(rows, s.positions(), std::move(plan), stop);
}

// Plain wrapper. `unstopped` unwraps the optional that can never be empty under `never_stop`.
Result<Solver2d> Solver2d::new_on(const Grid2d& grid, bool h_along_z, Permittivity2d eps, Boundaries2d boundaries,
                                  const backend::Choice& choice, double wavelength) {
  return pool::unstopped(
      new_on_until(grid, h_along_z, std::move(eps), boundaries, choice, wavelength, pool::never_stop()));
}

Result<Solver2d> Solver2d::build(const Grid2d& grid, bool h_along_z, Permittivity2d eps, Boundaries2d boundaries,
                                 direct::Plan plan, double wavelength) {
  return pool::unstopped(
      build_until(grid, h_along_z, std::move(eps), boundaries, std::move(plan), wavelength, pool::never_stop()));
}

Result<Solver2d> Solver2d::finish(const Grid2d& grid, bool h_along_z, Boundaries2d boundaries, Permittivities eps,
                                  direct::Plan plan, double k0) {
  return pool::unstopped(
      finish_until(grid, h_along_z, boundaries, std::move(eps), std::move(plan), k0, pool::never_stop()));
}

Result<std::optional<Solver2d>> Solver2d::new_on_until(const Grid2d& grid, bool h_along_z, Permittivity2d eps,
                                                       Boundaries2d boundaries, const backend::Choice& choice,
                                                       double wavelength, const std::function<bool()>& stop) {
  // The count before the grid is checked: saturate rather than wrap.
  const std::uint64_t unknowns = grid.ny != 0 && grid.nx > std::numeric_limits<std::uint64_t>::max() / grid.ny
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : std::uint64_t{grid.nx} * grid.ny;
  // The plan is chosen as aperiodic only when neither axis is Bloch-periodic.
  const backend::automatic::Problem problem{"fdfd2d", unknowns, !boundaries.x.is_bloch() && !boundaries.y.is_bloch()};
  auto plan = direct::Plan::for_problem(choice, problem);
  if (!plan) return std::unexpected(plan.error());
  return build_until(grid, h_along_z, std::move(eps), boundaries, std::move(*plan), wavelength, stop);
}

Result<std::optional<Solver2d>> Solver2d::build_until(const Grid2d& grid, bool h_along_z, Permittivity2d eps,
                                                      Boundaries2d boundaries, direct::Plan plan, double wavelength,
                                                      const std::function<bool()>& stop) {
  // Grid and boundaries are checked before anything is sized from them.
  if (auto ok = check(grid, boundaries); !ok) return std::unexpected(ok.error());
  // A wavelength of 0, NaN or infinity would give a NaN operator and NaN
  // fields reported as success.
  if (!units::positive_finite(wavelength))
    return error::invalid("fdfd", fmt::format("the wavelength must be positive and finite, got {} um",
                                              format::shortest(wavelength)));
  std::optional<Permittivities> vectors = averaged_permittivity_until(grid, h_along_z, eps, stop);
  // Clears `eps` as soon as the averages exist, before assembly and factorization run.
  eps = nullptr;
  if (!vectors) return std::nullopt;
  // k0 = 2 pi / wavelength. For example, 1.55 um gives about 4.054 rad/um.
  return finish_until(grid, h_along_z, boundaries, std::move(*vectors), std::move(plan), numeric::two_pi / wavelength,
                      stop);
}

Result<std::optional<Solver2d>> Solver2d::finish_until(const Grid2d& grid, bool h_along_z, Boundaries2d boundaries,
                                                       Permittivities eps, direct::Plan plan, double k0,
                                                       const std::function<bool()>& stop) {
  // Only the vectors for the chosen field component are size-checked. The others are expected to
  // be empty.
  if (h_along_z)
    expect(eps.x_faces.size() == (grid.nx + 1) * grid.ny && eps.y_faces.size() == grid.nx * (grid.ny + 1),
           "the face permittivities don't match the grid");
  else
    expect(eps.cells.size() == grid.cells(), "the cell permittivities don't match the grid");
  if (!units::positive_finite(k0) || !std::isfinite(k0))
    return error::invalid("fdfd", fmt::format("the vacuum wavenumber must be positive and finite, got {} rad/um",
                                              format::shortest(k0)));
  // Rejects NaN or infinite permittivities before they reach the operator.
  if (!all_finite(eps.cells) || !all_finite(eps.x_faces) || !all_finite(eps.y_faces))
    return error::invalid("fdfd permittivity", "every value must be finite");
  // With E along z both face vectors are empty, so this loop checks nothing. Faces are divided by,
  // hence the zero test.
  for (const auto* faces : {&eps.x_faces, &eps.y_faces})
    for (const Complex& z : *faces)
      if (z.real() == 0 && z.imag() == 0)  // a modulus of 0, without the cost of hypot
        return error::invalid("fdfd permittivity", "with H along z, the permittivity on a face between cells can't be 0");
  if (stop()) return std::nullopt;
  // Reuses the plan's stencil when it matches the grid's counts and Bloch axes. This is how a
  // sweep shares one sparsity pattern and one symbolic analysis.
  auto stencil = plan.stencil && plan.stencil->fits(grid, boundaries) ? plan.stencil : Stencil::make(grid, boundaries);
  if (stop()) return std::nullopt;
  // `values` holds one slot per entry in assembly order, for `apply`. `compressed` holds one slot
  // per distinct column, for the factorization.
  pool::ComplexBuffer values(stencil->columns().size()), compressed(stencil->compressed_columns().size());
  assemble_values(*stencil, grid, h_along_z, eps.cells, eps.x_faces, eps.y_faces, k0, boundaries, values, compressed);
  auto direct = factorize(stencil, compressed, std::move(plan), stop);
  if (!direct) return std::unexpected(direct.error());
  // An empty optional inside a success means `stop` fired during factorization.
  if (!*direct) return std::nullopt;
  // The uncompressed values move into the Operator, so the solver can still form A x for
  // refinement and residuals.
  return Solver2d(boundaries, std::move(eps), Operator(std::move(stencil), std::move(values)), std::move(**direct),
                  grid, k0, h_along_z);
}

Result<Field2d> Solver2d::solve_system(std::span<const Complex> b) const {
  return pool::unstopped(solve_system_until(b, pool::never_stop()));
}

Result<std::optional<Field2d>> Solver2d::solve_system_until(std::span<const Complex> b,
                                                            const std::function<bool()>& stop) const {
  // Copies `b` into a vector, because the batched path takes a span of vectors.
  const std::vector<Complex> rhs(b.begin(), b.end());
  auto fields = solve_systems_until(std::span(&rhs, 1), stop);
  if (!fields) return std::unexpected(fields.error());
  if (!*fields) return std::nullopt;
  return std::move((*fields)->front());
}

Result<std::vector<Field2d>> Solver2d::solve_systems(std::span<const std::vector<Complex>> rhs) const {
  return pool::unstopped(solve_systems_until(rhs, pool::never_stop()));
}

Result<std::optional<std::vector<Field2d>>> Solver2d::solve_systems_until(std::span<const std::vector<Complex>> rhs,
                                                                          const std::function<bool()>& stop) const {
  const std::size_t n = grid_.cells(), count = rhs.size();
  // Every right-hand side is validated before any work, so the first bad one in order decides the
  // error.
  for (const auto& b : rhs) {
    if (b.size() != n)
      return error::invalid("fdfd source", fmt::format("needs {} values, one per cell, got {}", n, b.size()));
    if (!all_finite(b)) return error::invalid("fdfd source", "every value must be finite");
  }
  // Element-wise steps in chunks: each value alone, so the cut doesn't matter.
  const auto each = [&](const auto& body) {
    // Each chunk covers the same cell range of every right-hand side.
    pool::for_chunks(n, kValuesPerChunk, [&](std::size_t first, std::size_t last) {
      for (std::size_t c = 0; c < count; ++c)
        for (std::size_t k = first; k < last; ++k) body(c, k);
    });
  };
  if (stop()) return std::nullopt;
  // Column-major block: right-hand side c occupies offsets c*n .. c*n+n-1. For example, n = 4 and
  // count = 2 put rhs[1][3] at 7.
  pool::ComplexBuffer block(n * count);
  each([&](std::size_t c, std::size_t k) { block[c * n + k] = rhs[c][k]; });
  auto x = direct_.solve_many(block, count);
  if (!x) return std::unexpected(x.error());
  expect(x->size() == n * count, "the direct solve gave a block of another size");
  // One step of iterative refinement on the unscaled operator.
  std::vector<std::vector<Complex>> ax(count);
  // A x0 for each right-hand side. The sides run one after another, and each product is parallel
  // over rows.
  for (std::size_t c = 0; c < count; ++c) ax[c] = apply(std::span(*x).subspan(c * n, n));
  if (stop()) return std::nullopt;
  // The residual b - A x0 overwrites the block, which serves as the second right-hand side.
  each([&](std::size_t c, std::size_t k) { block[c * n + k] = rhs[c][k] - ax[c][k]; });
  auto delta = direct_.solve_many(block, count);
  if (!delta) return std::unexpected(delta.error());
  expect(delta->size() == n * count, "the direct solve gave a block of another size");
  std::vector<std::vector<Complex>> values(count, std::vector<Complex>(n));
  // x = x0 + delta, the refined solution.
  each([&](std::size_t c, std::size_t k) { values[c][k] = (*x)[c * n + k] + (*delta)[c * n + k]; });
  std::vector<Field2d> fields;
  fields.reserve(count);
  for (std::size_t c = 0; c < count; ++c)
    fields.push_back(Field2d{std::move(values[c]), eps_.y_faces, eps_.x_faces, grid_, k0_, h_along_z_});
  return fields;
}

std::vector<Complex> Solver2d::apply(std::span<const Complex> x) const { return operator_.apply(x); }

// Both lengths are checked first, since `apply` panics on a field of the wrong size.
Result<double> Solver2d::residual(const Field2d& field, std::span<const Complex> b) const {
  const std::size_t n = grid_.cells();
  if (b.size() != n || field.values.size() != n)
    return error::invalid("fdfd residual", fmt::format("needs {} values, one per cell", n));
  const auto ax = apply(field.values);
  std::vector<Complex> r(n);
  for (std::size_t k = 0; k < n; ++k) r[k] = b[k] - ax[k];
  const double nb = norm2(b);
  // NaN fails the comparison and falls to the floor as well.
  const double floor = std::numeric_limits<double>::min();
  // The floor keeps a zero |b| from dividing by zero. For example, b = 0 with A x = 0 gives 0 /
  // 2.2e-308 = 0.
  return norm2(r) / (nb > floor ? nb : floor);
}

}  // namespace quarnelite::fdfd
