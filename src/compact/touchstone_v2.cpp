// The Version 2.0 grammar: version line, option line, [Number of Ports], the
// keyword section, network data in Full, Lower or Upper layout, noise data
// and the optional [End].
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "compact/touchstone.hpp"
#include "compact/touchstone_reader.hpp"
#include "error/try.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"
#include "text/ascii.hpp"
#include "text/whitespace.hpp"

namespace quarnelite::compact::touchstone {
namespace {

// Line text is never empty, so front() is always readable; this looks at the first character only.
bool starts(const Line& line, char c) { return line.text.front() == c; }

}  // namespace

// Returns the bracketed name in lower case, with each run of white space inside it turned into one
// space, plus the text after the "]". For example, "[ Number   of PORTS ] 2" gives ("number of
// ports", " 2"). A line without "[" first, or without a closing "]", gives an empty word and the
// whole line, which then matches no keyword.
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

// The name as written, for messages: case and spacing are kept, and an unclosed bracket yields
// everything after the "[".
std::string_view keyword_name(std::string_view line) {
  if (line.empty() || line.front() != '[') return line;
  const std::size_t close = line.find(']');
  return close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
}

// The values are already complex and in file order. The span must hold the layout's element count:
// n² for Full, n(n + 1)/2 for Lower or Upper.
Matrix unpack(std::span<const Complex> values, std::size_t n, MatrixFormat layout, bool order12_21) {
  return unpack_elements(n, layout, order12_21, [&](std::size_t k) { return values[k]; });
}

namespace {

// "[Version] 2.0" on the first line.
Status version_line(const Reader& r) {
  // The word is compared case-insensitively through keyword(), but the version itself must be
  // exactly "2.0" once trimmed, so "2" or "2.00" is refused.
  const Line& version = r.lines[0];
  const auto [word, rest] = keyword(version.text);
  if (word != "version")
    return r.error(version.number, "a Version 2.0 file starts with [Version] 2.0 (a Version 1 file with its option line)");
  const std::string_view v = text::trim(rest);
  if (v != "2.0") return r.error(version.number, fmt::format("the only version is 2.0, not \"{}\"",
                                                             format::excerpt(v)));
  return {};
}

// "[Number of Ports] n" on the third line, matching the expected count.
Result<std::uint64_t> number_of_ports(const Reader& r, std::optional<std::uint64_t> ports) {
  if (r.lines.size() < 3) return r.end_error("[Number of Ports] is missing");
  const Line& ports_line = r.lines[2];
  const auto [word, rest] = keyword(ports_line.text);
  if (word != "number of ports") return r.error(ports_line.number, "the option line is followed by [Number of Ports]");
  const std::string_view count = text::trim(rest);
  const auto parsed = positive_count(count);
  if (!parsed)
    return r.error(ports_line.number, fmt::format("[Number of Ports] takes a positive integer, not \"{}\"",
                                                  format::excerpt(count)));
  // A port count from the caller must agree with the declared one; without it, the declared count
  // is taken as it stands.
  if (ports && *ports != *parsed)
    return r.error(ports_line.number,
                   fmt::format("[Number of Ports] is {}, but {} ports were expected", *parsed, *ports));
  return *parsed;
}

// What the keyword section between [Number of Ports] and [Network Data] sets.
struct Keywords {
  // Unset until a [Reference] line is read; once set, a second one is refused.
  std::optional<std::vector<double>> references;
  MatrixFormat layout = MatrixFormat::Full;
  // Unset until [Two-Port Data Order]; values_per_frequency sets it for any count other than 2
  // ports, so it is always set once the data is read.
  std::optional<TwoPortOrder> order;
  std::optional<std::uint64_t> frequency_count, noise_count;
  // An index into r.lines, not a file line number.
  std::size_t network_line = 0;  // the [Network Data] line
};

// [Reference]: one resistance per port, on its line and the lines after it;
// `i` moves past them.
Result<std::vector<double>> reference_list(const Reader& r, const Line& line, std::string_view rest, std::uint64_t n,
                                           std::size_t& i) {
  // Takes the tokens on the keyword line first, then whole following lines while fewer than n
  // values are held and no "[" or "#" line is reached. For n = 3, "[Reference] 50" followed by "75
  // 100" gives three values, and the next line is left unread. A line holding more than the
  // remainder overshoots n and fails the size check below.
  std::vector<double> list;
  std::optional<error::Error> failure;
  for_each_token(rest, [&](std::string_view token) {
    auto v = r.number(line.number, token);
    if (!v) {
      failure = std::move(v.error());
      return false;
    }
    list.push_back(*v);
    return true;
  });
  if (failure) return std::unexpected(std::move(*failure));
  // Moves past the keyword line before the continuation lines. This leaves i at the first unread
  // line, so keyword_section carries on from there.
  ++i;
  while (list.size() < n && i < r.lines.size() && !starts(r.lines[i], '[') && !starts(r.lines[i], '#')) {
    QUARNELITE_RETURN_IF_ERROR(r.numbers(r.lines[i], list));
    ++i;
  }
  if (list.size() != n)
    return r.error(line.number, fmt::format("[Reference] needs one resistance per port: {}, not {}", n, list.size()));
  // Zero and negative resistances are refused; the error names the first one found.
  for (double x : list)
    if (!(x > 0)) return r.error(line.number, "reference resistances are positive, not " + num(x));
  return list;
}

// One keyword line other than [Reference] and [Network Data]; `i` is at it
// and moves past what it spans ([Begin Information] up to its end).
Status keyword_line(const Reader& r, const Line& line, std::string_view word, std::string_view rest, std::uint64_t n,
                    Keywords& k, std::size_t& i) {
  // The value is lower-cased, so "FULL" and "Lower" are accepted.
  if (word == "matrix format") {
    const std::string value = text::ascii_lower(text::trim(rest));
    if (value == "full") k.layout = MatrixFormat::Full;
    else if (value == "lower") k.layout = MatrixFormat::Lower;
    else if (value == "upper") k.layout = MatrixFormat::Upper;
    else return r.error(line.number, fmt::format("[Matrix Format] is Full, Lower or Upper, not \"{}\"",
                                                 format::excerpt(value)));
  } else if (word == "two-port data order" || word == "two-port order") {
    // Both spellings of the keyword reach this branch. It is refused for any count other than 2
    // ports, and refused when it appears a second time.
    if (n != 2) return r.error(line.number, "[Two-Port Data Order] is only for 2 ports");
    if (k.order) return r.error(line.number, "[Two-Port Data Order] appears twice");
    const std::string_view value = text::trim(rest);
    if (value == "12_21") k.order = TwoPortOrder::Order12_21;
    else if (value == "21_12") k.order = TwoPortOrder::Order21_12;
    else return r.error(line.number, fmt::format("[Two-Port Data Order] is 12_21 or 21_12, not \"{}\"",
                                                 format::excerpt(value)));
  } else if (word == "number of frequencies") {
    const std::string_view value = text::trim(rest);
    k.frequency_count = positive_count(value);
    if (!k.frequency_count)
      return r.error(line.number,
                     fmt::format("{} takes an integer greater than 0, not \"{}\"", "[Number of Frequencies]",
                                 format::excerpt(value)));
  } else if (word == "number of noise frequencies") {
    if (n != 2) return r.error(line.number, "noise parameters are only for 2 ports");
    const std::string_view value = text::trim(rest);
    k.noise_count = positive_count(value);
    if (!k.noise_count)
      return r.error(line.number, fmt::format("{} takes an integer greater than 0, not \"{}\"",
                                              "[Number of Noise Frequencies]", format::excerpt(value)));
  } else if (word == "mixed-mode order") {
    return r.error(line.number, "mixed-mode data ([Mixed-Mode Order]) isn't supported");
  } else if (word == "begin information") {
    // Lines up to [End Information] are skipped unread, including numbers and other bracketed
    // lines. i stops on the [End Information] line, and the ++i below steps past it.
    ++i;
    while (i < r.lines.size() && keyword(r.lines[i].text).first != "end information") ++i;
    if (i >= r.lines.size()) return r.end_error("[Begin Information] has no [End Information]");
  } else {
    return r.error(line.number, fmt::format("unknown keyword [{}]", format::excerpt(keyword_name(line.text))));
  }
  // Every accepted keyword moves i past its own line, so the section loop never sees the same line
  // twice.
  ++i;
  return {};
}

// The keyword section, from the fourth line up to [Network Data].
Result<Keywords> keyword_section(const Reader& r, std::uint64_t n) {
  Keywords k;
  // Starts after the version, option and port lines.
  std::size_t i = 3;
  for (;;) {
    if (i >= r.lines.size()) return r.end_error("[Network Data] is missing");
    const Line& line = r.lines[i];
    // Further option lines are passed over without being parsed.
    if (starts(line, '#')) {
      ++i;
      continue;
    }
    if (!starts(line, '[')) return r.error(line.number, "data before [Network Data]");
    const auto [word, rest] = keyword(line.text);
    if (word == "version" || word == "number of ports")
      return r.error(line.number, fmt::format("[{}] appears twice", format::excerpt(keyword_name(line.text))));
    if (word == "reference") {
      if (k.references) return r.error(line.number, "[Reference] appears twice");
      // reference_list moves i itself, so the loop continues without its own step.
      QUARNELITE_ASSIGN_OR_RETURN(k.references, reference_list(r, line, rest, n, i));
      continue;
    }
    if (word == "network data") {
      // Values on the keyword's own line are refused rather than read as data.
      if (!text::trim(rest).empty())
        return r.error(line.number, "network data starts on the line after [Network Data]");
      // i is left on the keyword; network_data starts one line after network_line.
      k.network_line = i;
      return k;
    }
    QUARNELITE_RETURN_IF_ERROR(keyword_line(r, line, word, rest, n, k, i));
  }
}

// What the keywords must settle before the data: the frequency count, the
// 2-port order; the values per frequency (2 per element, plus the
// frequency), refused where the element count cannot be held.
Result<std::uint64_t> values_per_frequency(const Reader& r, Keywords& k, std::uint64_t n) {
  const Line& version = r.lines[0];
  // No line holds the missing keyword, so the error points at the version line.
  if (!k.frequency_count) return r.error(version.number, "[Number of Frequencies] is required in Version 2.0");
  if (n == 2 && !k.order) return r.error(version.number, "a 2-port Version 2.0 file needs [Two-Port Data Order]");
  // For counts other than 2 ports, keyword_line never sets an order. It is fixed here so that
  // later code can dereference it.
  if (n != 2) k.order = TwoPortOrder::Order21_12;
  std::uint64_t elements;
  if (k.layout == MatrixFormat::Full) {
    // n ≤ 3037000499 keeps n² below 2^63, so 2n² + 1 still fits in 64 bits.
    if (n > 3037000499ULL) return r.name_error(fmt::format("[Number of Ports] {} is more than any file can hold", n));
    elements = n * n;
  } else {
    // n(n + 1) must stay below 2^64.
    if (n >= 4294967296ULL) return r.name_error(fmt::format("[Number of Ports] {} is more than any file can hold", n));
    // For n < 2^32, n(n + 1) fits in 64 bits, and so does the returned n(n + 1) + 1. For example,
    // 3 ports give 19 values per frequency in Full layout and 13 in Lower or Upper.
    elements = n * (n + 1) / 2;
  }
  return 2 * elements + 1;
}

// The network data after [Network Data] into `out`; nothing is reserved
// from the declared counts. A line's values go straight to the current
// frequency's buffer. `i` ends after the data.
Status network_data(const Reader& r, const Keywords& k, const Options& options, std::uint64_t n,
                    std::uint64_t per_frequency, Touchstone& out, std::size_t& i) {
  const std::vector<Line>& lines = r.lines;
  const std::uint64_t count = *k.frequency_count;
  const double unit = factor(options.unit);
  std::vector<double> buffer;
  i = k.network_line + 1;
  // Every frequency starts a line: the lines left bound the count.
  const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(count, lines.size() - i));
  out.frequencies.reserve(most);
  r.reserve(out, most, n);
  // The order only changes the unpacking for 2 ports in Full layout; for any other case
  // unpack_with reads rows in order.
  const bool order12_21 = *k.order == TwoPortOrder::Order12_21;
  const NumberFormat format = options.format;
  while (out.frequencies.size() < count) {
    if (i >= lines.size())
      return r.end_error(fmt::format("[Number of Frequencies] is {}, but the data stops after {}", count,
                                     out.frequencies.size()));
    const Line& line = lines[i];
    // A keyword line inside the data ends it early. The message adds "and part of the next" when a
    // frequency was left half read.
    if (starts(line, '['))
      return r.error(line.number, fmt::format("[Number of Frequencies] is {}, but the data stops after {}{}", count,
                                              out.frequencies.size(), buffer.empty() ? "" : " and part of the next"));
    const std::size_t start = buffer.size();
    QUARNELITE_RETURN_IF_ERROR(r.numbers(line, buffer));
    // The first values of a new frequency. The frequency is checked on its own line, before any
    // continuation line is read. Increase is compared in Hz, and equal frequencies are refused.
    if (start == 0 && !buffer.empty()) {
      const double f = buffer[0];
      if (auto bad = r.bad_frequency(f, unit)) return r.error(line.number, std::move(*bad));
      if (!out.frequencies.empty() && f * unit <= out.frequencies.back())
        return r.error(line.number, fmt::format("frequencies must increase, but {} follows {}", num(f),
                                                num(out.frequencies.back() / unit)));
    }
    // The frequency is complete once the buffer holds per_frequency values. For 2 ports in Full
    // layout that is 9 values: a line of 9 is stored, while a line of 11 stores the frequency and
    // then fails below.
    if (buffer.size() >= per_frequency) {
      const double* values = buffer.data() + 1;
      out.frequencies.push_back(buffer[0] * unit);
      r.store(out, static_cast<std::size_t>(n), k.layout, order12_21, [&](std::size_t e) {
        return pair_value(format, values[2 * e], values[2 * e + 1]);
      });
      // A frequency ends its line: what follows on it is a fault.
      if (buffer.size() > per_frequency) {
        if (out.frequencies.size() == count)
          return r.error(line.number, fmt::format("more data than [Number of Frequencies] {}", count));
        return r.error(line.number, "each frequency's data starts on a new line, with the frequency");
      }
      // Clearing the buffer makes the next line start a new frequency at start == 0.
      buffer.clear();
    }
    ++i;
  }
  return {};
}

// [Noise Data] and its lines of five values, when a noise count was given;
// `i` ends after them.
Status noise_data(const Reader& r, const Keywords& k, std::size_t& i) {
  // Without a noise count, any lines that follow are judged by the_rest.
  if (!k.noise_count) return {};
  const std::vector<Line>& lines = r.lines;
  if (i >= lines.size()) return r.end_error("[Number of Noise Frequencies] is given, but [Noise Data] is missing");
  const Line& line = lines[i];
  // A numeric line here means the network data went past its declared count, so that is the fault
  // reported.
  if (keyword(line.text).first != "noise data") {
    if (starts(line, '['))
      return r.error(line.number, fmt::format("[Number of Noise Frequencies] is given, so [Noise Data] follows the "
                                              "network data, not [{}]",
                                              format::excerpt(keyword_name(line.text))));
    return r.error(line.number, fmt::format("more data than [Number of Frequencies] {}", *k.frequency_count));
  }
  ++i;
  std::vector<double> row;
  std::uint64_t read = 0;
  while (read < *k.noise_count) {
    // Running out of lines, or reaching a keyword, before the declared count is reached is an
    // error at the end.
    if (i >= lines.size() || starts(lines[i], '['))
      return r.end_error(fmt::format("[Number of Noise Frequencies] is {}, but the noise data stops after {}",
                                     *k.noise_count, read));
    row.clear();
    QUARNELITE_RETURN_IF_ERROR(r.numbers(lines[i], row));
    // Each noise line must hold exactly five values; they are counted and not kept.
    if (row.size() != 5)
      return r.error(lines[i].number, fmt::format("a line of noise parameters has 5 values, not {}", row.size()));
    ++read;
    ++i;
  }
  return {};
}

// After the data: only [End], then nothing.
Status the_rest(const Reader& r, const Keywords& k, std::size_t i) {
  const std::vector<Line>& lines = r.lines;
  // Comment-only lines are not in `lines`, so [End] must be the last meaningful line, and reaching
  // the end without it is also accepted.
  if (i >= lines.size()) return {};
  const Line& line = lines[i];
  if (keyword(line.text).first == "end") {
    if (i + 1 < lines.size()) return r.error(lines[i + 1].number, "nothing but comments may follow [End]");
    return {};
  }
  if (starts(line, '[')) return r.error(line.number, fmt::format("[{}] can't follow the data",
                                                                 format::excerpt(keyword_name(line.text))));
  // With a noise count given, a surplus numeric line is reported as extra noise data; otherwise it
  // is reported as extra network data.
  if (k.noise_count) return r.error(line.number, "more noise data than [Number of Noise Frequencies]");
  return r.error(line.number, fmt::format("more data than [Number of Frequencies] {}", *k.frequency_count));
}

}  // namespace

// The steps run in file order, and each stops at the first fault. i carries the position from the
// network data through the noise data to the_rest, so these three calls must stay in this order.
Result<Touchstone> Reader::version_two(std::optional<std::uint64_t> ports) const {
  QUARNELITE_RETURN_IF_ERROR(version_line(*this));
  // When the option line is missing, the error points one line past the version line, even if that
  // line is blank or doesn't exist.
  if (lines.size() < 2 || !starts(lines[1], '#'))
    return error(lines[0].number + 1, "[Version] is followed by the option line (#)");
  const Line& option_line = lines[1];
  // The member call needs this-> because the local `options` being declared is already in scope
  // inside its own initializer.
  QUARNELITE_ASSIGN_OR_RETURN(const auto options, this->options(option_line));
  QUARNELITE_ASSIGN_OR_RETURN(const auto n, number_of_ports(*this, ports));
  if (is_h_or_g(options.parameter) && n != 2)
    return error(option_line.number, "H- and G-parameters are defined for 2 ports only");

  QUARNELITE_ASSIGN_OR_RETURN(auto keywords, keyword_section(*this, n));
  QUARNELITE_ASSIGN_OR_RETURN(const auto per_frequency, values_per_frequency(*this, keywords, n));

  Touchstone out;
  std::size_t i = 0;
  QUARNELITE_RETURN_IF_ERROR(network_data(*this, keywords, options, n, per_frequency, out, i));
  QUARNELITE_RETURN_IF_ERROR(noise_data(*this, keywords, i));
  QUARNELITE_RETURN_IF_ERROR(the_rest(*this, keywords, i));

  // Without [Reference], every port gets the option line's reference resistance.
  out.references = keywords.references ? std::move(*keywords.references)
                                       : std::vector<double>(static_cast<std::size_t>(n), options.reference);
  out.noise_frequencies = keywords.noise_count.value_or(0);
  out.version = Version::Two;
  // Always set at this point, because values_per_frequency either refused a 2-port file without
  // the keyword or filled the order in.
  out.two_port_order = *keywords.order;
  out.matrix_format = keywords.layout;
  out.format = options.format;
  out.unit = options.unit;
  out.parameter = options.parameter;
  return out;
}

}  // namespace quarnelite::compact::touchstone
