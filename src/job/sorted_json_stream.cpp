#include "job/sorted_json_stream.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "format/number.hpp"
#include "job/event.hpp"
#include "text/utf8.hpp"
#include "text/whitespace.hpp"

namespace quarnelite::job {
namespace {

// The bytes a string keeps as they are: printable ASCII but '"' and '\'.
constexpr std::array<bool, 256> plain_bytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[c] = c != '"' && c != '\\';
  return table;
}();

bool is_digit(int c) { return c >= '0' && c <= '9'; }
// What a number token may hold; the grammar is checked once it is whole.
constexpr std::array<bool, 256> number_bytes = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("0123456789-+.eE")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();
bool in_number(char c) { return number_bytes[static_cast<unsigned char>(c)]; }
bool is_json_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when the digits (no sign, no leading zeros) are at most `limit`.
bool at_most(std::string_view digits, std::string_view limit) {
  return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

// Writes a number token as the reader's value comes out of compact_sorted:
// an integer that fits 64 bits (signed when negative) as its digits ("-0"
// is the integer 0), anything else as a double in the event form. False
// when the token breaks the JSON number grammar, or overflows a double,
// which the reader refuses too.
bool append_number(std::string& out, std::string_view t) {
  const std::size_t n = t.size();
  std::size_t i = 0;
  const bool negative = n > 0 && t[0] == '-';
  if (negative) ++i;
  const std::size_t int_begin = i;
  if (i < n && t[i] == '0') {
    ++i;
  } else if (i < n && t[i] >= '1' && t[i] <= '9') {
    while (i < n && is_digit(t[i])) ++i;
  } else {
    return false;
  }
  const std::size_t int_end = i;
  std::size_t frac_begin = i, frac_end = i;
  bool integral = true;
  if (i < n && t[i] == '.') {
    frac_begin = ++i;
    while (i < n && is_digit(t[i])) ++i;
    if (i == frac_begin) return false;
    frac_end = i;
    integral = false;
  }
  // Saturated: beyond this no double is anything but infinite or zero.
  constexpr std::int64_t exponent_cap = 1'000'000'000;
  std::int64_t exponent = 0;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool down = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) down = t[i++] == '-';
    const std::size_t digits_begin = i;
    for (; i < n && is_digit(t[i]); ++i) exponent = std::min(exponent * 10 + (t[i] - '0'), exponent_cap);
    if (i == digits_begin) return false;
    if (down) exponent = -exponent;
    integral = false;
  }
  if (i != n) return false;
  if (integral && at_most(t.substr(int_begin), negative ? "9223372036854775808" : "18446744073709551615")) {
    if (negative && int_end - int_begin == 1 && t[int_begin] == '0') {
      out.push_back('0');
    } else {
      out.append(t);
    }
    return true;
  }

  // The digits without the point: the integer part (no leading zeros but a
  // lone "0") and the fraction. Significant digits run from the first
  // nonzero one to the last; `first` is the decimal exponent of the first.
  const std::size_t int_size = int_end - int_begin, fraction = frac_end - frac_begin;
  const auto digit = [&](std::size_t k) { return k < int_size ? t[int_begin + k] : t[frac_begin + k - int_size]; };
  const std::size_t all = int_size + fraction;
  std::size_t lead = 0;
  while (lead < all && digit(lead) == '0') ++lead;
  if (lead == all) {
    out.append(negative ? "-0.0" : "0.0");
    return true;
  }
  std::size_t last = all - 1;
  while (digit(last) == '0') --last;
  const std::size_t significant = last - lead + 1;
  const std::int64_t first = static_cast<std::int64_t>(int_size) - 1 - static_cast<std::int64_t>(lead) + exponent;
  // Up to 15 significant digits a decimal is the shortest round trip of its
  // nearest double (10^15 < 2^53), so its event form needs no conversion.
  if (significant <= 15 && first >= -300 && first <= 300) {
    char digits[15];
    for (std::size_t k = 0; k < significant; ++k) digits[k] = digit(lead + k);
    format::append_event_digits(out, negative, std::string_view(digits, significant), static_cast<int>(first));
    return true;
  }
  double x = 0;
  const auto [end, code] = std::from_chars(t.data(), t.data() + n, x);
  if (code == std::errc::result_out_of_range) {
    // Past the largest double (the reader refuses it), or below half the
    // least, which reads as zero.
    if (first > 0) return false;
    x = negative ? -0.0 : 0.0;
  } else if (code != std::errc() || end != t.data() + n) {
    return false;
  }
  format::append_event_number(out, x);
  return true;
}

}  // namespace

bool SortedJsonStream::fill() {
  std::string_view piece;
  while (p_ == end_) {
    if (!in_ || !in_->next(piece)) {
      in_ = nullptr;  // the source has ended: never asked again
      return false;
    }
    p_ = piece.data();
    end_ = p_ + piece.size();
  }
  // A long text's output takes its whole size at once: the text comes back
  // about as long as it went in.
  constexpr std::size_t long_text = std::size_t{1} << 20, slack = std::size_t{1} << 16;
  if (!sized_ && out_->size() >= long_text) {
    sized_ = true;
    if (const std::size_t rest = in_->rest()) out_->reserve(out_->size() + piece.size() + rest + slack);
  }
  return true;
}

int SortedJsonStream::peek() {
  if (p_ == end_ && !fill()) return -1;
  return static_cast<unsigned char>(*p_);
}

int SortedJsonStream::next_token() {
  for (;;) {
    const int c = peek();
    if (!is_json_space(c)) return c;
    ++p_;
  }
}

bool SortedJsonStream::hex4(char32_t& code) {
  code = 0;
  for (int k = 0; k < 4; ++k) {
    const int v = hex_value(peek());
    if (v < 0) return false;
    ++p_;
    code = code << 4 | static_cast<char32_t>(v);
  }
  return true;
}

bool SortedJsonStream::escape(std::string& to, bool escaped) {
  const int e = peek();
  if (e < 0) return false;
  ++p_;
  char decoded = 0;
  switch (e) {
    case '"': decoded = '"'; break;
    case '\\': decoded = '\\'; break;
    case '/': decoded = '/'; break;
    case 'b': decoded = '\b'; break;
    case 'f': decoded = '\f'; break;
    case 'n': decoded = '\n'; break;
    case 'r': decoded = '\r'; break;
    case 't': decoded = '\t'; break;
    case 'u': {
      char32_t code = 0;
      if (!hex4(code)) return false;
      if (code >= 0xD800 && code <= 0xDBFF) {
        char32_t low = 0;
        if (peek() != '\\') return false;
        ++p_;
        if (peek() != 'u') return false;
        ++p_;
        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      } else if (code >= 0xDC00 && code <= 0xDFFF) {
        return false;
      }
      std::string bytes;
      text::append_utf8(bytes, code);
      if (escaped) {
        append_json_escaped(to, bytes);
      } else {
        to.append(bytes);
      }
      return true;
    }
    default: return false;
  }
  if (escaped) {
    append_json_escaped(to, std::string_view(&decoded, 1));
  } else {
    to.push_back(decoded);
  }
  return true;
}

bool SortedJsonStream::character(char32_t& code, std::string* to) {
  const auto lead = static_cast<unsigned char>(*p_);
  const text::utf8::Lead rule = text::utf8::lead(lead);
  if (rule.length == 0) return false;
  code = lead & (rule.length == 1 ? 0x7Fu : 0xFFu >> (rule.length + 1));
  if (to) to->push_back(static_cast<char>(lead));
  ++p_;
  for (std::size_t k = 1; k < rule.length; ++k) {
    const int c = peek();
    const int low = k == 1 ? rule.low : 0x80, high = k == 1 ? rule.high : 0xBF;
    if (c < low || c > high) return false;
    code = code << 6 | (static_cast<char32_t>(c) & 0x3F);
    if (to) to->push_back(static_cast<char>(c));
    ++p_;
  }
  return true;
}

bool SortedJsonStream::string(std::string& to, bool escaped) {
  for (;;) {
    if (p_ == end_ && !fill()) return false;
    const char* run = p_;
    while (p_ < end_ && plain_bytes[static_cast<unsigned char>(*p_)]) ++p_;
    to.append(run, p_);
    if (p_ == end_) continue;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c == '\\') {
      ++p_;
      if (!escape(to, escaped)) return false;
    } else if (char32_t code = 0; c < 0x20 || !character(code, &to)) {
      return false;
    }
  }
}

// How many of the 8 bytes at q are digits before the first that isn't one.
// A byte is a digit when its high nibble is 3 and adding 6 leaves it so;
// the sum's carries only run from a non-digit to the bytes after it.
[[gnu::always_inline]] inline std::size_t digits_of_8(const char* q) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t x;
  std::memcpy(&x, q, 8);
  constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0, threes = 0x3030303030303030, sixes = 0x0606060606060606;
  const std::uint64_t other = ((x & high) ^ threes) | (((x + sixes) & high) ^ threes);
  return other ? static_cast<std::size_t>(std::countr_zero(other)) / 8 : 8;
}

// The digits at q, looking at no byte from end on.
[[gnu::always_inline]] inline std::size_t count_digits(const char* q, const char* end) {
  std::size_t n = 0;
  while (end - q - static_cast<std::ptrdiff_t>(n) >= 8) {
    const std::size_t run = digits_of_8(q + n);
    n += run;
    if (run < 8) return n;
  }
  while (q + n < end && is_digit(q[n])) ++n;
  return n;
}

// The event form of a double as the log writes it, -?(0|[1-9]d*).d+ from
// 1e-5 to below 1e16 with at most 15 significant digits and no zero ending
// the fraction but a lone ".0": the length of such a number at the start of
// [p, end) that the text doesn't go on past, else 0. What most numbers of a
// log are, kept as they stand.
[[gnu::always_inline]] inline std::size_t event_form(const char* p, const char* end) {
  const char* q = p + (*p == '-');
  const std::size_t int_size = count_digits(q, end);
  if (int_size == 0 || int_size > 16 || (int_size > 1 && *q == '0')) return 0;
  const char* point = q + int_size;
  if (end - point < 3 || *point != '.') return 0;
  const char* fraction = point + 1;
  const std::size_t fraction_size = count_digits(fraction, end);
  const char* after = fraction + fraction_size;
  if (fraction_size == 0 || after == end || in_number(*after)) return 0;
  const bool zero_last = after[-1] == '0';
  std::size_t significant = 0;
  if (*q == '0') {
    std::size_t zeros = 0;
    while (zeros < fraction_size && fraction[zeros] == '0') ++zeros;
    if (zeros == fraction_size || zeros > 4 || zero_last) return 0;  // zero, below 1e-5, or a zero to drop
    significant = fraction_size - zeros;
  } else {
    if (zero_last && fraction_size > 1) return 0;
    significant = int_size + (zero_last ? 0 : fraction_size);  // counts an integer's trailing zeros too
  }
  return significant <= 15 ? static_cast<std::size_t>(after - p) : 0;
}

bool SortedJsonStream::number(std::string& out) {
  const char* start = p_;
  while (p_ < end_ && in_number(*p_)) ++p_;
  if (p_ < end_) return append_number(out, std::string_view(start, p_));
  // Cut by the piece's end: gathered whole first.
  token_.assign(start, p_);
  while (fill()) {
    start = p_;
    while (p_ < end_ && in_number(*p_)) ++p_;
    token_.append(start, p_);
    if (p_ < end_) break;
  }
  return append_number(out, token_);
}

bool SortedJsonStream::literal(std::string_view word, std::string& out) {
  for (const char c : word) {
    if (peek() != c) return false;
    ++p_;
  }
  out.append(word);
  return true;
}

bool SortedJsonStream::member(std::string& out) {
  if (next_token() != '"') return false;
  ++p_;
  Frame& frame = frames_.back();
  const std::size_t at = names_.size();
  if (!string(names_, false)) return false;
  const Member m{at, names_.size() - at, out.size(), 0};
  if (members_.size() > frame.first_member && !(name(members_.back()) < name(m))) frame.in_order = false;
  members_.push_back(m);
  append_json_string(out, name(m));
  out.push_back(':');
  if (next_token() != ':') return false;
  ++p_;
  return true;
}

bool SortedJsonStream::trailing() {
  for (char32_t code = 0; peek() >= 0;)
    if (!character(code, nullptr) || !text::is_space(code)) return false;
  return true;
}

void SortedJsonStream::put_in_order(std::string& out, const Frame& frame) {
  const std::size_t first = frame.first_member;
  const auto size = [&](std::size_t m) { return members_[m].end - members_[m].begin; };
  order_.resize(members_.size() - first);
  std::iota(order_.begin(), order_.end(), first);
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::size_t a, std::size_t b) { return name(members_[a]) < name(members_[b]); });
  // Of members with one name, the last in the text stays (the sort is stable).
  std::size_t kept = 0;
  for (std::size_t k = 0; k < order_.size(); ++k) {
    if (k + 1 < order_.size() && name(members_[order_[k]]) == name(members_[order_[k + 1]])) continue;
    order_[kept++] = order_[k];
  }
  order_.resize(kept);
  // The largest member moves once, in place; the others go aside meanwhile.
  std::size_t largest = order_.front();
  for (const std::size_t m : order_)
    if (size(m) > size(largest)) largest = m;
  scratch_.clear();
  std::size_t at = frame.open + 1, largest_at = at;
  for (const std::size_t m : order_) {
    if (m == largest) {
      largest_at = at;
    } else {
      scratch_.append(out, members_[m].begin, size(m));
    }
    at += size(m) + 1;
  }
  std::memmove(out.data() + largest_at, out.data() + members_[largest].begin, size(largest));
  at = frame.open + 1;
  std::size_t from = 0;
  for (std::size_t k = 0; k < order_.size(); ++k) {
    if (k > 0) out[at++] = ',';
    const std::size_t m = order_[k];
    if (m != largest) {
      std::memcpy(out.data() + at, scratch_.data() + from, size(m));
      from += size(m);
    }
    at += size(m);
  }
  out.resize(at);
}

void SortedJsonStream::close_object(std::string& out) {
  const Frame& frame = frames_.back();
  if (!frame.in_order) put_in_order(out, frame);
  out.push_back('}');
  if (members_.size() > frame.first_member) names_.resize(members_[frame.first_member].name_at);
  members_.resize(frame.first_member);
  frames_.pop_back();
}

SortedJsonStream::Outcome SortedJsonStream::rewrite(TextSource& in, std::string& out) {
  in_ = &in;
  out_ = &out;
  sized_ = false;
  p_ = end_ = nullptr;
  frames_.clear();
  members_.clear();
  names_.clear();
  out.clear();
  int c = next_token();
  for (;;) {
    // A value begins at c.
    switch (c) {
      case '{':
        ++p_;
        out.push_back('{');
        frames_.push_back(Frame{true, out.size() - 1, members_.size(), true});
        if (next_token() == '}') {
          ++p_;
          out.push_back('}');
          frames_.pop_back();
          break;
        }
        if (!member(out)) return Outcome::Malformed;
        c = next_token();
        continue;
      case '[':
        ++p_;
        out.push_back('[');
        frames_.push_back(Frame{false, out.size() - 1, members_.size(), true});
        c = next_token();
        if (c == ']') {
          ++p_;
          out.push_back(']');
          frames_.pop_back();
          break;
        }
        continue;
      case '"':
        ++p_;
        out.push_back('"');
        if (!string(out, true)) return Outcome::Malformed;
        out.push_back('"');
        break;
      case 't':
        if (!literal("true", out)) return Outcome::Malformed;
        break;
      case 'f':
        if (!literal("false", out)) return Outcome::Malformed;
        break;
      case 'n':
        if (!literal("null", out)) return Outcome::Malformed;
        break;
      default: {
        if (c != '-' && !is_digit(c)) return Outcome::Malformed;
        // Numbers in the log's own form, and in an array the commas between
        // them, are copied a run at a time: most of a view's line.
        const bool in_array = !frames_.empty() && !frames_.back().object;
        const char* run = p_;
        for (std::size_t size; (size = event_form(p_, end_)) > 0;) {
          p_ += size;
          if (!in_array || end_ - p_ < 2 || *p_ != ',' || (p_[1] != '-' && !is_digit(p_[1]))) break;
          ++p_;
        }
        out.append(run, p_);
        if ((p_ == run || p_[-1] == ',') && !number(out)) return Outcome::Malformed;
        break;
      }
    }
    // The value is whole: it may end its object or array, and those theirs.
    for (;;) {
      if (frames_.empty()) return trailing() ? Outcome::Written : Outcome::Malformed;
      const Frame& frame = frames_.back();
      if (frame.object) members_.back().end = out.size();
      c = next_token();
      if (c == ',') {
        ++p_;
        out.push_back(',');
        if (frame.object && !member(out)) return Outcome::Malformed;
        c = next_token();
        break;
      }
      if (c != (frame.object ? '}' : ']')) return Outcome::Malformed;
      ++p_;
      if (frame.object) {
        close_object(out);
      } else {
        out.push_back(']');
        frames_.pop_back();
      }
    }
  }
}

}  // namespace quarnelite::job
