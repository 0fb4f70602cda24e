#pragma once
// S-matrices at several wavelengths in the flat form of the Python boundary.
#include <complex>
#include <string>
#include <vector>

namespace quarnelite::facade {

// n ports and nλ wavelengths; s holds nλ·n·n values, S at wavelength k,
// row i, column j at (k·n + i)·n + j.
struct Spectrum {
  std::vector<std::string> ports;
  std::vector<double> wavelength_um;
  std::vector<std::complex<double>> s;
};

}  // namespace quarnelite::facade
