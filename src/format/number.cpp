/*
 * Turns doubles and floats into the text forms declared in number.hpp. The shortest, plain, debug
 * and event forms all start from to_chars' shortest scientific text, which `decompose` splits into
 * a sign, a digit string and a decimal exponent (`Scientific`). Helpers then lay those parts out
 * either positionally or with an exponent, choosing by exponent ranges. `exponent1`, `fixed`,
 * `rounded` and `scientific` instead call to_chars with a precision and only respell the exponent.
 * A `Scientific` holds a view into a caller-owned digit buffer, so that buffer must outlive it.
 */
#include "format/number.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace quarnelite::format {
namespace {

// `digits` is a view, not a copy: it points into whatever buffer `split` filled or the caller
// passed. For example, "1.25e-07" gives digits "125", exponent -7 and value 0.125 * 10^-6.
struct Scientific {
  std::string_view digits;  // significant digits, no point, no sign
  int exponent;             // value = 0.d1d2... * 10^(exponent + 1)
  bool negative;
};

// Splits to_chars' shortest scientific form ("-1.25e-07") into its parts.
Scientific split(std::string_view text, char* digit_buffer) {
  Scientific s{};
  s.negative = !text.empty() && text.front() == '-';
  if (s.negative) text.remove_prefix(1);
  // The text must contain an 'e'. Callers filter out inf and NaN first, because their text has
  // none.
  const auto e = text.find('e');
  std::size_t n = 0;
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') digit_buffer[n++] = text[i];
  s.digits = std::string_view(digit_buffer, n);
  // from_chars accepts a leading '-' but not '+', so the '+' of "e+05" is stepped over first.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  s.exponent);
  return s;
}

// x's shortest round-trip digits and decimal exponent; the digits live in
// digit_buffer (64 chars).
template <typename F>
Scientific decompose(F x, char* digit_buffer) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific);
  // The digits are copied out because `text` is a local array that dies when this returns.
  return split(std::string_view(text, static_cast<std::size_t>(r.ptr - text)), digit_buffer);
}

// "-d.ddd": the sign, the first digit and, when there are more, a full stop
// and the rest (the exponent is the caller's).
void append_mantissa(std::string& out, const Scientific& s) {
  if (s.negative) out.push_back('-');
  out.push_back(s.digits.front());
  if (s.digits.size() > 1) {
    out.push_back('.');
    out.append(s.digits.substr(1));
  }
}

// Writes the digits with the decimal point placed by the exponent, padding with zeros on whichever
// side needs them. For example, "125" with exponent -7 gives point -6 and "0.000000125"; "12" with
// exponent 3 gives "1200"; "125" with exponent 0 gives "1.25".
void append_positional(std::string& out, const Scientific& s) {
  if (s.negative) out.push_back('-');
  const int n = static_cast<int>(s.digits.size());
  const int point = s.exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(s.digits);
  } else if (point >= n) {
    out.append(s.digits);
    out.append(static_cast<std::size_t>(point - n), '0');
  } else {
    out.append(s.digits.substr(0, static_cast<std::size_t>(point)));
    out.push_back('.');
    out.append(s.digits.substr(static_cast<std::size_t>(point)));
  }
}

// Rewrites to_chars' exponent ("e+05", "e-10") as "e5", "e-10".
void append_exponent_form(std::string& out, const char* begin, const char* end) {
  const char* e = begin;
  while (e < end && *e != 'e') ++e;
  out.append(begin, e);
  // Text without an 'e' is copied unchanged.
  if (e == end) return;  // inf or nan
  out.push_back('e');
  const char* p = e + 1;
  if (*p == '-') out.push_back('-');
  if (*p == '-' || *p == '+') ++p;
  while (p + 1 < end && *p == '0') ++p;
  out.append(p, end);
}

// Returns true when it has written the whole text. Floats arrive cast to double, which keeps their
// NaN and infinity.
bool append_special(std::string& out, double x) {
  if (std::isnan(x)) {
    out.append("NaN");
    return true;
  }
  if (std::isinf(x)) {
    out.append(x < 0 ? "-inf" : "inf");
    return true;
  }
  return false;
}

// Plain within these decimal exponents of the first digit, with an
// exponent outside them.
constexpr int lowest_plain = -9, highest_plain = 20;

template <typename F>
void append_shortest_impl(std::string& out, F x, bool always_plain) {
  if (append_special(out, static_cast<double>(x))) return;
  char digits[64];
  const Scientific s = decompose(x, digits);
  // A zero of either sign stays plain and gives "0" or "-0".
  if (always_plain || x == 0 || (s.exponent >= lowest_plain && s.exponent <= highest_plain)) {
    append_positional(out, s);
    return;
  }
  append_mantissa(out, s);
  out.push_back('e');
  // to_string writes a minus sign for negative exponents and no '+' otherwise: "1.5e21",
  // "-1e-300".
  out.append(std::to_string(s.exponent));
}

}  // namespace

void append_shortest(std::string& out, double x) { append_shortest_impl(out, x, false); }
void append_shortest(std::string& out, float x) { append_shortest_impl(out, x, false); }
void append_plain(std::string& out, double x) { append_shortest_impl(out, x, true); }

std::string shortest(double x) {
  std::string out;
  append_shortest(out, x);
  return out;
}

std::string shortest(float x) {
  std::string out;
  append_shortest(out, x);
  return out;
}

std::string plain(double x) {
  std::string out;
  append_plain(out, x);
  return out;
}

std::string debug(double x) {
  std::string out;
  if (append_special(out, x)) return out;
  const double magnitude = std::fabs(x);
  // Zero is kept out of the exponent branch so that it reaches the ".0" step and gives "0.0".
  if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
    char digits[64];
    const Scientific s = decompose(x, digits);
    append_mantissa(out, s);
    out.push_back('e');
    out.append(std::to_string(s.exponent));
    return out;
  }
  append_plain(out, x);
  // Only text with no point gets the suffix: 2 gives "2.0" and -0.0 gives "-0.0".
  if (out.find('.') == std::string::npos) out.append(".0");
  return out;
}

std::string debug(std::complex<double> z) {
  return "Complex { re: " + debug(z.real()) + ", im: " + debug(z.imag()) + " }";
}

std::string complex(std::complex<double> z) {
  std::string out;
  append_shortest(out, z.real());
  const double im = z.imag();
  // A NaN imaginary part always takes '+', and `fabs` then writes it as "NaN", giving for example
  // "1+NaNi".
  out.push_back(std::signbit(im) && !std::isnan(im) ? '-' : '+');
  append_shortest(out, std::fabs(im));
  out.push_back('i');
  return out;
}

namespace {

// The event layout of finite digits: plain with at least one fractional
// digit when the exponent lies in [lowest, highest] (zero always), otherwise
// with a signed exponent.
void append_event_layout(std::string& out, const Scientific& s, int lowest, int highest) {
  if (s.digits == "0" || (s.exponent >= lowest && s.exponent <= highest)) {
    append_positional(out, s);
    // Digits that all lie before the point get ".0".
    if (s.exponent + 1 >= static_cast<int>(s.digits.size())) out.append(".0");
    return;
  }
  append_mantissa(out, s);
  out.push_back('e');
  // Unlike `shortest`, the exponent always carries its sign: "1e-6", "1.5e+16".
  out.push_back(s.exponent < 0 ? '-' : '+');
  out.append(std::to_string(s.exponent < 0 ? -s.exponent : s.exponent));
}

template <typename F>
void append_event_impl(std::string& out, F x, int lowest, int highest) {
  if (!std::isfinite(x)) {
    out.append("null");
    return;
  }
  char digits[64];
  append_event_layout(out, decompose(x, digits), lowest, highest);
}

}  // namespace

void append_event_number(std::string& out, double x) { append_event_impl(out, x, -5, 15); }
// Floats have fewer significant digits, so their plain range is narrower.
void append_event_number(std::string& out, float x) { append_event_impl(out, x, -6, 12); }

void append_event_digits(std::string& out, bool negative, std::string_view digits, int exponent) {
  // The Scientific only views `digits`, so the caller's string is read in place during this call.
  append_event_layout(out, Scientific{digits, exponent, negative}, -5, 15);
}

std::string event_number(double x) {
  std::string out;
  append_event_number(out, x);
  return out;
}

std::string exponent1(double x) {
  std::string out;
  if (append_special(out, x)) return out;
  char text[64];
  // Precision 1 keeps one digit after the point, so 5e-4 comes out as "5.0e-04" and is respelled
  // "5.0e-4".
  const auto r = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 1);
  append_exponent_form(out, text, r.ptr);
  return out;
}

std::string fixed(double x, int decimals) {
  if (!std::isfinite(x)) return shortest(x);
  char buffer[400];
  // The text is exactly what to_chars wrote, up to `result.ptr`.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

std::string rounded(double x, int decimals) {
  // 1e21 is where `shortest` stops writing plain text, so from there on its exponent form is used.
  if (std::isfinite(x) && std::fabs(x) >= 1e21) return shortest(x);
  return fixed(x, decimals);
}

void append_scientific(std::string& out, double x) {
  char buffer[40];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  append_exponent_form(out, buffer, r.ptr);
}

void append_scientific(std::string& out, double x, int digits) {
  char buffer[48];
  // to_chars' precision counts decimals after the first digit, so `digits` significant digits need
  // digits - 1.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, digits - 1);
  append_exponent_form(out, buffer, r.ptr);
}

std::string scientific(double x) {
  std::string out;
  append_scientific(out, x);
  return out;
}

}  // namespace quarnelite::format
