#pragma once
// The "fdtd_spectrum" events of a running or finished fdtd job: each mode
// source's reflection, then the spectra of the mode, flux and flux-box
// monitors, divided by the power the sources inject (or by the pulse's own
// power spectrum when a dipole is among them).
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "fdtd/simulation.hpp"
#include "fdtd/waveform.hpp"
#include "job/event.hpp"
#include "job/fdtd/added.hpp"

namespace quarnelite::job::fdtd {

struct Setup;

// S_i = dt sum_{p < n_s} w(p dt) e^{i 2 pi f_i p dt} of the Gaussian pulse,
// n_s = min(steps, ceil((6 t_w + delay)/dt) + 1): the steps done, at most
// the pulse's length. A pulse that is not a Gaussian is a broken invariant.
std::vector<std::complex<double>> source_spectrum(const quarnelite::fdtd::Waveform& pulse, double dt,
                                                  std::uint64_t steps, std::span<const double> frequencies);

// N_i = P_i, or |S_i|^2 where P_i is not a number (a dipole's share).
std::vector<double> normalisers(std::span<const double> incident, std::span<const std::complex<double>> spectrum);

// The quantity text of a monitor spectrum: "{base} / incident power", or
// "{base} per unit source spectrum, |field|^2 um^2" with a dipole source.
std::string quantity(std::string_view base, bool dipole);

// The events, in order: one "reflection" per mode source, then one per mode,
// flux or flux-box monitor. Reads the engine only; ratios over a zero power
// are left infinite or NaN (written as null).
std::vector<Event> spectra(const quarnelite::fdtd::Simulation& simulation, const Setup& setup,
                           const Monitors& monitors, bool last);

}  // namespace quarnelite::job::fdtd
