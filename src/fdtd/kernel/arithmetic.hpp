#pragma once
// The scalar formulas of the leapfrog update, shared by every kernel so that
// they agree to the last bit: each kernel may order its work as it likes, but
// every value is formed by exactly these expressions (no contraction: the
// build uses -ffp-contract=off).
namespace quarnelite::fdtd::kernel::arithmetic {

// One curl component: D1*f1 - D2*f2 (D differences, f = 1/(kappa d)).
inline double curl(double d1, double f1, double d2, double f2) { return d1 * f1 - d2 * f2; }
// E = m E + (dt/eps) C.
inline double e_update(double m, double t, double k, double c) { return m * t + k * c; }
// The same with m = 1: 1 E is E to the bit (NaNs included), so the product
// is left out.
inline double e_update_unit(double t, double k, double c) { return t + k * c; }
// H = H - dt C.
inline double h_update(double t, double scale, double c) { return t - scale * c; }
// psi = b psi + (D/delta) a, the quotient first.
inline double psi_update(double b, double psi, double d, double delta, double a) { return b * psi + (d / delta) * a; }
// E += sign (dt/eps) psi;  H -= sign dt psi.
inline double e_correction(double t, double sign, double k, double psi) { return t + sign * k * psi; }
inline double h_correction(double t, double sign, double dt, double psi) { return t - sign * dt * psi; }

}  // namespace quarnelite::fdtd::kernel::arithmetic
