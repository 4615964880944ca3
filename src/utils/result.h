// Failures as values: an Error carries a message and, optionally, the error that caused it.
// Callers add a context phrase as a failure travels up; no exception crosses a module border.
#pragma once

#include <cassert>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace vemra {

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

  // An I/O failure of a system call: the system's description of the code, then " (os error N)".
  static Error from_errno(int code);
  // "<context>: <system description> (os error N)" as one flat message.
  static Error from_errno(std::string_view context, int code);

  // The outermost message only; this is what "displaying" an error shows.
  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }
  // The system error code of an I/O error (0 when none).
  int os_code() const { return os_code_; }

  // Outermost first, each phrase followed by ": " and its cause.
  std::string chain() const;

  // Wraps this error as the cause of a new one with the given phrase.
  Error context(std::string phrase) const& { return Error(std::move(phrase), *this); }
  Error context(std::string phrase) && { return Error(std::move(phrase), std::move(*this)); }

  friend bool operator==(const Error& a, const Error& b) { return a.chain() == b.chain(); }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  int os_code_ = 0;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

  const Error& error() const& { assert(!ok()); return std::get<1>(v_); }
  Error&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

  // Adds a context phrase to a failure; a success passes through.
  Result context(std::string phrase) && {
    if (ok()) return std::move(*this);
    return Result(std::move(*this).error().context(std::move(phrase)));
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const& { assert(!ok()); return *error_; }
  Error&& error() && { assert(!ok()); return std::move(*error_); }

  Result context(std::string phrase) && {
    if (ok()) return {};
    return Result(std::move(*error_).context(std::move(phrase)));
  }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

inline Status ok_status() { return {}; }

}  // namespace vemra

// Early return of a failure: VEMRA_TRY(status_expr);  VEMRA_TRY_ASSIGN(var, result_expr);
#define VEMRA_CONCAT_INNER(a, b) a##b
#define VEMRA_CONCAT(a, b) VEMRA_CONCAT_INNER(a, b)
#define VEMRA_TRY(expr)                                   \
  do {                                                    \
    auto&& vemra_try_r_ = (expr);                         \
    if (!vemra_try_r_.ok()) return std::move(vemra_try_r_).error(); \
  } while (0)
#define VEMRA_TRY_ASSIGN_IMPL(tmp, lhs, expr)             \
  auto tmp = (expr);                                      \
  if (!tmp.ok()) return std::move(tmp).error();           \
  lhs = std::move(tmp).value()
#define VEMRA_TRY_ASSIGN(lhs, expr) VEMRA_TRY_ASSIGN_IMPL(VEMRA_CONCAT(vemra_try_v_, __LINE__), lhs, expr)
