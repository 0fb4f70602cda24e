// The own multifrontal solver on the 2-D Helmholtz matrix with PML (nested
// dissection from the grid points), LU and LDL^T, on one thread and on all
// threads, and the library LU ("eigen") on the same matrix: analysis,
// factorisation and solve seconds, factor entries, peak memory of the
// factorisation and backward error. Each configuration runs in a process of
// its own (the program starts itself with --one), so that one run's freed
// memory never counts in the next one's peak.
//
//   bench_sparse_multifrontal [--side N]... [--threads K]... [--write FILE.mtx] [--no-library] [--no-own]
//                             [--mumps PATH]
//
// Default sides 512 and 1024, thread counts 1 and all. A summary per side
// and form follows: factor seconds on 1 and on the most threads, the
// speed-up and its goal 0.6 x threads, the peak memory of both and their
// ratio (goal <= 1.3). --mumps runs the given peer program (mumps_mtx from
// the peers' directory, built as its README says) on the same matrix with
// one BLAS thread, general and symmetric, beside ours. --write stores the
// (last) matrix in Matrix Market form for running peers by hand.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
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

// Runs a command and relays its output; returns the numbers after the keys
// "factor_s=" and "peak_mb=" where it printed them.
std::map<std::string, double> run_child(const std::string& command) {
  std::map<std::string, double> values;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return values;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::fputs(line, stdout);
    std::fflush(stdout);
    for (const char* key : {"factor_s=", "peak_mb="}) {
      if (const char* at = std::strstr(line, key)) values[key] = std::atof(at + std::strlen(key));
    }
  }
  pclose(pipe);
  return values;
}

void summary(const char* form, std::size_t side, const std::map<std::size_t, std::map<std::string, double>>& runs,
             double mumps) {
  if (runs.empty()) return;
  const auto& [k, many] = *runs.rbegin();
  const auto& [k1, one] = *runs.begin();
  if (!one.count("factor_s=") || !many.count("factor_s=")) return;
  const double t1 = one.at("factor_s="), tk = many.at("factor_s=");
  const double m1 = one.at("peak_mb="), mk = many.at("peak_mb=");
  std::printf("summary %s side=%zu: factor %zu thread(s) %.3f s, %zu threads %.3f s, speed-up %.2f (goal >= %.1f); "
              "peak %.0f MB and %.0f MB, ratio %.2f (goal <= 1.3)",
              form, side, k1, t1, k, tk, t1 / tk, 0.6 * double(k), m1, mk, mk / m1);
  if (mumps > 0) std::printf("; MUMPS one thread %.3f s (ours / MUMPS %.2f)", mumps, t1 / mumps);
  std::ifstream load("/proc/loadavg");
  std::string one_minute;
  load >> one_minute;
  std::printf("; load %s\n", one_minute.c_str());
}

double run_mumps(const std::string& mumps, const std::string& file, int sym) {
  const std::string command = "OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 '" + mumps + "' '" + file + "' " + std::to_string(sym);
  return run_child(command)["factor_s="];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sides, thread_counts;
  std::string write, mumps, one;
  bool library = true, own = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--side") && i + 1 < argc) sides.push_back(std::stoul(argv[++i]));
    else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) thread_counts.push_back(std::stoul(argv[++i]));
    else if (!std::strcmp(argv[i], "--write") && i + 1 < argc) write = argv[++i];
    else if (!std::strcmp(argv[i], "--mumps") && i + 1 < argc) mumps = argv[++i];
    else if (!std::strcmp(argv[i], "--one") && i + 1 < argc) one = argv[++i];
    else if (!std::strcmp(argv[i], "--no-library")) library = false;
    else if (!std::strcmp(argv[i], "--no-own")) own = false;
  }
  if (sides.empty()) sides = {512, 1024};
  const std::size_t all = pool::threads();
  if (thread_counts.empty()) thread_counts = {1, all};
  if (!one.empty()) {  // one configuration: --one lu|ldlt|library, one side, one thread count
    const auto h = testing::helmholtz2d(sides.front());
    const std::size_t threads = thread_counts.front();
    const backend::Form form = one == "ldlt" ? backend::Form::Symmetric : backend::Form::General;
    const backend::Matrix matrix = *(*h.columns.matrix(form)).with_points(h.points);
    if (one == "library") {
      run("eigen SparseLU", backend::LibraryLu(), matrix, h.columns, threads);
    } else {
      run(one == "ldlt" ? "quarnelite LDLT" : "quarnelite LU", backend::Quarnelite(), matrix, h.columns, threads);
    }
    return 0;
  }
  for (std::size_t side : sides) {
    std::printf("helmholtz2d side=%zu unknowns=%zu\n", side, side * side);
    std::fflush(stdout);
    std::string file = write;
    const bool temporary = file.empty() && !mumps.empty();
    if (temporary) {
      char name[] = "/tmp/bench_sparse_multifrontal_XXXXXX";
      const int fd = mkstemp(name);
      if (fd >= 0) close(fd);
      file = name;
    }
    if (!file.empty()) {
      const auto h = testing::helmholtz2d(side);
      if (!testing::write_matrix_market(h.columns, file)) std::printf("can't write %s\n", file.c_str());
    }
    double mumps_general = 0, mumps_symmetric = 0;
    if (!mumps.empty()) {
      mumps_general = run_mumps(mumps, file, 0);
      mumps_symmetric = run_mumps(mumps, file, 2);
    }
    if (temporary) std::remove(file.c_str());
    const std::string self = std::string("'") + argv[0] + "' --side " + std::to_string(side);
    if (own) {
      for (const char* form : {"lu", "ldlt"}) {
        std::map<std::size_t, std::map<std::string, double>> runs;
        for (std::size_t threads : thread_counts) {
          runs[threads] = run_child(self + " --threads " + std::to_string(threads) + " --one " + form);
        }
        summary(form, side, runs, form == std::string("lu") ? mumps_general : mumps_symmetric);
      }
    }
    if (library) run_child(self + " --threads " + std::to_string(all) + " --one library");
  }
}
