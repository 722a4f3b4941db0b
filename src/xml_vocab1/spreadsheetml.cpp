// The "spreadsheetml" format: its content sniffer and its converter entry, every cell of an
// Office 2003 XML Spreadsheet workbook with its type, value and formula presence. Formulas are
// never evaluated or shown; styles, names, links and drawings are not read.
#include "xml_vocab1/xml_vocab1.hpp"

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Used by the sniffer against the folded head, so it must stay in lower case. The build function
// has its own constant with the same text; a change to one needs the same change to the other.
constexpr std::string_view kSpreadsheetNs = "urn:schemas-microsoft-com:office:spreadsheet";

}  // namespace

// The root name Workbook alone would not tell this format from other XML, so the Office namespace
// must also occur in the head.
bool sniff_spreadsheetml(std::span<const std::uint8_t> head) {
  return root_is(head, "Workbook") && contains(folded_head(head), kSpreadsheetNs);
}

namespace spreadsheetml_summary {
namespace {

constexpr std::string_view kSpreadsheetUri = "urn:schemas-microsoft-com:office:spreadsheet";
// Bounds the cells, not the Row elements, since the table gets one line for each cell. The number
// is repeated in the error text in build.
constexpr std::size_t kSheetMaxRows = 200000;

// The direct children whose local name equals `name` under ASCII case folding.
template <class Visit>
Status each_child_ci(const xml::XmlElement& element, std::string_view name, Visit&& visit) {
  // Stops at the first visit that fails and passes its status up. The nested walks in build rely
  // on this: an error raised at a cell ends the Row, Table, Worksheet and Workbook loops in turn.
  for (const xml::XmlElement& child : element.children) {
    if (equals_ascii_ci(child.name, name)) LQ_TRY(visit(child));
  }
  return {};
}

// Returns a pointer into the parsed tree, which the tree still owns, or null when no direct child
// has the name. With several matches the first in document order wins.
const xml::XmlElement* first_child_ci(const xml::XmlElement& element, std::string_view name) {
  for (const xml::XmlElement& child : element.children) {
    if (equals_ascii_ci(child.name, name)) return &child;
  }
  return nullptr;
}

// Follows the fixed path Workbook, Worksheet, Table, Row, Cell through direct children, so a Cell
// elsewhere in the tree is not picked up. The table lines and the totals are gathered in the same
// pass.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "Workbook", "SpreadsheetML root must be <Workbook>", kSpreadsheetUri,
                             "SpreadsheetML namespace is missing or unsupported"));
  std::vector<std::vector<std::string>> rows;
  // These totals run over the whole workbook, unlike the two ordinals below, which start again and
  // serve to name a cell.
  std::uint64_t worksheets = 0, row_count = 0, cells = 0, formulas = 0;
  LQ_TRY(each_child_ci(root, "Worksheet", [&](const xml::XmlElement& sheet) -> Status {
    xml_kit::bump(worksheets);
    const std::string name(xml_kit::attr_local_ci(sheet, "Name").value_or("[unnamed sheet]"));
    // Set once for each sheet and outside the Table visit, so numbering runs on across tables:
    // after a first Table of three rows, the next one starts at R4.
    std::uint64_t row_ordinal = 0;
    return each_child_ci(sheet, "Table", [&](const xml::XmlElement& table) -> Status {
      return each_child_ci(table, "Row", [&](const xml::XmlElement& row) -> Status {
        xml_kit::bump(row_ordinal);
        xml_kit::bump(row_count);
        // Starts again for each Row. The third Cell of the second Row is named R2C3.
        std::uint64_t cell_ordinal = 0;
        return each_child_ci(row, "Cell", [&](const xml::XmlElement& cell) -> Status {
          // Tested before the push, so exactly 200000 cells pass and one more fails the whole
          // conversion instead of cutting the table short.
          if (rows.size() >= kSheetMaxRows) return ConvertError::limit("SpreadsheetML rows exceed 200000");
          xml_kit::bump(cells);
          xml_kit::bump(cell_ordinal);
          // These stand for a cell without a Data child, which still gets its line in the table.
          std::string type = "unknown";
          std::string value = "-";
          if (const xml::XmlElement* data = first_child_ci(cell, "Data")) {
            type = std::string(xml_kit::attr_local_ci(*data, "Type").value_or("unknown"));
            // The deep text also takes in text inside markup nested in Data. The link test runs on
            // this full text before the cut, so a link beyond the first 512 bytes still hides the
            // value.
            const std::string text = xml::element_text_deep(*data);
            value = xml_kit::holds_url(text) ? std::string("[URL omitted]")
                                             : truncate_text_512(trim_unicode_white_space(text));
          }
          // Just the presence of the attribute is kept. The stored result in Data is shown beside
          // the marker.
          const bool formula = xml_kit::attr_local_ci(cell, "Formula").has_value();
          if (formula) xml_kit::bump(formulas);
          // The sheet name is copied because later cells of the sheet need it; type and value
          // belong to this cell and can be moved.
          rows.push_back({name, "R" + std::to_string(row_ordinal) + "C" + std::to_string(cell_ordinal), std::move(type),
                          std::move(value), formula ? "[formula omitted]" : "-"});
          return {};
        });
      });
    });
  }));
  // Sheets and rows without a single Cell also end here, as lines are added for cells alone.
  if (rows.empty()) return ConvertError::invalid("SpreadsheetML workbook contains no Worksheet cells");
  xml_kit::SummaryPages pages;
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Heading{"SpreadsheetML 2003 workbook", 1}});
  // Sheets and rows without cells count here although the table has no line for them: one sheet
  // with two rows of three cells plus one empty sheet give 2 worksheets, 2 rows and 6 cells.
  pages.blocks.push_back(DocumentBlock{
      DocumentBlock::Paragraph{"Worksheets: " + std::to_string(worksheets) + "\nRows: " + std::to_string(row_count) +
                               "\nCells: " + std::to_string(cells) + "\nFormula cells: " + std::to_string(formulas)}});
  pages.blocks.push_back(xml_kit::table_block({"Sheet", "Cell", "Type", "Value", "Formula"}, std::move(rows)));
  pages.notices = {
      "SpreadsheetML Worksheet/Table/Row/Cell/Data values and formula presence are shown; styles, macros, named "
      "ranges, external links, drawings and workbook metadata are omitted or redacted",
      "SpreadsheetML XML traversal and rows are bounded; DTD/entities, formula evaluation, external-resource "
      "access, scripts and Office application operations never run"};
  return pages;
}

}  // namespace

// The input cap is 64 MiB. This format sets its own parser limits in place of the shared
// large-tree ones.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "spreadsheetml",
    .kind_label = "SpreadsheetML 2003 workbook",
    .description =
        "Microsoft Office 2003 XML Spreadsheet values are rendered as a bounded inert table; formulas, "
        "macros and external links are not executed",
    .input_label = "SpreadsheetML input",
    .xml_label = "SpreadsheetML",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 96, 50331648},
    .build = build,
};

}  // namespace spreadsheetml_summary

const xml_kit::XmlSummaryReader& spreadsheetml_reader() { return spreadsheetml_summary::kReader; }

ConvertResult convert_spreadsheetml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(spreadsheetml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
