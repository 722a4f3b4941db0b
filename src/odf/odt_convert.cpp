// The text document converter: package or flat file, styles then content, the body walk,
// and the block renderer.
#include <optional>
#include <string_view>

#include "blocks_html/document_blocks.hpp"
#include "odf/internal.hpp"
#include "odf/odf.hpp"
#include "odf/odt_internal.hpp"

namespace lq::odf {
namespace {

const OdfInputTexts kOdtInput{
    "fodt",
    "FODT input",
    "ODT mimetype is not UTF-8: ",
    "unsupported OpenDocument text mimetype '",
    "ODT content is not UTF-8: ",
    "ODT styles are not UTF-8: ",
    {"application/vnd.oasis.opendocument.text", "application/vnd.oasis.opendocument.text-template",
     "application/vnd.sun.xml.writer", "application/vnd.sun.xml.writer.template"},
};

constexpr std::string_view kOdtNotice =
    "ODT bold, italic, text color, font size, and font family text styles are applied where supported; paragraph "
    "spacing/alignment, table styles, exact page geometry, and pagination are approximated";

}  // namespace

ConvertResult convert_odt_document(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const OdfInput input, read_odf_input(input_path, options, kOdtInput));
  OdtStyleSheet sheet;
  if (input.styles) {
    LQ_TRY(parse_odt_styles(sheet, *input.styles, options.max_xml_events,
                            "ODT style XML must not contain a document type declaration"));
  }
  LQ_TRY(parse_odt_styles(sheet, input.content, options.max_xml_events,
                          "OpenDocument content must not contain a document type declaration", OdtStylePart::Content));
  LQ_ASSIGN_OR_RETURN(OdtBody body, walk_odt_body(input.content, options.max_xml_events,
                                                  input.package ? &*input.package : nullptr, sheet, input.legacy_body));
  // The first master page's headers stand before the body and its footers after it, once:
  // the pages here are not the document's own pages.
  // A package keeps its master styles in styles.xml, a flat file in its one document.
  const std::optional<std::string_view> masters =
      input.styles ? std::optional<std::string_view>(*input.styles)
                   : (input.package ? std::nullopt : std::optional<std::string_view>(input.content));
  const OpcPackage* package = input.package ? &*input.package : nullptr;
  OdtBody headers;
  OdtBody footers;
  if (masters) {
    LQ_ASSIGN_OR_RETURN(headers, walk_odt_body(*masters, options.max_xml_events, package, sheet, input.legacy_body,
                                               OdtWalkPart::Headers));
    LQ_ASSIGN_OR_RETURN(footers, walk_odt_body(*masters, options.max_xml_events, package, sheet, input.legacy_body,
                                               OdtWalkPart::Footers));
  }
  if (!headers.blocks.empty()) {
    for (DocumentBlock& block : body.blocks) headers.blocks.push_back(std::move(block));
    body.blocks = std::move(headers.blocks);
  }
  for (DocumentBlock& block : footers.blocks) body.blocks.push_back(std::move(block));
  if (body.blocks.empty()) return ConvertError::invalid("OpenDocument Text contains no renderable text or tables");
  Warnings warnings;
  warnings.reserve(body.warnings.size() + 1);
  warnings.emplace_back(kOdtNotice);
  for (std::string& warning : body.warnings) warnings.push_back(std::move(warning));
  const PageGeometry geometry = odt_body_page_geometry(sheet, body.first_paragraph_style);
  LQ_TRY(render_document_blocks(std::move(body.blocks), sink, options, geometry));
  return warnings;
}

}  // namespace lq::odf
