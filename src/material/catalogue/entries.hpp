#pragma once
// The builders of the catalogue's entries and index-model families, used
// while entries::all() builds the catalogue. Internal to the catalogue.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "material/catalogue/catalogue.hpp"

namespace quarnelite::material::catalogue::entries {

// The eleven entries, one function each, in catalogue order.
Entry silica();
Entry silicon_nitride();
Entry silicon();
Entry gaas();
Entry algaas();
Entry ingap();
Entry inp();
Entry aln();
Entry algan();
Entry linbo3();
Entry linbo3_mgo();

// Family builders: one complete IndexModel per member.
// MgO:LiNbO3 temperature model, one axis ("tromvel-2008-e" / "-o").
IndexModel tromvel_model(bool extraordinary);
// AlGaAs below the gap, for GaAs alone (x = 0, no composition) or the alloy.
// Both members come with is_default set.
IndexModel wendaclo_model(bool gaas);
// InP at 298 or 77 K exactly; any other value panics ("298 or 77 K").
IndexModel glavorin_esplika_model(double temperature_k);
// AlN film: 0 Al-polar, anything else N-polar.
IndexModel domvasta_2015_model(std::size_t polarity);
// AlGaN film sample 1..9; any other value panics ("a sample of Table II").
IndexModel domvasta_2013_model(std::uint8_t sample);
// In0.49Ga0.51P above the gap (the tabulated n and k).
IndexModel kalputo_table_model();

// Ordinary then extraordinary LiNbO3 material from twelve coefficients: the
// extraordinary set (B1, C1, B2, C2, B3, C3; C in um^2), then the ordinary
// set. The first error is returned.
Result<std::vector<Material>> kavitra_pair(const std::array<double, 12>& coefficients, std::string_view location);

// Row makers.
using Row = std::vector<std::string>;
// One row (label, first, second) per label, zipped with the pairs.
std::vector<Row> labelled_rows(const std::vector<std::string_view>& labels,
                               const std::vector<std::array<std::string_view, 2>>& pairs);

// The range of the material a model function returns for fixed reference
// arguments, or (NaN, NaN) when it fails (the error is dropped).
std::pair<double, double> derived_range(const Result<Material>& material);

// A builder's single material as a list of one; errors pass unchanged.
Result<std::vector<Material>> wrap(Result<Material> material);
// The ordinary then the extraordinary material; the first error is returned.
Result<std::vector<Material>> wrap(Result<Material> ordinary, Result<Material> extraordinary);

}  // namespace quarnelite::material::catalogue::entries
