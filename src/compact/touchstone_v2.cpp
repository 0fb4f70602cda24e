// The Version 2.0 grammar: version line, option line, [Number of Ports], the
// keyword section, network data in Full, Lower or Upper layout, noise data
// and the optional [End].
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "compact/touchstone.hpp"
#include "compact/touchstone_reader.hpp"
#include "format/number.hpp"
#include "text/ascii.hpp"
#include "text/whitespace.hpp"

namespace quarnelite::compact::touchstone {
namespace {

bool starts(const Line& line, char c) { return line.text.front() == c; }

}  // namespace

std::pair<std::string, std::string_view> keyword(std::string_view line) {
  if (line.empty() || line.front() != '[') return {std::string(), line};
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return {std::string(), line};
  std::string normal;
  for_each_token(line.substr(1, close - 1), [&](std::string_view word) {
    if (!normal.empty()) normal.push_back(' ');
    normal += text::ascii_lower(word);
    return true;
  });
  return {std::move(normal), line.substr(close + 1)};
}

std::string_view keyword_name(std::string_view line) {
  if (line.empty() || line.front() != '[') return line;
  const std::size_t close = line.find(']');
  return close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
}

Matrix unpack(std::span<const Complex> values, std::size_t n, MatrixFormat layout, bool order12_21) {
  return unpack_elements(n, layout, order12_21, [&](std::size_t k) { return values[k]; });
}

Result<Touchstone> Reader::version_two(std::optional<std::uint64_t> ports) const {
  // 1. [Version] 2.0
  const Line& version = lines[0];
  {
    const auto [word, rest] = keyword(version.text);
    if (word != "version")
      return error(version.number, "a Version 2.0 file starts with [Version] 2.0 (a Version 1 file with its option line)");
    const std::string_view v = text::trim(rest);
    if (v != "2.0") return error(version.number, fmt::format("the only version is 2.0, not \"{}\"", v));
  }
  // 2. The option line.
  if (lines.size() < 2 || !starts(lines[1], '#')) return error(version.number + 1, "[Version] is followed by the option line (#)");
  const Line& option_line = lines[1];
  auto options = this->options(option_line);
  if (!options) return std::unexpected(std::move(options.error()));
  // 3. [Number of Ports]
  if (lines.size() < 3) return end_error("[Number of Ports] is missing");
  const Line& ports_line = lines[2];
  std::uint64_t n;
  {
    const auto [word, rest] = keyword(ports_line.text);
    if (word != "number of ports") return error(ports_line.number, "the option line is followed by [Number of Ports]");
    const std::string_view count = text::trim(rest);
    const auto parsed = positive_count(count);
    if (!parsed)
      return error(ports_line.number, fmt::format("[Number of Ports] takes a positive integer, not \"{}\"", count));
    n = *parsed;
    if (ports && *ports != n)
      return error(ports_line.number, fmt::format("[Number of Ports] is {}, but {} ports were expected", n, *ports));
  }
  if ((options->parameter == Parameter::H || options->parameter == Parameter::G) && n != 2)
    return error(option_line.number, "H- and G-parameters are defined for 2 ports only");

  // 5. The keyword section.
  std::optional<std::vector<double>> references;
  MatrixFormat layout = MatrixFormat::Full;
  std::optional<TwoPortOrder> order;
  std::optional<std::uint64_t> frequency_count, noise_count;
  std::size_t i = 3;
  std::size_t network_line = 0;
  for (;;) {
    if (i >= lines.size()) return end_error("[Network Data] is missing");
    const Line& line = lines[i];
    if (starts(line, '#')) {
      ++i;
      continue;
    }
    if (!starts(line, '[')) return error(line.number, "data before [Network Data]");
    const auto [word, rest] = keyword(line.text);
    if (word == "version" || word == "number of ports")
      return error(line.number, fmt::format("[{}] appears twice", keyword_name(line.text)));
    if (word == "reference") {
      if (references) return error(line.number, "[Reference] appears twice");
      std::vector<double> list;
      std::optional<error::Error> failure;
      for_each_token(rest, [&](std::string_view token) {
        auto v = number(line.number, token);
        if (!v) {
          failure = std::move(v.error());
          return false;
        }
        list.push_back(*v);
        return true;
      });
      if (failure) return std::unexpected(std::move(*failure));
      ++i;
      while (list.size() < n && i < lines.size() && !starts(lines[i], '[') && !starts(lines[i], '#')) {
        if (auto ok = numbers(lines[i], list); !ok) return std::unexpected(std::move(ok.error()));
        ++i;
      }
      if (list.size() != n)
        return error(line.number, fmt::format("[Reference] needs one resistance per port: {}, not {}", n, list.size()));
      for (double r : list)
        if (!(r > 0)) return error(line.number, "reference resistances are positive, not " + num(r));
      references = std::move(list);
      continue;
    }
    if (word == "matrix format") {
      const std::string value = text::ascii_lower(text::trim(rest));
      if (value == "full") layout = MatrixFormat::Full;
      else if (value == "lower") layout = MatrixFormat::Lower;
      else if (value == "upper") layout = MatrixFormat::Upper;
      else return error(line.number, fmt::format("[Matrix Format] is Full, Lower or Upper, not \"{}\"", value));
    } else if (word == "two-port data order" || word == "two-port order") {
      if (n != 2) return error(line.number, "[Two-Port Data Order] is only for 2 ports");
      if (order) return error(line.number, "[Two-Port Data Order] appears twice");
      const std::string_view value = text::trim(rest);
      if (value == "12_21") order = TwoPortOrder::Order12_21;
      else if (value == "21_12") order = TwoPortOrder::Order21_12;
      else return error(line.number, fmt::format("[Two-Port Data Order] is 12_21 or 21_12, not \"{}\"", value));
    } else if (word == "number of frequencies") {
      const std::string_view value = text::trim(rest);
      frequency_count = positive_count(value);
      if (!frequency_count)
        return error(line.number,
                     fmt::format("{} takes an integer greater than 0, not \"{}\"", "[Number of Frequencies]", value));
    } else if (word == "number of noise frequencies") {
      if (n != 2) return error(line.number, "noise parameters are only for 2 ports");
      const std::string_view value = text::trim(rest);
      noise_count = positive_count(value);
      if (!noise_count)
        return error(line.number, fmt::format("{} takes an integer greater than 0, not \"{}\"",
                                              "[Number of Noise Frequencies]", value));
    } else if (word == "mixed-mode order") {
      return error(line.number, "mixed-mode data ([Mixed-Mode Order]) isn't supported");
    } else if (word == "begin information") {
      ++i;
      while (i < lines.size() && keyword(lines[i].text).first != "end information") ++i;
      if (i >= lines.size()) return end_error("[Begin Information] has no [End Information]");
    } else if (word == "network data") {
      if (!text::trim(rest).empty())
        return error(line.number, "network data starts on the line after [Network Data]");
      network_line = i;
      break;
    } else {
      return error(line.number, fmt::format("unknown keyword [{}]", keyword_name(line.text)));
    }
    ++i;
  }
  // 6. Closing the keyword section.
  if (!frequency_count) return error(version.number, "[Number of Frequencies] is required in Version 2.0");
  if (n == 2 && !order) return error(version.number, "a 2-port Version 2.0 file needs [Two-Port Data Order]");
  if (n != 2) order = TwoPortOrder::Order21_12;
  std::uint64_t elements;
  if (layout == MatrixFormat::Full) {
    if (n > 3037000499ULL) return name_error(fmt::format("[Number of Ports] {} is more than any file can hold", n));
    elements = n * n;
  } else {
    // n(n + 1) must stay below 2^64.
    if (n >= 4294967296ULL) return name_error(fmt::format("[Number of Ports] {} is more than any file can hold", n));
    elements = n * (n + 1) / 2;
  }
  const std::uint64_t per_frequency = 2 * elements + 1;
  const std::uint64_t count = *frequency_count;
  const double unit = factor(options->unit);

  // 7. Network data; nothing is reserved from the declared counts. A line's
  // values go straight to the current frequency's buffer.
  Touchstone out;
  std::vector<double> buffer, row;
  i = network_line + 1;
  // Every frequency starts a line: the lines left bound the count.
  const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(count, lines.size() - i));
  out.frequencies.reserve(most);
  out.matrices.reserve(most);
  const bool order12_21 = *order == TwoPortOrder::Order12_21;
  const NumberFormat format = options->format;
  while (out.frequencies.size() < count) {
    if (i >= lines.size())
      return end_error(fmt::format("[Number of Frequencies] is {}, but the data stops after {}", count,
                                   out.frequencies.size()));
    const Line& line = lines[i];
    if (starts(line, '['))
      return error(line.number, fmt::format("[Number of Frequencies] is {}, but the data stops after {}{}", count,
                                            out.frequencies.size(), buffer.empty() ? "" : " and part of the next"));
    const std::size_t start = buffer.size();
    if (auto ok = numbers(line, buffer); !ok) return std::unexpected(std::move(ok.error()));
    if (start == 0 && !buffer.empty()) {
      const double f = buffer[0];
      if (f < 0) return error(line.number, "a frequency can't be negative, got " + num(f));
      if (!out.frequencies.empty() && f * unit <= out.frequencies.back())
        return error(line.number, fmt::format("frequencies must increase, but {} follows {}", num(f),
                                              num(out.frequencies.back() / unit)));
    }
    if (buffer.size() >= per_frequency) {
      const double* values = buffer.data() + 1;
      out.frequencies.push_back(buffer[0] * unit);
      out.matrices.push_back(unpack_elements(static_cast<std::size_t>(n), layout, order12_21, [&](std::size_t e) {
        return pair_value(format, values[2 * e], values[2 * e + 1]);
      }));
      // A frequency ends its line: what follows on it is a fault.
      if (buffer.size() > per_frequency) {
        if (out.frequencies.size() == count)
          return error(line.number, fmt::format("more data than [Number of Frequencies] {}", count));
        return error(line.number, "each frequency's data starts on a new line, with the frequency");
      }
      buffer.clear();
    }
    ++i;
  }
  // 8. Noise data.
  if (noise_count) {
    if (i >= lines.size()) return end_error("[Number of Noise Frequencies] is given, but [Noise Data] is missing");
    const Line& line = lines[i];
    if (keyword(line.text).first != "noise data") {
      if (starts(line, '['))
        return error(line.number, fmt::format("[Number of Noise Frequencies] is given, so [Noise Data] follows the "
                                              "network data, not [{}]",
                                              keyword_name(line.text)));
      return error(line.number, fmt::format("more data than [Number of Frequencies] {}", count));
    }
    ++i;
    std::uint64_t read = 0;
    while (read < *noise_count) {
      if (i >= lines.size() || starts(lines[i], '['))
        return end_error(fmt::format("[Number of Noise Frequencies] is {}, but the noise data stops after {}",
                                     *noise_count, read));
      row.clear();
      if (auto ok = numbers(lines[i], row); !ok) return std::unexpected(std::move(ok.error()));
      if (row.size() != 5)
        return error(lines[i].number, fmt::format("a line of noise parameters has 5 values, not {}", row.size()));
      ++read;
      ++i;
    }
  }
  // 9. The rest: only [End], then nothing.
  if (i < lines.size()) {
    const Line& line = lines[i];
    if (keyword(line.text).first == "end") {
      if (i + 1 < lines.size()) return error(lines[i + 1].number, "nothing but comments may follow [End]");
    } else if (starts(line, '[')) {
      return error(line.number, fmt::format("[{}] can't follow the data", keyword_name(line.text)));
    } else if (noise_count) {
      return error(line.number, "more noise data than [Number of Noise Frequencies]");
    } else {
      return error(line.number, fmt::format("more data than [Number of Frequencies] {}", count));
    }
  }
  out.references = references ? std::move(*references)
                              : std::vector<double>(static_cast<std::size_t>(n), options->reference);
  out.noise_frequencies = noise_count.value_or(0);
  out.version = Version::Two;
  out.two_port_order = *order;
  out.matrix_format = layout;
  out.format = options->format;
  out.unit = options->unit;
  out.parameter = options->parameter;
  return out;
}

}  // namespace quarnelite::compact::touchstone
