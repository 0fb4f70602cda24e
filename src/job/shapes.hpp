#pragma once
// The shape items that the structure, modes, fdfd and fdtd tasks share: a
// [[task.rect]], [[task.circle]] or [[task.ring]] entry, read by the record
// reader with every key required. Values are as written (um); `job::draw`
// tests them.
#include <string>
#include <string_view>
#include <tuple>

#include "job/checks.hpp"
#include "job/record.hpp"

namespace quarnelite::job {

struct RectSpec {
  std::string layer;
  Window center_um{};  // [x, y]
  Window size_um{};    // [w, h]
};

struct CircleSpec {
  std::string layer;
  Window center_um{};
  double radius_um = 0;
};

// `radius_um` is the radius of the middle of the band.
struct RingSpec {
  std::string layer;
  Window center_um{};
  double radius_um = 0;
  double width_um = 0;
};

}  // namespace quarnelite::job

namespace quarnelite::job::record {

template <>
struct Fields<RectSpec> {
  static constexpr std::string_view name = "RectSpec";
  static constexpr auto list = std::tuple{field("layer", &RectSpec::layer), field("center_um", &RectSpec::center_um),
                                          field("size_um", &RectSpec::size_um)};
};
template <>
struct Fields<CircleSpec> {
  static constexpr std::string_view name = "CircleSpec";
  static constexpr auto list = std::tuple{field("layer", &CircleSpec::layer),
                                          field("center_um", &CircleSpec::center_um),
                                          field("radius_um", &CircleSpec::radius_um)};
};
template <>
struct Fields<RingSpec> {
  static constexpr std::string_view name = "RingSpec";
  static constexpr auto list =
      std::tuple{field("layer", &RingSpec::layer), field("center_um", &RingSpec::center_um),
                 field("radius_um", &RingSpec::radius_um), field("width_um", &RingSpec::width_um)};
};

}  // namespace quarnelite::job::record
