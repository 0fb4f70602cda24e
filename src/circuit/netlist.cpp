/*
 * Builds and checks a netlist one call at a time: add registers named instances with their
 * parameter defaults, set changes one stored value, connect joins two instance ports and expose
 * names one as an external port. Each mutating call runs all its checks before changing any
 * member, so a refused call leaves everything as it was. The used_ map is shared by connect and
 * expose, which lets unused refuse a second use and problems list the ports left dangling.
 */
#include "circuit/netlist.hpp"

#include <cmath>

#include <fmt/format.h>

#include "format/number.hpp"
#include "format/quote.hpp"
#include "panic.hpp"
#include "text/whitespace.hpp"

namespace quarnelite::circuit::netlist {
namespace {

constexpr const char* kNameRule = "a name must be non-empty, without dots or whitespace";

// Wraps an error so that one return statement converts to any Outcome<T>.
std::unexpected<NetlistError> fail(NetlistError e) { return std::unexpected(std::move(e)); }

}  // namespace

bool has_whitespace(std::string_view text) { return text::has_space(text); }

Outcome<void> check_name(std::string_view name) {
  if (name.empty() || name.find('.') != std::string_view::npos || has_whitespace(name))
    return fail(InvalidName{std::string(name), kNameRule});
  return {};
}

// Every check comes before the two inserts at the end, so a refused component leaves by_name_ and
// instances_ untouched.
Outcome<void> Netlist::add(std::string_view name, ComponentPtr component) {
  if (!component) panic("a netlist instance needs a component");
  if (auto ok = check_name(name); !ok) return ok;
  if (by_name_.find(name) != by_name_.end()) return fail(DuplicateInstance{std::string(name)});
  const std::string instance(name);
  const auto ports = component->ports();
  // Keys view the component's own port names; only their uniqueness matters, and the mapped 0 is
  // never read.
  std::unordered_map<std::string_view, std::size_t> port_names;
  for (const Port& p : ports) {
    if (auto ok = check_name(p.name); !ok) return fail(InvalidComponent{instance, "port " + ok.error().message()});
    if (!port_names.emplace(p.name, 0).second)
      return fail(InvalidComponent{instance, "two ports named " + format::excerpt(p.name)});
  }
  std::unordered_map<std::string_view, std::size_t> parameter_names;
  for (const Parameter& p : component->parameters()) {
    // Parameter names, unlike instance and port names, may contain dots; only emptiness and
    // whitespace are refused.
    if (p.name.empty() || has_whitespace(p.name))
      return fail(InvalidComponent{instance, "a parameter's name must be non-empty, without whitespace: \"" +
                                                 format::excerpt(p.name) + "\""});
    if (!parameter_names.emplace(p.name, 0).second)
      return fail(InvalidComponent{instance, "two parameters named " + format::excerpt(p.name)});
    // Written negated so that a NaN default, which fails every comparison, is refused along with
    // one outside min..max.
    if (!(std::isfinite(p.default_value) && p.min <= p.default_value && p.default_value <= p.max))
      return fail(InvalidComponent{instance, fmt::format("{}'s default {} isn't within its range, {} to {}",
                                                         format::excerpt(p.name),
                                                         format::shortest(p.default_value), format::shortest(p.min),
                                                         format::shortest(p.max))});
  }
  std::vector<double> values = component->defaults();
  // The index recorded is the position the instance is about to take in instances_.
  by_name_.emplace(instance, instances_.size());
  instances_.push_back(Instance{instance, std::move(component), std::move(values)});
  return {};
}

Outcome<void> Netlist::set(std::string_view instance, std::string_view parameter, double value) {
  const auto i = index(instance);
  if (!i) return fail(i.error());
  Instance& inst = instances_[*i];
  const auto params = inst.component->parameters();
  // Linear scan; position k among the parameters also indexes the stored values, which add took
  // from defaults().
  for (std::size_t k = 0; k < params.size(); ++k) {
    const Parameter& p = params[k];
    if (p.name != parameter) continue;
    // The range is closed: with min 0 and max 1000, both 0 and 1000 are accepted, while NaN and
    // infinities are not.
    if (!(std::isfinite(value) && p.min <= value && value <= p.max))
      return fail(ValueOutOfRange{inst.name, p.name, value, p.min, p.max});
    if (k >= inst.values.size()) panic("a component gave fewer defaults than it has parameters");
    inst.values[k] = value;
    return {};
  }
  return fail(UnknownParameter{inst.name, std::string(parameter)});
}

Outcome<void> Netlist::connect(std::string_view a_text, std::string_view b_text) {
  auto a = PortRef::parse(a_text);
  if (!a) return fail(a.error());
  auto b = PortRef::parse(b_text);
  if (!b) return fail(b.error());
  const auto ra = resolve(*a);
  if (!ra) return fail(ra.error());
  const auto rb = resolve(*b);
  if (!rb) return fail(rb.error());
  // Both ends are resolved first, so naming an unknown port reports that fault before a
  // self-connection.
  if (*a == *b) return fail(SelfConnection{*a});
  if (auto ok = unused(*a); !ok) return ok;
  if (auto ok = unused(*b); !ok) return ok;
  const Port& pa = port_of(instances_, ra->first, ra->second);
  const Port& pb = port_of(instances_, rb->first, rb->second);
  // Modes are compared only when both ports carry one; a port without a mode connects to any
  // other.
  if (pa.mode && pb.mode && (pa.mode->polarization != pb.mode->polarization || pa.mode->order != pb.mode->order))
    return fail(ModeMismatch{*a, *b});
  // Each end records the other end's reference, which unused later quotes in PortUsedTwice.
  used_.emplace(*a, "connected to " + b->message());
  used_.emplace(*b, "connected to " + a->message());
  connections_.emplace_back(std::move(*a), std::move(*b));
  return {};
}

Outcome<void> Netlist::expose(std::string_view name, std::string_view port) {
  if (auto ok = check_name(name); !ok) return ok;
  auto r = PortRef::parse(port);
  if (!r) return fail(r.error());
  // The external name is checked for reuse before the port is resolved, so that fault wins when
  // both apply.
  if (external_names_.find(name) != external_names_.end()) return fail(DuplicateExternal{std::string(name)});
  if (auto ok = resolve(*r); !ok) return fail(ok.error());
  if (auto ok = unused(*r); !ok) return ok;
  used_.emplace(*r, "exposed as " + format::excerpt(name));
  // Each external name maps to its position in external_.
  external_names_.emplace(std::string(name), external_.size());
  external_.push_back(Exposed{std::string(name), std::move(*r)});
  return {};
}

Outcome<std::size_t> Netlist::index(std::string_view name) const {
  const auto it = by_name_.find(name);
  if (it == by_name_.end()) return fail(UnknownInstance{std::string(name)});
  return it->second;
}

Outcome<std::pair<std::size_t, std::size_t>> Netlist::resolve(const PortRef& r) const {
  const auto i = index(r.instance);
  if (!i) return fail(i.error());
  const auto ports = instances_[*i].component->ports();
  // The first port with that name is taken; add has already made port names distinct.
  for (std::size_t p = 0; p < ports.size(); ++p)
    if (ports[p].name == r.port) return std::pair{*i, p};
  return fail(UnknownPort{r});
}

const Port& Netlist::port_of(std::span<const Instance> instances, std::size_t instance, std::size_t port) {
  if (instance >= instances.size()) panic("instance out of range");
  const auto ports = instances[instance].component->ports();
  if (port >= ports.size()) panic("port out of range");
  return ports[port];
}

Outcome<void> Netlist::unused(const PortRef& r) const {
  const auto it = used_.find(r);
  if (it != used_.end()) return fail(PortUsedTwice{r, it->second});
  return {};
}

std::vector<NetlistError> Netlist::problems() const {
  std::vector<NetlistError> out;
  for (const Instance& inst : instances_)
    for (const Port& p : inst.component->ports()) {
      PortRef r{inst.name, p.name};
      // An empty result means every instance port is connected or exposed.
      if (used_.find(r) == used_.end()) out.emplace_back(Dangling{std::move(r)});
    }
  return out;
}

}  // namespace quarnelite::circuit::netlist
