/*
 * Holds a layer stack with one shape list per layer and answers which material fills a point.
 * material_at finds the layer by summing thicknesses up from z = 0, then asks covered. covered
 * scans short shape lists and otherwise uses per-layer indexes, which are built lazily under a
 * mutex. draw and both assignments discard those indexes, and copies and moves never carry them.
 */
#include "stack/structure.hpp"

#include "format/quote.hpp"
#include "panic.hpp"

namespace quarnelite::stack {

// Shapes with more than this many per layer are found through the index.
static constexpr std::size_t scan_limit = 8;

// shapes_ gets one list per layer, so shapes_[k] always pairs with layers()[k]; draw and covered
// both rely on that shared k.
Structure::Structure(LayerStack stack) : stack_(std::move(stack)), shapes_(stack_.layers().size()) {}

// Copies and moves carry the stack and the shapes; the cache starts empty
// and is rebuilt on demand.
Structure::Structure(const Structure& other) : stack_(other.stack_), shapes_(other.shapes_) {}

Structure& Structure::operator=(const Structure& other) {
  if (this != &other) {
    stack_ = other.stack_;
    shapes_ = other.shapes_;
    // The indexes were built over the old shapes, so they are dropped and rebuilt on the next
    // lookup that needs them.
    forget_indexes();
  }
  return *this;
}

Structure::Structure(Structure&& other) noexcept
    : stack_(std::move(other.stack_)), shapes_(std::move(other.shapes_)) {}

Structure& Structure::operator=(Structure&& other) noexcept {
  if (this != &other) {
    stack_ = std::move(other.stack_);
    shapes_ = std::move(other.shapes_);
    forget_indexes();
  }
  return *this;
}

Result<std::reference_wrapper<Structure>> Structure::draw(std::string_view layer, geometry::Shape shape) {
  const auto& layers = stack_.layers();
  for (std::size_t k = 0; k < layers.size(); ++k) {
    if (layers[k].name != layer) continue;
    shapes_[k].push_back(std::move(shape));
    forget_indexes();
    return std::ref(*this);
  }
  return error::invalid("structure", "the stack has no layer " + format::excerpt(layer));
}

// Example with thicknesses 1 and 2: z = 0.5 is layer 0, z = 1 is layer 1, and z = 3 is the
// cladding. NaN fails every comparison and falls through to the cladding.
const material::Material& Structure::material_at(double x, double y, double z) const {
  if (z < 0.0) return stack_.substrate();
  const auto& layers = stack_.layers();
  double top = 0.0;
  for (std::size_t k = 0; k < layers.size(); ++k) {
    top += layers[k].thickness;
    if (z < top) return covered(k, x, y) ? layers[k].material : layers[k].fill;
  }
  return stack_.cladding();
}

bool Structure::covered(std::size_t k, double x, double y) const {
  if (k >= shapes_.size()) panic("a layer index within the structure's shape lists");
  const auto& shapes = shapes_[k];
  if (shapes.size() > scan_limit) {
    return indexes()[k].visit({x, y}, {x, y}, [&](std::uint32_t id) { return shapes[id].contains(x, y); });
  }
  for (const geometry::Shape& shape : shapes)
    if (shape.contains(x, y)) return true;
  return false;
}

void Structure::forget_indexes() noexcept {
  indexes_.reset();
  indexes_ready_.store(false, std::memory_order_release);
}

const Indexes& Structure::indexes() const {
  // The acquire load pairs with the release store below, so a thread that sees true also sees the
  // finished indexes_. The second check under the mutex keeps two threads from both building.
  if (!indexes_ready_.load(std::memory_order_acquire)) {
    std::lock_guard lock(cache_mutex_);
    if (!indexes_ready_.load(std::memory_order_relaxed)) {
      auto built = std::make_unique<Indexes>();
      built->reserve(shapes_.size());
      for (const auto& layer : shapes_) built->push_back(geometry::index::Index::of(layer));
      indexes_ = std::move(built);
      indexes_ready_.store(true, std::memory_order_release);
    }
  }
  return *indexes_;
}

}  // namespace quarnelite::stack
