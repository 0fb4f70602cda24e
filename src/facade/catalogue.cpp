/*
 * Resolves a caller's choices against the material catalogue and evaluates the chosen material.
 * material() picks the entry, then the model (named or default), then the axis position, runs only
 * that model's builder with the caller's or default temperature and composition, and returns the
 * material at that axis position. at_wavelengths wraps that choice for per-wavelength evaluation,
 * and materials() with model_info turns catalogue entries into plain records.
 */
#include "facade/catalogue.hpp"

#include <limits>

#include "error/try.hpp"
#include "format/quote.hpp"
#include "panic.hpp"
#include "text/ascii.hpp"
#include "units/units.hpp"

namespace quarnelite::facade {
namespace catalogue = material::catalogue;
namespace {

// Axis names are the lower-cased debug names, so an axis the caller gives is matched against
// exactly these lower-case spellings.
std::string axis_name(catalogue::Axis axis) { return text::ascii_lower(catalogue::debug(axis)); }

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// Finds the entry's reference with the source's key; when none matches, the bare key stands in for
// the citation.
std::string source_text(const catalogue::Entry& entry, const catalogue::Source& source) {
  for (const auto& reference : entry.references) {
    if (reference.key != source.key) continue;
    // A reference whose DOI is not known shows no empty "doi:" field.
    if (reference.doi.empty()) return reference.citation + ", " + source.location;
    return reference.citation + ", doi:" + reference.doi + ", " + source.location;
  }
  return source.key + ", " + source.location;
}

// The argument a builder gets for one parameter: the caller's value, else the
// model's default, else NaN.
double parameter_value(const std::optional<double>& given, const std::optional<catalogue::Parameter>& parameter) {
  // An explicit value wins even when the model has no such parameter; NaN reaches the builder only
  // when both are absent.
  if (given) return *given;
  if (parameter) return parameter->default_value;
  return std::numeric_limits<double>::quiet_NaN();
}

// Runs `evaluate(material, λ)` at every wavelength after the checks.
template <typename T, typename F>
Result<std::vector<T>> at_wavelengths(std::string_view id, std::span<const double> wavelengths_um,
                                      const IndexOptions& options, F evaluate) {
  // The material is chosen once, before any wavelength is looked at, so choice errors come before
  // wavelength errors, and the first bad wavelength ends the call with no partial list.
  QUARNELITE_ASSIGN_OR_RETURN(const auto chosen, material(id, options));
  std::vector<T> out;
  out.reserve(wavelengths_um.size());
  for (const double lambda : wavelengths_um) {
    // The wavelength's own validity is checked before the material's range, so a negative value
    // reports an invalid wavelength rather than OutsideValidity.
    QUARNELITE_RETURN_IF_ERROR(units::Wavelength::um(lambda));
    if (!chosen.covers(lambda))
      return std::unexpected(error::Error(
          error::OutsideValidity{chosen.name(), lambda, chosen.shortest_um(), chosen.longest_um()}));
    out.push_back(evaluate(chosen, lambda));
  }
  return out;
}

}  // namespace

IndexModelInfo model_info(const catalogue::Entry& entry, const catalogue::IndexModel& model) {
  IndexModelInfo info;
  info.id = model.id;
  info.name = model.name;
  info.is_default = model.id == catalogue::default_model(entry).id;
  for (const auto axis : model.axes) info.axes.push_back(axis_name(axis));
  info.range_um = model.range_um;
  if (model.temperature) info.temperature_k = model.temperature->default_value;
  if (model.composition) info.composition = model.composition->default_value;
  info.accuracy = model.accuracy;
  for (const auto& source : model.sources) info.sources.push_back(source_text(entry, source));
  return info;
}

std::vector<MaterialInfo> materials() {
  std::vector<MaterialInfo> out;
  for (const auto& entry : catalogue::entries::all()) {
    MaterialInfo info{entry.id, entry.name, entry.formula, {}};
    for (const auto& model : entry.models) info.models.push_back(model_info(entry, model));
    out.push_back(std::move(info));
  }
  return out;
}

Result<material::Material> material(std::string_view id, const IndexOptions& options) {
  const auto entry = catalogue::entry(id);
  if (!entry) {
    std::vector<std::string> ids;
    for (const auto& e : catalogue::entries::all()) ids.push_back(e.id);
    return error::invalid("material",
                          "no " + format::quoted(format::excerpt(id)) + " in the catalogue, which has " + joined(ids,
                                                                                                                 ", "));
  }

  // Points into entry->models, so it is used only while entry lives within this call.
  const catalogue::IndexModel* model = nullptr;
  if (options.model) {
    for (const auto& m : entry->models)
      if (m.id == *options.model) {
        model = &m;
        break;
      }
    if (!model) {
      std::vector<std::string> ids;
      for (const auto& m : entry->models) ids.push_back(m.id);
      return error::invalid("index model",
                            entry->id + " has no model " + format::quoted(format::excerpt(*options.model)) + ", only " +
                                               joined(ids, ", "));
    }
  } else {
    // Checked before default_model is called, so that call only ever sees an entry with at least
    // one model.
    if (entry->models.empty()) return error::invalid("index model", entry->id + " has no index model");
    model = &catalogue::default_model(*entry);
  }

  std::vector<std::string> axes;
  for (const auto axis : model->axes) axes.push_back(axis_name(axis));
  // Index of the chosen axis in model->axes and therefore in the builder's output; it stays 0 when
  // a one-axis model needs no axis named.
  std::size_t position = 0;
  if (!options.axis) {
    if (axes.size() != 1)
      return error::invalid("axis", model->name + " (" + entry->id + ") has the axes " + joined(axes, " and ") +
                                        ": choose one");
  } else {
    while (position < axes.size() && axes[position] != *options.axis) ++position;
    if (position == axes.size())
      return error::invalid("axis", model->name + " (" + entry->id + ") has the axes " + joined(axes, " and ") +
                                        ", not " + format::quoted(format::excerpt(*options.axis)));
  }

  QUARNELITE_ASSIGN_OR_RETURN(auto built, model->builder(parameter_value(options.temperature_k, model->temperature),
                                                         parameter_value(options.composition, model->composition)));
  // The builder must give at least one material per axis, indexed like the axes; fewer is treated
  // as a program error, not a user error.
  if (built.size() < axes.size())
    panic("the builder of " + model->id + " made " + std::to_string(built.size()) + " materials for " +
          std::to_string(axes.size()) + " axes");
  return std::move(built[position]);
}

Result<std::vector<std::complex<double>>> refractive_index(std::string_view id, std::span<const double> wavelengths_um,
                                                           const IndexOptions& options) {
  return at_wavelengths<std::complex<double>>(
      id, wavelengths_um, options,
      [](const material::Material& m, double lambda) { return m.model().index(lambda); });
}

Result<std::vector<double>> group_index(std::string_view id, std::span<const double> wavelengths_um,
                                        const IndexOptions& options) {
  return at_wavelengths<double>(id, wavelengths_um, options, [](const material::Material& m, double lambda) {
    const auto [n, slope] = m.model().index_and_slope(lambda);
    // Only real parts are used, so κ is dropped. Example: n = 1.5 and dn/dλ = -0.02 per um at λ =
    // 1.55 um give n_g = 1.5 + 1.55·0.02 = 1.531.
    return n.real() - lambda * slope.real();
  });
}

}  // namespace quarnelite::facade
