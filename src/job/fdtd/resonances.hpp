#pragma once
// The resonances a probe of an fdtd job rings with after the pulse, by
// harmonic inversion of the probe's late samples.
#include <complex>
#include <span>
#include <vector>

#include "error/error.hpp"
#include "fdtd/harminv.hpp"
#include "job/event.hpp"

namespace quarnelite::job::fdtd {

struct ResonanceBand {
  std::span<const double> frequencies;  // the run's spectrum, c/um
  double carrier = 0;                   // f0, c/um
  double bandwidth = 0;                 // B, c/um
};

// The resonances worth reporting, in the given order: error < 0.01, decay
// > 0 and |amplitude| > 1e-6 of the largest such amplitude (all strict).
std::vector<FoundResonance> sound_resonances(std::span<const quarnelite::fdtd::harmonic::Resonance> found);

// From sample ceil(pulse_end/dt) on (none when the probe holds fewer), every
// s-th sample, s = floor(0.25/(dt f_hi)) at least 1, at most 4000 of them;
// fewer than 8 give no resonance. The band is the spectrum's frequency
// range, or f0 -+ B/2 when it has fewer than two frequencies. Kept, in the
// inversion's order: error < 0.01, decay > 0 and |amplitude| > 1e-6 of the
// largest such amplitude. Errors: a band end that is not a frequency, and
// the inversion's own.
Result<std::vector<FoundResonance>> find_resonances(std::span<const std::complex<double>> probe, double dt,
                                                    double pulse_end, const ResonanceBand& band);

}  // namespace quarnelite::job::fdtd
