#pragma once
// A layer stack with planar shapes drawn into its layers: answers which
// material fills a point (x, y, z), and samples permittivity rasters.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "geometry/index.hpp"
#include "geometry/shape.hpp"
#include "material/material.hpp"
#include "raster/raster.hpp"
#include "stack/layer_stack.hpp"

namespace quarnelite::stack {

// One bounding-box index per layer, over that layer's shapes.
using Indexes = std::vector<geometry::index::Index>;

class Structure {
 public:
  // One empty shape list per layer and an empty index cache.
  explicit Structure(LayerStack stack);
  Structure(const Structure& other);
  Structure& operator=(const Structure& other);
  Structure(Structure&& other) noexcept;
  Structure& operator=(Structure&& other) noexcept;

  // Appends the shape to the first layer named `layer` and empties the index
  // cache. Not for a structure that other threads are reading. Fails with
  // "invalid structure: the stack has no layer {layer}", leaving the
  // structure unchanged.
  Result<std::reference_wrapper<Structure>> draw(std::string_view layer, geometry::Shape shape);

  // The material at a point: the substrate below z = 0; the first layer with
  // z < top (a boundary between layers belongs to the upper one); the
  // cladding at and above the top surface and for NaN. Inside a layer, its
  // `material` where a shape contains (x, y), else its `fill`. Layers with
  // more than 8 shapes ask the cached index. Safe from many threads at once;
  // no allocation once the cache is built.
  const material::Material& material_at(double x, double y, double z) const;

  // Whether a shape of layer k contains (x, y).
  bool covered(std::size_t k, double x, double y) const;

  // The per-layer indexes, built once on first use (one thread builds while
  // others wait) and kept until the next draw.
  const Indexes& indexes() const;

  // A top view of the named layer at its middle height, sampled at the cell
  // centres of [x0, x1] x [y0, y1]; each sample is Re permittivity at the
  // wavelength as float. Fails for an unknown layer ("invalid raster: the
  // stack has no layer {}"), bad ranges or steps (raster::centres), and with
  // OutsideValidity for the first sampled material whose range excludes the
  // wavelength.
  Result<raster::Raster> top_view(std::string_view layer, double x0, double x1, double y0, double y1, double step,
                                  double wavelength_um) const;
  // A side view (x-z plane) at the given y; y must be finite ("invalid
  // raster: the cut must be at a finite y, got {} um").
  Result<raster::Raster> side_view(double y, double x0, double x1, double z0, double z1, double step,
                                   double wavelength_um) const;
  // The two views polling `stop` before each row of samples: nothing once it
  // answers true, else the plain view's raster.
  Result<std::optional<raster::Raster>> top_view_until(std::string_view layer, double x0, double x1, double y0,
                                                       double y1, double step, double wavelength_um,
                                                       const std::function<bool()>& stop) const;
  Result<std::optional<raster::Raster>> side_view_until(double y, double x0, double x1, double z0, double z1,
                                                        double step, double wavelength_um,
                                                        const std::function<bool()>& stop) const;

  const LayerStack& stack() const noexcept { return stack_; }
  // One list per layer, in layer order; each in drawing order.
  const std::vector<std::vector<geometry::Shape>>& shapes() const noexcept { return shapes_; }

 private:
  // Drops the cached indexes (after the shapes change); not thread-safe.
  void forget_indexes() noexcept;

  LayerStack stack_;
  std::vector<std::vector<geometry::Shape>> shapes_;
  mutable std::mutex cache_mutex_;
  mutable std::unique_ptr<const Indexes> indexes_;
  mutable std::atomic<bool> indexes_ready_{false};
};

}  // namespace quarnelite::stack
