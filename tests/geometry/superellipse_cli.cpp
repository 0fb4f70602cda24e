// Prints "area perimeter" of the superellipse (a, b, n) given as arguments,
// for the SciPy oracle.
#include <cstdio>
#include <cstdlib>

#include "geometry/superellipse.hpp"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const quarnelite::geometry::primitives::Superellipse s({0, 0}, {1, 0}, std::atof(argv[1]), std::atof(argv[2]),
                                                        std::atof(argv[3]));
  std::printf("%.17g %.17g\n", s.area(), *s.perimeter());
}
