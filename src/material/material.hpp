#pragma once
// A named substance: a dispersion model with its validity range in vacuum
// wavelength and where its numbers come from.
#include <complex>
#include <optional>
#include <string>

#include "error/error.hpp"
#include "material/model.hpp"

namespace quarnelite::material {

// Where a material's numbers come from. Descriptive only: nothing in the
// library interprets it.
struct Provenance {
  std::optional<double> temperature_k;  // when the source gives one or the model was evaluated at one
  std::string citation;                  // authors, journal, volume, page, year
  std::string doi;
  std::string transcription;             // which equation, table or database file
  std::string note;                      // sample, accuracy, caveats
  bool operator==(const Provenance&) const = default;
};

// A display name, a model and the validity range [shortest_um, longest_um]
// (both ends inclusive). Immutable after construction; deep-copied; safe to
// read from several threads.
class Material {
 public:
  // Checks, in this order, each failure an InvalidValue with what "material":
  // - an end that is not finite: "{name}: the range {s} um to {l} um is not finite"
  //   (a NaN or infinite end would silently switch the range check off);
  // - shortest > longest: "{name}: the range {s} um to {l} um is empty"
  //   (equal ends are accepted);
  // - a Table (its n knots) or WithExtinction (its k knots) model that does not
  //   cover the range: "{name}: the table covers {first} to {last} um, not {s} um to {l} um".
  // Other model kinds get no coverage check.
  static Result<Material> make(std::string name, Model model, Provenance provenance, double shortest_um,
                               double longest_um);

  // The model's permittivity at lambda, or OutsideValidity when lambda lies
  // outside the range. A NaN lambda is not refused here (callers pass
  // wavelengths made through units::Wavelength::um).
  Result<std::complex<double>> permittivity(double wavelength_um) const;

  const Provenance& provenance() const noexcept { return provenance_; }
  const std::string& name() const noexcept { return name_; }
  // For Model::index and index_and_slope, after the caller's own range check.
  const Model& model() const noexcept { return model_; }
  double shortest_um() const noexcept { return shortest_um_; }
  double longest_um() const noexcept { return longest_um_; }
  // True when lambda lies inside the range (ends included).
  bool covers(double wavelength_um) const noexcept {
    return !(shortest_um_ > wavelength_um || wavelength_um > longest_um_);
  }

  bool operator==(const Material&) const = default;

 private:
  Material(Provenance provenance, std::string name, Model model, double shortest_um, double longest_um)
      : provenance_(std::move(provenance)),
        name_(std::move(name)),
        model_(std::move(model)),
        shortest_um_(shortest_um),
        longest_um_(longest_um) {}
  friend Material silicon();

  Provenance provenance_;
  std::string name_;
  Model model_;
  double shortest_um_;
  double longest_um_;
};

// The three built-in materials; each call builds a fresh value.
// "Si3N4": LPCVD silicon nitride, two-term Sellmeier, 0.31 to 5.504 um.
Material silicon_nitride();
// "SiO2": fused silica, three-term Sellmeier, 0.21 to 3.71 um, 293.15 K.
Material silica();
// "Si": crystalline silicon, a 35-point n table (natural spline), 1.2 to 14 um, 293 K.
Material silicon();

}  // namespace quarnelite::material
