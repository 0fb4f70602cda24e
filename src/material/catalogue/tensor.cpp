/*
 * Builds the catalogue's Crystal, Tensor and Constant records and holds the convention texts.
 * Every tensor goes through tensor(), which expands its measured elements with symmetry::cells, so
 * an unknown point group or a misplaced element panics there. tensor() also attaches the
 * convention text of its kind. The other helpers fix the point group, positions, conditions text,
 * source and note of recurring records. Some derive their numbers: one halves printed χ⁽²⁾ values
 * and sets their uncertainties, and another rounds the wavelength to 0.1 nm for its conditions
 * text.
 */
#include "material/catalogue/tensor.hpp"

#include <cmath>

#include "format/number.hpp"

namespace quarnelite::material::catalogue {

// tensor() stores one of these two texts as the default convention; the 3m SHG record below
// appends to the d text.
const char* const d_convention = "d = χ⁽²⁾/2 in pm/V, Voigt notation (jk = 11, 22, 33, 23, 13, 12 → l = 1 … 6)";
const char* const r_convention = "Δ(1/n²)_i = Σ_k r_ik E_k in pm/V, Voigt notation (i = 1 … 6 for 11, 22, 33, 23, 13, 12)";

namespace entries {
namespace {

// Each note text is stored verbatim as the record's note.
constexpr const char* delvaran_note =
    "magnitudes only (the source gives no signs): SHG Maker fringes of plane-parallel plates with the plates' "
    "multiple reflections taken into account; overall accuracy better than 10 %, ±5 % most likely; the older "
    "standard values, which rest on d36(KDP) = 0.63 pm/V and 0.39 pm/V, were too large for neglecting those "
    "reflections. d22 and d15 are not measured; under the index-permutation symmetry of a lossless medium "
    "d15 = d31.";

constexpr const char* keplion_note =
    "the table prints χ⁽²⁾ = 2d referred to χ⁽²⁾₁₁ = 0.64 pm/V of quartz; films of 0.4 to 2.1 µm on (0001) "
    "sapphire by MOCVD (HVPE for x = 0.593), fitted with the etalon resonances of the film at pump and harmonic; "
    "d31 is taken as positive and only the relative sign of d33 is measured (opposite until both agree near "
    "x = 0.66, as in AlN); d33 = −2 d31 is not obeyed; d15 = d31 is assumed. Two further HVPE films "
    "(x = 0.279 and 0.363) give only d31 = 2.0 and 1.5 pm/V.";

constexpr const char* walprin_note =
    "magnitude at constant stress and 25 °C by multiple-reflection interference; the mean of ten measurements "
    "with their standard deviation; the method's error is below 0.5 % up to 1064 nm and about 1 % beyond.";

}  // namespace

// Not centrosymmetric and no optic axis; the "-43m" name must match symmetry::pattern exactly.
Crystal zincblende(std::string_view note) {
  return {"-43m", "F-43m (No. 216)", "zincblende", std::nullopt, std::string(note), false, CrystalSystem::Cubic};
}

// "∞∞m" is a name for which symmetry::pattern returns an all-zero matrix; the crystal is marked
// centrosymmetric.
Crystal amorphous(std::string_view note) {
  return {"∞∞m", std::nullopt, "amorphous", std::nullopt, std::string(note), true, CrystalSystem::Amorphous};
}

Crystal trigonal_3m() {
  return {"3m",
          "R3c (No. 161)",
          "lithium niobate (ilmenite-like)",
          OpticAxis{"z (the c axis)", false},
          "ferroelectric below its Curie temperature; the mirror plane is perpendicular to x",
          false,
          CrystalSystem::Trigonal};
}

Tensor tensor(TensorKind kind, std::string_view point_group, std::optional<double> wavelength_um,
              std::string_view conditions, std::optional<Clamping> clamping,
              const std::vector<symmetry::Element>& elements, std::optional<Source> source, std::string_view note) {
  // r selects both the 6 x 3 pattern and r_convention.
  const bool r = kind == TensorKind::R;
  return Tensor{kind,
                std::string(conditions),
                std::string(point_group),
                wavelength_um,
                clamping,
                symmetry::cells(r, point_group, elements),
                r ? r_convention : d_convention,
                std::move(source),
                std::string(note)};
}

// With no elements, an all-zero group gives only Zero cells. For a group with Independent
// positions, such as "3m", those positions would be Unknown.
Tensor zero_tensor(bool r, std::string_view point_group, std::string_view note) {
  return tensor(r ? TensorKind::R : TensorKind::D, point_group, std::nullopt, "zero by symmetry", std::nullopt, {},
                std::nullopt, note);
}

// The order is d first, then r.
std::vector<Tensor> centrosymmetric(std::string_view point_group, std::string_view note) {
  std::vector<Tensor> both;
  both.push_back(zero_tensor(false, point_group, note));
  both.push_back(zero_tensor(true, point_group, note));
  return both;
}

// (1,4) is the only Independent position of -43m, so the expansion also fills (2,5) and (3,6) with
// Same(1,4,+1).
Tensor single_d14(std::string_view conditions, double d14, std::optional<double> uncertainty, Source source,
                  std::string_view note, double wavelength_um) {
  return tensor(TensorKind::D, "-43m", wavelength_um, conditions, std::nullopt, {{1, 4, d14, uncertainty}},
                std::move(source), note);
}

// (4,1) is the only Independent r position of -43m; (5,2) and (6,3) come out as Same(4,1,+1).
Tensor single_r41(std::string_view conditions, Clamping clamping, double r41, std::optional<double> uncertainty,
                  Source source, std::string_view note, double wavelength_um) {
  return tensor(TensorKind::R, "-43m", wavelength_um, conditions, clamping, {{4, 1, r41, uncertainty}},
                std::move(source), note);
}

// Only d33 and d31 are given, so the Independent positions (1,5) and (2,2) stay Unknown.
Tensor delvaran_d(double wavelength_um, double d33, double d31) {
  Tensor t = tensor(TensorKind::D, "3m", wavelength_um, "SHG, " + format::plain(wavelength_um) + " µm",
                    std::nullopt, {{3, 3, d33, std::nullopt}, {3, 1, d31, std::nullopt}},
                    src("delvaran-1997", "Table 10"), delvaran_note);
  // The convention is overwritten after construction so that it keeps the standard text and
  // appends the source's convention.
  t.convention = std::string(d_convention) +
                 "; the source follows an earlier convention (d_rpq = χ⁽²⁾_rpq/2, IEEE/ANSI axes, x ⊥ the mirror "
                 "plane)";
  return t;
}

Tensor keplion_d(double x, double chi31, double chi33) {
  // The source prints χ⁽²⁾ = 2d. For example, chi31 = 4.0 gives d31 = 2.0 with uncertainty 4.0 ·
  // 0.08 · 0.5 = 0.16.
  const double d31 = chi31 * 0.5;
  const double d33 = chi33 * 0.5;
  // The wavelength is fixed at 1.064 µm. d33's uncertainty uses |chi33|: chi33 = -6 gives d33 = -3
  // ± 1.2. The Independent d15 stays Unknown.
  return tensor(TensorKind::D, "6mm", 1.064, "x = " + format::plain(x) + ", Maker fringes, 1064 nm", std::nullopt,
                {{3, 1, d31, chi31 * 0.08 * 0.5}, {3, 3, d33, std::fabs(chi33) * 0.4 * 0.5}},
                src("keplion-2005", "Table I"), keplion_note);
}

Tensor walprin_r22(double wavelength_um, double r22, double uncertainty) {
  // The wavelength in nm to 0.1 nm, halves away from zero (std::round).
  const double nm = std::round(wavelength_um * 1e4) / 10.0;
  // Only r22 is given, so the other 3m Independent positions (1,3), (3,3) and (5,1) stay Unknown.
  // For example, 1.5501 µm gives 15501 / 10 = 1550.1 nm in the text.
  return tensor(TensorKind::R, "3m", wavelength_um, "r₂₂, bulk, unclamped, " + format::plain(nm) + " nm",
                Clamping::Unclamped, {{2, 2, r22, uncertainty}}, src("walprin-2007", "Table 4, 5% MgO-doped CLN"),
                walprin_note);
}

// Unit, conditions and source are fixed; the uncertainty is always absent.
Constant faust_henry(std::string_view symbol, std::string_view description, double value) {
  return Constant{std::string(symbol),
                  std::string(description),
                  "pm/V",
                  "1.064 µm, room temperature; d = χ⁽²⁾/2",
                  src("rodalve-zemprila-1984", "Eqs. (6)–(7), Table II"),
                  value,
                  std::nullopt};
}

}  // namespace entries
}  // namespace quarnelite::material::catalogue
