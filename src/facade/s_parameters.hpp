#pragma once
// The S-parameters of an "fdfd" job as flat lists, for the Python boundary.
#include <array>
#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "facade/job_source.hpp"

namespace quarnelite::facade {

struct SParameters {
  std::vector<std::string> ports;           // n labels, in port order
  std::vector<double> wavelength_um;        // nλ values
  std::vector<std::complex<double>> s;      // S(k, i, j) at (k·n + i)·n + j
  std::vector<double> effective_index;      // port i at wavelength k at k·n + i
  std::array<double, 2> cell_um{};          // dx, dy
  std::string polarization;                 // "te" or "tm"
};

// Loads the job and solves its fdfd device at the given wavelengths (um), or
// at the task's own when none are given. The job is released before return.
Result<SParameters> fdfd_s_parameters(const JobSource& source, const std::optional<std::vector<double>>& wavelength_um);

}  // namespace quarnelite::facade
