// _preview_json: one input file converted in a private temporary directory; returns the
// pages' SVG text inside JSON.
#include "arguments.hpp"
#include "boundary.hpp"
#include "functions.hpp"

namespace lq::py {

namespace {

// These values index both the slots filled by bind_arguments and the name table below, so all must
// keep the same order. The last enumerator is the number of parameters and sizes both arrays.
enum PreviewParam {
  kInputPath,
  kMaxSvgBytes,
  kMaxTotalSvgBytes,
  kMaxInputBytes,
  kMaxZipEntryBytes,
  kMaxPages,
  kMaxXmlEvents,
  kIncludeMetadata,
  kPrecision,
  kJobs,
  kOutlineEmbeddedPdfText,
  kEmbedDrawioSource,
  kStencilPaths,
  kTraceRaster,
  kPreviewParamCount,
};

// Swapping two names here alone would send a keyword's value to the wrong option.
constexpr const char* kPreviewNames[kPreviewParamCount] = {
    "input_path",
    "max_svg_bytes",
    "max_total_svg_bytes",
    "max_input_bytes",
    "max_zip_entry_bytes",
    "max_pages",
    "max_xml_events",
    "include_metadata",
    "precision",
    "jobs",
    "outline_embedded_pdf_text",
    "embed_drawio_source",
    "stencil_paths",
    "trace_raster",
};

constexpr Signature kPreviewSignature = {"_preview_json", kPreviewNames, kPreviewParamCount, 1, 1};

// Converts every option, keeping it absent when omitted or None; run_preview settles them.
bool preview_arguments(PyObject* const* slots, PreviewArguments& a) {
  const char* const* n = kPreviewNames;
  // The chain stops at the first conversion that fails, so when several options are bad, the one
  // named earliest here is reported.
  return convert_u64(slots[kMaxSvgBytes], n[kMaxSvgBytes], a.max_svg_bytes) &&
         convert_u64(slots[kMaxTotalSvgBytes], n[kMaxTotalSvgBytes], a.max_total_svg_bytes) &&
         convert_u64(slots[kMaxInputBytes], n[kMaxInputBytes], a.max_input_bytes) &&
         convert_u64(slots[kMaxZipEntryBytes], n[kMaxZipEntryBytes], a.max_zip_entry_bytes) &&
         convert_u64(slots[kMaxPages], n[kMaxPages], a.max_pages) &&
         convert_u64(slots[kMaxXmlEvents], n[kMaxXmlEvents], a.max_xml_events) &&
         convert_optional_flag(slots[kIncludeMetadata], n[kIncludeMetadata], a.include_metadata) &&
         convert_u64(slots[kPrecision], n[kPrecision], a.precision) && convert_u64(slots[kJobs], n[kJobs], a.jobs) &&
         convert_optional_flag(slots[kOutlineEmbeddedPdfText], n[kOutlineEmbeddedPdfText],
                               a.outline_embedded_pdf_text) &&
         convert_optional_flag(slots[kEmbedDrawioSource], n[kEmbedDrawioSource], a.embed_drawio_source) &&
         convert_stencil_paths(slots[kStencilPaths], n[kStencilPaths], a.stencil_paths) &&
         convert_optional_flag(slots[kTraceRaster], n[kTraceRaster], a.trace_raster);
}

PyObject* preview_json_body(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* slots[kPreviewParamCount];
  if (!bind_arguments(kPreviewSignature, args, nargs, kwnames, slots)) return nullptr;
  Path input_path;
  PreviewArguments arguments;
  // The path is converted before the options, so a bad path is reported ahead of a bad option.
  // Everything taken from Python objects is in plain C++ values before the work starts.
  if (!convert_path(slots[kInputPath], kPreviewNames[kInputPath], input_path) ||
      !preview_arguments(slots, arguments)) {
    return nullptr;
  }
  return run_preview(input_path, std::move(arguments));
}

}  // namespace

PyObject* run_preview(const Path& input_path, PreviewArguments arguments) {
  // Settled while the lock is still held, into a local that outlives the work below.
  const PreviewSettings settings = settle_preview_arguments(std::move(arguments));
  // The lock stays released from here until the temporary directory is gone.
  auto outcome =
      run_released<std::string>([&]() -> Result<std::string> { return preview_to_json(input_path, settings); });
  // Building the str needs the lock again, so it waits until the released part has ended. Text
  // that does not decode becomes a ValueError here, where the reverse call gives a RuntimeError.
  return finish(std::move(outcome), [](std::string json) { return json_str(json, TextFailure::Preview); });
}

// A C++ exception leaving a noexcept function would end the process, so the whole body, argument
// conversion included, runs inside guard_entry.
PyObject* preview_json(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard_entry([&] { return preview_json_body(args, nargs, kwnames); });
}

}  // namespace lq::py
