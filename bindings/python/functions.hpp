// The four functions of the module, all with the fast-call convention with keywords.
// Each converts its arguments with the lock held, runs the work with the lock released
// and returns str or bytes, or nullptr with the exception set.
#pragma once

#include <string>

#include "core/error.hpp"
#include "driver/preview.hpp"
#include "python.hpp"

namespace lq::py {

PyObject* convert_json(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept;
PyObject* reverse_json(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept;
PyObject* preview_json(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept;
PyObject* transform_svg(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept;

// The work behind _preview_json: settles the options, releases the lock for the whole
// preview (temporary directory included) and takes it back. Returns the JSON text, or
// nullptr with the exception set.
PyObject* run_preview(const Path& input_path, PreviewArguments arguments);

// How a result text that does not decode as UTF-8 is reported.
enum class TextFailure {
  Report,   // RuntimeError "failed to serialize report: " + the decoder's message
  Preview,  // InvalidInput carrying the decoder's message (ValueError)
};

// A JSON text as str. The texts are built as UTF-8, so decoding fails only if some
// producer broke that.
PyObject* json_str(const std::string& json, TextFailure failure);

}  // namespace lq::py
