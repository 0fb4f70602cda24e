#pragma once
// Every text form of a number that the library writes lives here, so that
// messages, events, rasters and conformance records agree to the character.
#include <complex>
#include <string>
#include <string_view>

namespace quarnelite::format {

// A number as messages show it: the shortest decimal that reads back as the
// same double, plain while the decimal exponent of its first digit lies from
// -9 to 20 (1e-9 <= |x| < 1e21), without a fractional part when integral:
// 1.55 -> "1.55", 2.0 -> "2", 1e-7 -> "0.0000001", 123456789012 ->
// "123456789012", -0.0 -> "-0", "inf", "-inf", "NaN". Beyond that range the
// plain form would run to hundreds of digits (-1e-300, 5e-324, 1e300), so
// the same digits take an exponent: the first digit, "." and the others if
// any, "e" and the exponent without "+" or leading zeros ("-1e-300",
// "5e-324", "1.5e21"). Plain texts are at most 28 characters long.
std::string shortest(double x);
void append_shortest(std::string& out, double x);

// The same for a float: the shortest decimal that reads back as the same
// float (1.1f -> "1.1", 1e-8f -> "0.00000001"), same range and spellings.
std::string shortest(float x);
void append_shortest(std::string& out, float x);

// The shortest decimal that reads back as the same double, always plain,
// however long: 1e-7 -> "0.0000001", 1e21 -> "1000000000000000000000",
// other spellings as `shortest`. For texts of records whose form is fixed
// (event captions, catalogue notes), not for messages.
std::string plain(double x);
void append_plain(std::string& out, double x);

// The debug form of a double: like `plain`, but an integral value keeps
// ".0" ("2.0") and magnitudes below 1e-4 or from 1e16 on use an exponent
// ("1e-7", "1.5e16").
std::string debug(double x);
// The debug form of a complex number: "Complex { re: 1.0, im: -0.5 }".
std::string debug(std::complex<double> z);

// A complex number as its real part, "+" or "-", the magnitude of its
// imaginary part and "i": "1.5+0.25i", "1-2i". The sign follows the sign
// bit, so a negative zero imaginary part shows "-0i".
std::string complex(std::complex<double> z);

// The JSON number forms of job events. A double: the shortest round-trip
// digits, plain with at least one fractional digit when the decimal exponent
// of the leading digit lies in [-5, 15] ("2.0", "0.00001", "12.5"), otherwise
// with a signed exponent ("1e-6", "1.5e+16"); zero is "0.0". A float (raster
// samples) the same with the plain range [-6, 12]. Non-finite values are
// written "null".
void append_event_number(std::string& out, double x);
void append_event_number(std::string& out, float x);
std::string event_number(double x);
// The double's event form from its shortest digits, for a reader that has
// them already: `digits` are the significant digits (non-empty, no leading
// or trailing zeros; "0" for zero), the value is 0.d1d2... * 10^(exponent +
// 1) with the sign of `negative`. Gives what append_event_number gives for
// the double whose shortest round-trip digits these are.
void append_event_digits(std::string& out, bool negative, std::string_view digits, int exponent);

// One digit after the point and an unsigned-positive exponent, as tiny spans
// appear in task messages and residuals in the contour solver's: 1.5e12 ->
// "1.5e12", 5e-4 -> "5.0e-4".
std::string exponent1(double x);

// Exactly `decimals` digits after the decimal point, correctly rounded from
// the double's exact value (ties to even): fixed(3.68, 3) -> "3.680",
// fixed(1.9, 1) -> "1.9". Non-finite values as in `shortest`. As long as
// the magnitude needs: fixed(1e300, 1) has 303 characters.
std::string fixed(double x, int decimals);

// `fixed` for a computed value in a message: the same text while |x| <
// 1e21, `shortest`'s exponent form from there on (rounded(2.5e300, 4) ->
// "2.5e300"). Small magnitudes are short already (rounded(1e-300, 4) ->
// "0.0000").
std::string rounded(double x, int decimals);

// Scientific notation as data files write it: sign only when the sign bit is
// set, the first significant digit, ".digits" only if there are more, "e"
// and the exponent without "+" or leading zeros. The shortest form reads
// back exactly (50 -> "5e1", 0.125 -> "1.25e-1", -0.0 -> "-0e0"); the
// form with `digits` (1..17) rounds the exact value half-to-even and keeps
// digits - 1 decimals (2.5, 1 -> "2e0"; 50, 4 -> "5.000e1").
std::string scientific(double x);
void append_scientific(std::string& out, double x);
void append_scientific(std::string& out, double x, int digits);

}  // namespace quarnelite::format
