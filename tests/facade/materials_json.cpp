// Prints facade::materials() as JSON, for the Python test that checks the
// extension module's listing against the C++ records.
#include <cstdio>

#include <nlohmann/json.hpp>

#include "facade/catalogue.hpp"

int main() {
  using nlohmann::json;
  // One entry per material, in the order `materials()` lists them.
  json out = json::array();
  for (const auto& material : quarnelite::facade::materials()) {
    json models = json::array();
    for (const auto& m : material.models) {
      // An absent temperature or composition is written as null, not left out, so every model
      // record has the same keys.
      const auto optional = [](const std::optional<double>& v) { return v ? json(*v) : json(nullptr); };
      models.push_back({{"id", m.id},
                        {"name", m.name},
                        {"default", m.is_default},
                        {"axes", m.axes},
                        {"range_um", {m.range_um.first, m.range_um.second}},
                        {"temperature_k", optional(m.temperature_k)},
                        {"composition", optional(m.composition)},
                        {"accuracy", m.accuracy},
                        {"sources", m.sources}});
    }
    out.push_back({{"id", material.id}, {"name", material.name}, {"formula", material.formula}, {"models", models}});
  }
  // `dump()` with no indent gives one line, and `puts` ends it with a newline.
  std::puts(out.dump().c_str());
}
