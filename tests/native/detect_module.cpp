// lanternquill_testing._detect: format detection on its own, for the Python detection
// tables. detect_format(input_path) runs the detection the convert driver runs (the same
// function, reading the same file by its name and content) and returns the format id, or
// raises the driver's exception for a detection failure (ValueError "unsupported input:
// cannot determine format for ...", OSError for a file that cannot be read).
// detect_format_bytes(name, data) runs the same detection over the bytes of a file of that
// name held in memory, which must answer exactly as detect_format does for such a file.
//
// Built with the test suite only and placed beside the package directory of its build
// tree; it is never part of lanternquill or of the wheel.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "boundary.hpp"
#include "detect/detect.hpp"
#include "python.hpp"

namespace lq::testing {

namespace {

PyObject* detect_format_entry(PyObject* /*module*/, PyObject* input) noexcept {
  return py::guard_entry([&]() -> PyObject* {
    Path input_path;
    if (!py::convert_path(input, "input_path", input_path)) return nullptr;
    auto outcome = py::run_released<std::string>([&]() -> Result<std::string> {
      LQ_ASSIGN_OR_RETURN(FormatTag tag, detect_format(input_path));
      return std::string(format_id(tag));
    });
    return py::finish(std::move(outcome), [](std::string id) {
      return PyUnicode_FromStringAndSize(id.data(), static_cast<Py_ssize_t>(id.size()));
    });
  });
}

PyObject* detect_format_bytes_entry(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs) noexcept {
  return py::guard_entry([&]() -> PyObject* {
    if (nargs != 2) {
      PyErr_SetString(PyExc_TypeError, "detect_format_bytes() takes exactly 2 arguments (name, data)");
      return nullptr;
    }
    Path name;
    std::vector<std::uint8_t> data;
    if (!py::convert_path(args[0], "name", name) || !py::convert_svg_bytes(args[1], "data", data)) return nullptr;
    auto outcome = py::run_released<std::string>([&]() -> Result<std::string> {
      LQ_ASSIGN_OR_RETURN(FormatTag tag, detect_format_bytes(name, data));
      return std::string(format_id(tag));
    });
    return py::finish(std::move(outcome), [](std::string id) {
      return PyUnicode_FromStringAndSize(id.data(), static_cast<Py_ssize_t>(id.size()));
    });
  });
}

PyMethodDef kMethods[] = {
    {"detect_format", &detect_format_entry, METH_O, "detect_format(input_path, /)\n--\n\n"},
    {"detect_format_bytes", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&detect_format_bytes_entry)),
     METH_FASTCALL, "detect_format_bytes(name, data, /)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef_Slot kSlots[] = {
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "_detect", "", 0, kMethods, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

}  // namespace lq::testing

PyMODINIT_FUNC PyInit__detect() { return PyModuleDef_Init(&lq::testing::kModule); }
