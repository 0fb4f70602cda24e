#pragma once
// Parameter gradients of components: a component's own derivatives when it
// offers them, finite differences inside each parameter's range otherwise,
// and the transposed solve behind a compiled circuit's adjoint gradient.
#include <complex>
#include <string_view>
#include <vector>

#include "circuit/component.hpp"
#include "circuit/solve.hpp"

namespace quarnelite::circuit::adjoint {

// dS/dθ for every value of an instance named `name`: the component's own list
// (which must hold one n x n matrix per value: "invalid circuit gradient:
// instance {} gives {} derivatives for {} parameters, each must be {} × {}"),
// or finite differences when it offers none.
Result<std::vector<SMatrix>> derivatives(const Component& component, std::span<const double> values,
                                         std::string_view name, units::Wavelength wavelength);

// dS/dθ_k by a fourth-order stencil that stays inside [min, max]: central
// (-2, -1, 1, 2)/12h when it fits, else one-sided (0..4w)/12hw. The step is
// h0 = max(|x|, 1) * cbrt(eps), capped at (max - min)/8, rounded so x + h is
// exact. An empty range gives zeros without evaluating; a step that vanishes
// next to x is refused ("invalid circuit gradient: ...") rather than
// dividing by zero.
Result<SMatrix> finite_difference(const Component& component, std::span<const double> values, std::size_t k,
                                  units::Wavelength wavelength);

// Λ with A^T Λ = R (plain transpose) from a solve's factors, with one step of
// refinement; R and Λ are N x columns, column-major.
std::vector<std::complex<double>> transposed(const solve::Solution& solved, std::span<const std::complex<double>> r,
                                             std::size_t columns);

}  // namespace quarnelite::circuit::adjoint
