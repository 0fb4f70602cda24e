/*
 * Out-of-line panic: every call throws a Panic carrying its message.
 */
#include "panic.hpp"

namespace quarnelite {

void panic(const std::string& message) { throw Panic(message); }

}  // namespace quarnelite
