#pragma once
// A circuit component from sampled S-matrices (typically a Touchstone file),
// interpolated linearly in frequency between the samples and refused outside
// the sampled band.
#include <string>
#include <utility>
#include <vector>

#include "circuit/component.hpp"
#include "circuit/spectrum.hpp"

namespace quarnelite::compact::model {

class Measured final : public circuit::Component {
 public:
  // At least two samples of distinct frequency 1/wavelength, else "invalid
  // measured spectrum: needs at least two wavelengths, all different". The
  // samples are ordered by increasing frequency; `source` names the data.
  static Result<Measured> make(const circuit::Spectrum& spectrum, std::string source);

  std::string debug() const override;
  std::string_view kind() const override { return kind_; }
  std::span<const circuit::Port> ports() const override { return ports_; }
  std::span<const circuit::Parameter> parameters() const override { return {}; }
  // t S_u + (1 - t) S_(u-1) at f = 1/wavelength between the neighbouring
  // samples; outside the band by more than 1e-12 of its longest wavelength:
  // "invalid measured spectrum: covers {} to {} um, not {} um". Values are
  // ignored.
  Result<circuit::SMatrix> s_matrix(std::span<const double> values, units::Wavelength wavelength) const override;
  circuit::Provenance provenance() const override;
  bool reciprocal() const override { return true; }

  std::span<const double> frequencies() const noexcept { return frequencies_; }
  std::span<const circuit::SMatrix> matrices() const noexcept { return matrices_; }
  std::pair<double, double> band() const noexcept { return band_; }
  const std::string& source() const noexcept { return source_; }

 private:
  Measured() = default;
  std::string kind_ = "measured";
  std::vector<circuit::Port> ports_;
  std::vector<double> frequencies_;  // 1/um, strictly increasing
  std::vector<circuit::SMatrix> matrices_;
  std::pair<double, double> band_{0.0, 0.0};  // shortest, longest wavelength in um
  std::string source_;
};

}  // namespace quarnelite::compact::model
