// Runs the dense Schur form or the shift-invert eigensolver on matrices in a
// plain binary form, for the SciPy oracle (eigen_oracle.py):
//   oracle_cli schur IN OUT        IN: int64 n, n*n complex column-major;
//                                  OUT: T then Z in the same layout
//   oracle_cli nearest IN OUT k sigma_re sigma_im tol
//                                  IN: int64 n, int64 count, count records of
//                                  (int64 row, int64 column, complex value);
//                                  OUT: int64 pairs, the values, the vectors
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "eigen/krylov_schur.hpp"
#include "eigen/schur.hpp"

namespace {

using namespace quarnelite;
using Complex = std::complex<double>;

template <typename T>
T read(std::ifstream& in) {
  T value{};
  in.read(reinterpret_cast<char*>(&value), sizeof value);
  return value;
}

template <typename T>
void write(std::ofstream& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: oracle_cli schur|nearest IN OUT [k sigma_re sigma_im tol]");
  const std::string mode = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  std::ofstream out(argv[3], std::ios::binary);
  const auto n = static_cast<std::size_t>(read<std::int64_t>(in));
  if (mode == "schur") {
    eigen::schur::Matrix a(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
    in.read(reinterpret_cast<char*>(a.data()), static_cast<std::streamsize>(sizeof(Complex) * n * n));
    auto form = eigen::schur::schur(a);
    if (!form) return fail(form.error().message());
    out.write(reinterpret_cast<const char*>(form->t.data()), static_cast<std::streamsize>(sizeof(Complex) * n * n));
    out.write(reinterpret_cast<const char*>(form->z.data()), static_cast<std::streamsize>(sizeof(Complex) * n * n));
    return 0;
  }
  if (mode == "nearest" && argc == 8) {
    const auto count = static_cast<std::size_t>(read<std::int64_t>(in));
    std::vector<eigen::Triplet> entries(count);
    for (auto& e : entries) {
      e.row = static_cast<std::size_t>(read<std::int64_t>(in));
      e.column = static_cast<std::size_t>(read<std::int64_t>(in));
      e.value = read<Complex>(in);
    }
    const auto k = static_cast<std::size_t>(std::atoll(argv[4]));
    const Complex sigma(std::atof(argv[5]), std::atof(argv[6]));
    auto pairs = eigen::nearest(n, entries, k, sigma, std::atof(argv[7]));
    if (!pairs) return fail(pairs.error().message());
    write(out, static_cast<std::int64_t>(pairs->size()));
    for (const auto& p : *pairs) write(out, p.value);
    for (const auto& p : *pairs)
      out.write(reinterpret_cast<const char*>(p.vector.data()), static_cast<std::streamsize>(sizeof(Complex) * n));
    return 0;
  }
  return fail("unknown mode " + mode);
}
