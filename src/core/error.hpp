// The one error type of the system and the result type that carries it.
//
// Converters and shared functions never throw: each returns its success value or a
// ConvertError. Only the Python entry turns an error into a Python exception.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace lq {

enum class ErrorKind {
  Io,             // "I/O error: "            -> OSError
  InvalidInput,   // "invalid input: "        -> ValueError
  Unsupported,    // "unsupported input: "    -> ValueError
  LimitExceeded,  // "safety limit exceeded: " -> ValueError
  Pdf,            // "PDF error: "            -> RuntimeError
  Xml,            // "XML error: "            -> RuntimeError
  Zip,            // "ZIP error: "            -> RuntimeError
  Json,           // "JSON error: "           -> RuntimeError
};

struct ConvertError {
  ErrorKind kind = ErrorKind::InvalidInput;
  // For Io: the I/O error's own text (system description + " (os error N)", or a fixed
  // message). For the message variants: the message. For reader variants: the reader's text.
  std::string message;
  // For Io errors that came from the operating system: the errno value, else 0.
  int os_errno = 0;

  static ConvertError io(std::string text, int err = 0) { return {ErrorKind::Io, std::move(text), err}; }
  // An Io error from an errno value: "<strerror> (os error N)".
  static ConvertError from_errno(int err);
  static ConvertError invalid(std::string m) { return {ErrorKind::InvalidInput, std::move(m), 0}; }
  static ConvertError unsupported(std::string m) { return {ErrorKind::Unsupported, std::move(m), 0}; }
  static ConvertError limit(std::string m) { return {ErrorKind::LimitExceeded, std::move(m), 0}; }
  static ConvertError pdf(std::string m) { return {ErrorKind::Pdf, std::move(m), 0}; }
  static ConvertError xml(std::string m) { return {ErrorKind::Xml, std::move(m), 0}; }
  static ConvertError zip(std::string m) { return {ErrorKind::Zip, std::move(m), 0}; }
  static ConvertError json(std::string m) { return {ErrorKind::Json, std::move(m), 0}; }
};

// The display text: the variant's prefix followed directly by the payload's text.
std::string convert_error_message(const ConvertError& error);
const char* convert_error_prefix(ErrorKind kind);

// The error of a step as the reader that took it reports it, with `context` naming what the
// step was for ("failed to open EPUB archive"). A limit stays a limit, so that a caller that
// retries with larger limits sees it: "safety limit exceeded: <context>: <limit's message>".
// Any other error becomes invalid input: "<context>: <the error's whole text>".
ConvertError in_context(std::string_view context, const ConvertError& inner);

// The text of an OS error number as Io errors show it: "<description> (os error N)".
std::string os_error_text(int err);
// The system's description of an OS error number alone ("No such file or directory").
std::string os_error_description(int err);

// Result<T>: either a T or a ConvertError. Result<void> carries only success or an error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(ConvertError error) : v_(std::in_place_index<1>, std::move(error)) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, ConvertError>>>
  Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  ConvertError& error() & { return std::get<1>(v_); }
  const ConvertError& error() const& { return std::get<1>(v_); }
  ConvertError&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, ConvertError> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(ConvertError error) : err_(std::move(error)), failed_(true) {}
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  ConvertError& error() & { return err_; }
  const ConvertError& error() const& { return err_; }
  ConvertError&& error() && { return std::move(err_); }

 private:
  ConvertError err_;
  bool failed_ = false;
};

using Status = Result<void>;
inline Status ok_status() { return {}; }

}  // namespace lq

// Propagate an error from an expression that yields a Result; evaluates to nothing.
#define LQ_TRY(expr)                                     \
  do {                                                   \
    auto lq_try_result_ = (expr);                        \
    if (!lq_try_result_.ok()) return std::move(lq_try_result_).error(); \
  } while (0)

#define LQ_CONCAT_INNER(a, b) a##b
#define LQ_CONCAT(a, b) LQ_CONCAT_INNER(a, b)
// Bind the value of a Result to `lhs` or return its error.
#define LQ_ASSIGN_OR_RETURN(lhs, expr) LQ_ASSIGN_OR_RETURN_IMPL(LQ_CONCAT(lq_res_, __LINE__), lhs, expr)
#define LQ_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                             \
  if (!tmp.ok()) return std::move(tmp).error();  \
  lhs = std::move(tmp).value()
