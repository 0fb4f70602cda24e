#pragma once
// A circuit before compilation: named instances of components, pairwise
// connections between instance ports and instance ports exposed under
// external names. Every operation checks its input at once; a refused call
// leaves the netlist as it was. Ports still unused are listed by `problems`.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "circuit/component.hpp"
#include "circuit/netlist_error.hpp"

namespace quarnelite::circuit::solve {
class Circuit;
}

namespace quarnelite::circuit::netlist {

template <typename T>
using Outcome = std::expected<T, NetlistError>;

// Refuses an empty name, a full stop or any Unicode white-space character:
// InvalidName { name, "a name must be non-empty, without dots or whitespace" }.
Outcome<void> check_name(std::string_view name);
// True when the UTF-8 text holds a Unicode white-space character.
bool has_whitespace(std::string_view text);

struct Instance {
  std::string name;
  ComponentPtr component;
  std::vector<double> values;  // one per parameter; the defaults until `set`
};

struct Exposed {
  std::string name;
  PortRef port;
};

class Netlist {
 public:
  // Checks the name, its uniqueness, the component's port names (valid,
  // distinct) and parameters (named, distinct, default in range), then
  // appends the instance with the component's defaults.
  Outcome<void> add(std::string_view name, ComponentPtr component);
  // Sets one value, finite and within the parameter's closed range.
  Outcome<void> set(std::string_view instance, std::string_view parameter, double value);
  // Connects two distinct, unused ports with agreeing modes ("a.o1", "b.o2").
  Outcome<void> connect(std::string_view a, std::string_view b);
  // Exposes an unused port under a new external name; exposure order is the
  // compiled circuit's port order.
  Outcome<void> expose(std::string_view name, std::string_view port);

  Outcome<std::size_t> index(std::string_view name) const;
  // (instance index, port index within its component).
  Outcome<std::pair<std::size_t, std::size_t>> resolve(const PortRef& r) const;
  // The port at indices that `resolve` produced; others panic.
  static const Port& port_of(std::span<const Instance> instances, std::size_t instance, std::size_t port);
  // PortUsedTwice { r, "connected to {}" | "exposed as {}" } when r is in use.
  Outcome<void> unused(const PortRef& r) const;
  // Every port neither connected nor exposed, in instance then port order.
  std::vector<NetlistError> problems() const;

  // Compiles into a circuit (see circuit/solve.hpp); the netlist is unchanged.
  Result<solve::Circuit> compile() const;

  std::span<const Instance> instances() const noexcept { return instances_; }
  std::span<const std::pair<PortRef, PortRef>> connections() const noexcept { return connections_; }
  std::span<const Exposed> external() const noexcept { return external_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::vector<Instance> instances_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> by_name_;
  std::vector<std::pair<PortRef, PortRef>> connections_;
  std::vector<Exposed> external_;
  // How each used port is used, as `unused` reports it; a port is used at
  // most once, so this answers exactly what a scan of the lists would.
  std::unordered_map<PortRef, std::string> used_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> external_names_;
};

}  // namespace quarnelite::circuit::netlist
