/*
 * Builds the relative permittivity of an fdtd job at any point from a layered structure, in one of
 * two forms. three_d evaluates each layer's material and fill once at the wavelength and refuses
 * lossy ones. two_d solves one vertical slab per combination of covered layers and stores n² by
 * bitmask. Copies share one body through a shared pointer. Lookups find the layer with layer_at
 * and test its shapes with inside; planar_at gathers the covering layers into a mask and reads the
 * table entry.
 */
#include "job/fdtd/permittivity.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "error/try.hpp"
#include "format/number.hpp"
#include "job/checks.hpp"
#include "job/fdfd/device.hpp"
#include "mode/polarization.hpp"
#include "job/fdtd/setup.hpp"

namespace quarnelite::job::fdtd {
namespace {

// The limit keeps two_d's table at most 2^16 entries and its mask within a uint32_t; the refusal
// messages spell out 16 and must change with it.
constexpr std::size_t max_layers = 16;

// Re eps of the material at the wavelength, refused outside its range or
// when lossy.
Result<double> lossless(const material::Material& material, double wavelength_um) {
  QUARNELITE_ASSIGN_OR_RETURN(auto eps, material.permittivity(wavelength_um));
  // A relative test: eps = 12 + 1e-8i passes (1e-8 ≤ 1.2e-8), while 12 + 1e-7i is refused.
  if (std::abs(eps.imag()) > 1e-9 * std::abs(eps.real())) {
    return task_fail(fmt::format("{} is lossy at {} um (eps = {}): an fdtd job's materials must be lossless",
                                 material.name(), format::shortest(wavelength_um), format::complex(eps)));
  }
  return eps.real();
}

}  // namespace

Result<Permittivity> Permittivity::three_d(const stack::Structure& structure, double wavelength_um) {
  const auto& stack = structure.stack();
  // Checked before any material is evaluated, so this refusal comes before any material error.
  if (stack.layers().size() > max_layers) return task_fail("an fdtd job's stack may have at most 16 layers");
  auto body = std::make_shared<Body>();
  double top = 0;
  for (std::size_t i = 0; i < stack.layers().size(); ++i) {
    const auto& layer = stack.layers()[i];
    Layer own;
    // Tops accumulate from z = 0: thicknesses 0.2 and 0.5 give tops 0.2 and 0.7, so layer 0 spans
    // [0, 0.2).
    top += layer.thickness;
    own.top = top;
    // Each layer's material is evaluated before its fill, then the substrate and cladding; the
    // first refusal in that order is returned.
    QUARNELITE_ASSIGN_OR_RETURN(auto material, lossless(layer.material, wavelength_um));
    QUARNELITE_ASSIGN_OR_RETURN(auto background, lossless(layer.fill, wavelength_um));
    own.material = material;
    own.background = background;
    own.shapes = structure.shapes()[i];
    // The spatial index over this layer's shapes lets inside test only candidate shapes instead of
    // all of them.
    own.index = geometry::index::Index::of(own.shapes);
    body->layers.push_back(std::move(own));
  }
  QUARNELITE_ASSIGN_OR_RETURN(auto substrate, lossless(stack.substrate(), wavelength_um));
  QUARNELITE_ASSIGN_OR_RETURN(auto cladding, lossless(stack.cladding(), wavelength_um));
  body->substrate = substrate;
  body->cladding = cladding;
  return Permittivity(std::move(body));
}

Result<Permittivity> Permittivity::two_d(const stack::Structure& structure, std::array<double, 2> core, bool te,
                                         double wavelength_um) {
  const auto& stack = structure.stack();
  const std::size_t count = stack.layers().size();
  if (count > max_layers) return task_fail("an fdtd job's stack may have at most 16 layers");
  auto body = std::make_shared<Body>();
  // planar makes both call operators ignore z and read the table by mask.
  body->planar = true;
  std::vector<double> tops;
  double top = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Layer own;
    top += stack.layers()[i].thickness;
    own.top = top;
    // Tops are kept apart so the lambda below can place z without the half-built Body.
    tops.push_back(top);
    own.shapes = structure.shapes()[i];
    own.index = geometry::index::Index::of(own.shapes);
    body->layers.push_back(std::move(own));
  }
  const auto polarization = te ? mode::Polarization::Te : mode::Polarization::Tm;
  // For example, count = 3 gives 8 masks; mask 0b101 means layers 0 and 2 use their material and
  // layer 1 its fill.
  const std::uint32_t masks = std::uint32_t{1} << count;
  body->table.reserve(masks);
  for (std::uint32_t mask = 0; mask < masks; ++mask) {
    // Maps a height to its material under this mask: the substrate below 0, layer i's material or
    // fill by bit i, and the cladding at or above the last top.
    auto material_at = [&](double z) -> const material::Material& {
      if (z < 0) return stack.substrate();
      for (std::size_t i = 0; i < count; ++i) {
        if (tops[i] > z) return (mask >> i) & 1 ? stack.layers()[i].material : stack.layers()[i].fill;
      }
      return stack.cladding();
    };
    // Any slab-solve error ends the whole build and is returned unchanged.
    QUARNELITE_ASSIGN_OR_RETURN(auto n, fdfd::slab_index(material_at, polarization, core[0], core[1], wavelength_um));
    // Pushed in mask order, so table[mask] holds the n² of that mask.
    body->table.push_back(n * n);
  }
  return Permittivity(std::move(body));
}

namespace {

bool inside(const auto& layer, double x, double y) {
  const geometry::Point p{x, y};
  // Queries the layer's index with the point as a zero-size box, and each candidate shape decides
  // exactly with contains.
  return layer.index.visit(p, p, [&](std::uint32_t id) { return layer.shapes[id].contains(x, y); });
}

}  // namespace

double Permittivity::planar_at(double x, double y) const {
  const Body& body = *body_;
  // Bit i is set when layer i's shapes cover (x, y): covered by layers 0 and 2 gives mask 5, so
  // table[5].
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < body.layers.size(); ++i)
    if (inside(body.layers[i], x, y)) mask |= std::uint32_t{1} << i;
  return body.table[mask];
}

const Permittivity::Layer* Permittivity::layer_at(double z) const {
  // Below z = 0 there is no layer; callers tell the substrate from the cladding by the sign of z.
  if (z < 0) return nullptr;
  for (const Layer& layer : body_->layers)
    if (layer.top > z) return &layer;
  return nullptr;
}

double Permittivity::operator()(double x, double y, double z) const {
  if (body_->planar) return planar_at(x, y);
  const Layer* layer = layer_at(z);
  // A null layer with z ≥ 0 means at or above the last top, the cladding; with no layers at all,
  // every z ≥ 0 is cladding.
  if (!layer) return z < 0 ? body_->substrate : body_->cladding;
  return inside(*layer, x, y) ? layer->material : layer->background;
}

void Permittivity::operator()(const double* x, std::size_t count, double y, double z, double* out) const {
  if (body_->planar) {
    for (std::size_t i = 0; i < count; ++i) out[i] = planar_at(x[i], y);
    return;
  }
  // y and z are fixed along the row, so one lookup serves every x.
  const Layer* layer = layer_at(z);
  if (!layer) {
    // Outside the layers the whole row is one medium.
    std::fill(out, out + count, z < 0 ? body_->substrate : body_->cladding);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = inside(*layer, x[i], y) ? layer->material : layer->background;
}

Result<Permittivity> Setup::permittivity() const {
  // A 2-D job passes layer_z_um as the guiding span and its own polarization.
  if (!three_d) return Permittivity::two_d(structure, layer_z_um, te, task.wavelength_um);
  return Permittivity::three_d(structure, task.wavelength_um);
}

std::size_t Permittivity::layers() const noexcept { return body_->layers.size(); }

const std::vector<double>& Permittivity::table() const noexcept { return body_->table; }

}  // namespace quarnelite::job::fdtd
