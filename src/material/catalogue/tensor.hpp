#pragma once
// Crystal data, d and r tensor records and named constants of the catalogue,
// with the constructors the entries use for recurring records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "material/catalogue/references.hpp"
#include "material/catalogue/symmetry.hpp"

namespace quarnelite::material::catalogue {

enum class TensorKind : std::uint8_t { D = 0, R = 1 };
// Clamped: constant strain (r^S); Unclamped: constant stress (r^T).
enum class Clamping : std::uint8_t { Clamped = 0, Unclamped = 1 };

// A second-order nonlinear (d, 3 x 6) or linear electro-optic (r, 6 x 3)
// tensor record, in pm/V.
struct Tensor {
  TensorKind kind;
  std::string conditions;  // "SHG, 1.064 µm", "clamped, 1.52 µm", "zero by symmetry"
  std::string point_group;
  std::optional<double> wavelength_um;
  std::optional<Clamping> clamping;  // absent for d tensors and zero tensors
  CellMatrix cells;
  std::string convention;
  std::optional<Source> source;  // absent for zero tensors
  std::string note;
  bool operator==(const Tensor&) const = default;
};

// The convention texts of the two kinds.
extern const char* const d_convention;
extern const char* const r_convention;

struct OpticAxis {
  std::string direction;  // "z (the c axis)"
  bool positive;          // n_e > n_o
  bool operator==(const OpticAxis&) const = default;
};

enum class CrystalSystem : std::uint8_t { Amorphous = 0, Cubic = 1, Hexagonal = 2, Trigonal = 3 };

struct Crystal {
  std::string point_group;  // "∞∞m", "m-3m", "-43m", "6mm" or "3m"
  std::optional<std::string> space_group;
  std::string structure;
  std::optional<OpticAxis> optic_axis;
  std::string note;
  bool centrosymmetric;
  CrystalSystem system;
  bool operator==(const Crystal&) const = default;
};

// A further named material constant.
struct Constant {
  std::string symbol;  // LaTeX
  std::string description;
  std::string unit;  // "pm/V", or empty for a pure number
  std::string conditions;
  Source source;
  double value;
  std::optional<double> uncertainty;
  bool operator==(const Constant&) const = default;
};

namespace entries {

// Crystals.
Crystal zincblende(std::string_view note);
Crystal amorphous(std::string_view note);
Crystal trigonal_3m();

// A tensor with the cells that symmetry::cells expands from `elements` and the
// convention text of its kind.
Tensor tensor(TensorKind kind, std::string_view point_group, std::optional<double> wavelength_um,
              std::string_view conditions, std::optional<Clamping> clamping,
              const std::vector<symmetry::Element>& elements, std::optional<Source> source, std::string_view note);

// "zero by symmetry", no source, wavelength or clamping.
Tensor zero_tensor(bool r, std::string_view point_group, std::string_view note);
// The zero d record, then the zero r record.
std::vector<Tensor> centrosymmetric(std::string_view point_group, std::string_view note);
// A -43m d tensor with d14 at (1,4).
Tensor single_d14(std::string_view conditions, double d14, std::optional<double> uncertainty, Source source,
                  std::string_view note, double wavelength_um);
// A -43m r tensor with r41 at (4,1).
Tensor single_r41(std::string_view conditions, Clamping clamping, double r41, std::optional<double> uncertainty,
                  Source source, std::string_view note, double wavelength_um);
// LiNbO3 d33 and d31 by SHG (3m, no uncertainty); conditions "SHG, {λ} µm".
Tensor delvaran_d(double wavelength_um, double d33, double d31);
// AlGaN by Maker fringes at 1064 nm from the printed chi(2) = 2d:
// d31 = chi31/2 +- 8 %, d33 = chi33/2 +- 40 % of |d33|; conditions "x = {x}, ...".
Tensor keplion_d(double x, double chi31, double chi33);
// MgO:LiNbO3 r22 +- u, bulk, unclamped; conditions "r₂₂, bulk, unclamped, {λ in nm to 0.1} nm".
Tensor walprin_r22(double wavelength_um, double r22, double uncertainty);

// A part of the clamped electro-optic nonlinearity of InP, in pm/V at 1.064 µm.
Constant faust_henry(std::string_view symbol, std::string_view description, double value);

}  // namespace entries
}  // namespace quarnelite::material::catalogue
