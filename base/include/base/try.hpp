#pragma once
// Passing a failure up: one macro in place of "call, test, return the error".
//
//   auto path = TARN_TRY(pipe_path(name));      // the value, or the error is returned
//   TARN_TRY(set_blocking(fd));                 // std::expected<void, E>: a statement
//   auto file = TARN_TRY_MAP(open(path), os_error);  // the error passed through os_error
//
// `expr` is evaluated once and must give a std::expected (by value or reference; a reference
// is copied first, so the caller's object is left as it is). On failure the enclosing function
// returns std::unexpected(error), so its result must be a std::expected whose error type can be
// made from E (or from what `convert` gives). On success TARN_TRY gives the value, moved out,
// or nothing for std::expected<void, E>.
//
// Both are GNU statement expressions (g++ and clang), so they work inside expressions and
// lambdas but not at namespace scope; `return` in them leaves the enclosing function or lambda.

#include <expected>
#include <type_traits>
#include <utility>

namespace base::detail {

// The value of a successful result, moved out; nothing for a void result.
template <typename T, typename E>
T take_value(std::expected<T, E>&& result) {
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

}  // namespace base::detail

#define TARN_TRY_CONCAT_(a, b) a##b
#define TARN_TRY_NAME_(n) TARN_TRY_CONCAT_(tarn_try_result_, n)

// __extension__ keeps -Wpedantic quiet about the statement expression. The result's name is
// made unique so that one TARN_TRY inside another's argument shadows nothing.
#define TARN_TRY_IMPL_(result, expr, ...)                                   \
    __extension__({                                                         \
        auto result = (expr);                                               \
        if (!result)                                                        \
            return std::unexpected(__VA_ARGS__(std::move(result).error())); \
        ::base::detail::take_value(std::move(result));                      \
    })

#define TARN_TRY(expr) TARN_TRY_IMPL_(TARN_TRY_NAME_(__COUNTER__), expr, )
#define TARN_TRY_MAP(expr, convert) TARN_TRY_IMPL_(TARN_TRY_NAME_(__COUNTER__), expr, convert)
