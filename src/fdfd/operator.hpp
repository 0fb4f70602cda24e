#pragma once
// The assembled two-dimensional operator of one wavelength: the entries of a
// stencil shared across the sweep with this wavelength's values, in assembly
// order. It reads as the list of (row, column, value) triplets that
// `assemble` gives, without holding rows and columns per wavelength.
#include <complex>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "backend/matrix.hpp"
#include "fdfd/stencil.hpp"
#include "pool/buffer.hpp"

namespace quarnelite::fdfd {

using Complex = std::complex<double>;

class Operator {
 public:
  // The triplets in assembly order, each read as a value.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = backend::Triplet;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = backend::Triplet;

    Iterator() = default;
    Iterator(const Operator* op, std::size_t entry, std::size_t row) : op_(op), entry_(entry), row_(row) {}
    backend::Triplet operator*() const {
      return {row_, op_->stencil_->columns()[entry_], op_->values_[entry_]};
    }
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return entry_ == other.entry_; }

   private:
    const Operator* op_ = nullptr;
    std::size_t entry_ = 0, row_ = 0;
  };

  // `values` has one value per stencil entry (panics otherwise).
  Operator(std::shared_ptr<const Stencil> stencil, pool::ComplexBuffer values);

  std::size_t size() const { return values_.size(); }
  Iterator begin() const { return {this, 0, 0}; }
  Iterator end() const { return {this, values_.size(), stencil_->n()}; }
  // The last triplet (the last row's diagonal); panics when empty.
  backend::Triplet back() const;

  const Stencil& stencil() const { return *stencil_; }
  std::span<const Complex> values() const { return values_; }

  // A x: row r adds value times x[column] over its entries in assembly order,
  // from zero, as summing over the triplets in order does. Rows run in
  // parallel, each written once. x must have n values (panics otherwise).
  std::vector<Complex> apply(std::span<const Complex> x) const;

 private:
  std::shared_ptr<const Stencil> stencil_;
  pool::ComplexBuffer values_;
};

}  // namespace quarnelite::fdfd
