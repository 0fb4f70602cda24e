#pragma once
// A search region of waveguide modes: an ellipse in the complex effective
// index plane, mapped to the eigenvalue plane beta^2 = k0^2 n_eff^2.
#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "eigen/krylov_schur.hpp"
#include "error/error.hpp"

namespace quarnelite::mode::region {

class Region {
 public:
  // The ellipse with the given centre and semi-axes along Re and Im n_eff.
  // Errors (invalid "region"): a non-finite centre or a semi-axis not positive
  // and finite; an ellipse reaching Re n_eff < 0 or holding n_eff = 0, where n
  // and -n give one eigenvalue.
  static Result<Region> ellipse(std::complex<double> centre, double semi_re, double semi_im);

  // The effective indices above `threshold` below the highest material index
  // widened by 10 % of the span, top = highest + 0.1 (highest - threshold):
  // the ellipse centred halfway along the real axis from threshold to top,
  // half as tall as long. Errors (invalid "region"): "no guided mode lies
  // above {}: the threshold must be positive and below the highest index,
  // {}" unless 0 < threshold < highest, highest finite; "the indices must
  // satisfy 0 < low < high, got {} and {}" when top overflows.
  static Result<Region> above(double threshold, double highest);

  std::complex<double> centre() const { return centre_; }
  double semi_re() const { return semi_re_; }
  double semi_im() const { return semi_im_; }

  // The boundary as a closed curve of the eigenvalue plane at parameter t
  // (radians): (z, dz/dt) with n(t) = c + a cos t + i b sin t, z = k0^2 n^2,
  // dz/dt = 2 k0^2 n(t) (-a sin t + i b cos t). Symmetric about the real axis
  // when Im c = 0.
  std::pair<std::complex<double>, std::complex<double>> quadrature(double k0, double t) const;

  // Strictly inside: n = sqrt(lambda) / k0 (principal root) satisfies
  // ((Re n - Re c)/a)^2 + ((Im n - Im c)/b)^2 < 1. Safe from any thread.
  bool inside(double k0, std::complex<double> lambda) const;

 private:
  Region(std::complex<double> centre, double semi_re, double semi_im)
      : centre_(centre), semi_re_(semi_re), semi_im_(semi_im) {}
  std::complex<double> centre_;
  double semi_re_;
  double semi_im_;
};

// The caller's settings of a region search. The last three reach the
// contour solver as its options.
struct SearchOptions {
  std::optional<std::size_t> subspace;  // probe vectors; none lets the solver choose and grow it
  std::size_t points = 16;              // quadrature points on the ellipse
  double tolerance = 1e-10;             // residual at which a pair is accepted
  std::size_t passes = 40;              // most filter passes
};

struct Found {
  std::vector<eigen::Pair> pairs;  // by Re sqrt(lambda) descending, ties by Im descending
  std::vector<double> residuals;   // same order
  double estimate = 0.0;           // the solver's estimate of the count inside
  std::size_t rank = 0;            // rank of the filtered subspace
  std::size_t passes = 0;          // filter passes used
};

// Every eigenvalue of the n x n matrix `triplets` whose effective index
// sqrt(lambda)/k0 lies inside the region, by the contour-integral solver on
// the trapezoid rule of the region's curve (symmetric when Im centre = 0 and
// the point count is even). `points` places the unknowns for the solver's
// ordering (one per unknown, or empty for none). Sorted stably by the total order of doubles. None when `stop`
// answered true; errors of the quadrature and the solver pass unchanged.
Result<std::optional<Found>> search(std::size_t n, std::span<const eigen::Triplet> triplets,
                                    std::span<const std::array<double, 3>> points, const Region& region, double k0,
                                    const SearchOptions& options, const std::function<bool()>& stop);

}  // namespace quarnelite::mode::region
