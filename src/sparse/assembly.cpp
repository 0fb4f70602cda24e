#include "sparse/assembly.hpp"

#include <algorithm>

#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::sparse {
namespace {

// Columns per task of the parallel passes; fixed, though no sum depends on it.
constexpr std::size_t kColumnsPerTask = 2048;

// Positions into `triplets`, sorted stably by row: by insertion when few,
// as a column's usually are.
void sort_by_row(std::vector<std::size_t>::iterator first, std::vector<std::size_t>::iterator last,
                 std::span<const Triplet> triplets) {
  const auto by_row = [&](std::size_t a, std::size_t b) { return triplets[a].row < triplets[b].row; };
  if (last - first > 32) {
    std::stable_sort(first, last, by_row);
    return;
  }
  for (auto it = first; it != last; ++it) {
    const std::size_t k = *it;
    auto hole = it;
    while (hole != first && by_row(k, *(hole - 1))) {
      *hole = *(hole - 1);
      --hole;
    }
    *hole = k;
  }
}

}  // namespace

std::optional<std::size_t> first_outside(std::size_t n, std::span<const Triplet> triplets) {
  for (std::size_t k = 0; k < triplets.size(); ++k)
    if (triplets[k].row >= n || triplets[k].column >= n) return k;
  return std::nullopt;
}

Compressed assemble(std::size_t n, std::span<const Triplet> triplets, std::vector<std::size_t>* positions) {
  if (first_outside(n, triplets)) panic("sparse::assemble: a triplet lies outside the matrix");
  // A stable counting sort by column, then each column's few triplets sorted
  // stably by row: within a column rows ascend, and triplets at one position
  // keep their input order (and are summed in it).
  std::vector<std::size_t> start(n + 1, 0);
  for (const Triplet& t : triplets) ++start[t.column + 1];
  for (std::size_t j = 0; j < n; ++j) start[j + 1] += start[j];
  std::vector<std::size_t> order(triplets.size());
  {
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t k = 0; k < triplets.size(); ++k) order[next[triplets[k].column]++] = k;
  }
  // Per column: sorted by row, then the count of distinct rows.
  std::vector<std::size_t> distinct(n + 1, 0);
  const std::size_t tasks = (n + kColumnsPerTask - 1) / kColumnsPerTask;
  pool::for_each(tasks, [&](std::size_t task) {
    for (std::size_t j = task * kColumnsPerTask; j < std::min(n, (task + 1) * kColumnsPerTask); ++j) {
      const auto first = order.begin() + static_cast<std::ptrdiff_t>(start[j]);
      const auto last = order.begin() + static_cast<std::ptrdiff_t>(start[j + 1]);
      sort_by_row(first, last, triplets);
      std::size_t count = 0;
      for (auto it = first; it != last; ++it)
        if (it == first || triplets[*(it - 1)].row != triplets[*it].row) ++count;
      distinct[j + 1] = count;
    }
  });
  Compressed m;
  m.n = n;
  m.starts.assign(n + 1, 0);
  for (std::size_t j = 0; j < n; ++j) m.starts[j + 1] = m.starts[j] + distinct[j + 1];
  m.row_indices.resize(m.starts[n]);
  m.values.resize(m.starts[n]);
  if (positions != nullptr) positions->assign(triplets.size(), 0);
  pool::for_each(tasks, [&](std::size_t task) {
    for (std::size_t j = task * kColumnsPerTask; j < std::min(n, (task + 1) * kColumnsPerTask); ++j) {
      std::size_t entry = m.starts[j];
      for (std::size_t p = start[j]; p < start[j + 1]; ++p) {
        const Triplet& t = triplets[order[p]];
        if (p > start[j] && triplets[order[p - 1]].row == t.row) {
          m.values[entry - 1] += t.value;
        } else {
          m.row_indices[entry] = t.row;
          m.values[entry++] = t.value;
        }
        if (positions != nullptr) (*positions)[order[p]] = entry - 1;
      }
    }
  });
  return m;
}

}  // namespace quarnelite::sparse
