/*
 * Builds the all-pass and add-drop rings as closed-form models over one template base. make checks
 * the guide, then builds the derived ring through its private constructor, and
 * with_round_trip_loss copies the derived object with a new loss. Each entries call turns the
 * guide's γ = iβ − α at the wavelength and the dual length into a round-trip amplitude, then
 * combines it with the couplers' self- and cross-coupling roots.
 */
#include "circuit/components/ring.hpp"

#include <cmath>

#include <fmt/format.h>

#include "circuit/components/coupler.hpp"
#include "format/number.hpp"

namespace quarnelite::circuit::components::ring {
namespace {

const Complex kI(0.0, 1.0);
constexpr const char* kReference = "(Bogaerts et al., Laser Photonics Rev. 6, 47 (2012)) ";

std::string num(double x) { return format::shortest(x); }

Status check_guide(const waveguide::Dispersion& g) {
  // Negated comparisons so that NaN indices or a NaN loss fail as well.
  if (!(g.effective_index > 0) || !(g.group_index > 0) || !(g.loss_db_per_cm >= 0))
    return error::invalid("ring", fmt::format("needs a positive effective and group index and a loss of at least 0, "
                                              "got {}, {} and {} dB/cm",
                                              num(g.effective_index), num(g.group_index), num(g.loss_db_per_cm)));
  return {};
}

Status check_loss(double x) {
  // Either sign of zero passes, as does any positive finite loss.
  if (!(x == 0.0 || units::positive_finite(x)))
    return error::invalid("ring", "the loss per round trip must be at least 0 dB, got " + num(x));
  return {};
}

bool outside_open_unit(double k) { return k <= 0.0 || k >= 1.0; }

std::string ring_text(const char* couplers, const waveguide::Dispersion& g, double round_trip_loss) {
  return fmt::format("{}{} and a ring of n_eff {}, n_g {} at {} um, {} dB/cm and {} dB per round trip", kReference,
                     couplers, num(g.effective_index), num(g.group_index), num(g.wavelength.value()),
                     num(g.loss_db_per_cm), num(round_trip_loss));
}

}  // namespace

std::vector<Port> ring_ports(const waveguide::Dispersion& guide, bool add_drop) {
  std::vector<std::string> names = {"in", "through"};
  // Indices in=0, through=1, add=2, drop=3, as the entries place them.
  if (add_drop) names.insert(names.end(), {"add", "drop"});
  return waveguide::guide_ports(names, guide);
}

std::vector<Parameter> ring_parameters(bool add_drop) {
  std::vector<Parameter> out = {Parameter{"length", "µm", 62.83185307179586, 1.0, 100000.0},
                                Parameter{"coupling", "", 0.1, 0.0, 1.0}};
  if (add_drop) out.push_back(Parameter{"coupling_drop", "", 0.1, 0.0, 1.0});
  return out;
}

template <class Self>
Ring<Self>::Ring(std::string kind, waveguide::Dispersion guide, bool add_drop)
    : ClosedForm(std::move(kind), ring_ports(guide, add_drop), ring_parameters(add_drop)), guide_(guide) {}

template <class Self>
Result<Self> Ring<Self>::make(waveguide::Dispersion guide) {
  if (auto ok = check_guide(guide); !ok) return std::unexpected(std::move(ok.error()));
  return Self(guide);
}

template <class Self>
Result<Self> Ring<Self>::with_round_trip_loss(double x) const {
  if (auto ok = check_loss(x); !ok) return std::unexpected(std::move(ok.error()));
  // Copies the whole derived object, guide and kind included, and changes only the copy.
  auto changed = static_cast<const Self&>(*this);
  changed.round_trip_loss_ = x;
  return changed;
}

template <class Self>
std::string Ring<Self>::fields() const {
  return "guide: " + guide_.debug() + ", round_trip_loss: " + format::debug(round_trip_loss_);
}

// The members are defined in this file, so both rings' instantiations must be made here.
template class Ring<AllPassRing>;
template class Ring<AddDropRing>;

AllPassRing::AllPassRing(waveguide::Dispersion guide) : Ring("all-pass ring", guide, false) {}

Provenance AllPassRing::provenance() const {
  return Provenance{Fidelity::Analytic, ring_text("a point coupler", guide_, round_trip_loss_), 0.0, std::nullopt};
}

Entries AllPassRing::entries(std::span<const Dual> v, units::Wavelength wavelength) const {
  const Complex gamma = kI * guide_.beta(wavelength.value()) - guide_.alpha();
  const Dual length = v[0], k = v[1];
  // a is the field left after one round trip: the dB loss times e^(−αL) in magnitude, βL in phase.
  const Dual a = coupler::amplitude_of_db(round_trip_loss_) * dual::exp(Dual(gamma) * length);
  const Dual r = dual::sqrt(Dual(1.0) - k);
  // Lossless on resonance, a = 1 and t = −1; on resonance with r equal to |a|, t is 0.
  const Dual t = (r - a) / (Dual(1.0) - r * a);
  return {{1, 0, t}, {0, 1, t}};
}

// Only the coupling can make a root zero; the length never does.
bool AllPassRing::singular(std::span<const double> v) const { return outside_open_unit(v[1]); }

AddDropRing::AddDropRing(waveguide::Dispersion guide) : Ring("add-drop ring", guide, true) {}

Provenance AddDropRing::provenance() const {
  return Provenance{Fidelity::Analytic, ring_text("two point couplers", guide_, round_trip_loss_), 0.0, std::nullopt};
}

Entries AddDropRing::entries(std::span<const Dual> v, units::Wavelength wavelength) const {
  const Complex gamma = kI * guide_.beta(wavelength.value()) - guide_.alpha();
  const Dual length = v[0], k1 = v[1], k2 = v[2];
  const Dual r1 = dual::sqrt(Dual(1.0) - k1), r2 = dual::sqrt(Dual(1.0) - k2);
  const Dual c1 = dual::sqrt(k1), c2 = dual::sqrt(k2);
  const Dual a = coupler::amplitude_of_db(round_trip_loss_) * dual::exp(Dual(gamma) * length);
  // h covers half a round trip, with half the dB loss and half the exponent, so h squared equals
  // a.
  const Dual h = coupler::amplitude_of_db(round_trip_loss_ / 2.0) * dual::exp(0.5 * (Dual(gamma) * length));
  const Dual d = Dual(1.0) - r1 * r2 * a;
  const Dual through = (r1 - r2 * a) / d;
  const Dual back = (r2 - r1 * a) / d;
  // Lossless on resonance with equal couplings κ, through is 0 and drop is −κ / (1 − (1 − κ)) =
  // −1: all power leaves at the drop port.
  const Dual drop = -(c1 * c2 * h) / d;
  return {{1, 0, through}, {0, 1, through}, {3, 2, back}, {2, 3, back},
          {3, 0, drop},    {0, 3, drop},    {1, 2, drop}, {2, 1, drop}};
}

bool AddDropRing::singular(std::span<const double> v) const {
  return outside_open_unit(v[1]) || outside_open_unit(v[2]);
}

}  // namespace quarnelite::circuit::components::ring
