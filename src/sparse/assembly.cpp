#include "sparse/assembly.hpp"

#include "panic.hpp"

namespace quarnelite::sparse {
namespace {

// order[start[key]..] lists the positions of `from` whose key is `key`, in
// the order of `from`: a stable counting sort.
template <typename Key>
std::vector<std::size_t> sort_by(std::size_t keys, std::span<const std::size_t> from, std::span<const Triplet> triplets,
                                 Key key, std::vector<std::size_t>& start) {
  start.assign(keys + 1, 0);
  for (const std::size_t k : from) ++start[key(triplets[k]) + 1];
  for (std::size_t j = 0; j < keys; ++j) start[j + 1] += start[j];
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  std::vector<std::size_t> order(from.size());
  for (const std::size_t k : from) order[next[key(triplets[k])]++] = k;
  return order;
}

}  // namespace

std::optional<std::size_t> first_outside(std::size_t n, std::span<const Triplet> triplets) {
  for (std::size_t k = 0; k < triplets.size(); ++k)
    if (triplets[k].row >= n || triplets[k].column >= n) return k;
  return std::nullopt;
}

Compressed assemble(std::size_t n, std::span<const Triplet> triplets, std::vector<std::size_t>* positions) {
  if (first_outside(n, triplets)) panic("sparse::assemble: a triplet lies outside the matrix");
  std::vector<std::size_t> identity(triplets.size());
  for (std::size_t k = 0; k < identity.size(); ++k) identity[k] = k;
  std::vector<std::size_t> start;
  // By row first, then by column: within a column rows ascend, and triplets
  // at one position keep their input order.
  const std::vector<std::size_t> by_row =
      sort_by(n, identity, triplets, [](const Triplet& t) { return t.row; }, start);
  const std::vector<std::size_t> by_column =
      sort_by(n, by_row, triplets, [](const Triplet& t) { return t.column; }, start);
  Compressed m;
  m.n = n;
  m.starts.assign(n + 1, 0);
  m.row_indices.reserve(triplets.size());
  m.values.reserve(triplets.size());
  if (positions != nullptr) positions->assign(triplets.size(), 0);
  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t p = start[j]; p < start[j + 1]; ++p) {
      const Triplet& t = triplets[by_column[p]];
      if (m.row_indices.size() > m.starts[j] && m.row_indices.back() == t.row) {
        m.values.back() += t.value;
      } else {
        m.row_indices.push_back(t.row);
        m.values.push_back(t.value);
      }
      if (positions != nullptr) (*positions)[by_column[p]] = m.row_indices.size() - 1;
    }
    m.starts[j + 1] = m.row_indices.size();
  }
  return m;
}

}  // namespace quarnelite::sparse
