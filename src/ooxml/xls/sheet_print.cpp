// A legacy worksheet as it prints: its cells, fonts, fills and alignment, column widths,
// row heights, merged ranges, page breaks and page setup, carried into the spreadsheet
// sheet model and laid out on paper by the same pages the XLSX sheets use.
#include <algorithm>
#include <cmath>

#include "ooxml/xls/internal.hpp"
#include "ooxml/xlsx/internal.hpp"
#include "ooxml/xlsx/number_format.hpp"

namespace lq::xls {
namespace {

// The margins, in inches, of a sheet that gives none (left, right, top, bottom).
constexpr double kDefaultMargins[4] = {0.75, 0.75, 1.0, 1.0};
constexpr std::uint16_t kLetter = 1;
constexpr std::uint16_t kA4 = 9;

// The paper of a sheet whose SETUP record gives none: the usual paper of the country the
// workbook was saved in (Letter in the United States and Canada, A4 elsewhere), Letter when
// the workbook does not say.
std::uint16_t default_paper(std::optional<std::uint16_t> country) {
  if (!country) return kLetter;
  return *country == 1 || *country == 2 ? kLetter : kA4;
}
// The height of a row no record sizes, in a sheet without DEFAULTROWHEIGHT: 255 twips.
constexpr double kDefaultRowHeight = 12.75;

xlsx::HorizontalAlign horizontal_of(std::uint8_t code) {
  if (code == 2 || code == 6) return xlsx::HorizontalAlign::Center;  // centre, centre across
  if (code == 3) return xlsx::HorizontalAlign::Right;
  return xlsx::HorizontalAlign::General;
}

// One font, fill and cell format per XF, so that a cell's style index is its XF index.
xlsx::XlsxStyles styles_of(const BiffWorkbook& book) {
  xlsx::XlsxStyles styles = xlsx::default_styles();
  styles.number_formats = book.number_formats();
  styles.date1904 = book.date1904();
  const std::size_t count = book.xf_count();
  if (count == 0) return styles;
  styles.fonts.clear();
  styles.fills.clear();
  styles.borders.assign(1, xlsx::CellBorder{});
  styles.cell_formats.clear();
  const BiffFont plain;
  for (std::size_t i = 0; i < count; ++i) {
    const auto xf = static_cast<std::uint16_t>(i);
    const XfPlace place = book.place_of_xf(xf);
    const BiffFont& face = place.font < book.fonts().size() ? book.fonts()[place.font] : plain;
    const XfColors& colors = book.colors_of_xf(xf);
    xlsx::CellFont font;
    font.family = face.name;
    font.size = face.size;
    font.bold = face.bold;
    font.italic = face.italic;
    if (!colors.text.empty()) font.color = colors.text;
    styles.fonts.push_back(std::move(font));
    xlsx::CellFill fill;
    if (!colors.fill.empty()) fill.color = colors.fill;
    styles.fills.push_back(std::move(fill));
    xlsx::CellFormat format;
    format.font_id = i;
    format.fill_id = i;
    format.num_fmt_id = book.format_of_xf(xf);
    format.horizontal = horizontal_of(place.horizontal);
    format.wrap_text = place.wrap;
    styles.cell_formats.push_back(format);
  }
  return styles;
}

// A cell as the sheet model holds it: one-based, its number format applied.
xlsx::XlsxCell model_cell(const BiffWorkbook& book, const SheetCell& cell) {
  xlsx::XlsxCell out;
  out.row = cell.row + 1;
  out.col = cell.col + 1;
  out.style_index = cell.xf;
  if (cell.value.kind == CellKind::Empty) return out;
  std::string text = cell_value_text(cell.value);
  const bool number =
      (cell.value.kind == CellKind::Number && std::isfinite(cell.value.number)) || cell.value.kind == CellKind::Integer;
  if (number) {
    out.display_text =
        xlsx::format_value_by_codes(book.number_formats(), book.date1904(), text, book.format_of_xf(cell.xf)).text;
    out.value_text = std::move(text);
  } else {
    out.display_text = std::move(text);
  }
  return out;
}

// The page setup the SETUP, margin, WSBOOL and print-option records give.
xlsx::PageSetup page_setup_of(const SheetPrint& print, std::optional<std::uint16_t> country) {
  const bool known = print.setup && print.paper != 0;
  xlsx::PageSetup setup = xlsx::paper_for(known ? print.paper : default_paper(country));
  setup.present = true;
  double* margins[4] = {&setup.margin_left, &setup.margin_right, &setup.margin_top, &setup.margin_bottom};
  for (int i = 0; i < 4; ++i) *margins[i] = print.margins[i].value_or(kDefaultMargins[i]) * 72.0;
  setup.fit_to_page = print.fit_to_page;
  setup.fit_to_width = print.fit_width;
  setup.fit_to_height = print.fit_height;
  if (print.setup && print.scale >= 10 && print.scale <= 400) setup.scale = print.scale / 100.0;
  setup.horizontal_centered = print.center_horizontally;
  setup.vertical_centered = print.center_vertically;
  setup.grid_lines = print.grid_lines;
  xlsx::finish_setup(setup, print.setup && print.landscape);
  return setup;
}

// Column widths: COLINFO runs; the others STANDARDWIDTH, else DEFCOLWIDTH characters with
// the cell padding the spreadsheet application adds to them.
void size_columns(const SheetPrint& print, const xlsx::XlsxStyles& styles, xlsx::XlsxWorksheet& sheet) {
  const double digit_px = std::max(std::round(xlsx::default_digit_width(styles) * 4 / 3), 1.0);
  if (print.standard_width) {
    sheet.default_column_width = xlsx::column_chars_width(*print.standard_width / 256.0, digit_px);
  } else if (print.default_chars) {
    // The application rounds the padded width up to a whole 8 pixels (8 characters of a
    // 7-pixel digit give its usual 64 pixels).
    const double pixels = std::min<double>(*print.default_chars, 255) * digit_px + 5;
    sheet.default_column_width = std::ceil(pixels / 8) * 8 * 0.75;
  }
  for (const ColumnSpan& span : print.columns) {
    const std::uint64_t first = span.first + 1u;
    const std::uint64_t last = std::min<std::uint64_t>(span.last, 255) + 1u;
    if (first > last) continue;
    if (sheet.column_widths.size() <= last) sheet.column_widths.resize(last + 1, -1.0);
    if (span.hidden && sheet.hidden_columns.size() <= last) sheet.hidden_columns.resize(last + 1, false);
    const double width = xlsx::column_chars_width(span.width / 256.0, digit_px);
    for (std::uint64_t c = first; c <= last; ++c) {
      sheet.column_widths[c] = width;
      if (span.hidden) sheet.hidden_columns[c] = true;
    }
  }
}

xlsx::CellRange model_range(const SheetArea& area) {
  return {area.first_row + 1u, area.first_col + 1u, area.last_row + 1u, area.last_col + 1u};
}

xlsx::XlsxWorksheet worksheet_of(const BiffWorkbook& book, const BiffSheet& source, const SheetRange& range,
                                 const xlsx::XlsxStyles& styles) {
  xlsx::XlsxWorksheet sheet;
  sheet.name = source.name;
  const SheetPrint& print = range.print;
  sheet.cells.reserve(range.cells.size() + range.filled_blanks.size());
  for (const SheetCell& cell : range.cells) sheet.cells.append(model_cell(book, cell));
  for (const SheetCell& cell : range.filled_blanks) sheet.cells.append(model_cell(book, cell));
  sheet.cells.finish();
  if (!range.empty) {
    sheet.used_rows = range.last_row + 1u;
    sheet.used_columns = range.last_col + 1u;
  }
  size_columns(print, styles, sheet);
  sheet.default_row_height = print.default_row_height.value_or(kDefaultRowHeight);
  for (const auto& [row, height] : print.row_heights) sheet.row_heights[row + 1u] = height;
  for (const std::uint32_t row : print.hidden_rows) sheet.hidden_rows.insert(row + 1u);
  // A merged range is part of the printed sheet, as in XLSX, wherever its values stand.
  for (const SheetArea& area : print.merged) {
    sheet.merged_ranges.push_back(model_range(area));
    sheet.used_rows = std::max<std::uint64_t>(sheet.used_rows, area.last_row + 1u);
    sheet.used_columns = std::max<std::uint64_t>(sheet.used_columns, area.last_col + 1u);
  }
  for (const std::uint32_t row : print.row_breaks) sheet.row_breaks.push_back(row);
  for (const std::uint32_t col : print.column_breaks) sheet.column_breaks.push_back(col);
  sheet.page_setup = page_setup_of(print, book.country());
  for (const SheetArea& area : source.print_areas) sheet.print_areas.push_back(model_range(area));
  return sheet;
}

}  // namespace

PrintedSheets::PrintedSheets(const BiffWorkbook& book) : styles_(std::make_shared<xlsx::XlsxStyles>(styles_of(book))) {}

std::uint64_t PrintedSheets::count_pages(const BiffWorkbook& book, const BiffSheet& sheet,
                                         const SheetRange& range) const {
  const xlsx::XlsxWorksheet model = worksheet_of(book, sheet, range, *styles_);
  return xlsx::drop_blank_regions(model, *styles_, {}, xlsx::paginate_sheet(model, {})).size();
}

Status PrintedSheets::emit(const BiffWorkbook& book, const BiffSheet& sheet, const SheetRange& range,
                           std::uint64_t max_pages, std::uint64_t& page_number, PageSink& sink) const {
  xlsx::XlsxWorksheet model = worksheet_of(book, sheet, range, *styles_);
  std::vector<xlsx::SheetDrawingObject> drawings;
  xlsx::FormulaContext context;
  context.sheet_name = sheet.name;
  ConversionBudget budget;
  std::vector<std::string> warnings;
  return xlsx::emit_sheet_pages(model, drawings, *styles_, context, max_pages, page_number, budget, sink, warnings);
}

}  // namespace lq::xls
