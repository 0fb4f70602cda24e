#pragma once
// The relative permittivity of an "fdtd" job at any point (x, y, z), um:
// the structure's layers with their shapes, every material evaluated once at
// the job's wavelength. Immutable once built; copies share one body, so the
// engine may hold it and call it from several threads at once.
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "error/error.hpp"
#include "geometry/index.hpp"
#include "geometry/shape.hpp"
#include "stack/structure.hpp"

namespace quarnelite::job::fdtd {

class Permittivity {
 public:
  // A 3-D job's function. Refuses, in stack order (each layer's material
  // before its background), then substrate, then cladding: a wavelength
  // outside a material's range (its own error) and a lossy material,
  // |Im eps| > 1e-9 |Re eps| (a task error). More than 16 layers are refused
  // first.
  static Result<Permittivity> three_d(const stack::Structure& structure, double wavelength_um);

  // A 2-D job's function: the squared effective index of the vertical slab
  // at (x, y), any z, with the guiding layer spanning `core` (um). One slab
  // solve per combination of covered layers (2^L, L <= 16), masks in
  // increasing order, made here; the first error is returned unchanged.
  static Result<Permittivity> two_d(const stack::Structure& structure, std::array<double, 2> core, bool te,
                                    double wavelength_um);

  // The substrate below z = 0; the first layer whose top lies above z (a
  // layer's top belongs to the layer above); the cladding at and above the
  // last top. Inside a layer, its material where one of its shapes contains
  // (x, y), edges included, else its background.
  double operator()(double x, double y, double z) const;
  // The same along a row: out[i] = (*this)(x[i], y, z) for i < count, the
  // layer found once for the row.
  void operator()(const double* x, std::size_t count, double y, double z, double* out) const;

  std::size_t layers() const noexcept;
  // A 2-D function's table, by mask (bit i: layer i covered); empty in 3-D.
  const std::vector<double>& table() const noexcept;

 private:
  struct Layer {
    double top = 0;  // running sum of the thicknesses from z = 0
    double material = 0, background = 0;
    std::vector<geometry::Shape> shapes;
    geometry::index::Index index;
  };
  struct Body {
    std::vector<Layer> layers;
    double substrate = 0, cladding = 0;
    std::vector<double> table;  // 2-D only
    bool planar = false;
  };
  explicit Permittivity(std::shared_ptr<const Body> body) : body_(std::move(body)) {}
  // The layer holding z (nullptr below the substrate's top or at and above
  // the last top).
  const Layer* layer_at(double z) const;
  double planar_at(double x, double y) const;

  std::shared_ptr<const Body> body_;
};

}  // namespace quarnelite::job::fdtd
