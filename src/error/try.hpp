#pragma once
// Early return of an error, one line a step:
//
//   QUARNELITE_RETURN_IF_ERROR(check_step(task.step_nm));
//   QUARNELITE_ASSIGN_OR_RETURN(auto structure, drawn(task));
//
// stand for
//
//   if (auto ok = check_step(task.step_nm); !ok) return std::unexpected(std::move(ok.error()));
//   auto made = drawn(task);
//   if (!made) return std::unexpected(std::move(made.error()));
//   auto structure = std::move(*made);
//
// in a function returning any std::expected whose error type the expression's
// error converts to (Result<T>, Status). The expression is evaluated once.
#include <expected>
#include <utility>

// `expr` is a std::expected: on error, returns its error.
#define QUARNELITE_RETURN_IF_ERROR(expr)                                                     \
  do {                                                                                       \
    if (auto quarnelite_status_ = (expr); !quarnelite_status_)                               \
      return std::unexpected(std::move(quarnelite_status_.error()));                         \
  } while (false)

// `expr` is a std::expected with a value: on error, returns its error;
// otherwise `lhs` (a declaration such as `auto x` or `const T& x`, or an
// existing variable) takes the value, moved out.
#define QUARNELITE_ASSIGN_OR_RETURN(lhs, expr) \
  QUARNELITE_ASSIGN_OR_RETURN_IMPL(QUARNELITE_TRY_NAME(quarnelite_result_, __COUNTER__), lhs, expr)

#define QUARNELITE_TRY_NAME(prefix, n) QUARNELITE_TRY_NAME_JOIN(prefix, n)
#define QUARNELITE_TRY_NAME_JOIN(prefix, n) prefix##n
#define QUARNELITE_ASSIGN_OR_RETURN_IMPL(result, lhs, expr)                       \
  auto result = (expr);                                                           \
  if (!result) return std::unexpected(std::move(result.error()));                 \
  lhs = std::move(*result)
