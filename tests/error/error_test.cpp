/*
 * Checks the text each error variant renders: message() for users, debug() for a field-by-field
 * dump, and name() and index() for the variant's place. Error can wrap a NetlistError as one of
 * its variants. The netlist kinds have their own message templates, and the wrapper adds a prefix
 * to them.
 */
#include "error/error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarnelite::error {
namespace {

using netlist::NetlistError;
using netlist::PortRef;
namespace nl = netlist;

// One error paired with the exact message its template must produce.
struct MessageCase {
  Error error;
  const char* message;
};

TEST(Error, EveryVariantShowsItsTemplate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The second OutsideValidity shows number formatting: NaN prints as NaN, negative zero keeps its
  // sign as -0, and 1e-7 prints in plain decimals as 0.0000001. Wrapped in Error, a netlist error
  // gains the "invalid netlist: " prefix, which NetlistError::message alone lacks in the next
  // test.
  const MessageCase cases[] = {
      {Error::invalid("wavelength", "must be positive"), "invalid wavelength: must be positive"},
      {OutsideValidity{"silicon", 0.5, 1.2, 14.0}, "silicon is only valid from 1.2 to 14 um, not at 0.5 um"},
      {OutsideValidity{"x", nan, -0.0, 1e-7}, "x is only valid from -0 to 0.0000001 um, not at NaN um"},
      {Io{"/tmp/a.json", "No such file or directory"}, "/tmp/a.json: No such file or directory"},
      {Parse{"task", "missing key"}, "can't read task: missing key"},
      {Gpu{"no device"}, "GPU: no device"},
      {Farm{"lost worker"}, "farm: lost worker"},
      {NetlistError(nl::ModeMismatch{{"a", "o1"}, {"b", "o2"}}), "invalid netlist: a.o1 and b.o2 carry different modes"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

TEST(Error, NetlistKindsShowTheirTemplates) {
  const PortRef p{"mmi", "o2"};
  const std::pair<NetlistError, const char*> cases[] = {
      {nl::InvalidName{"bad name", "must not contain blanks"}, "\"bad name\": must not contain blanks"},
      {nl::InvalidComponent{"wg1", "length must be positive"}, "wg1's component: length must be positive"},
      {nl::DuplicateInstance{"wg1"}, "two instances named wg1"},
      {nl::UnknownInstance{"wg9"}, "no instance named wg9"},
      {nl::UnknownPort{p}, "mmi has no port o2"},
      {nl::UnknownParameter{"wg1", "width"}, "wg1 has no parameter width"},
      {nl::ValueOutOfRange{"wg1", "length", 7.5, 0.0, 2.0}, "wg1.length must be from 0 to 2, got 7.5"},
      {nl::SelfConnection{p}, "mmi.o2 is connected to itself"},
      {nl::PortUsedTwice{p, "connected to wg1.o1"}, "mmi.o2 is used twice: it is already connected to wg1.o1"},
      {nl::DuplicateExternal{"in"}, "two external ports named in"},
      {nl::Dangling{p}, "mmi.o2 is neither connected nor exposed"},
      {nl::ModeMismatch{p, {"wg1", "o1"}}, "mmi.o2 and wg1.o1 carry different modes"},
      {nl::SizeMismatch{"ring", 3, 4}, "ring has 3 ports but returned a 4 x 4 S-matrix"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(e.message(), text);
}

TEST(Error, DebugNamesVariantAndFields) {
  EXPECT_EQ(Error::invalid("material", "x").debug(), "InvalidValue { what: \"material\", reason: \"x\" }");
  // debug() prints 14.0 where message() prints 14, so the two use different number formatting.
  EXPECT_EQ(Error(OutsideValidity{"si", 0.5, 1.2, 14.0}).debug(),
            "OutsideValidity { material: \"si\", wavelength_um: 0.5, shortest_um: 1.2, longest_um: 14.0 }");
  EXPECT_EQ(Error(NetlistError(nl::Dangling{{"a", "b"}})).debug(),
            "Netlist(Dangling(PortRef { instance: \"a\", port: \"b\" }))");
}

TEST(Error, NamesFollowVariantOrder) {
  EXPECT_EQ(Error::invalid("a", "b").name(), "InvalidValue");
  // index() counts variants from 0, with Io at 2 after InvalidValue and OutsideValidity.
  EXPECT_EQ(Error(Io{"p", "r"}).index(), 2u);
  EXPECT_EQ(Error(NetlistError(nl::UnknownInstance{"x"})).name(), "Netlist");
  EXPECT_EQ(Error(Farm{"r"}).name(), "Farm");
}

}  // namespace
}  // namespace quarnelite::error
