// _reverse_json: one SVG file written as the format its output path names.
#include "arguments.hpp"
#include "boundary.hpp"
#include "detect/detect.hpp"
#include "driver/reverse_report_json.hpp"
#include "functions.hpp"
#include "reverse/reverse.hpp"

namespace lq::py {

namespace {

// The order matches the name table below, and the last enumerator gives the size of that table and
// of the slots.
enum ReverseParam { kInputPath, kOutputPath, kMaxInputBytes, kMaxPages, kReverseParamCount };

constexpr const char* kReverseNames[kReverseParamCount] = {"input_path", "output_path", "max_input_bytes",
                                                           "max_pages"};

constexpr Signature kReverseSignature = {"_reverse_json", kReverseNames, kReverseParamCount, 2, 2};

PyObject* reverse_json_body(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* slots[kReverseParamCount];
  if (!bind_arguments(kReverseSignature, args, nargs, kwnames, slots)) return nullptr;
  Path input_path;
  Path output_path;
  std::optional<std::uint64_t> max_input_bytes, max_pages;
  // Conversion stops at the first failure, so a bad input path is reported before a bad output
  // path, and both before the limits.
  if (!convert_path(slots[kInputPath], kReverseNames[kInputPath], input_path) ||
      !convert_path(slots[kOutputPath], kReverseNames[kOutputPath], output_path) ||
      !convert_u64(slots[kMaxInputBytes], kReverseNames[kMaxInputBytes], max_input_bytes) ||
      !convert_u64(slots[kMaxPages], kReverseNames[kMaxPages], max_pages)) {
    return nullptr;
  }
  ReverseOptions options;
  // An absent limit keeps the default that ReverseOptions was constructed with; a given one
  // replaces it, zero included.
  options.max_input_bytes = max_input_bytes.value_or(options.max_input_bytes);
  options.max_pages = max_pages.value_or(options.max_pages);
  // Conversion and report building both run without the lock, on C++ values only; a failed
  // conversion returns its error before any JSON is built.
  auto outcome = run_released<std::string>([&]() -> Result<std::string> {
    LQ_ASSIGN_OR_RETURN(ReverseReport report, reverse_svg(input_path, output_path, options, detect_format_bytes));
    return build_reverse_report_json(report);
  });
  // The str is made once the lock is back; text that does not decode raises RuntimeError.
  return finish(std::move(outcome), [](std::string json) { return json_str(json, TextFailure::Report); });
}

}  // namespace

PyObject* reverse_json(PyObject* /*module*/, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  return guard_entry([&] { return reverse_json_body(args, nargs, kwnames); });
}

}  // namespace lq::py
