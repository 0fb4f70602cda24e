/*
 * Turns each netlist fault into text in two forms and parses port references. Message gives the
 * reader-facing line, in which author-given names appear only as excerpts. Debug gives a
 * kind-and-fields form with full quoted strings. NetlistError::message and NetlistError::debug
 * pick one of these visitors and dispatch it through std::visit over the error's variant. Every
 * kind of the variant needs an overload in both visitors, or the std::visit calls do not compile.
 * PortRef supplies its own message and debug forms, which both visitors reuse for port-carrying
 * kinds.
 */
#include "error/netlist.hpp"

#include <fmt/format.h>

#include "format/number.hpp"
#include "format/quote.hpp"

namespace quarnelite::error::netlist {
namespace {

// Names come from the netlist's author: messages show their excerpts.
using format::excerpt;

// One overload per fault kind, each returning a single line without a trailing full stop. Reasons
// and the `first` phrase are inserted as given, while names are excerpted.
struct Message {
  // For example, name "my cell" with reason "has a space" gives "\"my cell\": has a space".
  std::string operator()(const InvalidName& e) const { return fmt::format("\"{}\": {}", excerpt(e.name), e.reason); }
  std::string operator()(const InvalidComponent& e) const {
    return fmt::format("{}'s component: {}", excerpt(e.instance), e.reason);
  }
  std::string operator()(const DuplicateInstance& e) const { return "two instances named " + excerpt(e.name); }
  std::string operator()(const UnknownInstance& e) const { return "no instance named " + excerpt(e.name); }
  std::string operator()(const UnknownPort& e) const {
    return fmt::format("{} has no port {}", excerpt(e.port.instance), excerpt(e.port.port));
  }
  std::string operator()(const UnknownParameter& e) const {
    return fmt::format("{} has no parameter {}", excerpt(e.instance), excerpt(e.parameter));
  }
  std::string operator()(const ValueOutOfRange& e) const {
    return fmt::format("{}.{} must be from {} to {}, got {}", excerpt(e.instance), excerpt(e.parameter),
                       format::shortest(e.min), format::shortest(e.max), format::shortest(e.value));
  }
  // PortRef::message already excerpts both halves, so the port is not excerpted again here.
  std::string operator()(const SelfConnection& e) const { return e.port.message() + " is connected to itself"; }
  std::string operator()(const PortUsedTwice& e) const {
    // `first` is already a phrase such as "connected to a.b", so it follows "it is already"
    // unchanged.
    return fmt::format("{} is used twice: it is already {}", e.port.message(), e.first);
  }
  std::string operator()(const DuplicateExternal& e) const { return "two external ports named " + excerpt(e.name); }
  std::string operator()(const Dangling& e) const { return e.port.message() + " is neither connected nor exposed"; }
  std::string operator()(const ModeMismatch& e) const {
    return fmt::format("{} and {} carry different modes", e.a.message(), e.b.message());
  }
  std::string operator()(const SizeMismatch& e) const {
    // The S-matrix is square, so its one size is printed twice. For example, ports 2 and size 4
    // give "x has 2 ports but returned a 4 x 4 S-matrix".
    return fmt::format("{} has {} ports but returned a {} x {} S-matrix", excerpt(e.instance), e.ports, e.size, e.size);
  }
};

// The doubled braces are fmt's escape for literal braces. Strings go through format::quoted in
// full rather than as excerpts, so two values that share an excerpt still print differently here.
struct Debug {
  std::string operator()(const InvalidName& e) const {
    return fmt::format("InvalidName {{ name: {}, reason: {} }}", format::quoted(e.name), format::quoted(e.reason));
  }
  std::string operator()(const InvalidComponent& e) const {
    return fmt::format("InvalidComponent {{ instance: {}, reason: {} }}", format::quoted(e.instance), format::quoted(e.reason));
  }
  std::string operator()(const DuplicateInstance& e) const { return fmt::format("DuplicateInstance({})", format::quoted(e.name)); }
  std::string operator()(const UnknownInstance& e) const { return fmt::format("UnknownInstance({})", format::quoted(e.name)); }
  std::string operator()(const UnknownPort& e) const { return fmt::format("UnknownPort({})", e.port.debug()); }
  std::string operator()(const UnknownParameter& e) const {
    return fmt::format("UnknownParameter {{ instance: {}, parameter: {} }}", format::quoted(e.instance), format::quoted(e.parameter));
  }
  std::string operator()(const ValueOutOfRange& e) const {
    return fmt::format("ValueOutOfRange {{ instance: {}, parameter: {}, value: {}, min: {}, max: {} }}",
                       format::quoted(e.instance), format::quoted(e.parameter), format::debug(e.value), format::debug(e.min),
                       format::debug(e.max));
  }
  std::string operator()(const SelfConnection& e) const { return fmt::format("SelfConnection({})", e.port.debug()); }
  std::string operator()(const PortUsedTwice& e) const {
    return fmt::format("PortUsedTwice {{ port: {}, first: {} }}", e.port.debug(), format::quoted(e.first));
  }
  std::string operator()(const DuplicateExternal& e) const { return fmt::format("DuplicateExternal({})", format::quoted(e.name)); }
  std::string operator()(const Dangling& e) const { return fmt::format("Dangling({})", e.port.debug()); }
  std::string operator()(const ModeMismatch& e) const {
    return fmt::format("ModeMismatch {{ a: {}, b: {} }}", e.a.debug(), e.b.debug());
  }
  std::string operator()(const SizeMismatch& e) const {
    return fmt::format("SizeMismatch {{ instance: {}, ports: {}, size: {} }}", format::quoted(e.instance), e.ports, e.size);
  }
};

}  // namespace

// npos means the text has no full stop, 0 means an empty instance part, and dot + 1 == size means
// an empty port part. For example, "amp." fails while "amp.in" gives {"amp", "in"}.
std::expected<PortRef, NetlistError> PortRef::parse(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size())
    return std::unexpected(NetlistError(InvalidName{std::string(text), "a port is written instance.port"}));
  return PortRef{std::string(text.substr(0, dot)), std::string(text.substr(dot + 1))};
}

std::string PortRef::message() const { return excerpt(instance) + "." + excerpt(port); }

std::string PortRef::debug() const {
  return fmt::format("PortRef {{ instance: {}, port: {} }}", format::quoted(instance), format::quoted(port));
}

// Both forms pick the overload that matches the kind currently held.
std::string NetlistError::message() const { return std::visit(Message{}, kind_); }
std::string NetlistError::debug() const { return std::visit(Debug{}, kind_); }

}  // namespace quarnelite::error::netlist
