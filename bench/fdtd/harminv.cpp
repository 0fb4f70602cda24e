// Harmonic inversion time for 10^3, 10^4 and 10^5 samples with 10 modes in
// the band (about 40 basis exponentials), next to the harminv program on the
// same series when it is installed.
//   bench_fdtd_harminv [--dir DIR]
// With --dir, also reads the NAME.txt series that the peer script
// harminv_synth.py writes (one "re+imi" sample per line, dt = 1) and prints
// what both tools find in them.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "fdtd/harminv.hpp"

namespace {

using Complex = std::complex<double>;
using quarnelite::fdtd::harmonic::harmonic_inversion;

// Wall-clock seconds elapsed since start, measured on the steady clock so that adjustments to the
// system clock do not skew timings.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes each sample with 17 significant digits, so that the text read back yields the same
// doubles; a "+" is added only for a non-negative imaginary part, since a negative one prints its
// own minus.
void write_series(const std::string& path, const std::vector<Complex>& c) {
  std::ofstream out(path);
  out.precision(17);
  for (auto x : c) out << x.real() << (x.imag() < 0 ? "" : "+") << x.imag() << "i\n";
}

std::vector<Complex> read_series(const std::string& path) {
  std::vector<Complex> c;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    double re = 0, im = 0;
    // The second %lf takes the imaginary part's sign with it; lines that do not yield two numbers
    // are skipped, and a missing file gives an empty series.
    if (std::sscanf(line.c_str(), "%lf%lfi", &re, &im) == 2) c.emplace_back(re, im);
  }
  return c;
}

// The shell's exit status 0 means harminv was found on the PATH.
bool have_harminv() { return std::system("command -v harminv >/dev/null 2>&1") == 0; }

// Runs harminv on the file; returns (seconds, output lines after the header).
std::pair<double, std::vector<std::string>> run_harminv(const std::string& path, double dt, double lo, double hi) {
  std::ostringstream command;
  command.precision(17);
  // Builds e.g. "harminv -t 1 0.2-0.28 < path", with stderr discarded.
  command << "harminv -t " << dt << " " << lo << "-" << hi << " < " << path << " 2>/dev/null";
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> lines;
  if (FILE* pipe = ::popen(command.str().c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) lines.emplace_back(buffer);
    ::pclose(pipe);
  }
  // The time includes starting the process, not only the inversion.
  const double elapsed = seconds_since(start);
  // Drops harminv's header line; each remaining line is one mode, so the line count is the number
  // of modes.
  if (!lines.empty()) lines.erase(lines.begin());
  return {elapsed, lines};
}

void timing_table() {
  const bool peer = have_harminv();
  std::printf("%8s %6s %12s %12s %8s\n", "samples", "found", "ours_s", "harminv_s", "ratio");
  for (std::size_t count : {1000u, 10000u, 100000u}) {
    // 10 modes spread over a band of 80/N (J about 40), Q from 1e3 to 1e5.
    const double width = 80.0 / static_cast<double>(count);
    const double lo = 0.2, hi = 0.2 + width;
    std::vector<Complex> c(count);
    for (int k = 0; k < 10; ++k) {
      // Frequencies at lo + width * (k + 1) / 11 lie strictly inside the band, clear of both
      // edges.
      const double f = lo + width * (k + 1) / 11.0;
      // Q = 10^(3 + 0.2 k): for k = 0 at 1000 samples, f = 0.20727 and gamma = pi * f / 1000,
      // about 6.5e-4 per sample.
      const double gamma = std::numbers::pi * f / std::pow(10.0, 3 + 0.2 * k);
      for (std::size_t n = 0; n < count; ++n)
        c[n] += std::exp(Complex(-gamma * n, -2 * std::numbers::pi * f * n)) * (1.0 + 0.1 * k);
    }
    // Best of three runs; the mode count comes from the last run and is 0 if the inversion fails.
    double best = INFINITY;
    std::size_t found = 0;
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      auto r = harmonic_inversion(c, 1.0, lo, hi);
      best = std::min(best, seconds_since(start));
      found = r ? r->size() : 0;
    }
    // Stays NAN without harminv, so the ratio column also prints nan.
    double peer_best = NAN;
    if (peer) {
      const std::string path = (std::filesystem::temp_directory_path() / "bench_harminv_series.txt").string();
      write_series(path, c);
      peer_best = INFINITY;
      for (int run = 0; run < 3; ++run) peer_best = std::min(peer_best, run_harminv(path, 1.0, lo, hi).first);
      std::filesystem::remove(path);
    }
    std::printf("%8zu %6zu %12.4f %12.4f %8.2f\n", count, found, best, peer_best, best / peer_best);
  }
}

// Missing case files are skipped; each found series is timed over a single run.
void peer_files(const std::string& dir) {
  // The bands of harminv_synth.py's cases.
  const std::map<std::string, std::pair<double, double>> bands{
      {"two-modes", {0.05, 0.15}}, {"close-pair", {0.05, 0.15}}, {"high-q", {0.15, 0.35}}, {"noisy-60db", {0.05, 0.3}}};
  for (const auto& [name, band] : bands) {
    const std::string path = dir + "/" + name + ".txt";
    if (!std::filesystem::exists(path)) continue;
    const auto c = read_series(path);
    const auto start = std::chrono::steady_clock::now();
    auto ours = harmonic_inversion(c, 1.0, band.first, band.second);
    const double elapsed = seconds_since(start);
    std::printf("\n%s (%zu samples): ours %.4f s\n", name.c_str(), c.size(), elapsed);
    if (ours)
      for (const auto& r : *ours)
        std::printf("  ours    f=%.17g decay=%.17g |a|=%.3g error=%.3g\n", r.frequency, r.decay, std::abs(r.amplitude),
                    r.error);
    // Checked once per case file.
    if (have_harminv()) {
      auto [t, lines] = run_harminv(path, 1.0, band.first, band.second);
      std::printf("  harminv %.4f s, %zu modes\n", t, lines.size());
      for (const auto& l : lines) std::printf("  harminv %s", l.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  timing_table();
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--dir") peer_files(argv[i + 1]);
  return 0;
}
