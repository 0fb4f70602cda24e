#pragma once
// The netlist faults under the circuit's names; the types live with the
// error type (error/netlist.hpp), which carries them.
#include "error/netlist.hpp"

namespace quarnelite::circuit::netlist {

using error::netlist::Dangling;
using error::netlist::DuplicateExternal;
using error::netlist::DuplicateInstance;
using error::netlist::InvalidComponent;
using error::netlist::InvalidName;
using error::netlist::ModeMismatch;
using error::netlist::NetlistError;
using error::netlist::PortRef;
using error::netlist::PortUsedTwice;
using error::netlist::SelfConnection;
using error::netlist::SizeMismatch;
using error::netlist::UnknownInstance;
using error::netlist::UnknownParameter;
using error::netlist::UnknownPort;
using error::netlist::ValueOutOfRange;

}  // namespace quarnelite::circuit::netlist
