#pragma once
// The JSON netlist front end: a circuit written as JSON text, built from a
// fixed table of component kinds, compiled and evaluated over wavelength.
//
// The document is an object with the members "instances" (instance name to
// its settings), "connections" (pairs of port references, optional) and
// "ports" (external name to port reference), or an array of those three by
// position. Instances are built and added in document order; the members an
// instance's kind does not read become parameter values, set once every
// instance is added (instances in document order, members in byte order).
// Everything lives for one call; any number of threads may call at once.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "circuit/component.hpp"
#include "circuit/components/waveguide.hpp"
#include "circuit/fixed.hpp"
#include "compact/measured.hpp"
#include "error/error.hpp"
#include "facade/spectrum.hpp"
#include "run/document.hpp"

namespace quarnelite::facade::circuit {

// A JSON object as (member name, value) in document order; repeats kept.
template <typename T>
using Ordered = std::vector<std::pair<std::string, T>>;

// One instance's members, by name in byte order; a repeated name keeps the
// later value.
using SettingsMap = std::map<std::string, run::document::Node, std::less<>>;

struct Data {
  Ordered<SettingsMap> instances;
  std::vector<std::pair<std::string, std::string>> connections;  // port references
  Ordered<std::string> ports;                                    // external name, port reference
};

// The document of a netlist text, or the reader's message ("missing field
// `ports`", "invalid type: map, expected a string", ...) with its place.
std::expected<Data, run::document::ReadError> read_data(std::string_view text);

// "waveguide, bend, phase-shifter, ..., fixed": the kinds in table order.
std::string_view kinds();

// The instance being built: its readers remove each member they read, and
// what is left once its component is built are its parameter values.
class Settings {
 public:
  Settings(std::string name, std::string kind, SettingsMap members)
      : name_(std::move(name)), kind_(std::move(kind)), members_(std::move(members)) {}

  // Invalid "netlist" with the reason "instance {quoted name} ({kind}): {reason}".
  error::Error error(std::string_view reason) const;
  // Removes the member and gives its value as written; none when absent.
  std::optional<run::document::Node> take(std::string_view key);
  // Removes the member: none when absent, its text when a JSON string, else
  // "{key} must be a string, not {compact JSON}".
  Result<std::optional<std::string>> text(std::string_view key);
  // Removes the member: none when absent, a JSON number as a double, else
  // "{key} must be a number, not {compact JSON}".
  Result<std::optional<double>> number(std::string_view key);
  // "wavelength_um", "n_eff", "n_g" (each required: "needs {key}"), then
  // "dispersion_ps_per_nm_km" and, with `with_loss`, "loss_db_per_cm" (both 0
  // when absent); polarization unset. A wavelength that isn't positive and
  // finite is the plain invalid "wavelength" error, without the prefix.
  Result<quarnelite::circuit::components::waveguide::Dispersion> guide(bool with_loss);
  // The component of this instance's kind (exact, case-sensitive), its
  // members read in the kind's order.
  Result<quarnelite::circuit::ComponentPtr> build();

  const std::string& name() const noexcept { return name_; }
  const std::string& kind() const noexcept { return kind_; }
  // The members not read so far.
  const SettingsMap& members() const noexcept { return members_; }

 private:
  std::string name_;
  std::string kind_;
  SettingsMap members_;
};

// A constant component from "ports" (a list of names) and "s" (rows of
// [re, im] pairs), kind "fixed".
Result<quarnelite::circuit::Fixed> fixed(Settings& settings);

// Measured S-matrices from a Touchstone file: the path as written (relative
// to the working directory; the reader refuses a FIFO, a device, a
// directory and a NUL byte without opening them for reading), the
// convention checked after the file is read, each wavelength rounded to
// the nearest 1e-9 um (halves away from zero).
Result<compact::model::Measured> measured(std::string_view file, std::string_view convention);

// The spectrum of the netlist at the wavelengths (um), ports in the order of
// "ports", wavelengths in the caller's order. The first error ends the call:
// a text that isn't a netlist is a Parse error "can't read netlist: {reader
// message}"; the other faults come as their builders give them.
Result<Spectrum> circuit_spectrum(std::string_view netlist, std::span<const double> wavelength_um);

}  // namespace quarnelite::facade::circuit
