// The module lanternquill._native: a multi-phase definition whose execution step adds the
// four functions and lists them in __all__. The module holds nothing else.
#include "functions.hpp"

namespace lq::py {

namespace {

// Fast-call functions with keywords are stored in PyMethodDef under the generic type.
template <class Fn>
PyCFunction as_method(Fn* fn) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
}

constexpr int kMethodFlags = METH_FASTCALL | METH_KEYWORDS;

// Each docstring is only a text signature, so Python shows __text_signature__ and no
// __doc__. Listed in the order the execution step adds them.
PyMethodDef kMethods[] = {
    {"_convert_json", as_method(&convert_json), kMethodFlags,
     "_convert_json(input_path, output_directory, *, max_input_bytes=None, max_zip_entry_bytes=None, "
     "max_pages=None, max_xml_events=None, include_metadata=None, precision=None, jobs=None, "
     "outline_embedded_pdf_text=None, embed_drawio_source=None, stencil_paths=None, trace_raster=None)\n--\n\n"},
    {"_reverse_json", as_method(&reverse_json), kMethodFlags,
     "_reverse_json(input_path, output_path, *, max_input_bytes=None, max_pages=None)\n--\n\n"},
    {"_preview_json", as_method(&preview_json), kMethodFlags,
     "_preview_json(input_path, *, max_svg_bytes=None, max_total_svg_bytes=None, max_input_bytes=None, "
     "max_zip_entry_bytes=None, max_pages=None, max_xml_events=None, include_metadata=None, precision=None, "
     "jobs=None, outline_embedded_pdf_text=None, embed_drawio_source=None, stencil_paths=None, "
     "trace_raster=None)\n--\n\n"},
    {"_transform_svg", as_method(&transform_svg), kMethodFlags,
     "_transform_svg(svg_bytes, *, minify=False, monochrome=None, responsive=False, precision=None, "
     "remove_metadata=False, clean_paths=False, strip_empty_groups=False)\n--\n\n"},
};

// Appends `name` to the module's __all__, creating the list when the module has none.
int append_to_all(PyObject* module, PyObject* name) {
  Ref all(PyObject_GetAttrString(module, "__all__"));
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    all = Ref(PyList_New(0));
    if (!all) return -1;
    if (PyObject_SetAttrString(module, "__all__", all.get()) != 0) return -1;
  }
  return PyList_Append(all.get(), name);
}

int add_function(PyObject* module, PyObject* module_name, PyMethodDef* def) {
  Ref function(PyCFunction_NewEx(def, module, module_name));
  if (!function) return -1;
  Ref name(PyObject_GetAttrString(function.get(), "__name__"));
  if (!name) return -1;
  if (!PyUnicode_Check(name.get())) {
    PyErr_SetString(PyExc_TypeError, "function __name__ must be str");
    return -1;
  }
  if (append_to_all(module, name.get()) != 0) return -1;
  return PyObject_SetAttr(module, name.get(), function.get());
}

int exec_module(PyObject* module) {
  if (!PyModule_Check(module)) {
    PyErr_SetString(PyExc_TypeError, "expected a module object");
    return -1;
  }
  Ref module_name(PyModule_GetNameObject(module));
  if (!module_name) return -1;
  for (PyMethodDef& def : kMethods) {
    if (add_function(module, module_name.get(), &def) != 0) return -1;
  }
  return 0;
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "_native",
    "",       // empty docstring
    0,        // no per-module state
    nullptr,  // no method table: the execution step adds the functions
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

}  // namespace lq::py

PyMODINIT_FUNC PyInit__native() { return PyModuleDef_Init(&lq::py::kModule); }
