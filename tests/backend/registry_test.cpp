/*
 * Tests the registry of direct solvers: lookup by Choice, the error that lists the known names,
 * the order and availability of entries, the defaults from Capabilities::make, and the message for
 * a poisoned lock.
 */
#include "backend/registry.hpp"

#include <gtest/gtest.h>

#include "../support/error_reason.hpp"
#include "backend/library_lu.hpp"

namespace quarnelite::backend {
namespace {

using testing::reason;

TEST(Registry, UnknownNamesListAutoThenEveryEntry) {
  auto s = direct(*Choice::parse("my-solver"));
  ASSERT_FALSE(s);
  // The list starts with auto, followed by every entry in registration order.
  EXPECT_EQ(reason(s.error()), "backend | no direct solver is registered as \"my-solver\": there are auto, quarnelite, eigen");
}

TEST(Registry, AutoAndOwnFindTheOwnSolver) {
  // Both the automatic and the own choice resolve to quarnelite.
  for (const Choice& c : {Choice::automatic(), Choice::own()}) {
    auto s = direct(c);
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)->capabilities().name, "quarnelite");
  }
}

TEST(Registry, FindsTheLibraryLuByName) {
  auto s = direct(*Choice::parse("eigen"));
  ASSERT_TRUE(s);
  const Capabilities c = (*s)->capabilities();
  EXPECT_EQ(c.name, "eigen");
  EXPECT_EQ(c.version, "3.4");
  EXPECT_EQ(c.licence, "MPL-2.0");
  EXPECT_EQ(c.threading, Threading::pool());
  // Unlike the own solver's four true flags, the library LU has the second and fourth flags clear.
  EXPECT_EQ(c.flags, (std::array<bool, 4>{true, false, true, false}));
}

TEST(Registry, ListsEntriesInOrder) {
  auto listed = direct_solvers();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].name, "quarnelite");
  EXPECT_EQ((*listed)[1].name, "eigen");
  EXPECT_TRUE((*listed)[0].available());
  EXPECT_TRUE((*listed)[1].available());
}

TEST(Capabilities, MakeSetsUnstatedThreadingAndTheFirstFlag) {
  const Capabilities c = Capabilities::make("a", "1", "MIT");
  EXPECT_EQ(c.threading.kind, Threading::Kind::Unstated);
  EXPECT_EQ(c.flags, (std::array<bool, 4>{true, false, false, false}));
  // With only the first flag set, symmetric() is false.
  EXPECT_FALSE(c.symmetric());
}

TEST(Registry, PoisonedLockHasItsMessage) {
  // poisoned() builds the error directly, without taking any lock.
  EXPECT_EQ(reason(poisoned()), "backend | the registry was left locked by a thread that panicked");
}

}  // namespace
}  // namespace quarnelite::backend
