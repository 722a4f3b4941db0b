#include "raise.hpp"

#include <string>

namespace lq::py {

namespace {

PyObject* exception_type_for(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Io:
      return PyExc_OSError;
    case ErrorKind::InvalidInput:
    case ErrorKind::Unsupported:
    case ErrorKind::LimitExceeded:
      return PyExc_ValueError;
    case ErrorKind::Pdf:
    case ErrorKind::Xml:
    case ErrorKind::Zip:
    case ErrorKind::Json:
      return PyExc_RuntimeError;
  }
  return PyExc_RuntimeError;
}

// Error texts are UTF-8; a stray invalid byte (say from a path in a message) is shown
// as U+FFFD rather than turning the error into a decoding failure.
PyObject* text_object(const std::string& text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

}  // namespace

PyObject* raise_convert_error(ConvertError error) {
  PyObject* type = exception_type_for(error.kind);
  std::string text = convert_error_message(error);
  error = ConvertError{};
  Ref message(text_object(text));
  if (!message) return nullptr;
  // Constructed with one argument only, so an OSError carries no errno or filename and
  // str() of the exception is exactly the display text.
  PyErr_SetObject(type, message.get());
  return nullptr;
}

PyObject* raise_internal_fault(const char* message) noexcept {
  // The class is made when a fault is raised rather than stored on the module, whose
  // attributes are exactly its four functions.
  Ref type(PyErr_NewException("lanternquill._native.InternalFault", PyExc_BaseException, nullptr));
  if (!type) return nullptr;
  Ref text(PyUnicode_DecodeUTF8(message, static_cast<Py_ssize_t>(std::char_traits<char>::length(message)),
                                "replace"));
  if (!text) return nullptr;
  PyErr_SetObject(type.get(), text.get());
  return nullptr;
}

}  // namespace lq::py
