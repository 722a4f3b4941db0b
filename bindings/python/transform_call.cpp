// _transform_svg: SVG bytes rewritten by the post-processor.
#include "arguments.hpp"
#include "boundary.hpp"
#include "functions.hpp"
#include "transform/transform.hpp"

namespace lq::py {

namespace {

// Converts the arguments of a Python call to C++ values, hands them to transform_svg_bytes and
// turns the result into a bytes object. The enumerators index both the name table and the slot
// array, so their order ties each argument to its name. A failed binding or conversion ends the
// call before the transform starts.
enum TransformParam {
  kSvgBytes,
  kMinify,
  kMonochrome,
  kResponsive,
  kPrecision,
  kRemoveMetadata,
  kCleanPaths,
  kStripEmptyGroups,
  kTransformParamCount,
};

// Keep this in enumerator order: a parameter added without a name leaves a null last entry.
constexpr const char* kTransformNames[kTransformParamCount] = {
    "svg_bytes", "minify",          "monochrome",  "responsive",
    "precision", "remove_metadata", "clean_paths", "strip_empty_groups",
};

constexpr Signature kTransformSignature = {"_transform_svg", kTransformNames, kTransformParamCount, 1, 1};

PyObject* transform_svg_body(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* slots[kTransformParamCount];
  // The slots are uninitialised until binding succeeds, so nothing may read them earlier.
  if (!bind_arguments(kTransformSignature, args, nargs, kwnames, slots)) return nullptr;
  std::vector<std::uint8_t> svg;
  TransformOptions options;
  if (!convert_svg_bytes(slots[kSvgBytes], kTransformNames[kSvgBytes], svg) ||
      !convert_switch(slots[kMinify], kTransformNames[kMinify], options.minify) ||
      !convert_optional_text(slots[kMonochrome], kTransformNames[kMonochrome], options.monochrome) ||
      !convert_switch(slots[kResponsive], kTransformNames[kResponsive], options.responsive) ||
      !convert_u64(slots[kPrecision], kTransformNames[kPrecision], options.precision) ||
      !convert_switch(slots[kRemoveMetadata], kTransformNames[kRemoveMetadata], options.remove_metadata) ||
      !convert_switch(slots[kCleanPaths], kTransformNames[kCleanPaths], options.clean_paths) ||
      !convert_switch(slots[kStripEmptyGroups], kTransformNames[kStripEmptyGroups], options.strip_empty_groups)) {
    return nullptr;
  }
  // The callable touches only C++ locals, no Python object, and leaves svg moved-from.
  auto outcome = run_released<std::vector<std::uint8_t>>(
      [&]() -> Result<std::vector<std::uint8_t>> { return transform_svg_bytes(std::move(svg), options); });
  // PyBytes_FromStringAndSize copies, so the vector may die on return; an empty one gives empty
  // bytes.
  return finish(std::move(outcome), [](std::vector<std::uint8_t> bytes) {
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<Py_ssize_t>(bytes.size()));
  });
}

}  // namespace

// An exception leaving a noexcept function would terminate the interpreter, hence the guard around
// the body.
PyObject* transform_svg(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard_entry([&] { return transform_svg_body(args, nargs, kwnames); });
}

}  // namespace lq::py
