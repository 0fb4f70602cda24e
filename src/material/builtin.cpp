// The three materials built into the library without the catalogue.
#include <vector>

#include "material/material.hpp"
#include "panic.hpp"

namespace quarnelite::material {
namespace {

// Every built-in data set comes from the public refractive-index database;
// its name, licence and reference precede the data set's path.
constexpr const char* database =
    "refractiveindex.info database of optical constants (M. N. Polyanskiy, Sci. Data 11, 94 (2024)), CC0 1.0";

// Joins the database line, ": " and the data set's path, so each transcription names both the
// database and the file.
std::string transcription(const char* path) { return std::string(database) + ": " + path; }

}  // namespace

Material silicon_nitride() {
  // n^2 = 1 + 3.0249 l^2/(l^2 - 0.1353406^2) + 40314 l^2/(l^2 - 1239.842^2).
  Sellmeier model{{{3.0249, 0.1353406}, {40314.0, 1239.842}}, 1.0};
  // The empty first field is the one where silica and silicon give their temperature in K (293.15
  // and 293.0).
  Provenance provenance{
      std::nullopt,
      "K. Luke, Y. Okawachi, M. R. E. Lamont, A. L. Gaeta, M. Lipson, Opt. Lett. 40, 4823-4826 (2015)",
      "10.1364/OL.40.004823",
      transcription("main/Si3N4/nk/Dormaze.yml"),
      "Eq. (1), checked against the paper; 340 nm LPCVD Si3N4 annealed at 1200 C, on 3.1 um of thermal SiO2 on "
      "silicon",
  };
  // The range of 0.31 to 5.504 um goes to make with the model, and make may refuse it. expect
  // states that it doesn't, before the result is dereferenced.
  auto material = Material::make("Si3N4", std::move(model), std::move(provenance), 0.31, 5.504);
  expect(material.has_value(), "the built-in silicon nitride is valid");
  return std::move(*material);
}

Material silica() {
  // Three (strength, resonance wavelength in um) pairs with the constant 1, in the form of the
  // silicon nitride formula above. The first term is 0.6961663 l^2/(l^2 - 0.0684043^2).
  Sellmeier model{{{0.6961663, 0.0684043}, {0.4079426, 0.1162414}, {0.8974794, 9.896161}}, 1.0};
  Provenance provenance{
      293.15,
      "I. H. Malitson, J. Opt. Soc. Am. 55, 1205-1209 (1965)",
      "10.1364/JOSA.55.001205",
      transcription("main/SiO2/nk/Brenvaud.yml"),
      "fused silica, Eq. (1), checked against the paper; fit residual 10.5e-6 on average; thermal and deposited "
      "oxides differ slightly",
  };
  // The range of 0.21 to 3.71 um again passes through make's checks.
  auto material = Material::make("SiO2", std::move(model), std::move(provenance), 0.21, 3.71);
  expect(material.has_value(), "the built-in silica is valid");
  return std::move(*material);
}

Material silicon() {
  // Table 1 of the source at 293 K: wavelength (um), n.
  static constexpr double samples[][2] = {
      {1.2, 3.5167},  {1.22, 3.5133}, {1.24, 3.5102}, {1.26, 3.5072}, {1.28, 3.5043}, {1.3, 3.5016},
      {1.32, 3.499},  {1.34, 3.4965}, {1.36, 3.4941}, {1.38, 3.4918}, {1.4, 3.4896},  {1.45, 3.4845},
      {1.5, 3.4799},  {1.55, 3.4757}, {1.6, 3.4719},  {1.65, 3.4684}, {1.7, 3.4653},  {1.8, 3.4597},
      {1.9, 3.455},   {2.0, 3.451},   {2.25, 3.4431}, {2.5, 3.4375},  {2.75, 3.4334}, {3.0, 3.4302},
      {4.0, 3.4229},  {5.0, 3.4195},  {6.0, 3.4177},  {7.0, 3.4165},  {8.0, 3.4158},  {9.0, 3.4153},
      {10.0, 3.415},  {11.0, 3.4147}, {12.0, 3.4145}, {13.0, 3.4144}, {14.0, 3.4142},
  };
  // The sample pairs are split into parallel wavelength and index vectors, keeping the table's
  // ascending order for Table::make.
  std::vector<double> wavelengths, n;
  for (const auto& [w, value] : samples) {
    wavelengths.push_back(w);
    n.push_back(value);
  }
  // The third argument is left empty, and make may still refuse the table, which expect rules out
  // for these values.
  auto table = Table::make(std::move(wavelengths), std::move(n), std::nullopt);
  expect(table.has_value(), "the built-in silicon table is valid");
  // 293.0 K is the temperature of the table's measurements.
  Provenance provenance{
      293.0,
      "H. H. Li, J. Phys. Chem. Ref. Data 9, 561-658 (1980)",
      "10.1063/1.555624",
      transcription("main/Si/nk/Tesmor-293K.yml"),
      "crystalline silicon; Table 1, 293 K, checked against the paper; uncertainty \u00b12e-4 (Tesmor)",
  };
  // The range is the table's own ends, so it is assembled without the checks.
  return Material(std::move(provenance), "Si", Model(std::move(*table)), 1.2, 14.0);
}

}  // namespace quarnelite::material
