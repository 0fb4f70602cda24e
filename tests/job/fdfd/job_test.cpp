#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "../../support/error_reason.hpp"
#include "job/dispatch/dispatch.hpp"
#include "job/fdfd/device.hpp"
#include "job/fdfd/run.hpp"
#include "backend/choice.hpp"
#include "material/material.hpp"
#include "material/model.hpp"
#include "pool/memory.hpp"
#include "pool/pool.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"

namespace quarnelite::job::fdfd {
namespace {

using testing::reason;

// A straight 500 nm soi_220 strip across a 3 x 3 um window, on a coarse grid
// so that a solve takes a fraction of a second.
const std::string straight =
    "kind = \"fdfd\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\n"
    "x_um = [-1.5, 1.5]\ny_um = [-1.5, 1.5]\nstep_nm = 50\npml_cells = 10\n"
    "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [4, 0.5]\n"
    "[[task.port]]\nx_um = -0.8\nside = \"left\"\n[[task.port]]\nx_um = 0.8\nside = \"right\"\n";

run::Job job_of(const std::string& task) {
  auto job = run::Job::parse_as("name = \"j\"\n[task]\n" + task, run::Format::Toml);
  EXPECT_TRUE(job) << job.error().message();
  return job ? *job : run::Job{};
}

std::string task_reason(const std::string& message) { return reason(task_error(message)); }

// The task text with `key = value` lines put before the first table, in
// place of the base's lines of those keys.
std::string with(const std::string& lines, const std::string& base = straight) {
  std::string out = base;
  for (std::size_t at = 0; at < lines.size();) {
    const std::string key = lines.substr(at, lines.find(" = ", at) - at);
    if (const auto old = out.find("\n" + key + " = "); old != std::string::npos && old < out.find("[[task"))
      out.erase(old + 1, out.find('\n', old + 1) - old);
    at = lines.find('\n', at) + 1;
  }
  const auto cut = out.find("[[task.rect]]");
  return out.substr(0, cut) + lines + out.substr(cut);
}

TEST(FdfdTask, ReadingFailures) {
  struct Case {
    std::string task;
    std::string message;
  };
  const Case cases[] = {
      {with("pml_cells = -1\n"), "invalid value: integer `-1`, expected usize\nin `pml_cells`\n"},
      {with("pml_cells = 20.0\n"), "invalid type: floating point `20.0`, expected usize\nin `pml_cells`\n"},
      {with("pml_cells = 2.5\npolarization = 7\n"),
       "invalid type: floating point `2.5`, expected usize\nin `pml_cells`\n"},
      {with("port = [3]\n", "kind = \"fdfd\"\n[[task.rect]]"), "invalid type: integer `3`, expected struct PortSpec\nin `port`\n"},
      {with("port = [[1.5, \"left\"]]\n", "kind = \"fdfd\"\n[[task.rect]]"),
       "invalid length 2, expected struct PortSpec with 3 elements\nin `port`\n"},
      {with("sweep = [\"wavelength\", 1.5, 1.6]\n"),
       "invalid length 3, expected struct WavelengthSweep with 4 elements\nin `sweep`\n"},
      {with("sweep = \"wavelength\"\n"), "invalid type: string \"wavelength\", expected struct WavelengthSweep\nin `sweep`\n"},
      {straight + "[task.sweep]\nparameter = \"wavelength\"\nfrom = 1.5\nto = 1.6\npoints = 11.0\n",
       "invalid type: floating point `11.0`, expected usize\nin `sweep.points`\n"},
      {straight + "[[task.port]]\nx_um = 0\ny = [0, 1]\nside = \"left\"\n",
       "unknown field `y`, expected one of `x_um`, `side`, `y_um`\nin `port`\n"},
      {straight + "[[task.port]]\nx_um = 0\n", "missing field `side`\nin `port`\n"},
      // A single [task.port] table; reported before the missing `layer`.
      {"kind = \"fdfd\"\n[task.port]\nx_um = 0\nside = \"left\"\n", "invalid type: map, expected a sequence\nin `port`\n"},
      {straight + "[[task.port]]\ny_um = [0, 1]\n", "missing field `x_um`\nin `port`\n"},
  };
  for (const Case& c : cases) {
    const auto device = Device::make(job_of(c.task));
    ASSERT_FALSE(device) << c.task;
    EXPECT_EQ(reason(device.error()), task_reason(c.message)) << c.task;
  }
  // Sweeps by key with an expression, and by position, read alike.
  auto keyed = Device::make(
      job_of(straight + "[task.sweep]\nparameter = \"wavelength\"\nfrom = \"1500 nm\"\nto = 1.6\npoints = 11\n"));
  auto listed = Device::make(job_of(with("sweep = [\"wavelength\", 1.5, 1.6, 11]\n")));
  ASSERT_TRUE(keyed) << keyed.error().message();
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(keyed->task.sweep->from, 1.5);
  EXPECT_EQ(wavelengths(keyed->task), wavelengths(listed->task));
  EXPECT_EQ(wavelengths(keyed->task).size(), 11u);
  EXPECT_EQ(wavelengths(keyed->task).back(), 1.6);
}

TEST(FdfdDevice, Refusals) {
  const std::string no_ports = straight.substr(0, straight.find("[[task.port]]"));
  struct Case {
    std::string task;
    std::string message;
  };
  const Case cases[] = {
      {with("pml_cells = 0\n"),
       "pml_cells must be at least 1: without PMLs the window's walls send everything back, and the S-parameters are "
       "a closed box's"},
      {with("polarization = \"TE\"\n"), "unknown polarization \"TE\": te or tm"},
      {no_ports, "an fdfd job needs at least one [[task.port]]"},
      {"kind = \"fdfd\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Nope\"\nx_um = [-1, 1]\n"
       "y_um = [-1, 1]\nstep_nm = 50\n",
       "the stack has no layer Nope"},
      {with("sweep = [\"width\", 1.5, 1.6, 11]\n"), "an fdfd job sweeps the wavelength, not \"width\""},
      {with("sweep = [\"wavelength\", 1.5, 1.6, 1000000000000]\n"),
       "a sweep of 1000000000000 points is more than 1000000: take fewer points"},
      {straight + "[[task.port]]\nx_um = -0.8\nside = \"left\"\n",
       "ports 1 and 3 are the same (x = -0.8 um, left): each port needs its own place"},
      {straight + "[[task.port]]\nx_um = 0\nside = \"left\"\ny_um = [-2, 1]\n",
       "the port at x = 0 um: its y_um, -2 to 1, must lie inside the window's, -1.5 to 1.5"},
      {"kind = \"fdfd\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [0, 1000]\n"
       "y_um = [0, 1000]\nstep_nm = 100\n[[task.port]]\nx_um = 5\nside = \"left\"\n",
       ""},
  };
  const pool::TestMemoryBudget budget(64'000'000'000);  // whatever the host has
  for (const Case& c : cases) {
    const auto device = Device::make(job_of(c.task));
    ASSERT_FALSE(device) << c.task;
    if (c.message.empty()) {
      // A grid of 10^8 cells: its LU wouldn't fit in memory.
      EXPECT_NE(device.error().message().find("10000 x 10000 cells needs about 500 GB to solve (5000 bytes a cell), "
                                              "more than the 64 GB of this machine's memory"),
                std::string::npos)
          << device.error().message();
    } else {
      EXPECT_EQ(reason(device.error()), task_reason(c.message)) << c.task;
    }
  }
}

TEST(FdfdDevice, GridAndPlacement) {
  auto device = Device::make(job_of(straight));
  ASSERT_TRUE(device) << device.error().message();
  EXPECT_EQ(device->grid.nx, 60u);
  EXPECT_EQ(device->grid.ny, 60u);
  EXPECT_EQ(device->port_names(), (std::vector<std::string>{"1 (left, x = -0.8 um)", "2 (right, x = 0.8 um)"}));
  EXPECT_NEAR(device->core[0], 2.0, 1e-12);
  EXPECT_NEAR(device->core[1], 2.22, 1e-12);

  // 100 columns of 1 um from 0, 20 PML cells: columns 22 to 77 are allowed.
  const quarnelite::fdfd::Grid2d grid{100, 10, 1.0, 0.1, 0.0, 0.0};
  const quarnelite::fdfd::AxisBoundary pml{quarnelite::fdfd::AxisBoundary::Pml{20, 20}};
  const quarnelite::fdfd::Boundaries2d b{pml, pml, 1e-8, 3.0};
  struct Case {
    PortSpec given;
    std::string message;  // empty: placed
  };
  const Case cases[] = {
      {{22.5, "left", {}}, ""},
      {{77.5, "right", {}}, ""},
      {{21.5, "left", {}},
       "the port at x = 21.5 um: column 21 must be two cells clear of the PMLs (20 and 20 cells) and the ends of 100 "
       "columns"},
      {{78.5, "left", {}},
       "the port at x = 78.5 um: column 78 must be two cells clear of the PMLs (20 and 20 cells) and the ends of 100 "
       "columns"},
      {{100.5, "left", {}}, "the port at x = 100.5 um is outside the window"},
      {{50, "up", {}}, "unknown port side \"up\": left or right"},
      {{50, "left", Window{0.2, 0.4}},
       "the port at x = 50 um: its y_um [0.2, 0.4] covers 2 rows of the window (y from 0 to 1 um, 10 rows); a port "
       "needs 3 rows or more"},
  };
  for (const Case& c : cases) {
    const auto placed = place(grid, b, c.given);
    if (c.message.empty()) {
      ASSERT_TRUE(placed) << placed.error().message();
      EXPECT_EQ(placed->column, static_cast<std::size_t>(c.given.x_um));
    } else {
      ASSERT_FALSE(placed);
      EXPECT_EQ(reason(placed.error()), task_reason(c.message));
    }
  }
  // PML counts near 2^64 are compared without wrapping.
  const quarnelite::fdfd::AxisBoundary huge{quarnelite::fdfd::AxisBoundary::Pml{~0ull, ~0ull}};
  EXPECT_FALSE(place(grid, {huge, huge, 1e-8, 3.0}, {50, "left", {}}));
  EXPECT_EQ(trim(100, ~0ull), 0u);
}

material::Material constant(const char* name, double n) {
  auto made = material::Material::make(name, material::Constant{n, 0}, {}, 1.2, 2.0);
  EXPECT_TRUE(made) << made.error().message();
  return *made;
}

TEST(FdfdDevice, SlabIndexAgainstScipy) {
  const material::Material silica = constant("silica", 1.444), silicon = constant("silicon", 3.476),
                           air = constant("air", 1.0);
  // Silica below 2 um, silicon up to 2.22 um, air above.
  const auto layered = [&](const material::Material& below, const material::Material& core,
                           const material::Material& above) {
    return [&](double z) -> const material::Material& { return z < 2.0 ? below : z < 2.22 ? core : above; };
  };
  // scipy.optimize.brentq on the slab's dispersion relations, k d = atan(..) + atan(..).
  const auto te = slab_index(layered(silica, silicon, air), mode::Polarization::Te, 2.0, 2.22, 1.55);
  const auto tm = slab_index(layered(silica, silicon, air), mode::Polarization::Tm, 2.0, 2.22, 1.55);
  const auto symmetric = slab_index(layered(silica, silicon, silica), mode::Polarization::Te, 2.0, 2.22, 1.55);
  ASSERT_TRUE(te && tm && symmetric);
  EXPECT_NEAR(*te, 2.830882438123176, 1e-12);
  EXPECT_NEAR(*tm, 1.890818007874791, 1e-12);
  EXPECT_NEAR(*symmetric, 2.8477822434462743, 1e-12);
  // A core no higher than a neighbour is its own index.
  const auto low = slab_index(layered(silicon, silica, air), mode::Polarization::Te, 2.0, 2.22, 1.55);
  ASSERT_TRUE(low);
  EXPECT_EQ(*low, 1.444);
  // Outside a material's range: its error.
  const auto far = slab_index(layered(silica, silicon, air), mode::Polarization::Te, 2.0, 2.22, 2.5);
  ASSERT_FALSE(far);
  EXPECT_TRUE(far.error().is<error::OutsideValidity>());
}

TEST(FdfdRun, HelpersOfTheMaps) {
  EXPECT_EQ(trim(44, 20), 0u);
  EXPECT_EQ(trim(45, 20), 22u);
  EXPECT_EQ(decimation(1000, 1000, 11), 2u);
  EXPECT_EQ(decimation(2000, 2000, 11), 3u);
  EXPECT_EQ(decimation(2, 50, 11), 2u);
  EXPECT_EQ(decimation(1, 50, 11), 1u);
  EXPECT_EQ(sweep_width(1'000'000, 16), 1u);
  EXPECT_EQ(sweep_width(100'000, 64), 16u);
  EXPECT_EQ(sweep_width(100'000, 4), 4u);
  EXPECT_EQ(sweep_width(0, 4), 4u);

  // 3 x 2 window at f = 2: one block; the third column belongs to none.
  const MapWindow window{3, 2, 0.5, 0.25, 1.0, 2.0, 0, 0};
  const std::vector<double> values{1, 2, 9, 3, 4, 9};
  const raster::Raster r = coarse(values, window, 2);
  EXPECT_EQ(r.nx, 1u);
  EXPECT_EQ(r.ny, 1u);
  EXPECT_EQ(r.x1, 2.0);
  EXPECT_EQ(r.y1, 2.5);
  EXPECT_EQ(r.values, std::vector<float>{1.0f});
  // Zeros stay zeros, not NaN.
  const raster::Raster zero = coarse(std::vector<double>(6, 0.0), window, 1);
  EXPECT_EQ(zero.values, std::vector<float>(6, 0.0f));
  const std::vector<double> ramp{0.12345, 1, 0, 0, 0, 0};
  EXPECT_EQ(coarse(ramp, window, 1).values[0], static_cast<float>(0.123));
}

struct Logged {
  std::vector<std::string> types;
  std::vector<std::string> lines;
};

Logged run_log(const run::Job& job, const run::Stop& stop) {
  run::Run log = run::Run::memory();
  const Status status = run(job, log, stop);
  EXPECT_TRUE(status) << status.error().message();
  Logged out;
  for (const std::string& line : log.lines()) {
    const auto start = line.find(":\"") + 2;
    out.types.push_back(line.substr(start, line.find('"', start) - start));
    out.lines.push_back(line);
  }
  return out;
}

TEST(FdfdRun, StraightGuide) {
  const run::Job job = job_of(straight);
  auto device = Device::make(job);
  ASSERT_TRUE(device);
  auto solved = device->solve(nullptr, 1.55);
  ASSERT_TRUE(solved) << solved.error().message();
  const SMatrix& s = solved->s;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_NEAR(std::abs(s[1][0]), 1.0, 1e-2);
  EXPECT_LT(std::abs(s[0][0]), 1e-3);
  EXPECT_LT(std::abs(s[0][1] - s[1][0]), 1e-6);
  // The largest singular value of S: the square root of S^H S's largest eigenvalue.
  const double a = std::norm(s[0][0]) + std::norm(s[1][0]), d = std::norm(s[0][1]) + std::norm(s[1][1]);
  const Complex b = std::conj(s[0][0]) * s[0][1] + std::conj(s[1][0]) * s[1][1];
  const double sigma = std::sqrt((a + d) / 2 + std::sqrt((a - d) * (a - d) / 4 + std::norm(b)));
  EXPECT_LE(sigma, 1 + 1e-6);
  const double n1 = solved->ports[0].mode.beta.real() / solved->ports[0].mode.k0;
  EXPECT_GT(n1, 1.44);
  EXPECT_LT(n1, 2.9);

  const Logged log = run_log(job, run::Stop::make(std::nullopt));
  EXPECT_EQ(log.types, (std::vector<std::string>{"scene", "solver", "s_parameters", "field", "solve_error",
                                                 "solve_error"}));
  EXPECT_NE(log.lines[1].find("[\"direct solver\",\"quarnelite 0.5.3 (auto: no benchmark records on this machine)\"]"),
            std::string::npos)
      << log.lines[1];
  EXPECT_NE(log.lines[4].find("\"linear residual\""), std::string::npos);
  EXPECT_NE(log.lines[5].find("\"reciprocity\""), std::string::npos);

  // An explicit choice names the solver alone; an unknown one fails before "scene".
  run::Job explicit_own = job;
  explicit_own.direct = backend::Choice::own();
  EXPECT_NE(run_log(explicit_own, run::Stop::make(std::nullopt)).lines[1].find("[\"direct solver\",\"quarnelite 0.5.3\"]"),
            std::string::npos);
  run::Job unknown = job;
  unknown.direct = *backend::Choice::parse("nosuch");
  run::Run empty = run::Run::memory();
  EXPECT_FALSE(run(unknown, empty, run::Stop::make(std::nullopt)));
  EXPECT_TRUE(empty.lines().empty());

  // The S-parameters as values are the run's, bit for bit.
  auto values = fdfd_s_parameters(job, std::nullopt);
  ASSERT_TRUE(values) << values.error().message();
  ASSERT_EQ(values->s.size(), 1u);
  EXPECT_EQ(values->s[0], s);
  EXPECT_EQ(values->cell_um, (std::array<double, 2>{0.05, 0.05}));
}

TEST(FdfdRun, SweepsStopsAndThreads) {
  const run::Job swept = job_of(with("sweep = [\"wavelength\", 1.5, 1.6, 3]\nfield_um = 1.56\n"));
  std::vector<std::string> one;
  for (std::size_t threads : {1u, 8u}) {
    pool::with_threads(threads, [&] {
      const Logged log = run_log(swept, run::Stop::make(std::nullopt));
      EXPECT_EQ(log.types,
                (std::vector<std::string>{"scene", "solver", "sweep", "s_parameters", "sweep_field", "solve_error",
                                          "solve_error", "s_parameters", "field", "sweep_field", "solve_error",
                                          "solve_error", "s_parameters", "sweep_field", "solve_error",
                                          "solve_error"}));
      if (threads == 1) one = log.lines;
      else EXPECT_EQ(log.lines, one);
    });
  }
  // A stop before the first wavelength leaves the preamble only.
  run::Stop stopped = run::Stop::make(std::nullopt);
  stopped.request();
  EXPECT_EQ(run_log(swept, stopped).types, (std::vector<std::string>{"scene", "solver", "sweep"}));
  // A stop that arrives while the first wavelength is recorded: that
  // wavelength is completed, the later ones never start.
  const run::Stop mid = run::Stop::make(std::nullopt);
  run::Run log = run::Run::memory();
  log.set_on_line([&mid](std::string_view line) {
    if (line.find("\"s_parameters\"") != std::string_view::npos) mid.request();
  });
  ASSERT_TRUE(run(swept, log, mid));
  EXPECT_EQ(log.lines(), std::vector<std::string>(one.begin(), one.begin() + 7));

  // Given wavelengths: an empty list solves nothing; a bad later one fails.
  auto none = fdfd_s_parameters(swept, std::vector<double>{});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->s.empty());
  EXPECT_EQ(none->ports.size(), 2u);
  auto bad = fdfd_s_parameters(swept, std::vector<double>{1.55, -1});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "invalid wavelength: must be positive and finite, got -1 um");
  auto other = fdfd_s_parameters(job_of("kind = \"structure\"\n"), std::nullopt);
  ASSERT_FALSE(other);
  EXPECT_EQ(reason(other.error()),
            task_reason("fdfd_s_parameters solves jobs of kind \"fdfd\", not \"structure\""));
}

// The stop is polled all through a wavelength's solve: per row of the
// permittivity function's scan, per chunk of the averaging, around the
// stencil, before the analysis and the numeric factors, inside each port's
// mode search, before each port's source and each solve and its refinement.
// A stop at any poll ends the run there with success: the wavelength being
// solved records nothing, the events before it stay, and the stop is not
// polled again. The first wavelength is solved on the calling thread; the
// later one as a sweep point.
TEST(FdfdRun, AStopAtAnyPollEndsTheRunThere) {
  // 30 x 30 cells, so that the run, made once per poll, stays short.
  const run::Job job = job_of(
      "kind = \"fdfd\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1.5, 1.5]\n"
      "y_um = [-1.5, 1.5]\nstep_nm = 100\npml_cells = 5\nsweep = [\"wavelength\", 1.5, 1.6, 2]\n"
      "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [4, 0.5]\n"
      "[[task.port]]\nx_um = -0.75\nside = \"left\"\n[[task.port]]\nx_um = 0.75\nside = \"right\"\n");
  struct Outcome {
    std::vector<std::string> lines;
    std::size_t polls = 0;
    std::vector<std::size_t> polls_before;  // per line, the polls made before it was recorded
  };
  // The run with the stop requested at poll `at` (0: never).
  const auto stopped_at = [&](std::size_t at) {
    Outcome out;
    run::Run log = run::Run::memory();
    const run::Stop stop = run::Stop::make(std::nullopt);
    run::Stop counted = stop;
    counted.set_on_poll([&] {
      if (++out.polls == at) stop.request();
    });
    log.set_on_line([&](std::string_view) { out.polls_before.push_back(out.polls); });
    const Status status = run(job, log, counted);
    EXPECT_TRUE(status) << status.error().message();
    out.lines = log.lines();
    return out;
  };
  pool::with_threads(1, [&] {
    const Outcome all = stopped_at(0);
    ASSERT_EQ(all.lines.size(), 12u);  // scene, solver, sweep; 4 events a wavelength, and one field
    // Before the first wavelength's events: the poll before it, the scan's
    // 30 rows, and the build's, ports' and solves' polls.
    EXPECT_GT(all.polls_before[3], 1u + 30 + 6 + 2 * 2 + 4 + 2 + 2);
    for (std::size_t at = 1; at <= all.polls; ++at) {
      SCOPED_TRACE("stopped at poll " + std::to_string(at));
      const Outcome stopped = stopped_at(at);
      EXPECT_EQ(stopped.polls, at) << "the run polled on after the stop";
      std::size_t kept = 0;
      while (kept < all.lines.size() && all.polls_before[kept] < at) ++kept;
      EXPECT_EQ(stopped.lines, std::vector<std::string>(all.lines.begin(), all.lines.begin() + kept));
    }
  });
}

TEST(FdfdRun, OnePortAndEarlyFailures) {
  const std::string one_port = straight.substr(0, straight.rfind("[[task.port]]"));
  const Logged log = run_log(job_of(one_port), run::Stop::make(std::nullopt));
  EXPECT_EQ(log.types, (std::vector<std::string>{"scene", "solver", "s_parameters", "field", "solve_error"}));
  auto values = fdfd_s_parameters(job_of(one_port), std::nullopt);
  ASSERT_TRUE(values);
  ASSERT_EQ(values->s[0].size(), 1u);
  EXPECT_EQ(values->s[0][0].size(), 1u);

  // A bad wavelength_um fails in the scene, before any event, even with a sweep.
  run::Run empty = run::Run::memory();
  const Status zero =
      run(job_of(with("wavelength_um = 0\nsweep = [\"wavelength\", 1.5, 1.6, 3]\n")), empty,
          run::Stop::make(std::nullopt));
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().message(), "invalid wavelength: must be positive and finite, got 0 um");
  EXPECT_TRUE(empty.lines().empty());
}

TEST(FdfdRun, Check) {
  EXPECT_TRUE(check(job_of(straight)));
  // PMLs of 2^63 - 1 cells, the most TOML holds: refused by the grid check, nothing wraps.
  const auto huge = check(job_of(with("pml_cells = 9223372036854775807\n")));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message(),
            "invalid fdfd boundaries: PMLs of 9223372036854775807 and 9223372036854775807 cells leave nothing of 60 "
            "cells");
  const auto outside = check(job_of(straight + "[[task.port]]\nx_um = 1.45\nside = \"right\"\n"));
  ASSERT_FALSE(outside);
  EXPECT_EQ(reason(outside.error()),
            task_reason("the port at x = 1.45 um: column 59 must be two cells clear of the PMLs (10 and 10 cells) "
                        "and the ends of 60 columns"));
  const auto cold = check(job_of(with("sweep = [\"wavelength\", 1.5, 100, 3]\n")));
  ASSERT_FALSE(cold);
  EXPECT_TRUE(cold.error().is<error::OutsideValidity>()) << cold.error().message();
}

}  // namespace
}  // namespace quarnelite::job::fdfd
