/*
 * Turns a ConvertError into display text and builds errors from errno values or from other errors.
 * Messages are stored without their own kind's prefix, which convert_error_message puts in front.
 */
#include "core/error.hpp"

#include <cstring>

namespace lq {

const char* convert_error_prefix(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Io: return "I/O error: ";
    case ErrorKind::InvalidInput: return "invalid input: ";
    case ErrorKind::Unsupported: return "unsupported input: ";
    case ErrorKind::LimitExceeded: return "safety limit exceeded: ";
    case ErrorKind::Pdf: return "PDF error: ";
    case ErrorKind::Xml: return "XML error: ";
    case ErrorKind::Zip: return "ZIP error: ";
    case ErrorKind::Json: return "JSON error: ";
  }
  return "";
}

std::string convert_error_message(const ConvertError& error) {
  std::string out = convert_error_prefix(error.kind);
  out += error.message;
  return out;
}

std::string os_error_description(int err) {
  char buf[256];
  // The GNU strerror_r returns a pointer that may or may not be buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  // The return value copies the text into a std::string before buf, which text may point into,
  // goes out of scope.
  return text ? text : "Unknown error";
}

std::string os_error_text(int err) {
  std::string out = os_error_description(err);
  out += " (os error ";
  out += std::to_string(err);
  out += ")";
  return out;
}

ConvertError ConvertError::from_errno(int err) { return {ErrorKind::Io, os_error_text(err), err}; }

ConvertError in_context(std::string_view context, const ConvertError& inner) {
  std::string text(context);
  text += ": ";
  // Uses the bare message, since display adds the limit prefix again. Other kinds keep their
  // prefix inside the new text and lose os_errno: ENOENT becomes InvalidInput with "<context>: I/O
  // error: ... (os error 2)".
  if (inner.kind == ErrorKind::LimitExceeded) return ConvertError::limit(text + inner.message);
  return ConvertError::invalid(text + convert_error_message(inner));
}

}  // namespace lq
