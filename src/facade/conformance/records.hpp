#pragma once
// The records that carry the conformance cases to Python, and the JSON
// values that mirror the dicts the Python functions return. Every text here
// comes from job::compact_sorted, the same writer that re-serialises job
// events, so both agree to the byte.
#include <nlohmann/json.hpp>

#include <complex>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "facade/catalogue.hpp"
#include "facade/s_parameters.hpp"
#include "facade/slab_modes.hpp"
#include "facade/spectrum.hpp"
#include "facade/vector_modes.hpp"

namespace quarnelite::facade::conformance {

struct Case {
  std::string name;
  std::string function;             // the Python function it exercises
  std::string args;                 // one JSON object, compact text
  std::string result;               // one JSON value, compact text
  std::vector<std::string> ignore;  // result members a comparison skips
};

// `case` is a keyword, hence the name.
Case make_case(std::string name, std::string function, const nlohmann::json& args, const nlohmann::json& result,
               std::vector<std::string> ignore);

// [re, im]; a non-finite part is written null.
nlohmann::json complex(double re, double im);

// The values as nested arrays of the shape. A shape of at most one size is
// the whole list, whatever its length; otherwise the list must hold at least
// the shape's product (a panic if not, never a read past its end).
nlohmann::json nested(std::span<const nlohmann::json> values, std::span<const std::size_t> shape);
// `nested` of the [re, im] pairs.
nlohmann::json complexes(std::span<const std::complex<double>> values, std::span<const std::size_t> shape);

nlohmann::json material(const MaterialInfo& info);
nlohmann::json model(const IndexModelInfo& info);
nlohmann::json slab_mode(const SlabMode& mode);
nlohmann::json vector_mode(const VectorMode& mode);
nlohmann::json s_parameters(const SParameters& result);
nlohmann::json spectrum(const Spectrum& result);

}  // namespace quarnelite::facade::conformance
