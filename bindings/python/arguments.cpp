/*
 * Turns the argument array of a CPython fast call into one slot per parameter, then each slot into
 * a native value. bind_arguments runs first, and the null slots it leaves are what the converters
 * take as omitted. Refusals of a value go through fail_with_note, directly or by way of refuse,
 * while binding errors carry no note. The code calls into Python throughout, so the interpreter
 * lock must be held, and the slots are borrowed from the caller's array.
 */
#include "arguments.hpp"

#include <string>

namespace lq::py {

namespace {

// Adds "while processing '<name>'" to the pending exception through its add_note method.
// Should the note itself fail, the original exception is kept without it.
bool fail_with_note(const char* name) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  // Fetching also clears the error indicator, so the add_note call below runs with no exception
  // pending.
  PyErr_Fetch(&type, &value, &traceback);
  // The fetched value may not be an exception instance yet, and add_note exists only on an
  // instance.
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr) {
    if (traceback != nullptr) PyException_SetTraceback(value, traceback);
    const std::string note = std::string("while processing '") + name + "'";
    Ref result(PyObject_CallMethod(value, "add_note", "s", note.c_str()));
    if (!result) PyErr_Clear();
  }
  // Restoring takes over all three references, so none of them is released here.
  PyErr_Restore(type, value, traceback);
  return false;
}

// Raises `type` with "<what>, not <type name of value>" and the note.
bool refuse(PyObject* type, const char* name, const char* what, PyObject* value) {
  Ref type_name(PyType_GetName(Py_TYPE(value)));
  // If the type name cannot be had, the error from that lookup is still pending and receives the
  // note instead.
  if (type_name) PyErr_Format(type, "%s, not %U", what, type_name.get());
  return fail_with_note(name);
}

bool is_str(PyObject* value) { return PyUnicode_Check(value) != 0; }

// NumPy's boolean scalar, told by its type's name so that NumPy need not be imported:
// "bool_" in NumPy 1 and "bool" in NumPy 2, in the module "numpy".
bool is_numpy_bool(PyObject* value) {
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value));
  Ref name(PyType_GetName(Py_TYPE(value)));
  Ref module(PyObject_GetAttrString(type, "__module__"));
  if (!name || !module) {
    // A failed lookup only means "not NumPy's"; it is cleared so that the caller can raise its own
    // TypeError.
    PyErr_Clear();
    return false;
  }
  if (!is_str(module.get()) || PyUnicode_CompareWithASCIIString(module.get(), "numpy") != 0) return false;
  return PyUnicode_CompareWithASCIIString(name.get(), "bool_") == 0 ||
         PyUnicode_CompareWithASCIIString(name.get(), "bool") == 0;
}

// Integers are not taken for flags: 1 is refused with "expected bool, not int".
bool convert_flag_value(PyObject* value, const char* name, bool& out) {
  if (PyBool_Check(value)) {
    out = value == Py_True;
    return true;
  }
  if (is_numpy_bool(value)) {
    const int truth = PyObject_IsTrue(value);
    if (truth < 0) return fail_with_note(name);
    out = truth != 0;
    return true;
  }
  return refuse(PyExc_TypeError, name, "expected bool", value);
}

// A str encoded with the interpreter's file-system encoding into native path bytes.
bool encode_fs_text(PyObject* text, const char* name, Path& out) {
  Ref encoded(PyUnicode_EncodeFSDefault(text));
  if (!encoded) return fail_with_note(name);
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(encoded.get(), &data, &size) != 0) return fail_with_note(name);
  out.assign(data, static_cast<std::size_t>(size));
  return true;
}

const char* plural(Py_ssize_t n) { return n == 1 ? "" : "s"; }

}  // namespace

// Example: with count 3, positional 2 and required 1, a call f(x, c=y) arrives as nargs 1, args
// {x, y} and kwnames ("c"), and leaves slots {x, null, y}.
bool bind_arguments(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** slots) {
  // Cleared first, because the checks for duplicate and missing arguments below read null as "not
  // given".
  for (Py_ssize_t i = 0; i < sig.count; ++i) slots[i] = nullptr;
  if (nargs > sig.positional) {
    if (sig.positional == 0) {
      PyErr_Format(PyExc_TypeError, "%s() takes no positional arguments", sig.function);
    } else {
      // With positional 2, required 1 and three values given, this reads "takes at most 2
      // positional arguments (3 given)"; with required 2 it says "exactly".
      PyErr_Format(PyExc_TypeError, "%s() takes %s %zd positional argument%s (%zd given)", sig.function,
                   sig.required < sig.positional ? "at most" : "exactly", sig.positional, plural(sig.positional),
                   nargs);
    }
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];
  const Py_ssize_t nkw = kwnames == nullptr ? 0 : PyTuple_Size(kwnames);
  if (nkw < 0) return false;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* key = PyTuple_GetItem(kwnames, k);
    if (key == nullptr) return false;
    Py_ssize_t index = -1;
    // A key that is not a str ends the loop at once and is reported as unexpected.
    for (Py_ssize_t i = 0; i < sig.count && is_str(key); ++i) {
      if (PyUnicode_CompareWithASCIIString(key, sig.names[i]) == 0) {
        index = i;
        break;
      }
    }
    if (index < 0) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'", sig.function, key);
      return false;
    }
    // Tested before the duplicate check: a slot filled by position is also non-null and would
    // otherwise get the less exact message below.
    if (index < nargs) {
      PyErr_Format(PyExc_TypeError, "argument for %s() given by name ('%s') and position (%zd)", sig.function,
                   sig.names[index], index + 1);
      return false;
    }
    if (slots[index] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", sig.function, sig.names[index]);
      return false;
    }
    // Keyword values follow the positional ones in args, in the order of kwnames.
    slots[index] = args[nargs + k];
  }
  for (Py_ssize_t i = 0; i < sig.required; ++i) {
    if (slots[i] == nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zd)", sig.function, sig.names[i],
                   i + 1);
      return false;
    }
  }
  return true;
}

bool convert_path(PyObject* value, const char* name, Path& out) {
  if (value == nullptr) return true;
  Ref fspath(PyOS_FSPath(value));
  if (!fspath) return fail_with_note(name);
  // os.fspath also lets bytes through, so this check is what refuses them.
  if (!is_str(fspath.get())) return refuse(PyExc_TypeError, name, "path must be str", fspath.get());
  return encode_fs_text(fspath.get(), name, out);
}

bool convert_u64(PyObject* value, const char* name, std::optional<std::uint64_t>& out) {
  if (value == nullptr || value == Py_None) return true;
  // Going through __index__ refuses a float instead of truncating it.
  Ref index(PyNumber_Index(value));
  if (!index) return fail_with_note(name);
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
  // The error value equals the valid maximum 2^64-1, so only a pending exception tells them apart.
  // Negative and larger integers end here with an OverflowError.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return fail_with_note(name);
  out = static_cast<std::uint64_t>(v);
  return true;
}

bool convert_optional_flag(PyObject* value, const char* name, std::optional<bool>& out) {
  if (value == nullptr || value == Py_None) return true;
  bool flag = false;
  if (!convert_flag_value(value, name, flag)) return false;
  out = flag;
  return true;
}

// None gets no special treatment, so it is refused as "expected bool, not NoneType".
bool convert_switch(PyObject* value, const char* name, bool& out) {
  if (value == nullptr) return true;
  return convert_flag_value(value, name, out);
}

bool convert_stencil_paths(PyObject* value, const char* name, std::optional<std::vector<Path>>& out) {
  if (value == nullptr || value == Py_None) return true;
  // A str is a sequence of characters to Python, but never a list of paths here.
  if (is_str(value)) {
    PyErr_SetString(PyExc_TypeError, "expected a sequence of str, not a single str");
    return fail_with_note(name);
  }
  if (!PySequence_Check(value)) return refuse(PyExc_TypeError, name, "expected a sequence of str", value);
  const Py_ssize_t count = PySequence_Size(value);
  if (count < 0) return fail_with_note(name);
  // Collected apart, so a refused item leaves `out` untouched. An empty sequence yields a present
  // but empty list, unlike None.
  std::vector<Path> paths;
  for (Py_ssize_t i = 0; i < count; ++i) {
    Ref item(PySequence_GetItem(value, i));
    if (!item) return fail_with_note(name);
    if (!is_str(item.get())) return refuse(PyExc_TypeError, name, "stencil path must be str", item.get());
    Path path;
    if (!encode_fs_text(item.get(), name, path)) return false;
    paths.push_back(std::move(path));
  }
  out = std::move(paths);
  return true;
}

bool convert_svg_bytes(PyObject* value, const char* name, std::vector<std::uint8_t>& out) {
  if (value == nullptr) return true;
  if (PyBytes_Check(value)) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(value, &data, &size) != 0) return fail_with_note(name);
    out.assign(data, data + size);
    return true;
  }
  if (PyByteArray_Check(value)) {
    const char* data = PyByteArray_AsString(value);
    const Py_ssize_t size = PyByteArray_Size(value);
    if (data == nullptr || size < 0) return fail_with_note(name);
    // A bytearray can be changed by other Python code, so the native work needs this copy once the
    // lock is released.
    out.assign(data, data + size);
    return true;
  }
  constexpr const char* kExpected = "expected bytes, bytearray or a sequence of integers 0..255";
  if (is_str(value) || !PySequence_Check(value)) return refuse(PyExc_TypeError, name, kExpected, value);
  const Py_ssize_t count = PySequence_Size(value);
  if (count < 0) return fail_with_note(name);
  std::vector<std::uint8_t> bytes;
  for (Py_ssize_t i = 0; i < count; ++i) {
    Ref item(PySequence_GetItem(value, i));
    if (!item) return fail_with_note(name);
    Ref index(PyNumber_Index(item.get()));
    if (!index) return fail_with_note(name);
    int overflow = 0;
    // An integer too large for long long, such as 2**70, returns -1 with overflow set and no
    // exception, and is refused by the range check. A plain -1 also raises nothing and is refused
    // there as negative.
    const long long v = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    if (v == -1 && PyErr_Occurred()) return fail_with_note(name);
    if (overflow != 0 || v < 0 || v > 255) {
      PyErr_Format(PyExc_OverflowError, "byte value %S is out of range 0..255", index.get());
      return fail_with_note(name);
    }
    bytes.push_back(static_cast<std::uint8_t>(v));
  }
  out = std::move(bytes);
  return true;
}

bool convert_optional_text(PyObject* value, const char* name, std::optional<std::string>& out) {
  if (value == nullptr || value == Py_None) return true;
  if (!is_str(value)) return refuse(PyExc_TypeError, name, "expected str or None", value);
  Py_ssize_t size = 0;
  // The buffer belongs to the str object, hence the copy below. Text that has no UTF-8 form, such
  // as a lone surrogate, fails here.
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (data == nullptr) return fail_with_note(name);
  out = std::string(data, static_cast<std::size_t>(size));
  return true;
}

}  // namespace lq::py
