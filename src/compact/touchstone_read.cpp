// The reader both Touchstone grammars share: numbers, the option line, the
// split of a text into meaningful lines, and the check of data to write.
#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "compact/touchstone.hpp"
#include "compact/touchstone_reader.hpp"
#include "error/try.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"
#include "numeric/complex.hpp"
#include "numeric/constants.hpp"
#include "panic.hpp"
#include "text/ascii.hpp"
#include "text/decimal.hpp"
#include "text/utf8.hpp"
#include "text/whitespace.hpp"

namespace quarnelite::compact::touchstone {
namespace {

// 10^k for the decimal exponent of a literal's leading digit, saturated; used
// only to tell an overflow from an underflow.
bool underflows(std::string_view token) {
  std::size_t i = 0;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  long long before_point = 0, lead = -1, digits = 0;
  bool point = false;
  for (; i < token.size() && token[i] != 'e' && token[i] != 'E'; ++i) {
    if (token[i] == '.') {
      point = true;
      continue;
    }
    if (lead < 0 && token[i] != '0') lead = digits;
    ++digits;
    if (!point) ++before_point;
  }
  long long exponent = 0;
  if (i < token.size()) {
    ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    for (; i < token.size(); ++i) exponent = std::min<long long>(exponent * 10 + (token[i] - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
  }
  if (lead < 0) return true;  // all zeros
  return before_point - lead - 1 + exponent < 0;
}

}  // namespace

std::string num(double x) { return format::shortest(x); }

std::optional<std::uint64_t> positive_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n == 0) return std::nullopt;
  return n;
}

std::string_view text(NumberFormat f) noexcept {
  switch (f) {
    case NumberFormat::RI: return "RI";
    case NumberFormat::MA: return "MA";
    case NumberFormat::DB: return "DB";
  }
  return "?";
}

std::string_view text(MatrixFormat f) noexcept {
  switch (f) {
    case MatrixFormat::Full: return "Full";
    case MatrixFormat::Lower: return "Lower";
    case MatrixFormat::Upper: return "Upper";
  }
  return "?";
}

std::string_view text(Unit u) noexcept {
  switch (u) {
    case Unit::Hz: return "Hz";
    case Unit::KHz: return "kHz";
    case Unit::MHz: return "MHz";
    case Unit::GHz: return "GHz";
  }
  return "?";
}

std::string_view text(Parameter p) noexcept {
  switch (p) {
    case Parameter::S: return "S";
    case Parameter::Y: return "Y";
    case Parameter::Z: return "Z";
    case Parameter::H: return "H";
    case Parameter::G: return "G";
  }
  return "?";
}

double factor(Unit u) noexcept {
  switch (u) {
    case Unit::Hz: return 1.0;
    case Unit::KHz: return 1e3;
    case Unit::MHz: return 1e6;
    case Unit::GHz: return 1e9;
  }
  return 1.0;
}

Complex pair_value(NumberFormat format, double a, double b) noexcept {
  if (format == NumberFormat::RI) return {a, b};
  const double t = b * numeric::degree;
  const double magnitude = format == NumberFormat::MA ? a : std::pow(10.0, a / 20.0);
  return {magnitude * std::cos(t), magnitude * std::sin(t)};
}

std::unexpected<error::Error> Reader::error(std::size_t line, std::string message) const {
  return error::parse(fmt::format("{}, line {}", name, line), std::move(message));
}

std::unexpected<error::Error> Reader::end_error(std::string message) const {
  return error::parse(name + ", at its end", std::move(message));
}

std::unexpected<error::Error> Reader::name_error(std::string message) const {
  return error::parse(name, std::move(message));
}

std::optional<std::string> Reader::bad_frequency(double f, double unit) const {
  if (f < 0) return "a frequency can't be negative, got " + num(f);
  if (rule == Frequencies::WithWavelengths && !wavelength_of(f * unit))
    return "a frequency of " + num(f) + " has no finite wavelength";
  return std::nullopt;
}

Result<double> Reader::number(std::size_t line, std::string_view token) const {
  const char* begin = token.data();
  const char* end = begin + token.size();
  // from_chars takes no leading "+"; the literal's grammar allows one.
  if (end - begin >= 2 && *begin == '+' && begin[1] != '+' && begin[1] != '-') ++begin;
  double value = 0.0;
  const auto r = std::from_chars(begin, end, value, std::chars_format::general);
  bool ok = r.ptr == end && (r.ec == std::errc() || r.ec == std::errc::result_out_of_range);
  if (ok && r.ec == std::errc::result_out_of_range) {
    if (underflows(token)) value = *begin == '-' ? -0.0 : 0.0;
    else ok = false;
  }
  if (!ok || !std::isfinite(value)) return error(line, fmt::format("\"{}\" is not a number", format::excerpt(token)));
  return value;
}

Status Reader::numbers(const Line& line, std::vector<double>& out) const {
  const std::string_view text = line.text;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  // Every value takes a byte and a separator: room for all of them up front,
  // growing geometrically (a list of references or a Version 1 look-ahead
  // gathers many lines in one vector).
  if (const std::size_t room = out.size() + text.size() / 2 + 1; room > out.capacity())
    out.reserve(std::max(room, 2 * out.capacity()));
  // A literal never runs on past its line (a line ends at a line feed, a
  // "!" or a blank), so reading it against the text's end is safe and lets
  // the last literals of a line take the wide-window path too.
  const char* const limit = text_end && text_end >= end ? text_end : end;
  const char* p = begin;
  while (p < end) {
    // ASCII blanks inline; other white space through the Unicode table.
    if (*p == ' ' || *p == '\t') {
      ++p;
      continue;
    }
    if (const std::size_t k = space_length(text, static_cast<std::size_t>(p - begin)); k != 0) {
      p += k;
      continue;
    }
    // The literal must end at white space or at the end of the line.
    const auto ends_token = [&](const char* q) {
      return q == end || *q == ' ' || space_length(text, static_cast<std::size_t>(q - begin)) != 0;
    };
    double value;
    if (const char* stop = text::fast_decimal(p, limit, value); stop && stop <= end && ends_token(stop)) {
      out.push_back(value);
      p = stop;
      continue;
    }
    const char* q = p;
    if (*q == '+' && q + 1 < end && q[1] != '+' && q[1] != '-') ++q;
    const auto r = std::from_chars(q, end, value, std::chars_format::general);
    if (r.ec == std::errc() && r.ptr != q && std::isfinite(value) && ends_token(r.ptr)) {
      out.push_back(value);
      p = r.ptr;
      continue;
    }
    // Anything else takes the careful way, with its message.
    const char* stop = p;
    while (stop < end && space_length(text, static_cast<std::size_t>(stop - begin)) == 0) ++stop;
    QUARNELITE_ASSIGN_OR_RETURN(const double v,
                                number(line.number, std::string_view(p, static_cast<std::size_t>(stop - p))));
    out.push_back(v);
    p = stop;
  }
  return {};
}

Result<Options> Reader::options(const Line& line) const {
  Options o;
  std::vector<std::string_view> tokens;
  for_each_token(line.text.substr(1), [&](std::string_view t) {
    tokens.push_back(t);
    return true;
  });
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    std::string up(tokens[i]);
    for (char& c : up)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (up == "HZ") o.unit = Unit::Hz;
    else if (up == "KHZ") o.unit = Unit::KHz;
    else if (up == "MHZ") o.unit = Unit::MHz;
    else if (up == "GHZ") o.unit = Unit::GHz;
    else if (up == "S") o.parameter = Parameter::S;
    else if (up == "Y") o.parameter = Parameter::Y;
    else if (up == "Z") o.parameter = Parameter::Z;
    else if (up == "H") o.parameter = Parameter::H;
    else if (up == "G") o.parameter = Parameter::G;
    else if (up == "RI") o.format = NumberFormat::RI;
    else if (up == "MA") o.format = NumberFormat::MA;
    else if (up == "DB") o.format = NumberFormat::DB;
    else if (up == "R") {
      if (i + 1 == tokens.size()) return error(line.number, "R must be followed by the reference resistance");
      const auto r = number(line.number, tokens[++i]);
      if (!r) return std::unexpected(r.error());
      if (!(*r > 0))
        return error(line.number, fmt::format("the reference resistance must be positive, got {}",
                                              format::excerpt(tokens[i])));
      o.reference = *r;
    } else {
      return error(line.number,
                   fmt::format("\"{}\" isn't an option: the units are Hz, kHz, MHz, GHz; the parameters S, Y, Z, H, "
                               "G; the formats RI, MA, DB; and R n the reference",
                               format::excerpt(tokens[i])));
    }
  }
  return o;
}

void Reader::reserve(Touchstone& out, std::size_t frequencies, std::uint64_t n) const {
  if (!flat) {
    out.matrices.reserve(frequencies);
    return;
  }
  // A value takes at least four bytes of text ("1 1 "): a file that claims
  // more frequencies than its lines hold can't make this allocation large.
  const std::uint64_t room = static_cast<std::uint64_t>(text_end - lines.front().text.data()) / 4;
  const std::uint64_t wanted = frequencies != 0 && n * n > room / frequencies ? room : frequencies * n * n;
  flat->reserve(static_cast<std::size_t>(std::min(wanted, room)));
}

Result<Touchstone> Touchstone::parse_named(std::string_view content, std::optional<std::uint64_t> ports,
                                           std::string_view name) {
  return parse(content, ports, name, nullptr, false);
}

namespace {

enum class Split : std::uint8_t { Done, NotUtf8, CarriageReturn };

// Appends the meaningful lines of a text without carriage returns to
// `lines`. The text is taken in blocks of whole lines, each checked (UTF-8
// when asked, carriage returns, comments) and split while it is still in
// cache: one pass over a large file instead of four. Stops at the first
// carriage return or, when checking, the first block that isn't UTF-8.
Split split_lines(std::string_view content, std::vector<Line>& lines, bool check_utf8) {
  constexpr std::size_t kBlock = 64 * 1024;
  constexpr std::size_t npos = std::string_view::npos;
  std::size_t number = 0;
  std::size_t at = 0;
  for (;;) {
    // The block runs to the first line feed at least kBlock bytes on (kept),
    // or to the end. A line feed is never part of a longer UTF-8 sequence,
    // so the blocks are well formed exactly when the whole text is.
    const std::size_t last = at + kBlock < content.size() ? content.find('\n', at + kBlock) : npos;
    const std::size_t block_end = last == npos ? content.size() : last + 1;
    const std::size_t block_start = at;
    const std::string_view block = content.substr(block_start, block_end - block_start);
    if (check_utf8 && !text::valid_utf8(block)) return Split::NotUtf8;
    if (block.find('\r') != npos) return Split::CarriageReturn;
    // Comments are rare: the next "!" is searched once per block and reused
    // until the lines pass it.
    const auto next_bang = [&](std::size_t from) {
      const std::size_t k = block.find('!', from - block_start);
      return k == npos ? npos : block_start + k;
    };
    std::size_t bang = next_bang(at);
    for (;;) {
      const std::size_t lf = content.find('\n', at);
      const std::size_t end = lf == npos ? content.size() : lf;
      ++number;
      if (bang != npos && bang < at) bang = next_bang(at);
      const std::string_view piece = text::trim(content.substr(at, std::min(bang, end) - at));
      if (!piece.empty()) lines.push_back(Line{piece, number});
      if (lf == npos) return Split::Done;
      at = lf + 1;
      if (at == block_end) break;
    }
  }
}

}  // namespace

Result<Touchstone> parse(std::string_view content, std::optional<std::uint64_t> ports, std::string_view name,
                         std::vector<Complex>* flat, bool check_utf8, Frequencies rule) {
  Reader reader;
  reader.name = std::string(name);
  reader.flat = flat;
  reader.rule = rule;
  // Data lines are rarely shorter than 32 bytes: one allocation for all of
  // them in most files (reserved, not touched, beyond).
  reader.lines.reserve(content.size() / 32 + 1);
  const auto not_utf8 = [&] { return error::io(reader.name, "stream did not contain valid UTF-8"); };
  std::string normalised;
  switch (split_lines(content, reader.lines, check_utf8)) {
    case Split::Done: break;
    case Split::NotUtf8: return not_utf8();
    case Split::CarriageReturn: {
      if (check_utf8 && !text::valid_utf8(content)) return not_utf8();
      // CR LF and lone CR end lines like LF.
      normalised.reserve(content.size());
      for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\r') {
          normalised.push_back('\n');
          if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
        } else {
          normalised.push_back(content[i]);
        }
      }
      content = normalised;
      reader.lines.clear();
      if (split_lines(content, reader.lines, false) != Split::Done)
        panic("a carriage return left in a normalised Touchstone text");
      break;
    }
  }
  reader.text_end = content.data() + content.size();
  if (reader.lines.empty())
    return reader.name_error("it is empty: a Touchstone file starts with an option line (#) or [Version]");
  const Line& first = reader.lines.front();
  if (first.text.front() == '#') {
    QUARNELITE_ASSIGN_OR_RETURN(const auto options, reader.options(first));
    return reader.version_one(options, ports);
  }
  if (first.text.front() == '[') return reader.version_two(ports);
  return reader.error(first.number,
                      "a Touchstone file starts with its option line (# <unit> <parameter> <format> R <n>), or "
                      "[Version] 2.0");
}

Status Touchstone::check() const {
  const auto fail = [](std::string reason) { return error::invalid("touchstone data", std::move(reason)); };
  if (frequencies.empty()) return fail("needs at least one frequency");
  if (frequencies.size() != matrices.size())
    return fail(fmt::format("needs one matrix per frequency: {} frequencies, {} matrices", frequencies.size(),
                            matrices.size()));
  const std::size_t n = matrices.front().size();
  if (n == 0) return fail("needs at least one port");
  for (double f : frequencies)
    if (!std::isfinite(f) || f < 0) return fail(fmt::format("frequencies must be finite and not negative, got {} Hz", num(f)));
  for (std::size_t k = 1; k < frequencies.size(); ++k)
    if (!(frequencies[k] > frequencies[k - 1]))
      return fail(fmt::format("frequencies must increase, but {} Hz follows {} Hz", num(frequencies[k]),
                              num(frequencies[k - 1])));
  for (const Matrix& m : matrices) {
    bool square = m.size() == n;
    for (const auto& row : m) square = square && row.size() == n;
    if (!square) return fail(fmt::format("every matrix must be {} x {}", n, n));
    for (const auto& row : m)
      for (const Complex& z : row)
        if (!numeric::finite(z)) return fail("values must be finite");
  }
  if (references.size() != n)
    return fail(fmt::format("needs a reference resistance per port: {} ports, {} resistances", n, references.size()));
  for (double r : references)
    if (!(r > 0) || !std::isfinite(r)) return fail("reference resistances must be positive, got " + num(r));
  if (is_h_or_g(parameter) && n != 2) return fail("H- and G-parameters are defined for 2 ports only");
  return {};
}

}  // namespace quarnelite::compact::touchstone
