/*
 * Builds the symbolic analysis that numeric factorisations share. The matrix is checked to be
 * square and its columns are matched and scaled. The symmetrised pattern of the matched matrix is
 * then given a fill-reducing order: nested dissection on the points when they are given, AMD
 * otherwise. symbolic::analyse turns that into supernodes, which become fronts with their tree,
 * work and factor size. make and make_symmetric differ only in the checks and scalings they do
 * before handing the matching to with.
 */
#include "sparse/multifrontal/analysis.hpp"

#include <amd.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "panic.hpp"
#include "sparse/nested_dissection.hpp"
#include "sparse/symbolic.hpp"

namespace quarnelite::sparse::multifrontal {
namespace {

// The reason joins subject and detail, e.g. failure("the matrix", "3 × 4, not square") gives "the
// matrix: 3 × 4, not square".
auto failure(std::string_view subject, std::string detail) {
  return error::invalid("the multifrontal LU", fmt::format("{}: {}", subject, std::move(detail)));
}

Status check_square(const Csc& matrix) {
  if (matrix.rows != matrix.columns) {
    return failure("the matrix", fmt::format("{} × {}, not square", matrix.rows, matrix.columns));
  }
  return {};
}

// For each stored (i, j) it binary-searches column i for row j, so the answer is meaningful only
// when each column's row indices ascend. Values are compared with ==, so a NaN never matches while
// -0.0 matches +0.0.
bool exactly_symmetric(const Csc& a) {
  for (std::size_t j = 0; j < a.columns; ++j) {
    for (std::size_t p = a.starts[j]; p < a.starts[j + 1]; ++p) {
      const std::size_t i = a.row_indices[p];
      const auto first = a.row_indices.begin() + static_cast<std::ptrdiff_t>(a.starts[i]);
      const auto last = a.row_indices.begin() + static_cast<std::ptrdiff_t>(a.starts[i + 1]);
      const auto it = std::lower_bound(first, last, j);
      if (it == last || *it != j) return false;
      // The mirror's value sits at column i's start plus the offset lower_bound found within that
      // column.
      const std::complex<double> mirror = a.values[a.starts[i] + static_cast<std::size_t>(it - first)];
      const std::complex<double> v = a.values[p];
      if (!(mirror.real() == v.real() && mirror.imag() == v.imag())) return false;
    }
  }
  return true;
}

// The relaxation table: (largest merged column count, admitted zeros).
constexpr symbolic::Relax relax_table[] = {{4, 1.0}, {16, 0.8}, {48, 0.1}, {symbolic::none, 0.05}};

}  // namespace

std::vector<Column> columns_of(const Csc& matrix) {
  std::vector<Column> columns(matrix.columns);
  for (std::size_t j = 0; j < matrix.columns; ++j) {
    columns[j].reserve(matrix.starts[j + 1] - matrix.starts[j]);
    for (std::size_t p = matrix.starts[j]; p < matrix.starts[j + 1]; ++p) {
      columns[j].emplace_back(matrix.row_indices[p], matrix.values[p]);
    }
  }
  return columns;
}

Result<std::shared_ptr<const Analysis>> Analysis::make(const Csc& matrix, const Points& points) {
  if (auto ok = check_square(matrix); !ok) return std::unexpected(ok.error());
  // Matching errors pass through unchanged.
  auto m = matching::matching(matrix.columns, columns_of(matrix));
  if (!m) return std::unexpected(m.error());
  return with(matrix, points, std::move(*m), false);
}

Result<std::shared_ptr<const Analysis>> Analysis::make_symmetric(const Csc& matrix, const Points& points) {
  if (auto ok = check_square(matrix); !ok) return std::unexpected(ok.error());
  // A null pointer, not an error, tells the caller that the symmetric path does not apply.
  if (!exactly_symmetric(matrix)) return std::shared_ptr<const Analysis>();
  auto m = matching::matching(matrix.columns, columns_of(matrix));
  if (!m) return std::unexpected(m.error());
  // Any row the matching moves also yields null, because the symmetric path keeps every row in its
  // place.
  for (std::size_t t = 0; t < m->permutation.size(); ++t) {
    if (m->permutation[t] != t) return std::shared_ptr<const Analysis>();
  }
  for (std::size_t i = 0; i < m->permutation.size(); ++i) {
    // Each unknown gets one scale, the geometric mean of r_i and c_i rounded to a power of two.
    // For r = 4, c = 1: sqrt 4 = 2, log2 gives 1, so s = 2. For r = 2, c = 1: log2 sqrt 2 = 0.5
    // rounds away from zero to 1, so s = 2.
    const double s = matching::power_of_two(std::log2(std::sqrt(m->row_scaling[i] * m->column_scaling[i])));
    m->row_scaling[i] = s;
    m->column_scaling[i] = s;
  }
  return with(matrix, points, std::move(*m), true);
}

namespace {

// The symmetrised pattern of the matched matrix (row t of the matched matrix
// is input row m[t]), diagonal included, each column sorted without repeats.
symbolic::Pattern symmetrised_pattern(const Csc& matrix, const std::vector<std::size_t>& permutation) {
  const std::size_t n = matrix.columns;
  std::vector<std::size_t> minv(n);
  // minv maps an input row to its matched row; this relies on the permutation being a bijection.
  for (std::size_t t = 0; t < n; ++t) minv[permutation[t]] = t;
  symbolic::Pattern pattern;
  pattern.n = n;
  pattern.starts.assign(n + 1, 0);
  // Counting pass: an off-diagonal entry at matched (t, j) adds one to both column j and column t,
  // and each column adds one for its diagonal. Repeats are counted here and dropped below.
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t p = matrix.starts[j]; p < matrix.starts[j + 1]; ++p) {
      const std::size_t i = matrix.row_indices[p];
      expect(i < n, "row indices are below n");
      const std::size_t t = minv[i];
      if (t == j) continue;
      ++pattern.starts[j + 1];
      ++pattern.starts[t + 1];
    }
    ++pattern.starts[j + 1];  // the diagonal
  }
  for (std::size_t j = 0; j < n; ++j) pattern.starts[j + 1] += pattern.starts[j];
  pattern.rows.resize(pattern.starts[n]);
  // fill holds the write cursor of each column, starting at its start.
  std::vector<std::size_t> fill(pattern.starts.begin(), pattern.starts.end() - 1);
  for (std::size_t j = 0; j < n; ++j) {
    pattern.rows[fill[j]++] = j;
    for (std::size_t p = matrix.starts[j]; p < matrix.starts[j + 1]; ++p) {
      const std::size_t t = minv[matrix.row_indices[p]];
      if (t == j) continue;
      pattern.rows[fill[j]++] = t;
      pattern.rows[fill[t]++] = j;
    }
  }
  // Sort and drop repeats, compacting in place.
  std::size_t out = 0;
  // In-place compaction is possible because out never passes the old start of column j. first and
  // last are read before starts[j] is overwritten, and starts[j + 1] is still the old value on the
  // next iteration.
  for (std::size_t j = 0; j < n; ++j) {
    const auto first = pattern.rows.begin() + static_cast<std::ptrdiff_t>(pattern.starts[j]);
    const auto last = pattern.rows.begin() + static_cast<std::ptrdiff_t>(pattern.starts[j + 1]);
    std::sort(first, last);
    const auto end = std::unique(first, last);
    pattern.starts[j] = out;
    for (auto it = first; it != end; ++it) pattern.rows[out++] = *it;
  }
  pattern.starts[n] = out;
  pattern.rows.resize(out);
  return pattern;
}

// Nested dissection of the pattern's graph (self-loops dropped) on the points.
std::vector<std::size_t> dissection_order(const symbolic::Pattern& pattern, const Points& points) {
  const std::size_t n = pattern.n;
  expect(points->size() == n, "one point per unknown");
  Graph graph;
  // starts is copied and then overwritten column by column. That is harmless because the loop
  // reads only pattern.starts, and column j's new end is written after its neighbours.
  graph.starts = pattern.starts;
  graph.neighbours.reserve(pattern.rows.size());
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t p = pattern.starts[j]; p < pattern.starts[j + 1]; ++p) {
      if (pattern.rows[p] != j) graph.neighbours.push_back(pattern.rows[p]);
    }
    graph.starts[j + 1] = graph.neighbours.size();
  }
  return nested_dissection(graph, *points);
}

// AMD (dense 10, aggressive absorption) of the pattern.
Result<std::vector<std::size_t>> amd_order(const symbolic::Pattern& pattern) {
  const std::size_t n = pattern.n;
  std::vector<std::size_t> order(n);
  // An empty pattern returns an empty order without calling AMD.
  if (n == 0) return order;
  // The index arrays are copied into SuiteSparse_long for the long-index AMD interface.
  std::vector<SuiteSparse_long> ap(pattern.starts.begin(), pattern.starts.end());
  std::vector<SuiteSparse_long> ai(pattern.rows.begin(), pattern.rows.end());
  std::vector<SuiteSparse_long> perm(n);
  double control[AMD_CONTROL], info[AMD_INFO];
  amd_l_defaults(control);
  control[AMD_DENSE] = 10.0;
  control[AMD_AGGRESSIVE] = 1;
  const SuiteSparse_long status =
      amd_l_order(static_cast<SuiteSparse_long>(n), ap.data(), ai.data(), perm.data(), control, info);
  // AMD still returns an ordering when it reports jumbled input, so that status is accepted.
  if (status != AMD_OK && status != AMD_OK_BUT_JUMBLED) {
    return failure("the analysis", fmt::format("AMD failed with status {}", status));
  }
  for (std::size_t k = 0; k < n; ++k) order[k] = static_cast<std::size_t>(perm[k]);
  return order;
}

// Stops through expect at the first out-of-range or repeated position.
void check_permutation(const std::vector<std::size_t>& order, std::size_t n) {
  std::vector<char> seen(n, 0);
  for (std::size_t v : order) {
    expect(v < n && !seen[v], "the ordering is a permutation");
    seen[v] = 1;
  }
}

// The fronts from the supernodes, their tree (children and roots), their
// work and the factor's entry count.
void build_fronts(Analysis& analysis, symbolic::Supernodes& supernodes) {
  const std::size_t n = analysis.n;
  // first holds front boundaries, so there is one fewer front than entries.
  const std::size_t count = supernodes.first.size() - 1;
  analysis.fronts.resize(count);
  std::vector<std::size_t> front_of(n);
  for (std::size_t s = 0; s < count; ++s) {
    Front& f = analysis.fronts[s];
    f.begin = supernodes.first[s];
    f.end = supernodes.first[s + 1];
    f.rows = std::move(supernodes.rows[s]);
    for (std::size_t k = f.begin; k < f.end; ++k) front_of[k] = s;
  }
  for (std::size_t s = 0; s < count; ++s) {
    Front& f = analysis.fronts[s];
    // A front with no off-diagonal rows is a root. Otherwise its parent is the front owning its
    // smallest row. Scanning s upwards keeps roots and each children list ascending.
    if (f.rows.empty()) {
      analysis.roots.push_back(s);
    } else {
      expect(f.rows.front() >= f.end && f.rows.back() < n, "front rows lie below the front and inside the matrix");
      analysis.fronts[front_of[f.rows.front()]].children.push_back(s);
    }
  }
  std::size_t entries = 0;
  // A single forward pass accumulates subtree work, which is correct only because children precede
  // parents. For d = 2, r = 3: 8·2·5·5 = 400.
  for (Front& f : analysis.fronts) {  // children precede their parent
    const double d = double(f.size()), r = double(f.rows.size());
    f.work = 8.0 * d * (d + r) * (d + r);
    for (std::size_t c : f.children) f.work += analysis.fronts[c].work;
    const std::size_t di = f.size(), ri = f.rows.size();
    // For d = 2, r = 3 the general count is 2·(2 + 6) = 16 (the square plus L and U parts), and
    // the symmetric count is 6 + 3 = 9.
    entries += analysis.symmetric ? di * ri + di * (di + 1) / 2 : di * (di + 2 * ri);
  }
  analysis.factor_entries = entries;
}

}  // namespace

Result<std::shared_ptr<const Analysis>> Analysis::with(const Csc& matrix, const Points& points,
                                                       matching::Matching matching, bool symmetric) {
  const std::size_t n = matrix.columns;
  expect(matching.permutation.size() == n, "the matching covers every column");
  const symbolic::Pattern pattern = symmetrised_pattern(matrix, matching.permutation);
  // Fill-reducing order (position -> matched index).
  std::vector<std::size_t> order;
  // With points present, nested dissection is used; otherwise AMD's error, if any, is returned.
  if (points) {
    order = dissection_order(pattern, points);
  } else {
    auto amd = amd_order(pattern);
    if (!amd) return std::unexpected(amd.error());
    order = std::move(*amd);
  }
  check_permutation(order, n);
  symbolic::Supernodes supernodes = symbolic::analyse(pattern, order, relax_table);
  auto analysis = std::make_shared<Analysis>();
  analysis->matching = std::move(matching);
  // The stored order is the one analyse returns, which may differ from the fill-reducing order
  // passed to it. inverse is built from this stored order, e.g. order {2, 0, 1} gives inverse {1,
  // 2, 0}.
  analysis->order = std::move(supernodes.order);
  analysis->inverse.resize(n);
  for (std::size_t k = 0; k < n; ++k) analysis->inverse[analysis->order[k]] = k;
  analysis->n = n;
  analysis->symmetric = symmetric;
  // build_fronts needs n and symmetric already set, and it moves the rows out of supernodes.
  build_fronts(*analysis, supernodes);
  return std::shared_ptr<const Analysis>(std::move(analysis));
}

}  // namespace quarnelite::sparse::multifrontal
