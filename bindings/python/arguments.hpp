// Argument handling of the module functions: binding fast-call positional and keyword
// arguments to parameters, and converting each Python value into its native form.
//
// Every converter returns false with a Python exception pending when the value is
// refused; the exception then carries the note "while processing '<parameter>'". An
// omitted argument arrives as nullptr and leaves the target unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/options.hpp"
#include "python.hpp"

namespace lq::py {

// The parameters of one function, in signature order. The first `positional` ones may
// be given by position or keyword, the rest by keyword only; the first `required` must be
// given.
struct Signature {
  const char* function;
  const char* const* names;
  Py_ssize_t count;
  Py_ssize_t positional;
  Py_ssize_t required;
};

// Fills slots[0..count) with borrowed references (nullptr for an omitted parameter), or
// raises TypeError in CPython's wording for arity and keyword mistakes.
bool bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** slots);

// A path through os.fspath; it must come out as str and is encoded with the file-system
// encoding. bytes paths are refused.
bool convert_path(PyObject* value, const char* name, Path& out);
// An unsigned 64-bit integer through __index__ (bool counts as an integer); None leaves
// the option absent.
bool convert_u64(PyObject* value, const char* name, std::optional<std::uint64_t>& out);
// A flag whose default is None: bool, NumPy's boolean scalar, or None for absent.
bool convert_optional_flag(PyObject* value, const char* name, std::optional<bool>& out);
// A switch with a boolean default: bool or NumPy's boolean scalar; None is refused.
bool convert_switch(PyObject* value, const char* name, bool& out);
// A sequence of str paths (a str itself is refused); None leaves the option absent.
bool convert_stencil_paths(PyObject* value, const char* name, std::optional<std::vector<Path>>& out);
// bytes or bytearray copied as they are, or a sequence of integers 0..255; str refused.
bool convert_svg_bytes(PyObject* value, const char* name, std::vector<std::uint8_t>& out);
// A str copied as UTF-8, or None for absent.
bool convert_optional_text(PyObject* value, const char* name, std::optional<std::string>& out);

}  // namespace lq::py
