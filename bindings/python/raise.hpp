// Turning failures into pending Python exceptions. Called with the interpreter lock held;
// each returns nullptr so that a module function can end with `return raise_...(...)`.
#pragma once

#include "core/error.hpp"
#include "python.hpp"

namespace lq::py {

// Io -> OSError; InvalidInput, Unsupported, LimitExceeded -> ValueError; Pdf, Xml, Zip,
// Json -> RuntimeError. The exception's only argument is the error's display text.
PyObject* raise_convert_error(ConvertError error);

// An internal fault (a condition the code treats as impossible) caught at a function
// boundary: raised as lanternquill._native.InternalFault, a BaseException subclass, so
// that ordinary `except Exception` handlers do not swallow it.
PyObject* raise_internal_fault(const char* message) noexcept;

}  // namespace lq::py
