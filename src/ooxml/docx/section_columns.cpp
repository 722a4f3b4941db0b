// Sections of a DOCX body as the layout meets them: the page geometry of each section, how it
// starts (a new page, an even or odd page, or on the same page: continuous), and its text
// columns, which the body fills one after the other before a new page is started.

#include <algorithm>
#include <cmath>

#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

constexpr std::string_view kSectionPageDescription =
    "DOCX section page approximated with lanternquill's deterministic layout";
// A column narrower than this is no column: the section is set in one.
constexpr double kMinColumnWidth = 12;

// The columns' left and right edges between the page's side margins: the columns' own widths
// (scaled down when they would not fit), else `column_count` equal columns.
std::vector<std::pair<double, double>> column_edges(const DocxLayout& layout, const DocxPageSetup& page) {
  const double left = layout.page_margin_left;
  const double text = layout.page_width - layout.page_margin_left - layout.page_margin_right;
  std::vector<std::pair<double, double>> edges;
  if (!(text > kMinColumnWidth)) return {{left, layout.page_width - layout.page_margin_right}};
  std::vector<DocxColumn> columns = page.columns;
  if (columns.empty() && page.column_count > 1) {
    const std::size_t n = std::min(page.column_count, kMaxSectionColumns);
    const double space = std::clamp(page.column_space, 0.0, text);
    const double width = (text - space * static_cast<double>(n - 1)) / static_cast<double>(n);
    columns.assign(n, DocxColumn{width, space});
  }
  double total = 0;
  for (const DocxColumn& column : columns) total += std::max(column.width, 0.0) + std::max(column.space, 0.0);
  if (columns.size() > 1) total -= std::max(columns.back().space, 0.0);
  const double scale = total > text ? text / total : 1.0;
  double x = left;
  for (const DocxColumn& column : columns) {
    const double width = std::max(column.width, 0.0) * scale;
    if (!(width >= kMinColumnWidth)) return {{left, layout.page_width - layout.page_margin_right}};
    edges.emplace_back(x, x + width);
    x += width + std::max(column.space, 0.0) * scale;
  }
  if (edges.size() < 2) return {{left, layout.page_width - layout.page_margin_right}};
  return edges;
}

void enter_column(DocxLayout& layout, std::size_t column) {
  layout.column = column;
  layout.margin_left = layout.column_edges[column].first;
  layout.margin_right = layout.page_width - layout.column_edges[column].second;
}

// The side margins, column edges and columns of `page`, starting at the cursor.
void set_columns(DocxLayout& layout, const DocxPageSetup& page) {
  layout.page_margin_left = page.margin_left;
  layout.page_margin_right = page.margin_right;
  layout.column_edges = column_edges(layout, page);
  layout.column_top = layout.cursor_y;
  layout.column_bottom = layout.cursor_y;
  enter_column(layout, 0);
}

bool wrong_parity(SectionStart start, std::uint64_t page_number) {
  if (start == SectionStart::even_page) return page_number % 2 == 1;
  if (start == SectionStart::odd_page) return page_number % 2 == 0;
  return false;
}

}  // namespace

void set_docx_geometry(DocxLayout& layout, const DocxPageSetup& page) {
  layout.page_width = page.width;
  layout.page_height = page.height;
  layout.margin_top = page.margin_top;
  layout.margin_bottom = page.margin_bottom;
  layout.header_distance = page.header_distance;
  layout.footer_distance = page.footer_distance;
  set_columns(layout, page);
}

void reset_docx_columns(DocxLayout& layout) {
  layout.column_top = layout.cursor_y;
  layout.column_bottom = layout.cursor_y;
  if (!layout.column_edges.empty()) enter_column(layout, 0);
}

Status next_docx_column(DocxLayout& layout) {
  layout.column_bottom = std::max(layout.column_bottom, layout.cursor_y);
  if (layout.column + 1 < layout.column_edges.size()) {
    enter_column(layout, layout.column + 1);
    layout.cursor_y = layout.column_top;
    layout.pending_space_after = 0;
    return ok_status();
  }
  return finish_docx_page(layout, true);
}

Status start_docx_section(DocxLayout& layout, const DocxSection& section) {
  const DocxPageSetup& page = section.page;
  const bool same_size =
      std::abs(page.width - layout.page_width) < 0.5 && std::abs(page.height - layout.page_height) < 0.5;
  if ((page.start == SectionStart::continuous || page.start == SectionStart::next_column) && same_size) {
    // The section goes on on this page, below everything the section before set (all of its
    // columns); the page keeps its header and footer, later pages take the new section's.
    layout.cursor_y = std::max(layout.cursor_y, layout.column_bottom);
    layout.section_refs = section.refs;
    layout.section_first_page = layout.page.number;
    layout.margin_bottom = page.margin_bottom;
    set_columns(layout, page);
    return ok_status();
  }
  // A page that holds only its header and footer is not emitted at a section change: the new
  // section starts on it instead.
  if (layout.body_nodes > 0) LQ_TRY(finish_docx_page(layout, false));
  layout.section_refs = section.refs;
  layout.page = new_page(layout.page.number, "docx", page.width, page.height);
  layout.page.description = std::string(kSectionPageDescription);
  layout.body_nodes = 0;
  layout.page_image_bytes = 0;
  layout.cursor_y = page.margin_top;
  set_docx_geometry(layout, page);
  if (wrong_parity(page.start, layout.page.number)) {
    // An even or odd page start on a page of the other parity leaves that page blank.
    layout.section_first_page = layout.page.number + 1;
    LQ_TRY(finish_docx_page(layout, true));
    layout.page.description = std::string(kSectionPageDescription);
    return ok_status();
  }
  layout.section_first_page = layout.page.number;
  return draw_headers_footers(layout);
}

}  // namespace lq::docx
