#pragma once
// Storage for the pool's parallel passes: a sized vector of trivial values
// that leaves them unset, so that the pass that fills it is the first to
// touch its pages, in parallel, instead of a serial clearing before it.
#include <complex>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace quarnelite::pool {

// An allocator whose value-initialisation does nothing (trivial types only).
template <typename T>
struct Uninitialised : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = Uninitialised<U>;
  };
  Uninitialised() = default;
  template <typename U>
  Uninitialised(const Uninitialised<U>&) noexcept {}
  template <typename U>
  void construct(U*) noexcept {
    static_assert(std::is_trivially_destructible_v<U> && std::is_trivially_copyable_v<U>);
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Complex values whose sized constructor leaves them unset: every value must
// be written before it is read.
using ComplexBuffer = std::vector<std::complex<double>, Uninitialised<std::complex<double>>>;

}  // namespace quarnelite::pool
