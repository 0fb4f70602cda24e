// Runs facade::vector_modes on a cross-section read as JSON from standard
// input and prints the modes as JSON, for the Python test that checks the
// extension module's vector_modes against the C++ records. Input keys:
// x_um, y_um, permittivity (row-major [re, im] pairs), wavelength_um, count,
// boundaries, pml_um, pml_strength. Complex values print as [re, im]; doubles
// with enough digits to read back exactly.
#include <complex>
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "facade/vector_modes.hpp"

int main() {
  using nlohmann::json;
  using Complex = std::complex<double>;
  const json in = json::parse(std::cin);
  std::vector<Complex> eps;
  for (const auto& pair : in.at("permittivity")) eps.emplace_back(pair.at(0).get<double>(), pair.at(1).get<double>());
  auto section = quarnelite::facade::CrossSection::make(in.at("x_um").get<std::vector<double>>(),
                                                        in.at("y_um").get<std::vector<double>>(), std::move(eps));
  section.boundaries = in.at("boundaries").get<std::array<std::string, 4>>();
  section.pml_um = in.at("pml_um").get<std::array<double, 4>>();
  section.pml_strength = in.at("pml_strength").get<double>();
  const auto modes = quarnelite::facade::vector_modes(section, in.at("wavelength_um").get<double>(),
                                                      in.at("count").get<std::size_t>(), std::nullopt,
                                                      quarnelite::run::Stop::make(std::nullopt));
  if (!modes || !*modes) {
    std::fprintf(stderr, "%s\n", modes ? "stopped" : modes.error().message().c_str());
    return 1;
  }
  const auto pairs = [](const std::vector<Complex>& values) {
    json out = json::array();
    for (const Complex& z : values) out.push_back({z.real(), z.imag()});
    return out;
  };
  json out = json::array();
  for (const auto& m : **modes)
    out.push_back({{"effective_index", {m.effective_index.real(), m.effective_index.imag()}},
                   {"te_fraction", m.te_fraction},
                   {"x_um", m.x_um},
                   {"y_um", m.y_um},
                   {"ex", pairs(m.ex)},
                   {"ey", pairs(m.ey)},
                   {"ez", pairs(m.ez)},
                   {"hx", pairs(m.hx)},
                   {"hy", pairs(m.hy)},
                   {"hz", pairs(m.hz)}});
  std::puts(out.dump().c_str());
}
