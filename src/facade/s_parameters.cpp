/*
 * Loads a job, runs the fdfd sweep on it, and flattens the per-wavelength matrices and per-port
 * indices into the boundary's flat lists. It also copies the cell size and names the polarization.
 */
#include "facade/s_parameters.hpp"

#include "error/try.hpp"
#include "job/fdfd/run.hpp"
#include "run/job.hpp"

namespace quarnelite::facade {

Result<SParameters> fdfd_s_parameters(const JobSource& source,
                                      const std::optional<std::vector<double>>& wavelength_um) {
  QUARNELITE_ASSIGN_OR_RETURN(const auto job, source.load());
  QUARNELITE_ASSIGN_OR_RETURN(auto sweep, job::fdfd::fdfd_s_parameters(job, wavelength_um));
  SParameters out;
  out.ports = std::move(sweep.ports);
  out.wavelength_um = std::move(sweep.wavelength_um);
  // Each wavelength's rows are appended in turn, which puts S(k, i, j) at (k·n + i)·n + j as the
  // record's layout says.
  for (const auto& matrix : sweep.s)
    for (const auto& row : matrix) out.s.insert(out.s.end(), row.begin(), row.end());
  for (const auto& indices : sweep.effective_index)
    out.effective_index.insert(out.effective_index.end(), indices.begin(), indices.end());
  out.cell_um = sweep.cell_um;
  out.polarization = sweep.polarization == mode::Polarization::Te ? "te" : "tm";
  return out;
}

}  // namespace quarnelite::facade
