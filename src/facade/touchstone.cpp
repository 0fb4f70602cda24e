#include "facade/touchstone.hpp"

#include <limits>

#include <fmt/format.h>

#include "circuit/spectrum.hpp"
#include "compact/touchstone.hpp"
#include "format/quote.hpp"
#include "panic.hpp"
#include "text/ascii.hpp"

namespace quarnelite::facade {

using compact::touchstone::Touchstone;

Result<Convention> parse_convention(std::string_view name) {
  const std::string lower = text::ascii_lower(name);
  if (lower == "physics") return Convention::Physics;
  if (lower == "engineering") return Convention::Engineering;
  return error::invalid("time convention",
                        fmt::format("is \"physics\" (e^(-iwt), quarnelite's) or \"engineering\" (e^(+jwt), most RF "
                                    "tools'), not {}",
                                    format::quoted(format::excerpt(name))));
}

Result<Spectrum> read_touchstone(std::string_view path, std::string_view convention) {
  const auto chosen = parse_convention(convention);
  if (!chosen) return std::unexpected(chosen.error());
  // Straight into the flat record, as Touchstone::spectrum would convert
  // it, without a matrix per frequency: at hundreds of MB the allocations
  // and copies cost more than the parse.
  // A frequency without a wavelength (0 Hz) is refused at its line.
  auto data = Touchstone::read_flat(path, compact::touchstone::Frequencies::WithWavelengths);
  if (!data) return std::unexpected(data.error());
  const Touchstone& record = data->record;
  if (auto ok = record.only_s_parameters(); !ok) return std::unexpected(ok.error());
  std::vector<std::complex<double>>& s = data->values;
  if (*chosen == Convention::Engineering)
    for (std::complex<double>& z : s) z = {z.real(), -z.imag()};
  if (auto ok = circuit::SMatrix::all_finite(s); !ok) return std::unexpected(ok.error());
  // Every frequency becomes its wavelength in place.
  std::vector<double>& wavelength_um = data->record.frequencies;
  for (double& x : wavelength_um) {
    const auto w = compact::touchstone::wavelength_of(x);
    if (!w) return std::unexpected(w.error());
    x = w->value();
  }
  const std::size_t n = record.references.size();
  if (s.size() != wavelength_um.size() * n * n) panic("a flat Touchstone read whose values don't fill its matrices");
  Spectrum out;
  out.ports = compact::touchstone::port_names(n);
  out.wavelength_um = std::move(wavelength_um);
  out.s = std::move(s);
  return out;
}

Status write_touchstone(std::string_view path, const Spectrum& spectrum, std::string_view convention,
                        std::optional<std::uint64_t> significant_digits) {
  const auto chosen = parse_convention(convention);
  if (!chosen) return std::unexpected(chosen.error());
  const auto library = spectrum.to_library();
  if (!library) return std::unexpected(library.error());
  const auto data = Touchstone::from_spectrum(*library, *chosen == Convention::Engineering);
  if (!data) return std::unexpected(data.error());
  std::optional<unsigned> digits;
  if (significant_digits) {
    // A count beyond the writer's unsigned range is refused as the writer
    // refuses 18, showing the count given rather than a wrapped one.
    if (*significant_digits > std::numeric_limits<unsigned>::max())
      return error::invalid("touchstone precision",
                            fmt::format("takes 1 to 17 significant digits, not {}", *significant_digits));
    digits = static_cast<unsigned>(*significant_digits);
  }
  return data->write_file(path, digits);
}

}  // namespace quarnelite::facade
