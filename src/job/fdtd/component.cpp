/*
 * Parses the two-letter component names that fdtd jobs use, names them back, checks a component
 * against a 2-D job's polarization, and parses the field that frames show. Shown::parse tries the
 * two intensity spellings first and falls back on component(), and Shown::name reverses either
 * case.
 */
#include "job/fdtd/component.hpp"

#include <fmt/format.h>

#include "job/checks.hpp"

namespace quarnelite::job::fdtd {

std::optional<std::pair<Field, Axis>> component(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  Field field;
  if (text[0] == 'E') {
    field = Field::E;
  } else if (text[0] == 'H') {
    field = Field::H;
  } else {
    return std::nullopt;
  }
  switch (text[1]) {
    case 'x': return std::pair{field, Axis::X};
    case 'y': return std::pair{field, Axis::Y};
    case 'z': return std::pair{field, Axis::Z};
    default: return std::nullopt;
  }
}

// The letter is picked by index(axis) into "xyz".
char axis_letter(Axis axis) { return "xyz"[fdfd::three::index(axis)]; }

std::string component_name(Field field, Axis axis) {
  return {field == Field::E ? 'E' : 'H', axis_letter(axis)};
}

Status in_polarization(bool three_d, bool te, Field field, Axis axis, std::string_view prefix) {
  if (three_d) return {};
  // TE: E in the plane and H along z; TM the other way round.
  const bool in_plane = axis != Axis::Z;
  // For TE, Hz passes because it is H and not in the plane, while Ez fails because it is E and not
  // in the plane; for TM both results flip.
  const bool passes = field == Field::E ? in_plane == te : !in_plane == te;
  if (passes) return {};
  return task_fail(fmt::format("{}: {} isn't one of a 2D {} job's components ({})", prefix, component_name(field, axis),
                               te ? "TE" : "TM", te ? "Ex, Ey, Hz" : "Ez, Hx, Hy"));
}

std::optional<Shown> Shown::parse(std::string_view text) {
  if (text == "|E|^2") return Shown{Intensity{Field::E}};
  if (text == "|H|^2") return Shown{Intensity{Field::H}};
  if (const auto c = component(text)) return Shown{Component{c->first, c->second}};
  return std::nullopt;
}

std::string Shown::name() const {
  if (const auto* c = std::get_if<Component>(&kind)) return component_name(c->field, c->axis);
  // Any Shown that is not a Component holds an Intensity, so std::get finds its alternative.
  return std::get<Intensity>(kind).field == Field::E ? "|E|^2" : "|H|^2";
}

}  // namespace quarnelite::job::fdtd
