// The Version 1 grammar: the option line, then network data (a frequency
// and its matrix over one or more lines, rows of at most four pairs from 3
// ports on) and, for 2 ports, noise parameters once the frequency drops.
#include <cmath>

#include <fmt/format.h>

#include "compact/touchstone.hpp"
#include "compact/touchstone_reader.hpp"
#include "error/try.hpp"

namespace quarnelite::compact::touchstone {
namespace {

// The data lines of one Version 1 text, read in file order as the grammar
// consumes them, ahead only as far as the port count needs, so a file's
// values are never all held at once. A token that is no number, or a "["
// line, anywhere in the file wins over any fault of counts or layout: such a
// fault is held back until every remaining line has been read.
class DataLines {
 public:
  struct Data {
    std::size_t number;
    std::size_t start;  // in values()
    std::size_t count;
  };

  explicit DataLines(const Reader& reader) : reader_(reader) {}

  // The k-th unconsumed data line, or null at the end (or on a token error,
  // see broken()).
  const Data* peek(std::size_t k) {
    while (ahead_.size() - consumed_ <= k)
      if (!read_line()) return nullptr;
    return &ahead_[consumed_ + k];
  }

  // Consumes the first unconsumed line; its values stay valid until then.
  void take() {
    if (++consumed_ == ahead_.size()) {
      ahead_.clear();
      values_.clear();
      consumed_ = 0;
    }
  }

  const std::vector<double>& values() const { return values_; }
  bool broken() const { return broken_.has_value(); }
  std::unexpected<error::Error> token_error() { return std::unexpected(std::move(*broken_)); }

  // A fault of counts or layout, returned once no token error lies further on.
  std::unexpected<error::Error> fail(std::unexpected<error::Error> fault) {
    do {
      ahead_.clear();
      values_.clear();
      consumed_ = 0;
    } while (read_line());
    if (broken_) return std::unexpected(std::move(*broken_));
    return fault;
  }

 private:
  // Reads one more data line; false at the end of the lines or on a token
  // error.
  bool read_line() {
    const std::vector<Line>& lines = reader_.lines;
    while (next_ < lines.size()) {
      const Line& line = lines[next_++];
      if (line.text.front() == '#') continue;  // a second option line changes nothing
      if (line.text.front() == '[') {
        broken_ = reader_.error(line.number, "keywords in square brackets need [Version] 2.0 as the file's first line")
                      .error();
        return false;
      }
      const std::size_t start = values_.size();
      if (auto ok = reader_.numbers(line, values_); !ok) {
        broken_ = std::move(ok.error());
        return false;
      }
      ahead_.push_back(Data{line.number, start, values_.size() - start});
      return true;
    }
    return false;
  }

  const Reader& reader_;
  std::vector<Data> ahead_;  // read, not yet consumed
  std::vector<double> values_;
  std::size_t consumed_ = 0;  // of ahead_
  std::size_t next_ = 1;      // the next line to read (the option line is 0)
  std::optional<error::Error> broken_;  // a token error: it ends the parse
};

// The port count: given, or derived from the values of the first frequency,
// which run over the lines with a frequency and pairs (an odd count) until
// the next such line: 2n² + 1 of them.
Result<std::uint64_t> port_count(const Reader& reader, DataLines& data, const DataLines::Data& head,
                                 std::optional<std::uint64_t> ports) {
  if (ports) {
    if (*ports == 0) return data.fail(reader.end_error("a file has at least one port"));
    return *ports;
  }
  const std::size_t c = head.count;
  const std::size_t head_number = head.number;
  if (c % 2 == 0)
    return data.fail(reader.error(head_number, "a data line is a frequency and then pairs of values: one is missing"));
  std::uint64_t t = c;
  for (std::size_t k = 1;; ++k) {
    const DataLines::Data* line = data.peek(k);
    if (data.broken()) return data.token_error();
    if (!line || line->count % 2 != 0) break;
    t += line->count;
  }
  const std::uint64_t half = (t - 1) / 2;
  auto root = static_cast<std::uint64_t>(std::llround(std::sqrt(static_cast<double>(half))));
  while (root > 0 && (root - 1) * root >= half) --root;  // nearest: r(r-1) < x <= r(r+1)
  while (root * (root + 1) < half) ++root;
  const std::uint64_t n = root;
  if (n < 1 || 2 * n * n + 1 != t)
    return data.fail(reader.error(head_number,
                                  fmt::format("the first frequency has {} values, which isn't 2n² + 1 for any number "
                                              "of ports n; name the file .sNp or give the ports",
                                              t)));
  return n;
}

// Network data into `out`, one frequency after another until the lines end
// or, for 2 ports, a frequency that does not increase starts the noise
// section: true then.
Result<bool> network_data(const Reader& reader, DataLines& data, const Options& options, std::uint64_t n,
                          Touchstone& out) {
  const std::uint64_t m = 2 * n * n;
  // Every frequency takes a line per row of four pairs (one line up to 2
  // ports): the lines present bound the count.
  const std::uint64_t lines_per_frequency = n <= 2 ? 1 : n * ((n + 3) / 4);
  out.frequencies.reserve(static_cast<std::size_t>((reader.lines.size() - 1) / lines_per_frequency + 1));
  reader.reserve(out, out.frequencies.capacity(), n);
  const double unit = factor(options.unit);
  const auto row_layout_error = [&](std::size_t line) {
    return reader.error(line, fmt::format("from 3 ports each row of the matrix ({} pairs) starts on a new line, four "
                                          "pairs to a line",
                                          n));
  };
  const std::vector<double>& values = data.values();
  std::vector<double> buffer;
  for (;;) {
    const DataLines::Data* first = data.peek(0);
    if (data.broken()) return data.token_error();
    if (!first) return false;
    const double f = values[first->start];
    if (auto bad = reader.bad_frequency(f, unit)) return data.fail(reader.error(first->number, std::move(*bad)));
    if (!out.frequencies.empty() && f * unit <= out.frequencies.back()) {
      if (n == 2 && first->count != 9) return true;  // the noise section begins
      return data.fail(reader.error(first->number, fmt::format("frequencies must increase, but {} follows {}", num(f),
                                                               num(out.frequencies.back() / unit))));
    }
    const std::size_t c = first->count;
    if ((c - 1) % 2 != 0)
      return data.fail(
          reader.error(first->number, "a data line is a frequency and then pairs of values: one is missing"));
    const std::uint64_t p = (c - 1) / 2;
    if (c > 9)
      return data.fail(reader.error(
          first->number, fmt::format("Version 1 allows at most four pairs of values to a line, not {}", p)));
    if (n <= 2) {
      if (p != n * n)
        return data.fail(reader.error(first->number, fmt::format("a {}-port file has {} pairs of values on each "
                                                                 "frequency's line, not {}",
                                                                 n, n * n, p)));
    } else if (p > n || (p < n && p != 4)) {
      return data.fail(row_layout_error(first->number));
    }
    // Rows in order; 2 ports as N11 N21 N12 N22.
    const auto store = [&](const double* pairs) {
      out.frequencies.push_back(f * unit);
      reader.store(out, static_cast<std::size_t>(n), MatrixFormat::Full, false, [&](std::size_t k) {
        return pair_value(options.format, pairs[2 * k], pairs[2 * k + 1]);
      });
    };
    if (c - 1 == m) {  // the whole frequency on one line: read in place
      store(values.data() + first->start + 1);
      data.take();
      continue;
    }
    buffer.assign(values.data() + first->start + 1, values.data() + first->start + c);
    data.take();
    while (buffer.size() < m) {
      const DataLines::Data* more = data.peek(0);
      if (data.broken()) return data.token_error();
      if (!more)
        return data.fail(reader.end_error(
            fmt::format("the data at frequency {} stops after {} of {} values", num(f), buffer.size(), m)));
      if (more->count % 2 != 0)
        return data.fail(reader.error(more->number, "a continuation line holds pairs of values: one is missing"));
      const std::uint64_t pairs = more->count / 2;
      if (more->count > 8)
        return data.fail(reader.error(
            more->number, fmt::format("Version 1 allows at most four pairs of values to a line, not {}", pairs)));
      const std::uint64_t r = (buffer.size() / 2) % n + pairs;
      if (r > n || (r < n && pairs != 4)) return data.fail(row_layout_error(more->number));
      buffer.insert(buffer.end(), values.data() + more->start, values.data() + more->start + more->count);
      data.take();
    }
    store(buffer.data());
  }
}

// Noise parameters (2 ports): five values a line, counted, otherwise unread.
Result<std::uint64_t> noise_lines(const Reader& reader, DataLines& data) {
  std::uint64_t count = 0;
  for (;;) {
    const DataLines::Data* line = data.peek(0);
    if (data.broken()) return data.token_error();
    if (!line) return count;
    if (line->count != 5)
      return data.fail(
          reader.error(line->number, fmt::format("a line of noise parameters has 5 values, not {}", line->count)));
    ++count;
    data.take();
  }
}

}  // namespace

Result<Touchstone> Reader::version_one(const Options& options, std::optional<std::uint64_t> ports) const {
  const Line& option_line = lines.front();
  DataLines data(*this);
  const DataLines::Data* head = data.peek(0);
  if (data.broken()) return data.token_error();
  if (!head) return end_error("there is no network data after the option line");

  QUARNELITE_ASSIGN_OR_RETURN(const auto n, port_count(*this, data, *head, ports));
  if (is_h_or_g(options.parameter) && n != 2)
    return data.fail(error(option_line.number, "H- and G-parameters are defined for 2 ports only"));
  if (n > 3037000499ULL) return data.fail(name_error(fmt::format("{} ports is more than any file can hold", n)));

  Touchstone out;
  QUARNELITE_ASSIGN_OR_RETURN(const bool noise, network_data(*this, data, options, n, out));
  if (noise) {
    QUARNELITE_ASSIGN_OR_RETURN(out.noise_frequencies, noise_lines(*this, data));
  }
  out.references.assign(static_cast<std::size_t>(n), options.reference);
  out.version = Version::One;
  out.two_port_order = TwoPortOrder::Order21_12;
  out.matrix_format = MatrixFormat::Full;
  out.format = options.format;
  out.unit = options.unit;
  out.parameter = options.parameter;
  return out;
}

}  // namespace quarnelite::compact::touchstone
