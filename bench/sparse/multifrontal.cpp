// The own multifrontal solver on the 2-D Helmholtz matrix with PML (nested
// dissection from the grid points), LU and LDL^T, on one thread and on all
// threads, and the library LU ("eigen") on the same matrix: analysis,
// factorisation and solve seconds, factor entries, peak memory of the
// factorisation and backward error.
//
//   bench_sparse_multifrontal [--side N]... [--threads K]... [--write FILE.mtx] [--no-library] [--no-own]
//
// Default sides 512 and 1024, thread counts 1 and all. --write stores the
// (last) matrix in Matrix Market form for peer solvers. The speed-up on k
// threads is the one-thread factor_s over the k-thread factor_s.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "../../tests/support/sparse_matrices.hpp"
#include "backend/library_lu.hpp"
#include "backend/quarnelite.hpp"
#include "pool/pool.hpp"

namespace {

using namespace quarnelite;
using C = std::complex<double>;

// Peak resident memory since the last reset, in MB (Linux).
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
double peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

double backward_error(const backend::Columns& a, const std::vector<C>& x, const std::vector<C>& b) {
  std::vector<C> ax(a.n());
  std::vector<double> row_sums(a.n());
  for (std::size_t j = 0; j < a.n(); ++j) {
    for (std::size_t p = a.starts()[j]; p < a.starts()[j + 1]; ++p) {
      ax[a.rows()[p]] += a.values()[p] * x[j];
      row_sums[a.rows()[p]] += std::abs(a.values()[p]);
    }
  }
  double r = 0, an = 0, xn = 0, bn = 0;
  for (std::size_t i = 0; i < a.n(); ++i) {
    r = std::max(r, std::abs(b[i] - ax[i]));
    an = std::max(an, row_sums[i]);
    xn = std::max(xn, std::abs(x[i]));
    bn = std::max(bn, std::abs(b[i]));
  }
  return r / (an * xn + bn);
}

void run(const char* label, const backend::DirectSolver& solver, const backend::Matrix& matrix,
         const backend::Columns& a, std::size_t threads) {
  pool::with_threads(threads, [&] {
    reset_peak();
    const auto t0 = std::chrono::steady_clock::now();
    auto analysis = solver.analyse(matrix);
    const auto t1 = std::chrono::steady_clock::now();
    if (!analysis || !*analysis) {
      std::printf("%-28s threads=%zu analysis failed: %s\n", label, threads,
                  analysis ? "declined" : analysis.error().message().c_str());
      return;
    }
    auto f = (*analysis)->factorize(matrix);
    const auto t2 = std::chrono::steady_clock::now();
    if (!f) {
      std::printf("%-28s threads=%zu factorisation failed: %s\n", label, threads, f.error().message().c_str());
      return;
    }
    const double peak = peak_mb();
    std::vector<C> b(a.n());
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = C(std::sin(0.37 * double(i)), std::cos(0.11 * double(i)));
    auto x = (*f)->solve(b);
    const auto t3 = std::chrono::steady_clock::now();
    const backend::Report r = (*f)->report();
    auto s = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    std::printf("%-28s threads=%zu analysis_s=%.3f factor_s=%.3f solve_s=%.3f factor_entries=%s replaced=%zu "
                "peak_mb=%.0f backward_error=%.2e\n",
                label, threads, s(t0, t1), s(t1, t2), s(t2, t3),
                r.factor_entries ? std::to_string(*r.factor_entries).c_str() : "-", r.replaced_pivots, peak,
                backward_error(a, *x, b));
    std::fflush(stdout);
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sides, thread_counts;
  std::string write;
  bool library = true, own = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--side") && i + 1 < argc) sides.push_back(std::stoul(argv[++i]));
    else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) thread_counts.push_back(std::stoul(argv[++i]));
    else if (!std::strcmp(argv[i], "--write") && i + 1 < argc) write = argv[++i];
    else if (!std::strcmp(argv[i], "--no-library")) library = false;
    else if (!std::strcmp(argv[i], "--no-own")) own = false;
  }
  if (sides.empty()) sides = {512, 1024};
  const std::size_t all = pool::threads();
  if (thread_counts.empty()) thread_counts = {1, all};
  for (std::size_t side : sides) {
    const auto h = testing::helmholtz2d(side);
    std::printf("helmholtz2d side=%zu unknowns=%zu entries=%zu\n", side, h.columns.n(), h.columns.rows().size());
    if (!write.empty()) testing::write_matrix_market(h.columns, write);
    const backend::Matrix general = *(*h.columns.matrix(backend::Form::General)).with_points(h.points);
    const backend::Matrix symmetric = *(*h.columns.matrix(backend::Form::Symmetric)).with_points(h.points);
    if (own) {
      const backend::Quarnelite quarnelite;
      for (std::size_t threads : thread_counts) {
        run("quarnelite LU", quarnelite, general, h.columns, threads);
        run("quarnelite LDLT", quarnelite, symmetric, h.columns, threads);
      }
    }
    if (library) run("eigen SparseLU", backend::LibraryLu(), general, h.columns, all);
  }
}
