/*
 * Looks up catalogue entries and picks their default index model, and holds the helpers the
 * per-material files use while building entries. The first call to entry() builds the whole
 * catalogue once through all() and keeps it in a function-local static, and every later lookup
 * copies one entry out of it. The helpers turn a model function's Result<Material> into the one-
 * or two-material list a Builder returns. They also zip display labels with printed cells into
 * table rows, and reduce a reference material to its wavelength range, or to NaN when building it
 * failed.
 */
#include "material/catalogue/catalogue.hpp"

#include <limits>

#include "material/catalogue/entries.hpp"

namespace quarnelite::material::catalogue {

// The return after the switch covers a value cast into Axis that matches no enumerator, which then
// reads as "Isotropic".
std::string_view debug(Axis axis) {
  switch (axis) {
    case Axis::Isotropic: return "Isotropic";
    case Axis::Ordinary: return "Ordinary";
    case Axis::Extraordinary: return "Extraordinary";
  }
  return "Isotropic";
}

// A function-local static is initialised exactly once even when threads race on the first call, so
// later calls only read it. The lookup is a linear scan over eleven entries.
std::optional<Entry> entry(std::string_view id) {
  // Built once (about 0.4 ms: every text and the derived ranges' models);
  // the entries never change, so every lookup can copy from it.
  static const std::vector<Entry> catalogue = entries::all();
  for (const auto& e : catalogue)
    if (e.id == id) return e;
  return std::nullopt;
}

// The fallback reads front(), so the entry needs at least one model.
const IndexModel& default_model(const Entry& entry) {
  for (const auto& m : entry.models)
    if (m.is_default) return m;
  return entry.models.front();
}

namespace entries {

std::vector<Entry> all() {
  std::vector<Entry> out;
  // Matches the eleven push_backs below, so the vector never reallocates.
  out.reserve(11);
  out.push_back(silica());
  out.push_back(silicon_nitride());
  out.push_back(silicon());
  out.push_back(gaas());
  out.push_back(algaas());
  out.push_back(ingap());
  out.push_back(inp());
  out.push_back(aln());
  out.push_back(algan());
  out.push_back(linbo3());
  out.push_back(linbo3_mgo());
  return out;
}

Parameter temperature(double min, double max, double default_value) {
  return Parameter{"T", "temperature", "K", min, max, default_value};
}

// Stops at the shorter list, so surplus labels or pairs are dropped without error; four labels
// with four pairs give four rows of (label, value, ±).
std::vector<Row> labelled_rows(const std::vector<std::string_view>& labels,
                               const std::vector<std::array<std::string_view, 2>>& pairs) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < labels.size() && i < pairs.size(); ++i)
    rows.push_back({std::string(labels[i]), std::string(pairs[i][0]), std::string(pairs[i][1])});
  return rows;
}

std::pair<double, double> derived_range(const Result<Material>& material) {
  // A failed reference construction becomes (NaN, NaN), which is what IndexModel::range_um shows
  // for a failed construction; the error itself is dropped.
  if (!material) return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  return {material->shortest_um(), material->longest_um()};
}

Result<std::vector<Material>> wrap(Result<Material> material) {
  if (!material) return std::unexpected(std::move(material.error()));
  std::vector<Material> list;
  list.push_back(std::move(*material));
  return list;
}

// The ordinary result is checked first, so when both fail the caller sees the ordinary error, and
// the extraordinary one is never examined.
Result<std::vector<Material>> wrap(Result<Material> ordinary, Result<Material> extraordinary) {
  auto list = wrap(std::move(ordinary));
  if (!list) return list;
  if (!extraordinary) return std::unexpected(std::move(extraordinary.error()));
  list->push_back(std::move(*extraordinary));
  return list;
}

}  // namespace entries
}  // namespace quarnelite::material::catalogue
