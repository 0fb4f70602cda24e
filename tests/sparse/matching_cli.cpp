// Reads matrices and prints their matching: the library side of the SciPy
// comparison. Input per matrix: "n entries", then one "row column re im" line
// per entry. Output per matrix: the permutation, or "error: {message}".
#include <iostream>
#include <vector>

#include "sparse/matching.hpp"

int main() {
  using namespace quarnelite;
  std::size_t n, entries;
  while (std::cin >> n >> entries) {
    std::vector<sparse::Column> columns(n);
    for (std::size_t k = 0; k < entries; ++k) {
      std::size_t i, j;
      double re, im;
      std::cin >> i >> j >> re >> im;
      columns[j].push_back({i, {re, im}});
    }
    auto m = sparse::matching::matching(n, columns);
    if (!m) {
      std::cout << "error: " << m.error().message() << '\n';
      continue;
    }
    for (std::size_t j = 0; j < n; ++j) std::cout << m->permutation[j] << (j + 1 < n ? ' ' : '\n');
    if (n == 0) std::cout << '\n';
  }
}
