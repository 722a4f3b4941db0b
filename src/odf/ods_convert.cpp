// The spreadsheet converter: package or flat file, the content walk, the block renderer.
#include "odf/internal.hpp"
#include "odf/odf.hpp"
#include "odf/ods_internal.hpp"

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

ConvertResult convert_ods_document(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const OdfInput input, read_odf_input(input_path, options, kOdsInput));
  LQ_ASSIGN_OR_RETURN(OdsContent content,
                      walk_ods_content(input.content, options.max_xml_events, input.package ? &*input.package : nullptr,
                                       input.legacy_body));
  if (content.blocks.empty()) return ConvertError::invalid("OpenDocument Spreadsheet contains no renderable sheets");
  Warnings warnings;
  warnings.reserve(content.warnings.size() + 1);
  warnings.emplace_back(kOdsNotice);
  for (std::string& warning : content.warnings) warnings.push_back(std::move(warning));
  LQ_TRY(render_document_blocks(std::move(content.blocks), sink, options));
  return warnings;
}

}  // namespace lq::odf
