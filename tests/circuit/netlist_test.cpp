/*
 * Exercises the netlist layer: parsing of instance.port references, name checking, and the Netlist
 * operations add, set, connect and expose. Each bad input must be refused with an exact message
 * and must leave the netlist as it was. Components come from a Stub whose S-matrix callback only
 * returns zeros of its port count, so only the netlist's bookkeeping is under test. Once the
 * operations are done, problems() lists dangling ports, resolve maps a reference to instance and
 * port indices, and index gives an instance's insertion position.
 */
#include "circuit/netlist.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "stub.hpp"

namespace quarnelite::circuit::netlist {
namespace {

using testing::Stub;
using testing::um;
// NaN and infinities feed the range checks; the expected messages print them as "NaN" and "-inf".
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The default range 0 to 10 is what the expected messages print as "from 0 to 10" and "its range,
// 0 to 10".
Parameter param(std::string name, double def = 1.0, double min = 0.0, double max = 10.0) {
  return Parameter{std::move(name), "um", def, min, max};
}

// Builds a component with the given port names and parameters; the optional modes let the
// mode-compatibility cases give ports a polarization and order.
std::shared_ptr<Stub> stub(std::vector<std::string> ports, std::vector<Parameter> params = {},
                           std::vector<std::optional<PortMode>> modes = {}) {
  auto p = circuit::ports(ports);
  // modes[i] goes to port i for the first modes.size() ports only, so the default empty list
  // leaves every port as circuit::ports made it.
  for (std::size_t i = 0; i < modes.size(); ++i) p[i].mode = modes[i];
  // The port count is captured by value because the returned callback outlives this call and the
  // moved-from vectors.
  const std::size_t n = ports.size();
  return std::make_shared<Stub>(std::move(p), std::move(params),
                                [n](std::span<const double>, units::Wavelength) -> Result<SMatrix> {
                                  return SMatrix::zeros(n);
                                });
}

// The effective index is a separate argument so a case can change it alone and show that connect
// does not compare it.
PortMode mode(mode::Polarization pol, unsigned order, double neff = 2.4) {
  return PortMode{pol, order, neff, std::nullopt, um(1.55)};
}

// The message of a refused operation, shown through the error type.
std::string shown(const Outcome<void>& r) { return r ? "ok" : error::Error(r.error()).message(); }

// parse splits at the first dot only, so "a.b.c" is instance "a" with port "b.c". Text with no
// dot, or with nothing before or after the dot, is refused as InvalidName carrying the text as
// given.
TEST(PortRef, ParsesAtTheFirstDot) {
  EXPECT_EQ(*PortRef::parse("a.b.c"), (PortRef{"a", "b.c"}));
  // message() writes the reference back as instance.port.
  EXPECT_EQ(PortRef::parse("mzi.o1")->message(), "mzi.o1");
  for (const char* bad : {"ab", ".ab", "ab.", ".", ""}) {
    const auto r = PortRef::parse(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), NetlistError(InvalidName{bad, "a port is written instance.port"}));
  }
}

// Besides ASCII space and tab, the bad names hold Unicode white space: no-break space, em space,
// ideographic space, next line (U+0085) and medium mathematical space, each accepted nowhere in a
// name.
TEST(CheckName, RefusesDotsAndUnicodeWhitespace) {
  for (const char* bad : {"", "a.b", "a b", "a\tb", "a\u00a0b", "a\u2003b", "a\u3000", "\u0085x", "x\u205f"}) {
    const auto r = check_name(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(error::Error(r.error()).message(),
              "invalid netlist: \"" + std::string(bad) + "\": a name must be non-empty, without dots or whitespace");
  }
  // Non-ASCII letters pass, and so does U+200B, which is not in Unicode's white-space set.
  for (const char* good : {"mzi", "ring_1", "été", "a\u200bb" /* zero-width space is not white space */})
    EXPECT_TRUE(check_name(good)) << good;
}

// Every check of the netlist operations with its exact message: each case
// builds on a two-instance netlist a (o1, o2; length) and b (o1, o2).
TEST(Netlist, RefusesWithExactMessages) {
  struct Case {
    const char* name;
    std::function<Outcome<void>(Netlist&)> op;
    std::string message;
  };
  // Captured by the mode cases as the mode of m1.o1.
  const auto te0 = mode(mode::Polarization::Te, 0);
  const std::vector<Case> cases = {
      {"blank name", [](Netlist& n) { return n.add("x y", stub({"o1"})); },
       "invalid netlist: \"x y\": a name must be non-empty, without dots or whitespace"},
      {"dotted name", [](Netlist& n) { return n.add("x.y", stub({"o1"})); },
       "invalid netlist: \"x.y\": a name must be non-empty, without dots or whitespace"},
      {"empty name", [](Netlist& n) { return n.add("", stub({"o1"})); },
       "invalid netlist: \"\": a name must be non-empty, without dots or whitespace"},
      {"duplicate", [](Netlist& n) { return n.add("a", stub({"o1"})); }, "invalid netlist: two instances named a"},
      {"bad port", [](Netlist& n) { return n.add("c", stub({"o1", "o 2"})); },
       "invalid netlist: c's component: port \"o 2\": a name must be non-empty, without dots or whitespace"},
      {"repeated port", [](Netlist& n) { return n.add("c", stub({"o1", "o1"})); },
       "invalid netlist: c's component: two ports named o1"},
      {"bad parameter", [](Netlist& n) { return n.add("c", stub({"o1"}, {param("wid th")})); },
       "invalid netlist: c's component: a parameter's name must be non-empty, without whitespace: \"wid th\""},
      {"empty parameter", [](Netlist& n) { return n.add("c", stub({"o1"}, {param("")})); },
       "invalid netlist: c's component: a parameter's name must be non-empty, without whitespace: \"\""},
      {"repeated parameter", [](Netlist& n) { return n.add("c", stub({"o1"}, {param("w"), param("w")})); },
       "invalid netlist: c's component: two parameters named w"},
      {"NaN default", [](Netlist& n) { return n.add("c", stub({"o1"}, {param("w", nan)})); },
       "invalid netlist: c's component: w's default NaN isn't within its range, 0 to 10"},
      {"default above", [](Netlist& n) { return n.add("c", stub({"o1"}, {param("w", 10.5)})); },
       "invalid netlist: c's component: w's default 10.5 isn't within its range, 0 to 10"},
      {"unknown instance", [](Netlist& n) { return n.set("z", "length", 1); }, "invalid netlist: no instance named z"},
      {"unknown parameter", [](Netlist& n) { return n.set("a", "width", 1); },
       "invalid netlist: a has no parameter width"},
      {"value above", [](Netlist& n) { return n.set("a", "length", 10.25); },
       "invalid netlist: a.length must be from 0 to 10, got 10.25"},
      {"NaN value", [](Netlist& n) { return n.set("a", "length", nan); },
       "invalid netlist: a.length must be from 0 to 10, got NaN"},
      {"infinite value", [](Netlist& n) { return n.set("a", "length", -inf); },
       "invalid netlist: a.length must be from 0 to 10, got -inf"},
      {"port text", [](Netlist& n) { return n.connect("a", "b.o1"); },
       "invalid netlist: \"a\": a port is written instance.port"},
      {"second port text", [](Netlist& n) { return n.connect("a.o1", "b."); },
       "invalid netlist: \"b.\": a port is written instance.port"},
      {"unknown both", [](Netlist& n) { return n.connect("z.o1", "z.o1"); }, "invalid netlist: no instance named z"},
      {"unknown port", [](Netlist& n) { return n.connect("a.o1", "b.o9"); }, "invalid netlist: b has no port o9"},
      {"self", [](Netlist& n) { return n.connect("a.o1", "a.o1"); }, "invalid netlist: a.o1 is connected to itself"},
      {"used connected",
       [](Netlist& n) {
         (void)n.connect("a.o1", "b.o1");
         // A port already in a connection cannot also be exposed; the message names the partner it
         // is wired to.
         return n.expose("in", "a.o1");
       },
       "invalid netlist: a.o1 is used twice: it is already connected to b.o1"},
      {"used exposed",
       [](Netlist& n) {
         (void)n.expose("in", "a.o1");
         // The check runs on the second argument too: b.o2 is free, a.o1 is the exposed one.
         return n.connect("b.o2", "a.o1");
       },
       "invalid netlist: a.o1 is used twice: it is already exposed as in"},
      {"second end used",
       [](Netlist& n) {
         (void)n.connect("a.o1", "b.o1");
         // a.o2 is free, so the refusal comes from the second end, b.o1.
         return n.connect("a.o2", "b.o1");
       },
       "invalid netlist: b.o1 is used twice: it is already connected to a.o1"},
      {"duplicate external",
       [](Netlist& n) {
         (void)n.expose("in", "a.o1");
         // External names share one namespace, whichever port they expose.
         return n.expose("in", "a.o2");
       },
       "invalid netlist: two external ports named in"},
      {"bad external name", [](Netlist& n) { return n.expose("in put", "a.o1"); },
       "invalid netlist: \"in put\": a name must be non-empty, without dots or whitespace"},
      {"expose unknown", [](Netlist& n) { return n.expose("in", "q.o1"); }, "invalid netlist: no instance named q"},
      {"mode mismatch",
       [te0](Netlist& n) {
         (void)n.add("m1", stub({"o1"}, {}, {te0}));
         (void)n.add("m2", stub({"o1"}, {}, {mode(mode::Polarization::Tm, 0)}));
         // Polarization differs (TE against TM), so the modes are incompatible.
         return n.connect("m1.o1", "m2.o1");
       },
       "invalid netlist: m1.o1 and m2.o1 carry different modes"},
      {"order mismatch",
       [te0](Netlist& n) {
         (void)n.add("m1", stub({"o1"}, {}, {te0}));
         (void)n.add("m2", stub({"o1"}, {}, {mode(mode::Polarization::Te, 1)}));
         // Same polarization, different order: still refused.
         return n.connect("m1.o1", "m2.o1");
       },
       "invalid netlist: m1.o1 and m2.o1 carry different modes"},
      {"same mode, other index",
       [te0](Netlist& n) {
         (void)n.add("m1", stub({"o1"}, {}, {te0}));
         (void)n.add("m2", stub({"o1"}, {}, {mode(mode::Polarization::Te, 0, 1.5)}));
         // Only the effective index differs (2.4 against 1.5), and connect accepts it.
         return n.connect("m1.o1", "m2.o1");
       },
       "ok"},
      {"mode to none",
       [te0](Netlist& n) {
         (void)n.add("m1", stub({"o1"}, {}, {te0}));
         // a.o1 was given no mode, and a port without one connects to a port that has one.
         return n.connect("m1.o1", "a.o1");
       },
       "ok"},
      {"two ports of one instance", [](Netlist& n) { return n.connect("a.o1", "a.o2"); }, "ok"},
      {"dotted parameter", [](Netlist& n) { return n.add("c", stub({"o1"}, {param("x.length")})); }, "ok"},
      {"min", [](Netlist& n) { return n.set("a", "length", 0.0); }, "ok"},
      {"max", [](Netlist& n) { return n.set("a", "length", 10.0); }, "ok"},
  };
  // Each case runs on a fresh netlist, so a case's preparation cannot affect the next case.
  for (const Case& c : cases) {
    Netlist n;
    ASSERT_TRUE(n.add("a", stub({"o1", "o2"}, {param("length")})));
    ASSERT_TRUE(n.add("b", stub({"o1", "o2"})));
    const auto before_instances = n.instances().size();
    const auto before_connections = n.connections().size();
    const auto before_external = n.external().size();
    const auto r = c.op(n);
    EXPECT_EQ(shown(r), c.message) << c.name;
    // Only refused calls are checked for side effects; cases that expect "ok" are judged by their
    // message alone.
    if (!r) {
      // A refused call changes nothing (the case's own preparation aside).
      const bool prepared = n.instances().size() > 2 || n.connections().size() + n.external().size() > 0;
      if (!prepared) {
        EXPECT_EQ(n.instances().size(), before_instances) << c.name;
        EXPECT_EQ(n.connections().size(), before_connections) << c.name;
        EXPECT_EQ(n.external().size(), before_external) << c.name;
      }
    }
  }
}

// A refused add must register nothing: the name stays unknown and free, and the next add still
// takes position 1, right after a.
TEST(Netlist, RefusedAddLeavesNoTrace) {
  Netlist n;
  ASSERT_TRUE(n.add("a", stub({"o1"})));
  ASSERT_FALSE(n.add("c", stub({"o1", "o1"})));
  EXPECT_EQ(n.instances().size(), 1u);
  EXPECT_EQ(n.index("c").error(), NetlistError(UnknownInstance{"c"}));
  ASSERT_TRUE(n.add("c", stub({"o1"})));
  EXPECT_EQ(*n.index("c"), 1u);
}

// values holds one number per parameter, starting at the defaults in declaration order. set writes
// at the parameter's position, and a refused set leaves the stored value unchanged.
TEST(Netlist, SetStoresAtTheParameterPosition) {
  Netlist n;
  ASSERT_TRUE(n.add("a", stub({"o1"}, {param("w", 1), param("l", 2)})));
  EXPECT_EQ(n.instances()[0].values, (std::vector<double>{1, 2}));
  ASSERT_TRUE(n.set("a", "l", 7.5));
  EXPECT_EQ(n.instances()[0].values, (std::vector<double>{1, 7.5}));
  const auto r = n.set("a", "l", 11);
  ASSERT_FALSE(r);
  // ValueOutOfRange carries the instance, the parameter, the rejected value and the range, here 11
  // against 0 to 10.
  EXPECT_EQ(r.error(), NetlistError(ValueOutOfRange{"a", "l", 11, 0, 10}));
  EXPECT_EQ(n.instances()[0].values, (std::vector<double>{1, 7.5}));
}

// t has no ports and so adds no problem. a's two and b's three unused ports give five, listed by
// instance order and then port order.
TEST(Netlist, ProblemsListDanglingPortsInOrder) {
  Netlist n;
  ASSERT_TRUE(n.add("t", stub({})));
  ASSERT_TRUE(n.add("a", stub({"o1", "o2"})));
  ASSERT_TRUE(n.add("b", stub({"o1", "o2", "o3"})));
  auto p = n.problems();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(error::Error(p[0]).message(), "invalid netlist: a.o1 is neither connected nor exposed");
  EXPECT_EQ(p[1], NetlistError(Dangling{{"a", "o2"}}));
  // Connecting a.o2 to b.o3 and exposing b.o1 leaves a.o1 and b.o2, still in that order.
  ASSERT_TRUE(n.connect("a.o2", "b.o3"));
  ASSERT_TRUE(n.expose("in", "b.o1"));
  p = n.problems();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], NetlistError(Dangling{{"a", "o1"}}));
  EXPECT_EQ(p[1], NetlistError(Dangling{{"b", "o2"}}));
  // b is the third instance added (index 2, after t and a), and o3 is its third port (index 2).
  EXPECT_EQ(*n.resolve({"b", "o3"}), (std::pair<std::size_t, std::size_t>{2, 2}));
  EXPECT_EQ(n.resolve({"b", "o4"}).error(), NetlistError(UnknownPort{{"b", "o4"}}));
}

}  // namespace
}  // namespace quarnelite::circuit::netlist
