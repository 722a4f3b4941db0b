/*
 * Decodes finished JSON text into a Python str and, when that fails, replaces the decoder's
 * exception with the kind the caller chose.
 */
#include <string>

#include "functions.hpp"
#include "raise.hpp"

namespace lq::py {

PyObject* json_str(const std::string& json, TextFailure failure) {
  PyObject* text = PyUnicode_FromStringAndSize(json.data(), static_cast<Py_ssize_t>(json.size()));
  if (text != nullptr) return text;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  // Fetching clears the pending exception and passes its three references to this function, hence
  // the Ref owners; PyObject_Str can then run with no exception set.
  PyErr_Fetch(&type, &value, &traceback);
  Ref owned_type(type);
  Ref owned_value(value);
  Ref owned_traceback(traceback);
  Ref cause(value != nullptr ? PyObject_Str(value) : nullptr);
  if (!cause) return nullptr;
  if (failure == TextFailure::Report) {
    PyErr_Format(PyExc_RuntimeError, "failed to serialize report: %U", cause.get());
    return nullptr;
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(cause.get(), &size);
  if (data == nullptr) return nullptr;
  return raise_convert_error(ConvertError::invalid(std::string(data, static_cast<std::size_t>(size))));
}

}  // namespace lq::py
