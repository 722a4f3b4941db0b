// The text document converter: package or flat file, styles then content, the body walk,
// and the block renderer.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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
    // Writer/Web saves its documents as text documents of the text-web type, and a master
    // document is a text document whose sections link others.
    {"application/vnd.oasis.opendocument.text", "application/vnd.oasis.opendocument.text-template",
     "application/vnd.oasis.opendocument.text-web", "application/vnd.oasis.opendocument.text-master",
     "application/vnd.sun.xml.writer", "application/vnd.sun.xml.writer.template"},
    true,
};

constexpr std::string_view kOdtNotice =
    "ODT bold, italic, text color, font size, and font family text styles are applied where supported; paragraph "
    "spacing/alignment, table styles, exact page geometry, and pagination are approximated";

// The paragraphs of a header or footer as furniture runs; none when the part holds anything
// but text (a table), which is then shown once in the flow instead.
std::optional<std::vector<std::vector<StyledRun>>> furniture_paragraphs(const std::vector<DocumentBlock>& blocks) {
  std::vector<std::vector<StyledRun>> paragraphs;
  const auto plain = [](std::string text) {
    StyledRun run;
    run.text = std::move(text);
    return std::vector<StyledRun>{std::move(run)};
  };
  for (const DocumentBlock& block : blocks) {
    if (const auto* rich = std::get_if<DocumentBlock::RichText>(&block.v)) {
      std::vector<StyledRun> runs = rich->runs;
      if (const auto* item = std::get_if<RichTextKind::ListItem>(&rich->kind.v)) {
        StyledRun marker;
        marker.text = item->marker;
        runs.insert(runs.begin(), std::move(marker));
      }
      paragraphs.push_back(std::move(runs));
    } else if (const auto* p = std::get_if<DocumentBlock::Paragraph>(&block.v)) {
      paragraphs.push_back(plain(p->text));
    } else if (const auto* h = std::get_if<DocumentBlock::Heading>(&block.v)) {
      paragraphs.push_back(plain(h->text));
    } else if (const auto* li = std::get_if<DocumentBlock::ListItem>(&block.v)) {
      paragraphs.push_back(plain(li->marker + li->text));
    } else {
      return std::nullopt;
    }
  }
  return paragraphs;
}

}  // namespace

}  // namespace lq::odf

namespace lq {

ConvertResult convert_odt(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The readers of this family are in lq::odf.
  using namespace odf;
  LQ_ASSIGN_OR_RETURN(const OdfInput input, read_odf_input(input_path, options, kOdtInput));
  OdtStyleSheet sheet;
  if (input.styles) {
    LQ_TRY(parse_odt_styles(sheet, *input.styles, options.max_xml_events,
                            "ODT style XML must not contain a document type declaration"));
    LQ_TRY(parse_odt_table_styles(sheet, *input.styles, options.max_xml_events));
  }
  // A template of styles alone has no body: its pages are its master page's, blank.
  OdtBody body;
  if (input.has_content) {
    LQ_TRY(parse_odt_styles(sheet, input.content, options.max_xml_events,
                            "OpenDocument content must not contain a document type declaration",
                            OdtStylePart::Content));
    LQ_TRY(parse_odt_table_styles(sheet, input.content, options.max_xml_events));
    LQ_ASSIGN_OR_RETURN(body, walk_odt_body(input.content, options.max_xml_events,
                                            input.package ? &*input.package : nullptr, sheet, input.legacy_body));
  }
  // The first master page's headers and footers are drawn on every page, their page fields
  // numbering the pages; a header or footer holding a table stands once before the body (or
  // after it) instead.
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
  PageFurniture furniture;
  furniture.page_number_mark = kOdtPageNumberField;
  furniture.page_count_mark = kOdtPageCountField;
  furniture.face_widths = true;
  if (auto paragraphs = furniture_paragraphs(headers.blocks)) {
    furniture.header = std::move(*paragraphs);
  } else {
    for (DocumentBlock& block : body.blocks) headers.blocks.push_back(std::move(block));
    body.blocks = std::move(headers.blocks);
  }
  if (auto paragraphs = furniture_paragraphs(footers.blocks)) {
    furniture.footer = std::move(*paragraphs);
  } else {
    for (DocumentBlock& block : footers.blocks) body.blocks.push_back(std::move(block));
  }
  // A document whose only text is its header or footer (or its page frames) is one page
  // showing them; one with nothing at all (an empty template) is one blank page of its page
  // layout, as the office suite prints it: its one empty paragraph.
  if (body.blocks.empty() && furniture.empty() && body.page_shapes.empty()) {
    body.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{}});
  }
  Warnings warnings;
  warnings.reserve(body.warnings.size() + 1);
  warnings.emplace_back(kOdtNotice);
  for (std::string& warning : body.warnings) warnings.push_back(std::move(warning));
  const PageGeometry geometry = odt_body_page_geometry(sheet, body.first_paragraph_style);
  LQ_TRY(render_odt_pages(std::move(body.blocks), std::move(body.page_shapes), sink, options, geometry, &furniture,
                          warnings));
  return warnings;
}

}  // namespace lq
