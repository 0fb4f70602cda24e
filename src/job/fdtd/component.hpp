#pragma once
// Field components as fdtd jobs name them ("Ex" ... "Hz"), which of them a
// 2-D job has, and the field that frames show.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "error/error.hpp"
#include "fdfd/three/grid.hpp"
#include "fdtd/field.hpp"

namespace quarnelite::job::fdtd {

using quarnelite::fdtd::Field;
using quarnelite::fdfd::three::Axis;

// "E" or "H" (upper case) then exactly one of "x", "y", "z"; none otherwise.
std::optional<std::pair<Field, Axis>> component(std::string_view text);
// "Ex" ... "Hz".
std::string component_name(Field field, Axis axis);
// "x", "y" or "z".
char axis_letter(Axis axis);

// In 3-D every component passes; a 2-D TE job has Ex, Ey, Hz and a TM job
// Ez, Hx, Hy. Else the task error
// "{prefix}: {name} isn't one of a 2D {TE|TM} job's components ({list})".
Status in_polarization(bool three_d, bool te, Field field, Axis axis, std::string_view prefix);

// The field that frames show: one component, or |E|^2 or |H|^2.
struct Shown {
  struct Component {
    Field field;
    Axis axis;
    bool operator==(const Component&) const = default;
  };
  struct Intensity {
    Field field;
    bool operator==(const Intensity&) const = default;
  };
  std::variant<Component, Intensity> kind;

  // Exactly "|E|^2", "|H|^2" or a component name; none otherwise.
  static std::optional<Shown> parse(std::string_view text);
  // "Ex" ... "Hz", "|E|^2" or "|H|^2".
  std::string name() const;
  bool operator==(const Shown&) const = default;
};

}  // namespace quarnelite::job::fdtd
