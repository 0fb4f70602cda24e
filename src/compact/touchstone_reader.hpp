#pragma once
// Internal: the state both Touchstone grammars share while one text is
// parsed. Only the Touchstone sources include this header.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compact/touchstone.hpp"

namespace quarnelite::compact::touchstone {

// One meaningful line: the text before its first "!", trimmed, never empty;
// `number` counts every line of the file from 1.
struct Line {
  std::string_view text;
  std::size_t number;
};

// The option line's values, with their defaults.
struct Options {
  Unit unit = Unit::GHz;
  Parameter parameter = Parameter::S;
  NumberFormat format = NumberFormat::MA;
  double reference = 50.0;
};

class Reader {
 public:
  std::vector<Line> lines;
  std::string name;
  // The end of the whole text the lines refer into: literals may be read
  // in wide windows that run past a line's end, never past this.
  const char* text_end = nullptr;
  // When set, every frequency's matrix is appended here, row-major, instead
  // of to the record's matrices.
  std::vector<Complex>* flat = nullptr;
  Frequencies rule = Frequencies::NotNegative;

  // Parse errors at a line ("{name}, line {n}"), at the end ("{name}, at its
  // end") and of the whole data (the bare name).
  std::unexpected<error::Error> error(std::size_t line, std::string message) const;
  std::unexpected<error::Error> end_error(std::string message) const;
  std::unexpected<error::Error> name_error(std::string message) const;

  // Why a frequency f, in the file's `unit` (its factor to Hz), can't be
  // read under `rule`: negative, or without a finite wavelength; nothing
  // when it can.
  std::optional<std::string> bad_frequency(double f, double unit) const;

  Result<Options> options(const Line& line) const;
  // A finite decimal literal; one beyond the range of a double is refused,
  // one that underflows reads as 0.
  Result<double> number(std::size_t line, std::string_view token) const;
  // Appends the line's numbers to `out`.
  Status numbers(const Line& line, std::vector<double>& out) const;

  // Room for `frequencies` matrices of n x n, where they will be stored;
  // the flat array never reserves more values than the text could hold.
  void reserve(Touchstone& out, std::size_t frequencies, std::uint64_t n) const;
  // Appends one frequency's complete matrix, built as `unpack_elements`
  // builds it, to `flat` or else to out.matrices.
  template <typename Element>
  void store(Touchstone& out, std::size_t n, MatrixFormat layout, bool order12_21, Element&& element) const;

  Result<Touchstone> version_one(const Options& options, std::optional<std::uint64_t> ports) const;
  Result<Touchstone> version_two(std::optional<std::uint64_t> ports) const;
};

// Parses a whole text as Touchstone::parse_named does, the matrices into
// `flat` when it is given, its frequencies under `rule`. With `check_utf8`,
// a text that isn't UTF-8 is an Io error naming `name`, before any other.
Result<Touchstone> parse(std::string_view text, std::optional<std::uint64_t> ports, std::string_view name,
                         std::vector<Complex>* flat, bool check_utf8,
                         Frequencies rule = Frequencies::NotNegative);

// H- and G-parameters are defined for 2 ports only.
inline bool is_h_or_g(Parameter p) { return p == Parameter::H || p == Parameter::G; }

// An optional "+" then decimal digits, fitting 64 bits, greater than 0.
std::optional<std::uint64_t> positive_count(std::string_view text);

// The shortest text of a double, as messages show numbers.
std::string num(double x);

// The complex value of a pair (a, b) in a number format.
Complex pair_value(NumberFormat format, double a, double b) noexcept;

// One frequency's values in a layout, spread over the complete n x n
// matrix: element(k) gives the k-th complex value in file order, set(i, j, z)
// receives every element of the matrix.
template <typename Element, typename Set>
void unpack_with(std::size_t n, MatrixFormat layout, bool order12_21, Element&& element, Set&& set) {
  std::size_t k = 0;
  switch (layout) {
    case MatrixFormat::Full:
      if (n == 2 && !order12_21) {
        set(0, 0, element(0));
        set(1, 0, element(1));
        set(0, 1, element(2));
        set(1, 1, element(3));
      } else {
        for (std::size_t i = 0; i < n; ++i)
          for (std::size_t j = 0; j < n; ++j) set(i, j, element(k++));
      }
      break;
    case MatrixFormat::Lower:
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= i; ++j) {
          const Complex z = element(k++);
          set(i, j, z);
          set(j, i, z);
        }
      break;
    case MatrixFormat::Upper:
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i; j < n; ++j) {
          const Complex z = element(k++);
          set(i, j, z);
          set(j, i, z);
        }
      break;
  }
}

// The complete n x n matrix of one frequency in a layout. Rows are
// allocated once each.
template <typename Element>
Matrix unpack_elements(std::size_t n, MatrixFormat layout, bool order12_21, Element&& element) {
  Matrix m;
  m.reserve(n);
  for (std::size_t i = 0; i < n; ++i) m.emplace_back(n);
  unpack_with(n, layout, order12_21, element, [&](std::size_t i, std::size_t j, Complex z) { m[i][j] = z; });
  return m;
}

template <typename Element>
void Reader::store(Touchstone& out, std::size_t n, MatrixFormat layout, bool order12_21, Element&& element) const {
  if (!flat) {
    out.matrices.push_back(unpack_elements(n, layout, order12_21, element));
    return;
  }
  const std::size_t at = flat->size();
  flat->resize(at + n * n);
  Complex* m = flat->data() + at;
  unpack_with(n, layout, order12_21, element, [&](std::size_t i, std::size_t j, Complex z) { m[i * n + j] = z; });
}

// Calls f(token) for every white-space-separated token of a line.
template <typename F>
void for_each_token(std::string_view text, F&& f);

}  // namespace quarnelite::compact::touchstone

#include "text/whitespace.hpp"

namespace quarnelite::compact::touchstone {

// The byte length of a white-space character at text[i], or 0; ASCII inline.
inline std::size_t space_length(std::string_view text, std::size_t i) noexcept {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return (b == ' ' || (b >= 0x09 && b <= 0x0D)) ? 1 : 0;
  return text::space_at(text, i);
}

template <typename F>
void for_each_token(std::string_view text, F&& f) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    std::size_t k;
    while (i < n && (k = space_length(text, i)) != 0) i += k;
    if (i == n) break;
    const std::size_t start = i;
    while (i < n && space_length(text, i) == 0) ++i;
    if (!f(text.substr(start, i - start))) return;
  }
}

}  // namespace quarnelite::compact::touchstone
