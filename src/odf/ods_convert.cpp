// The spreadsheet converter: package or flat file, the content walk, the block renderer.
#include "odf/internal.hpp"
#include "odf/odf.hpp"
#include "odf/ods_internal.hpp"

#include <string_view>
#include <vector>

#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"
#include "zip/opc_package.hpp"

namespace lq::odf {
namespace {

const OdfInputTexts kOdsInput{
    "fods",
    "FODS input",
    "ODS mimetype is not UTF-8: ",
    "unsupported OpenDocument spreadsheet mimetype '",
    "ODS content is not UTF-8: ",
    "",
    {"application/vnd.sun.xml.calc", "application/vnd.sun.xml.calc.template",
     "application/vnd.oasis.opendocument.spreadsheet", "application/vnd.oasis.opendocument.spreadsheet-template"},
};

constexpr std::string_view kOdsNotice =
    "ODS cell styles, number formats, conditional formatting, and print layout are not reproduced";

}  // namespace

}  // namespace lq::odf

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
  // The readers of this family are in lq::odf.
  using namespace odf;
  LQ_ASSIGN_OR_RETURN(const OdfInput input, read_odf_input(input_path, options, kOdsInput));
  // The page first: the walk bounds the pages its rows need from it before it copies them.
  const PageGeometry page =
      ods_page_geometry(input.content, input.package ? &*input.package : nullptr, options.max_xml_events);
  LQ_ASSIGN_OR_RETURN(OdsContent content,
                      walk_ods_content(input.content, options.max_xml_events, input.package ? &*input.package : nullptr,
                                       input.legacy_body, OdsPageBudget{page, options.max_pages}));
  if (content.blocks.empty()) return ConvertError::invalid("OpenDocument Spreadsheet contains no renderable sheets");
  Warnings warnings;
  warnings.reserve(content.warnings.size() + 1);
  warnings.emplace_back(kOdsNotice);
  for (std::string& warning : content.warnings) warnings.push_back(std::move(warning));
  LQ_TRY(render_document_blocks(std::move(content.blocks), sink, options, page));
  return warnings;
}

}  // namespace lq
