// Solves small two-dimensional FDFD systems for the SciPy oracle
// (fdfd_oracle.py): a guide with PMLs for both field choices (symmetrized
// path) and one with a Bloch axis (general path), each with a point source.
//   oracle_cli OUT   OUT: int64 cases, then per case int64 n, int64 count,
//                    count records of (int64 row, int64 column, complex),
//                    n complex values of b and n of the solution x.
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "fdfd/solver2d.hpp"
#include "guide_fixture.hpp"

namespace {

using namespace quarnelite;

template <typename T>
void write(std::ofstream& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: oracle_cli OUT\n");
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  struct Case {
    bool h_along_z;
    bool bloch;
  };
  const Case cases[] = {{true, false}, {false, false}, {true, true}};
  write(out, std::int64_t{std::size(cases)});
  for (const Case& c : cases) {
    fdfd::testing::Guide guide;
    if (c.bloch) guide.boundaries.x = {fdfd::AxisBoundary::Bloch{1.7}};
    auto solver = fdfd::Solver2d::new_on(guide.grid, c.h_along_z, guide.eps(), guide.boundaries,
                                         backend::Choice::own(), guide.wavelength);
    if (!solver) {
      std::fprintf(stderr, "%s\n", solver.error().message().c_str());
      return 1;
    }
    const std::size_t n = guide.grid.cells();
    std::vector<std::complex<double>> b(n);
    b[18 * guide.grid.nx + 20] = 1.0;
    b[20 * guide.grid.nx + 30] = {0.0, -0.5};
    const auto field = solver->solve_system(b);
    if (!field) {
      std::fprintf(stderr, "%s\n", field.error().message().c_str());
      return 1;
    }
    write(out, std::int64_t(n));
    write(out, std::int64_t(solver->op().size()));
    for (const auto& t : solver->op()) {
      write(out, std::int64_t(t.row));
      write(out, std::int64_t(t.column));
      write(out, t.value);
    }
    for (const auto& v : b) write(out, v);
    for (const auto& v : field->values) write(out, v);
  }
  return out ? 0 : 1;
}
