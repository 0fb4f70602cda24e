#pragma once
// The one error type of the library. Every fallible operation returns
// std::expected<T, Error>; the Display texts below are user-visible (the
// Python layer raises them as exception messages) and exact.
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "error/netlist.hpp"

namespace quarnelite::error {

// A caller-supplied value broke a rule. `what` names the quantity or context
// ("wavelength", "material", "fdfd grid"). Shows "invalid {what}: {reason}".
struct InvalidValue {
  std::string what;
  std::string reason;
  bool operator==(const InvalidValue&) const = default;
};
// A material evaluated outside its validity range. Shows
// "{material} is only valid from {shortest} to {longest} um, not at {wavelength} um".
struct OutsideValidity {
  std::string material;
  double wavelength_um;
  double shortest_um;
  double longest_um;
  bool operator==(const OutsideValidity&) const = default;
};
// A file or directory operation failed. Shows "{path}: {reason}".
struct Io {
  std::string path;
  std::string reason;
  bool operator==(const Io&) const = default;
};
// An input text or record is malformed. Shows "can't read {what}: {reason}".
struct Parse {
  std::string what;
  std::string reason;
  bool operator==(const Parse&) const = default;
};
// Shows "invalid netlist: {netlist error}".
struct Netlist {
  netlist::NetlistError error;
  bool operator==(const Netlist&) const = default;
};
// Shows "GPU: {reason}".
struct Gpu {
  std::string reason;
  bool operator==(const Gpu&) const = default;
};
// Shows "farm: {reason}".
struct Farm {
  std::string reason;
  bool operator==(const Farm&) const = default;
};

class Error {
 public:
  // The seven variants, in this order.
  using Variant = std::variant<InvalidValue, OutsideValidity, Io, Parse, Netlist, Gpu, Farm>;

  template <typename V>
    requires std::is_constructible_v<Variant, V&&>
  Error(V&& variant) : variant_(std::forward<V>(variant)) {}  // NOLINT: implicit by design
  Error(netlist::NetlistError netlist) : variant_(Netlist{std::move(netlist)}) {}  // NOLINT

  static Error invalid(std::string_view what, std::string reason) {
    return Error(InvalidValue{std::string(what), std::move(reason)});
  }

  const Variant& variant() const { return variant_; }
  std::size_t index() const { return variant_.index(); }
  // The variant's name: "InvalidValue", "OutsideValidity", "Io", "Parse",
  // "Netlist", "Gpu" or "Farm".
  std::string_view name() const;
  template <typename V>
  const V* get_if() const { return std::get_if<V>(&variant_); }
  template <typename V>
  bool is() const { return std::holds_alternative<V>(variant_); }

  std::string message() const;  // the Display text
  std::string debug() const;    // variant and field names

  bool operator==(const Error&) const = default;

 private:
  Variant variant_;
};

// Builds the unexpected value of an invalid-value error in one call:
//   if (x <= 0) return error::invalid("sample", "must be positive");
inline std::unexpected<Error> invalid(std::string_view what, std::string reason) {
  return std::unexpected<Error>(Error::invalid(what, std::move(reason)));
}
inline std::unexpected<Error> parse(std::string what, std::string reason) {
  return std::unexpected<Error>(Error(Parse{std::move(what), std::move(reason)}));
}
inline std::unexpected<Error> io(std::string path, std::string reason) {
  return std::unexpected<Error>(Error(Io{std::move(path), std::move(reason)}));
}

}  // namespace quarnelite::error

namespace quarnelite {
template <typename T>
using Result = std::expected<T, error::Error>;
// Status of an operation that returns nothing on success.
using Status = std::expected<void, error::Error>;
}  // namespace quarnelite
