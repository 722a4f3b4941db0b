// _convert_json: one input file into page files and conversion.json; returns the report.
#include "arguments.hpp"
#include "boundary.hpp"
#include "driver/convert_driver.hpp"
#include "driver/report_json.hpp"
#include "functions.hpp"

namespace lq::py {

namespace {

// Turns the arguments of a Python call into two paths and a ConvertOptions, runs the conversion
// and hands its JSON report back as a Python string. The arguments are first bound into one slot
// array; the enumerators index both that array and the name table, so all three share one order.
// Every slot has to convert before the first option is overwritten. The conversion itself works on
// C++ values alone, with Python objects touched before and after it.
enum ConvertParam {
  kInputPath,
  kOutputDirectory,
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
  kConvertParamCount,
};

// Indexed by ConvertParam, so a new parameter needs its enumerator and its name at the same
// position; a swapped pair would bind one keyword to the other's slot.
constexpr const char* kConvertNames[kConvertParamCount] = {
    "input_path",
    "output_directory",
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

constexpr Signature kConvertSignature = {"_convert_json", kConvertNames, kConvertParamCount, 2, 2};

// Absent or None options take the defaults that ConvertOptions carries.
bool convert_options(PyObject* const* slots, ConvertOptions& options) {
  // An empty optional means "not given", which keeps an explicit 0 or False apart from an absent
  // argument.
  std::optional<std::uint64_t> max_input_bytes, max_zip_entry_bytes, max_pages, max_xml_events, precision, jobs;
  std::optional<bool> include_metadata, outline_embedded_pdf_text, embed_drawio_source, trace_raster;
  std::optional<std::vector<Path>> stencil_paths;
  // The || chain stops at the first slot that fails, before options has been changed.
  if (!convert_u64(slots[kMaxInputBytes], kConvertNames[kMaxInputBytes], max_input_bytes) ||
      !convert_u64(slots[kMaxZipEntryBytes], kConvertNames[kMaxZipEntryBytes], max_zip_entry_bytes) ||
      !convert_u64(slots[kMaxPages], kConvertNames[kMaxPages], max_pages) ||
      !convert_u64(slots[kMaxXmlEvents], kConvertNames[kMaxXmlEvents], max_xml_events) ||
      !convert_optional_flag(slots[kIncludeMetadata], kConvertNames[kIncludeMetadata], include_metadata) ||
      !convert_u64(slots[kPrecision], kConvertNames[kPrecision], precision) ||
      !convert_u64(slots[kJobs], kConvertNames[kJobs], jobs) ||
      !convert_optional_flag(slots[kOutlineEmbeddedPdfText], kConvertNames[kOutlineEmbeddedPdfText],
                             outline_embedded_pdf_text) ||
      !convert_optional_flag(slots[kEmbedDrawioSource], kConvertNames[kEmbedDrawioSource], embed_drawio_source) ||
      !convert_stencil_paths(slots[kStencilPaths], kConvertNames[kStencilPaths], stencil_paths) ||
      !convert_optional_flag(slots[kTraceRaster], kConvertNames[kTraceRaster], trace_raster)) {
    return false;
  }
  // A given value wins and an empty optional keeps the current one: max_pages=5 stores 5, and
  // jobs=0 is stored as 0, to be refused later by run_driver.
  options.max_input_bytes = max_input_bytes.value_or(options.max_input_bytes);
  options.max_zip_entry_bytes = max_zip_entry_bytes.value_or(options.max_zip_entry_bytes);
  options.max_pages = max_pages.value_or(options.max_pages);
  options.max_xml_events = max_xml_events.value_or(options.max_xml_events);
  options.include_metadata = include_metadata.value_or(options.include_metadata);
  options.precision = precision.value_or(options.precision);
  options.jobs = jobs.value_or(options.jobs);
  options.outline_embedded_pdf_text = outline_embedded_pdf_text.value_or(options.outline_embedded_pdf_text);
  options.embed_drawio_source = embed_drawio_source.value_or(options.embed_drawio_source);
  // Moved under a test, since value_or would copy the current list when none was given.
  if (stencil_paths) options.stencil_paths = std::move(*stencil_paths);
  options.trace_raster = trace_raster.value_or(options.trace_raster);
  return true;
}

PyObject* convert_json_body(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* slots[kConvertParamCount];
  if (!bind_arguments(kConvertSignature, args, nargs, kwnames, slots)) return nullptr;
  Path input_path;
  Path output_directory;
  ConvertOptions options;
  // nullptr tells CPython that an exception is set, so a converter that returns false must have
  // raised one.
  if (!convert_path(slots[kInputPath], kConvertNames[kInputPath], input_path) ||
      !convert_path(slots[kOutputDirectory], kConvertNames[kOutputDirectory], output_directory) ||
      !convert_options(slots, options)) {
    return nullptr;
  }
  // Both paths are moved from inside the lambda, so it can run only once. The JSON is built here
  // too, and only a string has to leave.
  auto outcome = run_released<std::string>([&]() -> Result<std::string> {
    LQ_ASSIGN_OR_RETURN(ConversionReport report,
                        convert_document(std::move(input_path), std::move(output_directory), options));
    return build_report_json(report);
  });
  return finish(std::move(outcome), [](std::string json) { return json_str(json, TextFailure::Report); });
}

}  // namespace

PyObject* convert_json(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  // The entry is noexcept, so an exception that got past this guard would end the process.
  return guard_entry([&] { return convert_json_body(args, nargs, kwnames); });
}

}  // namespace lq::py
