/*
 * Builds validated layer stacks, including two-layer presets, and finds a named layer's z span by
 * summing thicknesses from the bottom.
 */
#include "stack/layer_stack.hpp"

#include "units/units.hpp"

namespace quarnelite::stack {

Result<LayerStack> LayerStack::make(material::Material substrate, std::vector<Layer> layers,
                                    material::Material cladding) {
  if (layers.empty()) return error::invalid("layer stack", "needs at least one layer");
  for (std::size_t k = 0; k < layers.size(); ++k) {
    const Layer& layer = layers[k];
    if (!units::positive_finite(layer.thickness))
      return error::invalid("layer stack",
                            "layer " + layer.name + " has thickness " + units::Length{layer.thickness}.message());
    // Each name is compared with every earlier layer, so a duplicate reports at its second
    // occurrence, after that layer's own thickness check.
    for (std::size_t j = 0; j < k; ++j)
      if (layers[j].name == layer.name) return error::invalid("layer stack", "two layers are named " + layer.name);
  }
  return LayerStack(std::move(substrate), std::move(cladding), std::move(layers));
}

namespace {

std::vector<Layer> two_layers(double box_um, std::string guide, material::Material core, double core_um) {
  std::vector<Layer> layers;
  // Both layers are filled with silica, and the BOX layer's drawn material is silica as well.
  layers.push_back({material::silica(), material::silica(), "BOX", box_um});
  layers.push_back({std::move(core), material::silica(), std::move(guide), core_um});
  return layers;
}

}  // namespace

Result<LayerStack> LayerStack::soi(double si_um, double box_um) {
  return make(material::silicon(), two_layers(box_um, "Si", material::silicon(), si_um), material::silica());
}

Result<LayerStack> LayerStack::nitride(double sin_um, double box_um) {
  return make(material::silicon(), two_layers(box_um, "SiN", material::silicon_nitride(), sin_um),
              material::silica());
}

LayerStack LayerStack::soi_220() {
  // Uses the private constructor directly, skipping make's checks, with thicknesses 2 and 0.22.
  return LayerStack(material::silicon(), material::silica(), two_layers(2.0, "Si", material::silicon(), 0.22));
}

std::optional<LayerSpan> LayerStack::layer(std::string_view name) const {
  double bottom = 0.0;
  for (const Layer& layer : layers_) {
    // Spans accumulate from z = 0 at the first layer's bottom: in soi_220, BOX spans 0 to 2 and Si
    // spans 2 to 2.22.
    const double top = layer.thickness + bottom;
    if (layer.name == name) return LayerSpan{&layer, bottom, top};
    bottom = top;
  }
  return std::nullopt;
}

}  // namespace quarnelite::stack
