// Two-dimensional FDFD time per wavelength, with its split.
//
// Devices (um): a guide of width 0.5 and index 3.45 in 1.44 at 1.55 um, in a
// box of 8 x 6 um whose outer 1 um is PML on every side; `straight` runs
// along x with a port near each end (an S-matrix of two ports, two solves),
// `bend` enters from the left and turns 90 degrees (radius 2 um) to leave
// through the top, driven from its left port (one solve: a column port can't
// sit on the top side). The step is chosen for about `unknowns` cells.
//
// A sweep of `wavelengths` values from 1.55 um up in steps of 0.01 um: the
// first builds with the solver's choice (analysis included), the others on
// its plan, so the analysis is done once. Each wavelength prints its split:
// permittivity averaging, assembly and symmetrizing, analysis,
// factorisation, port modes, solves; then the factor entries and the
// process's peak resident memory.
//
// Usage: bench_fdfd_solver2d [--geometry=straight|bend] [--unknowns=100000]
//          [--field=ez|hz] [--wavelengths=3] [--threads=N[,M...]] [--write-device=PATH]
// --threads=1,8 runs the whole sweep on 1 thread, then on 8, one after the
// other in this process (the peak memory printed is the process's so far).
// --write-device=PREFIX writes PREFIX.txt ("nx ny dx npml port columns...")
// and PREFIX.eps (the permittivity at the nx ny cell centres, float64, x
// fastest) for the peer script bench/fdfd/ceviche_compare.py, which solves
// the same cells with ceviche.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fdfd/solver2d.hpp"
#include "pool/pool.hpp"

using namespace quarnelite;
using namespace quarnelite::fdfd;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The peak resident memory of this process image (VmHWM); ru_maxrss may
// carry the peak of the parent that started it.
double peak_rss_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

struct Device {
  Grid2d grid;
  Boundaries2d boundaries;
  Permittivity2d eps;
  std::vector<std::pair<std::size_t, ports::Direction>> ports;
};

constexpr double box_x = 8, box_y = 6, pml = 1, width = 0.5, core = 3.45 * 3.45, cladding = 1.44 * 1.44;

Device device(const std::string& geometry, double unknowns) {
  const double step = std::sqrt(box_x * box_y / unknowns);
  const auto cells = [&](double length) { return static_cast<std::size_t>(std::lround(length / step)); };
  const std::size_t layer = cells(pml);
  Device d{{cells(box_x), cells(box_y), step, step, 0, 0},
           {{AxisBoundary::Pml{layer, layer}}, {AxisBoundary::Pml{layer, layer}}, 1e-8, 3},
           {},
           {}};
  const double h = width / 2;
  if (geometry == "straight") {
    const double y = box_y / 2;
    d.eps = [=](double, double py) { return std::abs(py - y) < h ? core : cladding; };
    d.ports = {{layer + 4, ports::Direction::Forward}, {d.grid.nx - layer - 5, ports::Direction::Backward}};
  } else {
    // In along y = 2 up to x = 3, then a quarter circle about (3, 4) to x = 5, then up.
    const double y_in = 2, x_turn = 3, radius = 2;
    d.eps = [=](double x, double y) {
      bool inside = x <= x_turn && std::abs(y - y_in) < h;
      inside = inside || (x >= x_turn && y <= y_in + radius &&
                          std::abs(std::hypot(x - x_turn, y - y_in - radius) - radius) < h);
      inside = inside || (y >= y_in + radius && std::abs(x - x_turn - radius) < h);
      return inside ? core : cladding;
    };
    d.ports = {{layer + 4, ports::Direction::Forward}};
  }
  return d;
}

[[noreturn]] void fail(const error::Error& e) {
  std::fprintf(stderr, "%s\n", e.message().c_str());
  std::exit(1);
}

void run(const std::string& geometry, double unknowns, bool h_along_z, int wavelengths, const std::string& write) {
  const Device d = device(geometry, unknowns);
  const Grid2d& g = d.grid;
  std::printf("%s, %s, %zu x %zu = %zu unknowns, step %.4f um, %zu threads\n", geometry.c_str(),
              h_along_z ? "H along z" : "E along z", g.nx, g.ny, g.cells(), g.dx, pool::threads());
  if (!write.empty()) {
    std::ofstream out(write + ".txt");
    out.precision(17);
    out << g.nx << " " << g.ny << " " << g.dx << " " << std::get<AxisBoundary::Pml>(d.boundaries.x.kind).lo;
    for (const auto& [column, direction] : d.ports) out << " " << column;
    out << "\n";
    std::ofstream cells(write + ".eps", std::ios::binary);
    for (std::size_t j = 0; j < g.ny; ++j)
      for (std::size_t i = 0; i < g.nx; ++i) {
        const double v = d.eps(g.x0 + (static_cast<double>(i) + 0.5) * g.dx, g.y0 + (static_cast<double>(j) + 0.5) * g.dy);
        cells.write(reinterpret_cast<const char*>(&v), sizeof v);
      }
  }
  std::optional<direct::Plan> plan;
  std::printf("%8s %9s %9s %9s %9s %9s %9s %9s %13s %4s\n", "um", "average", "assemble", "analyse", "factor",
              "modes", "solves", "total", "factor_nnz", "sym");
  for (int w = 0; w < wavelengths; ++w) {
    const double wavelength = 1.55 + 0.01 * w;
    const auto t0 = Clock::now();
    if (!plan) {
      auto fresh = direct::Plan::for_problem(backend::Choice::own(), {"fdfd2d", g.cells(), true});
      if (!fresh) fail(fresh.error());
      plan = std::move(*fresh);
    }
    auto eps = averaged_permittivity(g, h_along_z, d.eps);
    const double averaging = seconds_since(t0);
    const auto t1 = Clock::now();
    auto solver = Solver2d::finish(g, h_along_z, d.boundaries, std::move(eps), *plan, 6.283185307179586 / wavelength);
    if (!solver) fail(solver.error());
    const double finishing = seconds_since(t1);
    const auto report = solver->direct().factors().report();
    const bool reused = plan->analysis != nullptr;
    const double analysis = reused ? 0.0 : report.analysis_seconds;
    plan = solver->direct().plan();
    const auto t2 = Clock::now();
    std::vector<ports::Port> ports;
    for (const auto& [column, direction] : d.ports) {
      auto modes = solver->port_modes_within(column, 0, g.ny, 1);
      if (!modes) fail(modes.error());
      ports.push_back({modes->front(), direction});
    }
    const double modes = seconds_since(t2);
    const auto t3 = Clock::now();
    if (ports.size() > 1) {
      auto s = solver->s_matrix(ports);
      if (!s) fail(s.error());
      if (w == 0) std::printf("  |S21| = %.6f\n", std::abs((*s)[1][0]));
    } else {
      auto field = solver->solve_system(solver->mode_source(ports[0].mode, ports[0].direction));
      if (!field) fail(field.error());
    }
    const double solves = seconds_since(t3);
    std::printf("%8.2f %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %13zu %4s\n", wavelength, averaging,
                finishing - analysis - report.factorization_seconds, analysis, report.factorization_seconds, modes,
                solves, seconds_since(t0), report.factor_entries.value_or(0),
                solver->direct().scaling() ? "yes" : "no");
    std::fflush(stdout);
  }
  std::printf("peak_rss_mb %.0f\n", peak_rss_mb());
}

}  // namespace

int main(int argc, char** argv) {
  std::string geometry = "straight", field = "hz", write;
  double unknowns = 1e5;
  int wavelengths = 3;
  std::vector<std::size_t> threads;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](const char* key) {
      const std::string prefix = std::string("--") + key + "=";
      return arg.rfind(prefix, 0) == 0 ? std::optional<std::string>(arg.substr(prefix.size())) : std::nullopt;
    };
    if (auto v = value("geometry")) geometry = *v;
    else if (auto v = value("unknowns")) unknowns = std::atof(v->c_str());
    else if (auto v = value("field")) field = *v;
    else if (auto v = value("wavelengths")) wavelengths = std::atoi(v->c_str());
    else if (auto v = value("threads")) {
      for (const char* p = v->c_str(); *p != '\0';) {
        char* end = nullptr;
        threads.push_back(std::strtoul(p, &end, 10));
        p = *end == ',' ? end + 1 : end;
        if (end == p && *p != '\0') break;
      }
    }
    else if (auto v = value("write-device")) write = *v;
    else {
      std::fprintf(stderr,
                   "usage: %s [--geometry=straight|bend] [--unknowns=N] [--field=ez|hz] [--wavelengths=K] "
                   "[--threads=N[,M...]] [--write-device=PATH]\n",
                   argv[0]);
      return 2;
    }
  }
  if ((geometry != "straight" && geometry != "bend") || (field != "ez" && field != "hz") || unknowns < 100 ||
      wavelengths < 1) {
    std::fprintf(stderr, "bad arguments\n");
    return 2;
  }
  const auto body = [&] { run(geometry, unknowns, field == "hz", wavelengths, write); };
  if (threads.empty()) body();
  for (std::size_t count : threads) {
    if (count > 0) pool::with_threads(count, body);
    else body();
  }
  return 0;
}
