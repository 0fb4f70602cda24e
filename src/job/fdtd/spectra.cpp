/*
 * Turns the monitors' frequency-domain results into spectrum events, each divided by a measure of
 * what the sources put in. source_spectrum takes a discrete Fourier transform of the sampled
 * pulse; incident_power adds up each source's launched power per frequency; normalisers picks
 * between the two. spectra then emits one reflection event per mode source and one event per added
 * mode, flux or flux-box monitor. It walks monitors.reflections in source order, so that list must
 * hold one entry per mode source, in the same order.
 */
#include "job/fdtd/spectra.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "job/fdtd/setup.hpp"
#include "numeric/saturate.hpp"
#include "panic.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::two_pi;
using Direction = fdfd::ports::Direction;

double norm2(std::complex<double> z) { return z.real() * z.real() + z.imag() * z.imag(); }

// The box's cross-section: the cell span times the step along the two axes other than the travel
// axis. A wave along z in a 2-D job gets the x span times the y span, and a wave along x gets the
// y span times nz dz.
double plane_wave_area(const SourcePlan::PlaneWave& wave, const fdfd::three::Grid3d& grid) {
  std::size_t along = 0;
  while (along < 2 && wave.direction[along] == 0) ++along;
  const std::array<double, 3> steps{grid.dx, grid.dy, grid.dz};
  double area = 1;
  for (std::size_t a = 0; a < 3; ++a) {
    if (a == along) continue;
    area *= static_cast<double>(wave.high[a]) - static_cast<double>(wave.low[a]);
    area *= steps[a];
  }
  return area;
}

// P_i of the plan's sources, in order; NaN once a dipole is among them.
std::vector<double> incident_power(const quarnelite::fdtd::Simulation& simulation, const Setup& setup,
                                   const Monitors& monitors, std::span<const std::complex<double>> spectrum) {
  std::vector<double> power(spectrum.size(), 0.0);
  std::size_t mode = 0;
  for (const SourcePlan& source : setup.sources) {
    if (std::holds_alternative<SourcePlan::Mode>(source.kind)) {
      // The nth mode source uses the nth reflection entry; at() throws std::out_of_range when
      // there are fewer entries than mode sources.
      const auto& [group, direction] = monitors.reflections.at(mode++);
      const auto amplitudes = simulation.mode_amplitudes(group, monitors.lattice);
      // The result shrinks to the shortest amplitude list seen, so every entry has a term from
      // each mode source.
      power.resize(std::min(power.size(), amplitudes.size()));
      for (std::size_t i = 0; i < power.size(); ++i) {
        // Only the amplitude going the source's way counts as launched.
        const auto launched = direction == Direction::Forward ? amplitudes[i].first : amplitudes[i].second;
        power[i] += norm2(launched);
      }
    } else if (const auto* wave = std::get_if<SourcePlan::PlaneWave>(&source.kind)) {
      const double area = plane_wave_area(*wave, simulation.grid);
      // Each frequency adds 0.5 sqrt(eps) |S|^2 times the box's cross-section, where S is the
      // source spectrum there.
      for (std::size_t i = 0; i < power.size(); ++i) power[i] += 0.5 * std::sqrt(wave->eps) * norm2(spectrum[i]) * area;
    } else if (const auto* beam = std::get_if<SourcePlan::Beam>(&source.kind)) {
      // The beam's effective width scales its power the same way: pi w^2 / 2 in 3-D, and in 2-D
      // the waist times a fixed factor times dz.
      const double width = setup.three_d ? numeric::pi * beam->waist * beam->waist / 2
                                         : beam->waist * 1.2533141373155001 * simulation.grid.dz;
      for (std::size_t i = 0; i < power.size(); ++i) power[i] += 0.5 * std::sqrt(beam->eps) * norm2(spectrum[i]) * width;
    } else {
      // A dipole has no incident power here; NaN also absorbs every term that any later source
      // adds.
      for (double& p : power) p = std::numeric_limits<double>::quiet_NaN();
    }
  }
  return power;
}

Event spectrum_event(std::string monitor, std::string kind, std::string quantity,
                     std::vector<SpectrumSeries> series, const std::vector<double>& wavelengths, double time_um,
                     bool last) {
  event::FdtdSpectrum out;
  out.monitor = std::move(monitor);
  out.kind = std::move(kind);
  out.quantity = std::move(quantity);
  out.wavelengths_um = wavelengths;
  out.series = std::move(series);
  out.time_um = time_um;
  out.last = last;
  return out;
}

}  // namespace

std::vector<std::complex<double>> source_spectrum(const quarnelite::fdtd::Waveform& pulse, double dt,
                                                  std::uint64_t steps, std::span<const double> frequencies) {
  const auto* gaussian = std::get_if<quarnelite::fdtd::Waveform::Gaussian>(&pulse.kind());
  if (!gaussian) panic("an fdtd job's pulse is a Gaussian");
  // Sums only while the pulse matters: up to 6 widths past its delay, plus one sample, never more
  // than the steps run. With width 2, delay 12 and dt 0.5 that is ceil(24 / 0.5) + 1 = 49 samples.
  // The cast saturates, and the maximum is not incremented, so it cannot wrap to 0.
  const auto length = numeric::saturating_cast<std::uint64_t>(std::ceil((6 * gaussian->width + gaussian->delay) / dt));
  const std::uint64_t samples = std::min(steps, length == std::numeric_limits<std::uint64_t>::max() ? length : length + 1);
  std::vector<double> values(samples);
  for (std::uint64_t p = 0; p < samples; ++p) values[p] = pulse.at(static_cast<double>(p) * dt);
  std::vector<std::complex<double>> out;
  out.reserve(frequencies.size());
  for (const double f : frequencies) {
    double re = 0, im = 0;
    for (std::uint64_t p = 0; p < samples; ++p) {
      // The sum uses a positive phase and is scaled by dt, the rectangle rule for the integral of
      // the pulse times exp(+i 2 pi f t).
      const double phase = two_pi * f * static_cast<double>(p) * dt;
      re += values[p] * std::cos(phase);
      im += values[p] * std::sin(phase);
    }
    out.emplace_back(dt * re, dt * im);
  }
  return out;
}

std::vector<double> normalisers(std::span<const double> incident, std::span<const std::complex<double>> spectrum) {
  const std::size_t n = std::min(incident.size(), spectrum.size());
  std::vector<double> out(n);
  // A NaN incident power (a dipole among the sources) falls back to |S|^2, the source spectrum's
  // power; the output is as long as the shorter input.
  for (std::size_t i = 0; i < n; ++i) out[i] = std::isnan(incident[i]) ? norm2(spectrum[i]) : incident[i];
  return out;
}

std::string quantity(std::string_view base, bool dipole) {
  return dipole ? fmt::format("{} per unit source spectrum, |field|^2 um^2", base)
                : fmt::format("{} / incident power", base);
}

std::vector<Event> spectra(const quarnelite::fdtd::Simulation& simulation, const Setup& setup,
                           const Monitors& monitors, bool last) {
  std::vector<double> frequencies, wavelengths;
  for (const auto& f : monitors.frequencies) {
    frequencies.push_back(f.value());
    // Wavelengths are the reciprocals of the monitor frequencies, in the same order.
    wavelengths.push_back(1 / f.value());
  }
  const double time_um = static_cast<double>(simulation.steps) * simulation.dt;
  const auto spectrum = source_spectrum(setup.waveform(), simulation.dt, simulation.steps, frequencies);
  const auto norm = normalisers(incident_power(simulation, setup, monitors, spectrum), spectrum);
  const bool dipole = std::ranges::any_of(setup.sources, [](const SourcePlan& s) { return s.is_dipole(); });

  std::vector<Event> events;
  std::size_t mode = 0;
  for (std::size_t s = 0; s < setup.sources.size(); ++s) {
    const auto* source = std::get_if<SourcePlan::Mode>(&setup.sources[s].kind);
    if (!source) continue;
    const auto& [group, direction] = monitors.reflections.at(mode++);
    std::vector<double> values;
    for (const auto& [forward, backward] : simulation.mode_amplitudes(group, monitors.lattice)) {
      // The reflection is the power going against the source over the power going with it; for a
      // Forward source that is |backward|^2 / |forward|^2.
      const bool ahead = direction == Direction::Forward;
      values.push_back(norm2(ahead ? backward : forward) / norm2(ahead ? forward : backward));
    }
    // Trimmed so the series is never longer than the wavelength list.
    values.resize(std::min(values.size(), frequencies.size()));
    events.push_back(spectrum_event(fmt::format("source {}", s + 1), "reflection",
                                    "power back into the source's mode / power the source launches into it",
                                    {{fmt::format("back along {}", axis_letter(source->normal)), std::move(values)}},
                                    wavelengths, time_um, last));
  }
  // Divides a series by the normalisers, element by element, up to the shorter of the two.
  auto divided = [&](const std::vector<double>& values) {
    std::vector<double> out(std::min(values.size(), norm.size()));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = values[i] / norm[i];
    return out;
  };
  for (const Added& added : monitors.added) {
    if (const auto* m = std::get_if<Added::Mode>(&added.kind)) {
      std::vector<double> plus, minus;
      for (const auto& [forward, backward] : simulation.mode_amplitudes(m->group, monitors.lattice)) {
        plus.push_back(norm2(forward));
        minus.push_back(norm2(backward));
      }
      const char axis = axis_letter(m->normal);
      events.push_back(spectrum_event(m->name, "mode", quantity("power in the guide's mode", dipole),
                                      {{fmt::format("towards +{}", axis), divided(plus)},
                                       {fmt::format("towards -{}", axis), divided(minus)}},
                                      wavelengths, time_um, last));
    } else if (const auto* f = std::get_if<Added::Flux>(&added.kind)) {
      events.push_back(spectrum_event(f->name, "flux", quantity("flux", dipole),
                                      {{fmt::format("towards +{}", axis_letter(f->normal)),
                                        divided(simulation.flux(f->index))}},
                                      wavelengths, time_um, last));
    } else if (const auto* box = std::get_if<Added::FluxBox>(&added.kind)) {
      // Each face's flux is added with its weight, -1 or +1, so the sum is the net flux out of the
      // box; the total shrinks to the shortest face series.
      std::vector<double> total(frequencies.size(), 0.0);
      for (const auto& [index, weight] : box->faces) {
        const auto flux = simulation.flux(index);
        total.resize(std::min(total.size(), flux.size()));
        for (std::size_t i = 0; i < total.size(); ++i) total[i] += weight * flux[i];
      }
      events.push_back(spectrum_event(box->name, "flux_box", quantity("flux", dipole),
                                      {{"out of the box", divided(total)}}, wavelengths, time_um, last));
    }
  }
  return events;
}

}  // namespace quarnelite::job::fdtd
