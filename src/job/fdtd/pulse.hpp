#pragma once
// The spectrum an fdtd job reports and the Gaussian pulse that covers it.
// Frequencies in c/um (1/wavelength), times in um of c t.
#include <optional>
#include <span>
#include <vector>

#include "error/error.hpp"
#include "fdtd/waveform.hpp"
#include "job/fdtd/task.hpp"

namespace quarnelite::job::fdtd {

// Without [task.spectrum] the one wavelength `wavelength_um`. With it,
// points wavelengths from from_um to to_um (descending when from > to):
// lambda_i = from + i (to - from)/(points - 1), the product formed first;
// points = 1 gives [from]. Task errors: points = 0 or an end not positive
// and finite; points > 1000.
Result<std::vector<double>> spectrum_of(const std::optional<SpectrumSpec>& written, double wavelength_um);

// The pulse's width at half power: B = max(2 D, 0.05 f0), D the largest
// |1/lambda - f0| over the spectrum (NaN terms left out).
double bandwidth(std::span<const double> wavelengths_um, double f0);

// Each 1/lambda in spectrum order, then f0 + B, must stay below 0.8 of the
// Nyquist frequency 0.5/dt; the first that reaches it is the task error.
Status check_nyquist(std::span<const double> wavelengths_um, double f0, double b, double dt);

// Gaussian on f0 with width t_w = sqrt(2 ln 2)/(pi B), so that its power
// spectrum is B wide at half maximum, and delay 6 t_w. f0 and B must be
// positive and finite (a broken invariant otherwise).
quarnelite::fdtd::Waveform pulse(double f0, double b);

}  // namespace quarnelite::job::fdtd
