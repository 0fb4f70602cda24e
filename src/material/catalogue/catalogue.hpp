#pragma once
// The compiled-in material catalogue: eleven entries, each a material with its
// published index models (with builders that turn a temperature and a
// composition into one material::Material per optical axis), crystal data,
// tensors, constants, data still missing and references.
//
// The catalogue is pure data, built afresh on every call: no file, no global
// table, no cache. Any number of threads may build and read catalogues.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "material/catalogue/references.hpp"
#include "material/catalogue/tensor.hpp"
#include "material/material.hpp"

namespace quarnelite::material::catalogue {

// The optical axis a material of an index model stands for.
enum class Axis : std::uint8_t { Isotropic = 0, Ordinary = 1, Extraordinary = 2 };
// "Isotropic", "Ordinary", "Extraordinary"; consumers name axes by the lower-case form.
std::string_view debug(Axis axis);

enum class EntryKind : std::uint8_t { Amorphous = 0, Semiconductor = 1, Ferroelectric = 2 };

// A model parameter: temperature ("T", "temperature", "K") or an alloy fraction
// ("x", its name, no unit). min <= default_value <= max.
struct Parameter {
  std::string symbol;
  std::string name;
  std::string unit;
  double min;
  double max;
  double default_value;  // used when the caller gives none
  bool operator==(const Parameter&) const = default;
};

// Coefficients as printed in the source: cells are display strings.
struct CoefficientTable {
  std::string title;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  bool operator==(const CoefficientTable&) const = default;
};

// Makes one material per axis of its model, in axis order, from a temperature
// (K) and a composition (mole fraction). The caller passes the user's value,
// else the parameter's default, else NaN; a builder ignores the argument of a
// parameter its model does not have. Range refusals come from the model
// functions (catalogue::models) unchanged. Stateless.
using Builder = Result<std::vector<Material>> (*)(double temperature_k, double composition);

// One published dispersion fit with what a user needs to judge it.
struct IndexModel {
  std::string id;    // unique over the catalogue: "brenvaud-1965", "wendaclo-2000-gaas"
  std::string name;  // display name: "Brenvaud 1965"
  std::vector<Axis> axes;
  std::string formula;  // LaTeX
  std::string legend;   // the symbols and units (text with $LaTeX$)
  std::vector<CoefficientTable> tables;
  std::string accuracy;
  std::vector<Source> sources;
  std::string sample;  // the measured sample, conditions, reasons for the range
  std::optional<Parameter> temperature;
  std::optional<Parameter> composition;
  Builder builder;
  // Shortest and longest valid vacuum wavelength (um) as shown to users;
  // both NaN when the reference construction failed.
  std::pair<double, double> range_um;
  bool is_default = false;  // marks the entry's default model
};

// One catalogue material.
struct Entry {
  std::string id;       // lower-case ASCII lookup key: "sio2", "linbo3-mgo"
  std::string name;     // "Fused silica"
  std::string formula;  // with Unicode subscripts: "SiO₂"
  std::string description;
  Crystal crystal;
  std::vector<IndexModel> models;  // catalogue order
  std::vector<Tensor> tensors;
  std::vector<Constant> constants;
  std::vector<Missing> missing;
  std::vector<Reference> references;
  EntryKind kind;
};

// The entry with exactly this id (byte for byte: no case folding, trimming or
// prefix matching; "si" finds silicon, never "si3n4"), or nothing. The
// catalogue is built on the first call and kept; each call copies one entry.
// Thread-safe.
std::optional<Entry> entry(std::string_view id);

// The first model with is_default set, else the first model. The one rule for
// both "no model named" and "is this model the default" (compare ids).
const IndexModel& default_model(const Entry& entry);

namespace entries {

// The eleven entries in catalogue order: sio2, si3n4, si, gaas, algaas, ingap,
// inp, aln, algan, linbo3, linbo3-mgo. Never fails.
std::vector<Entry> all();

// A temperature parameter: symbol "T", name "temperature", unit "K".
Parameter temperature(double min, double max, double default_value);

}  // namespace entries
}  // namespace quarnelite::material::catalogue
