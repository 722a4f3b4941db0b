// The "ods" format: its content sniffer and its converter entry.
#include "odf/odf.hpp"
#include "odf_legacy/odf_legacy.hpp"

#include <string_view>
#include <vector>

#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"
#include "zip/opc_package.hpp"

namespace lq {

// A package whose mimetype entry, read under a 256-byte cap, names the legacy StarOffice
// spreadsheet or its template.
bool sniff_ods(const DetectInput& input) {
  constexpr std::uint64_t kCap = 256;
  const Result<OpcPackage> package = input.opc_package(kCap);
  if (!package.ok()) return false;
  const Result<std::vector<std::uint8_t>> bytes = read_package_entry(*package, "mimetype", kCap);
  if (!bytes.ok()) return false;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!is_valid_utf8(text)) return false;
  const std::string_view mimetype = trim_unicode_white_space(text);
  return mimetype == "application/vnd.sun.xml.calc.template" || mimetype == "application/vnd.sun.xml.calc";
}

ConvertResult convert_ods(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return odf::convert_ods_document(input_path, options, sink);
}

}  // namespace lq
