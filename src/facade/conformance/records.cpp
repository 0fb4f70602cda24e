/*
 * Turns facade results into JSON values shaped like the Python dicts and packs cases as compact
 * sorted texts. Flat lists of values or complex pairs are folded into nested arrays by nested. It
 * checks the count against the shape before the recursive nest slices the list. The result writers
 * pass shapes taken from their own sizes: wavelengths, ports, and grid rows and columns.
 */
#include "facade/conformance/records.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "job/sorted_json.hpp"
#include "panic.hpp"

namespace quarnelite::facade::conformance {
namespace {

using Json = nlohmann::json;

// nlohmann stores NaN and infinities as floats; the writer turns them into
// null, so a double needs no check here.
Json numbers(std::span<const double> values) {
  Json out = Json::array();
  for (const double v : values) out.push_back(v);
  return out;
}

Json texts(const std::vector<std::string>& values) {
  Json out = Json::array();
  for (const auto& v : values) out.push_back(v);
  return out;
}

// An absent value is written as JSON null, so its key stays present.
Json optional_number(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

// Recursive: shapes have at most three sizes.
Json nest(std::span<const Json> values, std::span<const std::size_t> shape) {
  if (shape.size() <= 1) return Json(std::vector<Json>(values.begin(), values.end()));
  std::size_t group = 1;
  for (const std::size_t size : shape.subspan(1)) group *= size;
  Json out = Json::array();
  for (std::size_t i = 0; i < shape[0]; ++i) out.push_back(nest(values.subspan(i * group, group), shape.subspan(1)));
  return out;
}

// The product of the shape, or nothing when it overflows.
std::optional<std::size_t> product(std::span<const std::size_t> shape) {
  std::size_t total = 1;
  for (const std::size_t size : shape) {
    // Testing total > SIZE_MAX / size before multiplying catches overflow without performing it. A
    // zero size skips the test, which also avoids dividing by zero, and makes the product 0.
    if (size != 0 && total > SIZE_MAX / size) return std::nullopt;
    total *= size;
  }
  return total;
}

}  // namespace

// Both JSON values become compact sorted text here, so args and result compare byte for byte with
// texts from the same writer.
Case make_case(std::string name, std::string function, const Json& args, const Json& result,
               std::vector<std::string> ignore) {
  return Case{std::move(name), std::move(function), job::compact_sorted(args), job::compact_sorted(result),
              std::move(ignore)};
}

Json complex(double re, double im) { return Json::array({re, im}); }

Json nested(std::span<const Json> values, std::span<const std::size_t> shape) {
  if (shape.size() > 1) {
    // A zero first size needs no values, whatever the product of the rest.
    const auto total = shape[0] == 0 ? std::optional<std::size_t>(0) : product(shape);
    // Only the count is checked: values past the product are ignored, since nest slices from the
    // front.
    expect(total && values.size() >= *total, "conformance: fewer values than the shape needs");
  }
  return nest(values, shape);
}

Json complexes(std::span<const std::complex<double>> values, std::span<const std::size_t> shape) {
  std::vector<Json> pairs;
  pairs.reserve(values.size());
  for (const auto& z : values) pairs.push_back(complex(z.real(), z.imag()));
  return nested(pairs, shape);
}

Json model(const IndexModelInfo& info) {
  Json out = Json::object();
  out["accuracy"] = info.accuracy;
  out["axes"] = texts(info.axes);
  out["composition"] = optional_number(info.composition);
  out["default"] = info.is_default;
  out["id"] = info.id;
  out["name"] = info.name;
  out["range_um"] = Json::array({info.range_um.first, info.range_um.second});
  out["sources"] = texts(info.sources);
  out["temperature_k"] = optional_number(info.temperature_k);
  return out;
}

Json material(const MaterialInfo& info) {
  Json out = Json::object();
  out["formula"] = info.formula;
  out["id"] = info.id;
  Json models = Json::array();
  for (const auto& m : info.models) models.push_back(model(m));
  out["models"] = std::move(models);
  out["name"] = info.name;
  return out;
}

Json slab_mode(const SlabMode& mode) {
  Json out = Json::object();
  out["effective_index"] = mode.effective_index;
  out["field"] = numbers(mode.field);
  out["order"] = static_cast<std::uint64_t>(mode.order);
  out["polarization"] = mode.polarization;
  out["x_um"] = numbers(mode.x_um);
  return out;
}

Json vector_mode(const VectorMode& mode) {
  // Field arrays are rows by y, each row by x, so the shape is {number of y, number of x}.
  const std::array<std::size_t, 2> shape{mode.y_um.size(), mode.x_um.size()};
  Json out = Json::object();
  out["effective_index"] = complex(mode.effective_index.real(), mode.effective_index.imag());
  out["ex"] = complexes(mode.ex, shape);
  out["ey"] = complexes(mode.ey, shape);
  out["ez"] = complexes(mode.ez, shape);
  out["hx"] = complexes(mode.hx, shape);
  out["hy"] = complexes(mode.hy, shape);
  out["hz"] = complexes(mode.hz, shape);
  out["te_fraction"] = mode.te_fraction;
  out["x_um"] = numbers(mode.x_um);
  out["y_um"] = numbers(mode.y_um);
  return out;
}

Json s_parameters(const SParameters& result) {
  // nl wavelengths by n ports: the effective indices nest as nl x n and the S-matrices as nl x n x
  // n. With 2 wavelengths and 2 ports, s needs 8 complex values.
  const std::size_t nl = result.wavelength_um.size(), n = result.ports.size();
  std::vector<Json> indices(result.effective_index.begin(), result.effective_index.end());
  Json out = Json::object();
  out["cell_um"] = Json::array({result.cell_um[0], result.cell_um[1]});
  out["effective_index"] = nested(indices, std::array<std::size_t, 2>{nl, n});
  out["polarization"] = result.polarization;
  out["ports"] = texts(result.ports);
  out["s"] = complexes(result.s, std::array<std::size_t, 3>{nl, n, n});
  out["wavelength_um"] = numbers(result.wavelength_um);
  return out;
}

// The same nl x n x n nesting of s as s_parameters, without the cell and index members.
Json spectrum(const Spectrum& result) {
  const std::size_t nl = result.wavelength_um.size(), n = result.ports.size();
  Json out = Json::object();
  out["ports"] = texts(result.ports);
  out["s"] = complexes(result.s, std::array<std::size_t, 3>{nl, n, n});
  out["wavelength_um"] = numbers(result.wavelength_um);
  return out;
}

}  // namespace quarnelite::facade::conformance
