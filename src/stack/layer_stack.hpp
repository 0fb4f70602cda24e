#pragma once
// A stack of horizontal layers between a substrate (z < 0) and a cladding
// (above the top layer). z = 0 is the bottom of the first layer; lengths in um.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "material/material.hpp"

namespace quarnelite::stack {

struct Layer {
  material::Material material;  // of the shapes drawn into the layer
  material::Material fill;      // of the rest of the layer
  std::string name;             // unique within its stack
  double thickness = 0.0;       // um, positive and finite
  bool operator==(const Layer&) const = default;
};

// A layer with its z span: bottom inclusive, top exclusive.
struct LayerSpan {
  const Layer* layer = nullptr;
  double bottom_z = 0.0;
  double top_z = 0.0;
};

class LayerStack {
 public:
  // Takes ownership of all three. Failures (InvalidValue "layer stack"):
  // "needs at least one layer"; then per layer in order, its thickness
  // ("layer {name} has thickness {t} um" unless positive and finite;
  // subnormals pass) before its name ("two layers are named {name}").
  static Result<LayerStack> make(material::Material substrate, std::vector<Layer> layers,
                                 material::Material cladding);
  // Silicon-on-insulator: "BOX" (silica, box_um) under "Si" (silicon in
  // silica, si_um), on silicon, under silica. Note the order of arguments.
  static Result<LayerStack> soi(double si_um, double box_um);
  // As soi with "SiN" (silicon nitride in silica, sin_um).
  static Result<LayerStack> nitride(double sin_um, double box_um);
  // soi(0.22, 2), assembled directly.
  static LayerStack soi_220();

  // The first layer with exactly this name and its span; none when absent.
  std::optional<LayerSpan> layer(std::string_view name) const;

  const material::Material& substrate() const noexcept { return substrate_; }
  const material::Material& cladding() const noexcept { return cladding_; }
  const std::vector<Layer>& layers() const noexcept { return layers_; }

  bool operator==(const LayerStack&) const = default;

 private:
  LayerStack(material::Material substrate, material::Material cladding, std::vector<Layer> layers)
      : substrate_(std::move(substrate)), cladding_(std::move(cladding)), layers_(std::move(layers)) {}

  material::Material substrate_;
  material::Material cladding_;
  std::vector<Layer> layers_;  // bottom first, at least one
};

}  // namespace quarnelite::stack
