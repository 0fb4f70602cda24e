#pragma once
// The kinds of netlist fault. They are raised by the circuit's netlist code
// (which names them circuit::netlist::...) and carried by the netlist variant
// of error::Error, so they live with the error type, below every module.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace quarnelite::error::netlist {

class NetlistError;

// One port of one circuit instance; shows as "instance.port".
struct PortRef {
  std::string instance;
  std::string port;
  // Splits at the first full stop, which must be neither the first nor the
  // last character ("a.b.c" is instance a, port b.c); otherwise InvalidName
  // { text, "a port is written instance.port" }. White space is not checked.
  static std::expected<PortRef, NetlistError> parse(std::string_view text);
  bool operator==(const PortRef&) const = default;
  std::string message() const;  // "{instance}.{port}"
  std::string debug() const;
};

struct InvalidName { std::string name; std::string reason; bool operator==(const InvalidName&) const = default; };
struct InvalidComponent { std::string instance; std::string reason; bool operator==(const InvalidComponent&) const = default; };
struct DuplicateInstance { std::string name; bool operator==(const DuplicateInstance&) const = default; };
struct UnknownInstance { std::string name; bool operator==(const UnknownInstance&) const = default; };
struct UnknownPort { PortRef port; bool operator==(const UnknownPort&) const = default; };
struct UnknownParameter { std::string instance; std::string parameter; bool operator==(const UnknownParameter&) const = default; };
struct ValueOutOfRange {
  std::string instance;
  std::string parameter;
  double value;
  double min;
  double max;
  bool operator==(const ValueOutOfRange&) const = default;
};
struct SelfConnection { PortRef port; bool operator==(const SelfConnection&) const = default; };
// `first` says how the port is already used: "connected to a.b" or "exposed as name".
struct PortUsedTwice { PortRef port; std::string first; bool operator==(const PortUsedTwice&) const = default; };
struct DuplicateExternal { std::string name; bool operator==(const DuplicateExternal&) const = default; };
struct Dangling { PortRef port; bool operator==(const Dangling&) const = default; };
struct ModeMismatch { PortRef a; PortRef b; bool operator==(const ModeMismatch&) const = default; };
struct SizeMismatch {
  std::string instance;
  std::size_t ports;
  std::size_t size;
  bool operator==(const SizeMismatch&) const = default;
};

// A closed set of thirteen kinds, in this order.
class NetlistError {
 public:
  using Kind = std::variant<InvalidName, InvalidComponent, DuplicateInstance, UnknownInstance, UnknownPort,
                            UnknownParameter, ValueOutOfRange, SelfConnection, PortUsedTwice,
                            DuplicateExternal, Dangling, ModeMismatch, SizeMismatch>;

  template <typename K>
    requires std::is_constructible_v<Kind, K&&>
  NetlistError(K&& kind) : kind_(std::forward<K>(kind)) {}  // NOLINT: implicit by design

  const Kind& kind() const { return kind_; }
  template <typename K>
  const K* get_if() const { return std::get_if<K>(&kind_); }

  std::string message() const;  // the Display text
  std::string debug() const;    // kind and field names, e.g. Dangling(PortRef { ... })

  bool operator==(const NetlistError&) const = default;

 private:
  Kind kind_;
};

}  // namespace quarnelite::error::netlist

template <>
struct std::hash<quarnelite::error::netlist::PortRef> {
  std::size_t operator()(const quarnelite::error::netlist::PortRef& r) const noexcept {
    const std::size_t a = std::hash<std::string>{}(r.instance);
    const std::size_t b = std::hash<std::string>{}(r.port);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
