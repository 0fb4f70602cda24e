#pragma once
// What a circuit component is: named ports, tunable parameters with ranges
// and defaults, and a square S-matrix at a vacuum wavelength.
//
// Components are immutable after construction and shared through
// std::shared_ptr<const Component>; every operation may be called from
// several threads at once.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "circuit/smatrix.hpp"
#include "error/error.hpp"
#include "mode/polarization.hpp"
#include "units/units.hpp"

namespace quarnelite::circuit {

// The guided mode a port carries. Two ports connect only when polarization
// and order agree; the other fields are descriptive.
struct PortMode {
  mode::Polarization polarization = mode::Polarization::Te;
  unsigned order = 0;  // 0 = fundamental
  double effective_index = 0.0;
  std::optional<double> group_index;
  units::Wavelength wavelength;  // where the index values hold
  std::string debug() const;
};

struct Port {
  std::string name;
  std::optional<PortMode> mode;  // absent: the port doesn't say
  std::string debug() const;
};

// A tunable parameter; `default_value` is finite and within [min, max].
struct Parameter {
  std::string name;  // unique in its component, non-empty, no white space
  std::string unit;  // "um", "dB/cm", "rad", ... or empty
  double default_value = 0.0;
  double min = 0.0;
  double max = 0.0;
  std::string debug() const;
};

// Kind of model, ordered: "lower" means earlier.
enum class Fidelity : std::uint8_t { Analytic = 0, Compact = 1, TwoD = 2, ThreeD = 3, Measured = 4 };
std::string_view debug(Fidelity f) noexcept;

struct Provenance {
  Fidelity fidelity = Fidelity::Analytic;
  std::string source;                                  // one sentence
  std::optional<double> error;                         // estimated S-parameter error
  std::optional<std::pair<double, double>> validity;   // shortest, longest wavelength in um
  std::string debug() const;
};

class Component {
 public:
  virtual ~Component() = default;

  // Debugging text of the component's fields.
  virtual std::string debug() const = 0;
  // The model kind: "fixed", "terminator", "circuit", "measured", ...
  virtual std::string_view kind() const = 0;
  // In port order; its length is the S-matrix size.
  virtual std::span<const Port> ports() const = 0;
  // In parameter order.
  virtual std::span<const Parameter> parameters() const = 0;
  // One value per parameter in parameter order; each implementor says what a
  // wrong count means.
  virtual Result<SMatrix> s_matrix(std::span<const double> values, units::Wavelength wavelength) const = 0;
  // `s_matrix` written row-major into `out`, for callers that evaluate many
  // times: the same values and errors. Returns the size of S; `out` is
  // written only when it holds exactly that size squared values (a caller
  // passing ports().size() squared learns of a misfit from the size). The
  // default copies from `s_matrix`; closed forms (up to eight values and
  // entries) and circuits allocate nothing once their buffers have grown.
  virtual Result<std::size_t> s_matrix_into(std::span<const double> values, units::Wavelength wavelength,
                                            std::span<SMatrix::Value> out) const;
  virtual Provenance provenance() const = 0;
  // Where S may be non-zero at some wavelength and values, row-major n x n;
  // everywhere by default. A circuit eliminates on the positions marked,
  // and solves on the full pattern any evaluation that puts a non-zero
  // value elsewhere.
  virtual std::vector<bool> nonzeros() const;
  // True when S and its errors depend on the values only, never on the
  // wavelength: a circuit then keeps the matrix from one wavelength to the
  // next while the values stay.
  virtual bool wavelength_independent() const { return false; }
  // True when S equals its transpose at every wavelength.
  virtual bool reciprocal() const { return true; }
  // dS/dθ, one matrix per parameter; absent (nullopt) when the component
  // offers no derivatives.
  virtual Result<std::optional<std::vector<SMatrix>>> derivatives(std::span<const double> values,
                                                                  units::Wavelength wavelength) const;
  // Each parameter's default, in parameter order.
  virtual std::vector<double> defaults() const;
};

using ComponentPtr = std::shared_ptr<const Component>;

// One port per name, in order, without a mode.
std::vector<Port> ports(std::span<const std::string> names);

}  // namespace quarnelite::circuit
