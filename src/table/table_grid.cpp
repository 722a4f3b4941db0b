// The grid renderer: one table drawn as one page sized to fit its columns and rows, with a
// header band, zebra stripes, a grid of hairlines and one text node per cell. Column widths
// come from character counts alone (two classes, narrow and wide), so no font is loaded.
#include <algorithm>

#include "table/internal.hpp"

namespace lq {
namespace {

constexpr double kMargin = 32;
constexpr double kHeaderTop = 32;
constexpr double kHeaderBottom = 72;  // the header row is 40 high
constexpr double kRowHeight = 36;
constexpr double kMinColumnWidth = 80;
constexpr double kCellRoom = 32;   // added to a column's text width for the cell margins
constexpr double kTextInset = 16;  // from the cell's left or right edge
constexpr double kHeaderBaseline = 56.5;
constexpr double kFirstDataBaseline = 94;
constexpr double kPageExtraHeight = 104;  // margins and header row around the data rows

constexpr std::string_view kFontFamily = "Helvetica, Arial, sans-serif";
constexpr double kHeaderFontSize = 12.5;
constexpr double kDataFontSize = 12;
constexpr std::string_view kHeaderTextFill = "#0f172a";
constexpr std::string_view kDataTextFill = "#334155";
constexpr double kHeaderAdvance = 8.125;
constexpr double kHeaderWideAdvance = 14.625;
constexpr double kDataAdvance = 7.44;
constexpr double kDataWideAdvance = 13.392;
constexpr std::string_view kHeaderBandFill = "#f8fafc";
constexpr std::string_view kZebraFill = "#f1f5f9";
constexpr std::string_view kGridStroke = "#e2e8f0";

// Cells are drawn with at most this many characters; longer ones get an ellipsis and the
// page gets the warning once.
constexpr std::size_t kMaxCellChars = 512;
constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kTruncatedWarning =
    "table cell text longer than 512 characters was truncated in the visual preview";

constexpr std::string_view kGridSourceFormat = "markdown_table";

bool is_wide_char(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// The advances are summed one character at a time, in order, so that every width (and the
// coordinates made from it) is the same sum however the text is scanned; an ASCII byte is a
// narrow character without decoding.
double text_advance(std::string_view text, double narrow, double wide) {
  double sum = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      sum += narrow;
      ++pos;
      continue;
    }
    const Utf8Step ch = decode_utf8_at(text, pos);
    sum += is_wide_char(ch.scalar) ? wide : narrow;
    pos += ch.length;
  }
  return sum;
}

struct DisplayText {
  std::string text;
  bool truncated = false;
};

// The normalised cell, cut after its first 512 characters with "…" appended when longer.
// Only the kept prefix is normalised: a long cell costs no more than a short one.
DisplayText display_text(std::string_view cell) {
  DisplayText out;
  // Most cells are short ASCII without breaks or tabs: they are drawn as they are.
  if (cell.size() <= kMaxCellChars && std::ranges::all_of(cell, [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x80 && c != '\t' && c != '\n' && c != '\r';
      })) {
    out.text.assign(cell);
    return out;
  }
  std::size_t chars = 0;
  std::size_t pos = 0;
  while (pos < cell.size() && chars < kMaxCellChars) {
    const std::size_t next = pos + decode_utf8_at(cell, pos).length;
    ++chars;
    if (cell[pos] == '\r' && next < cell.size() && cell[next] == '\n') {
      out.text.push_back(' ');
      pos = next + 1;
    } else if (cell[pos] == '\t' || cell[pos] == '\n' || cell[pos] == '\r') {
      out.text.push_back(' ');
      pos = next;
    } else {
      out.text.append(cell.substr(pos, next - pos));
      pos = next;
    }
  }
  // Whatever is left normalises to at least one more character.
  if (pos < cell.size()) {
    out.text += kEllipsis;
    out.truncated = true;
  }
  return out;
}

void append_point(std::string& d, double x, double y) {
  table::append_fixed2(d, x);
  d.push_back(',');
  table::append_fixed2(d, y);
}

// "M x0,y0 L x1,y0 L x1,y1 L x0,y1 Z"
std::string rect_path(double x0, double y0, double x1, double y1) {
  std::string d = "M ";
  append_point(d, x0, y0);
  d += " L ";
  append_point(d, x1, y0);
  d += " L ";
  append_point(d, x1, y1);
  d += " L ";
  append_point(d, x0, y1);
  d += " Z";
  return d;
}

// "M x1,y1 L x2,y2 " (every segment ends with a space)
void append_segment(std::string& d, double x1, double y1, double x2, double y2) {
  d += "M ";
  append_point(d, x1, y1);
  d += " L ";
  append_point(d, x2, y2);
  d.push_back(' ');
}

PathNode filled_rect(double x0, double y0, double x1, double y1, std::string_view fill) {
  PathNode path;
  path.d = rect_path(x0, y0, x1, y1);
  path.fill_rule.clear();
  path.fill = solid_paint(std::string(fill), 1);
  return path;
}

// One cell's text node, made in place at the end of the page's node list.
void add_cell_text(std::vector<Node>& nodes, std::string text, double y, bool header, ColumnAlignment alignment,
                   double left, double width, std::string_view fill = {}) {
  TextNode& node = std::get<TextNode>(nodes.emplace_back(std::in_place_type<TextNode>).v);
  node.y = y;
  switch (alignment) {
    case ColumnAlignment::Center:
      node.x = left + width / 2;
      node.anchor = TextAnchor::Middle;
      break;
    case ColumnAlignment::Right:
      node.x = left + width - kTextInset;
      node.anchor = TextAnchor::End;
      break;
    case ColumnAlignment::Left:
    default:
      node.x = left + kTextInset;
      node.anchor = TextAnchor::Start;
      break;
  }
  TextRun& run = node.runs.emplace_back();
  run.text = std::move(text);
  run.font_family = kFontFamily;
  run.font_size = header ? kHeaderFontSize : kDataFontSize;
  run.bold = header;
  run.italic = false;
  run.fill = solid_paint(std::string(!fill.empty() ? fill : header ? kHeaderTextFill : kDataTextFill), 1);
  run.baseline_shift = 0;
  node.opacity = 1;
}

// The fills of the cells that have their own, over the rows' stripes and under the grid.
void add_cell_fills(std::vector<Node>& nodes, const Table& table, const std::vector<double>& lefts,
                    const std::vector<double>& widths) {
  for (std::size_t r = 0; r < table.colors.size() && r < table.rows.size(); ++r) {
    const double y0 = kHeaderBottom + kRowHeight * static_cast<double>(r);
    for (std::size_t c = 0; c < table.colors[r].size() && c < lefts.size(); ++c) {
      const std::string& fill = table.colors[r][c].fill;
      if (!fill.empty()) nodes.emplace_back(filled_rect(lefts[c], y0, lefts[c] + widths[c], y0 + kRowHeight, fill));
    }
  }
}

// The text colour of data cell (r, c): its own, or empty for the grid's.
std::string_view cell_text_color(const Table& table, std::size_t r, std::size_t c) {
  if (r >= table.colors.size() || c >= table.colors[r].size()) return {};
  return table.colors[r][c].text;
}

}  // namespace

std::string normalize_cell_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out.push_back(' ');
      ++i;
    } else if (c == '\t' || c == '\n' || c == '\r') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

Page render_table_grid(const Table& table) {
  std::size_t columns = std::max<std::size_t>(table.header.size(), 1);
  for (const auto& row : table.rows) columns = std::max(columns, row.size());
  const std::size_t row_count = table.rows.size();

  std::vector<DisplayText> header_text;
  header_text.reserve(table.header.size());
  for (const std::string& cell : table.header) header_text.push_back(display_text(cell));
  std::vector<std::vector<DisplayText>> row_text(row_count);
  for (std::size_t r = 0; r < row_count; ++r) {
    row_text[r].reserve(table.rows[r].size());
    for (const std::string& cell : table.rows[r]) row_text[r].push_back(display_text(cell));
  }

  // Header widths use the header text as given, data widths the drawn (cut) text.
  std::vector<double> widths(columns, kMinColumnWidth);
  for (std::size_t i = 0; i < table.header.size(); ++i) {
    const double candidate = kCellRoom + text_advance(table.header[i], kHeaderAdvance, kHeaderWideAdvance);
    widths[i] = std::max(widths[i], candidate);
  }
  for (const auto& row : row_text) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      const double candidate = kCellRoom + text_advance(row[c].text, kDataAdvance, kDataWideAdvance);
      widths[c] = std::max(widths[c], candidate);
    }
  }
  std::vector<double> lefts(columns);
  lefts[0] = kMargin;
  for (std::size_t i = 0; i + 1 < columns; ++i) lefts[i + 1] = lefts[i] + widths[i];
  double total = 0;
  for (double w : widths) total += w;
  const double right = total + kMargin;
  const double rows_height = kRowHeight * static_cast<double>(row_count);
  const double bottom = kHeaderBottom + rows_height;

  Page page = new_page(1, kGridSourceFormat, total + 2 * kMargin, rows_height + kPageExtraHeight);
  if (!table.source_text.empty()) page.embedded_source = table.source_text;

  bool truncated = std::any_of(header_text.begin(), header_text.end(), [](const auto& t) { return t.truncated; });
  for (std::size_t r = 0; r < row_count && !truncated; ++r) {
    truncated = std::any_of(row_text[r].begin(), row_text[r].end(), [](const auto& t) { return t.truncated; });
  }
  if (truncated) add_warning_str(page, kTruncatedWarning);

  page.nodes.reserve(2 + row_count / 2 + table.header.size() + row_count * columns);
  page.nodes.emplace_back(filled_rect(kMargin, kHeaderTop, right, kHeaderBottom, kHeaderBandFill));
  for (std::size_t r = 1; r < row_count; r += 2) {
    const double y0 = kHeaderBottom + kRowHeight * static_cast<double>(r);
    page.nodes.emplace_back(filled_rect(kMargin, y0, right, y0 + kRowHeight, kZebraFill));
  }
  add_cell_fills(page.nodes, table, lefts, widths);

  PathNode grid;
  grid.fill_rule.clear();
  grid.fill = PaintNone{};
  grid.stroke.paint = solid_paint(std::string(kGridStroke), 1);
  grid.stroke.width = 1;
  grid.stroke.line_cap = LineCap::Butt;
  grid.stroke.line_join = LineJoin::Miter;
  grid.stroke.miter_limit = 0;
  append_segment(grid.d, kMargin, kHeaderTop, right, kHeaderTop);
  append_segment(grid.d, kMargin, kHeaderBottom, right, kHeaderBottom);
  for (std::size_t j = 1; j <= row_count; ++j) {
    const double y = kHeaderBottom + kRowHeight * static_cast<double>(j);
    append_segment(grid.d, kMargin, y, right, y);
  }
  append_segment(grid.d, kMargin, kHeaderTop, kMargin, bottom);
  for (std::size_t i = 0; i < columns; ++i) {
    const double x = lefts[i] + widths[i];
    append_segment(grid.d, x, kHeaderTop, x, bottom);
  }
  page.nodes.emplace_back(std::move(grid));

  auto alignment_of = [&](std::size_t c) {
    return c < table.alignments.size() ? table.alignments[c] : ColumnAlignment::Left;
  };
  for (std::size_t i = 0; i < header_text.size(); ++i) {
    add_cell_text(page.nodes, std::move(header_text[i].text), kHeaderBaseline, true, alignment_of(i), lefts[i],
                  widths[i]);
  }
  for (std::size_t r = 0; r < row_count; ++r) {
    const double y = kFirstDataBaseline + kRowHeight * static_cast<double>(r);
    for (std::size_t c = 0; c < row_text[r].size(); ++c) {
      add_cell_text(page.nodes, std::move(row_text[r][c].text), y, false, alignment_of(c), lefts[c], widths[c],
                    cell_text_color(table, r, c));
    }
  }
  return page;
}

}  // namespace lq
