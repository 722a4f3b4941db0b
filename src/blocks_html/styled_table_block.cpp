// The table block of an office document that styles its cells: columns of the widths the
// document gives (shrunk to the text width when wider), every cell with its own background,
// border lines, padding and type, its text broken at the face's advances and stepped at the
// face's line height, and each row as tall as its tallest cell. A row that does not fit
// below the rows before it starts the next page; a row taller than a page goes on over the
// pages after it, a slice of its lines on each.
#include <algorithm>
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include "blocks_html/internal.hpp"
#include "fonts/face_line_height.hpp"

namespace lq::html {
namespace {

constexpr double kDefaultCellSize = 12;
constexpr std::string_view kDefaultCellFamily = "Liberation Serif";
constexpr std::size_t kTop = 0, kRight = 1, kBottom = 2, kLeft = 3;
constexpr double kThinnestBorder = 0.5;

const CellLook& look_of(const TableLook& look, const std::vector<std::uint32_t>* indices, std::size_t column) {
  static const CellLook kPlain{};
  if (look.looks.empty()) return kPlain;
  const std::uint32_t index = indices && column < indices->size() ? (*indices)[column] : 0;
  return look.looks[index < look.looks.size() ? index : 0];
}

// The cells of the table's longest row (0 for a table of none).
std::size_t row_cell_count(const Table& table) {
  std::size_t count = table.header.size();
  for (const auto& row : table.rows) count = std::max(count, row.size());
  return count;
}

// The columns' widths in `room` points: the look's, made narrower together where they are
// wider, else an even share.
std::vector<double> column_widths(double room, const TableLook& look, std::size_t count) {
  std::vector<double> widths(count, room / static_cast<double>(count));
  if (look.column_widths.size() < count) return widths;
  double sum = 0;
  for (std::size_t c = 0; c < count; ++c) sum += std::max(look.column_widths[c], 0.0);
  if (!(sum > 0) || !std::isfinite(sum)) return widths;
  const double scale = sum > room ? room / sum : 1.0;
  for (std::size_t c = 0; c < count; ++c) widths[c] = std::max(look.column_widths[c], 0.0) * scale;
  return widths;
}

// One cell's type, with the defaults of an office suite's table text where it sets none.
StyledRun cell_type(const CellLook& look) {
  StyledRun type = look.type;
  type.text.clear();
  if (!type.font_size || !(*type.font_size > 0)) type.font_size = kDefaultCellSize;
  type.font_size = std::clamp(*type.font_size, 1.0, 512.0);
  if (!type.font_family) type.font_family = std::string(kDefaultCellFamily);
  if (!type.fill) type.fill = "#000000";
  return type;
}

// A picture of a cell at the size it is drawn.
struct LaidPicture {
  const CellPicture* picture = nullptr;
  double width = 0;
  double height = 0;
};

struct LaidRow;
// A table of a cell at the size it is drawn: its columns and its rows, all on one page.
struct LaidTable {
  std::vector<double> widths;
  std::vector<LaidRow> rows;
  double height = 0;
};

// A piece of a cell that holds tables: the lines of the text before a table, then the table.
struct LaidPiece {
  std::vector<std::vector<StyledRun>> lines;
  LaidTable table;
};

struct LaidCell {
  const CellLook* look = nullptr;
  double width = 0;      // of the columns it spans
  bool covered = false;  // by a cell before it that spans its column: not drawn
  StyledRun type;
  std::vector<std::vector<StyledRun>> lines;  // of its text after its tables
  double pitch = 0;
  double ascent = 0;
  std::vector<LaidPicture> pictures;  // drawn one below another above the text
  double pictures_height = 0;         // theirs, with the gap below each
  std::vector<LaidPiece> pieces;      // its tables in their text, drawn below the pictures
  double pieces_height = 0;           // theirs, with the gap below each table
};

constexpr double kCellPictureGap = 2;

// The pictures of one cell, each made smaller to fit the room of its column (and a page).
void lay_pictures(LaidCell& cell, std::span<const CellPicture> pictures, std::size_t column, double room,
                  double page_room) {
  for (const CellPicture& picture : pictures) {
    if (picture.column != column) continue;
    const bool shown = picture.shown_width > 0 && picture.shown_height > 0 && picture.shown_width <= kMaxPageSide &&
                       picture.shown_height <= kMaxPageSide;
    const double width = shown ? picture.shown_width : picture.width;
    const double height = shown ? picture.shown_height : picture.height;
    if (!(width > 0) || !(height > 0)) continue;
    const double scale = std::min({room / width, page_room / height, 1.0});
    cell.pictures.push_back(LaidPicture{&picture, width * scale, height * scale});
    cell.pictures_height += height * scale + kCellPictureGap;
  }
}

struct LaidRow {
  std::vector<LaidCell> cells;
  std::size_t lines = 1;  // of its tallest cell
};

// Tables in cells of tables in cells go this deep at most; deeper ones are left out.
constexpr std::size_t kMaxCellTableDepth = 16;

// The items of one row (0 the header) of a list in row order, from `next` on.
template <class Item>
std::span<const Item> row_items(const std::vector<Item>& items, std::size_t& next, std::size_t row) {
  while (next < items.size() && items[next].row < row) ++next;
  std::size_t end = next;
  while (end < items.size() && items[end].row == row) ++end;
  return std::span<const Item>(items.data() + next, end - next);
}

// The height of lines [first, first + count) of the row: each cell's lines with its
// padding (and, in its first slice, its pictures and tables), the tallest cell's.
double slice_height(const LaidRow& row, std::size_t first, std::size_t count) {
  double height = 0;
  for (const LaidCell& cell : row.cells) {
    if (cell.covered) continue;
    const std::size_t shown = first >= cell.lines.size() ? 0 : std::min(count, cell.lines.size() - first);
    const bool bare = cell.pictures.empty() && cell.pieces.empty();
    const std::size_t lines = std::max<std::size_t>(shown, first == 0 && bare ? 1 : 0);
    const double above = first == 0 ? cell.pictures_height + cell.pieces_height : 0;
    height = std::max(height, cell.look->padding[kTop] + cell.look->padding[kBottom] + above +
                                  cell.pitch * static_cast<double>(lines));
  }
  return height;
}

struct RowParts {
  std::span<const CellPicture> pictures;
  std::span<const CellTable> tables;
  std::span<const CellSpan> spans;
};

// The pictures, tables and spans of a look's rows, which stand in row order, taken one row
// (0 the header) at a time.
class RowPartsCursor {
 public:
  explicit RowPartsCursor(const TableLook& look) : look_(look) {}
  RowParts operator()(std::size_t index) {
    return RowParts{row_items(look_.pictures, next_picture_, index), row_items(look_.tables, next_table_, index),
                    row_items(look_.spans, next_span_, index)};
  }

 private:
  const TableLook& look_;
  std::size_t next_picture_ = 0, next_table_ = 0, next_span_ = 0;
};

LaidRow lay_row(const std::vector<std::string>& texts, const TableLook& look, const std::vector<std::uint32_t>* indices,
                const std::vector<double>& widths, RowParts parts, double page_room, std::size_t depth);

// A cell's table laid out in `room` points, each of its rows whole.
LaidTable lay_cell_table(const CellTable& inner, double room, double page_room, std::size_t depth) {
  LaidTable laid;
  const Table& table = inner.table;
  const TableLook& look = *inner.look;
  const std::size_t count = row_cell_count(table);
  if (count == 0) return laid;
  laid.widths = column_widths(room, look, count);
  RowPartsCursor parts(look);
  if (!table.header.empty()) {
    laid.rows.push_back(lay_row(table.header, look, &look.header, laid.widths, parts(0), page_room, depth));
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const std::vector<std::uint32_t>* indices = r < look.rows.size() ? &look.rows[r] : nullptr;
    laid.rows.push_back(lay_row(table.rows[r], look, indices, laid.widths, parts(r + 1), page_room, depth));
  }
  for (const LaidRow& row : laid.rows) laid.height += slice_height(row, 0, row.lines);
  return laid;
}

// A cell's text broken into lines of `room` points in its type.
std::vector<std::vector<StyledRun>> cell_lines(const LaidCell& cell, std::string_view text, double room) {
  if (text.empty()) return {};
  RichLineBuilder builder(room, *cell.type.font_size, RunMeasure{true, false});
  StyledRun run = cell.type;
  run.text = std::string(text);
  builder.push_run(run);
  return builder.finish_lines();
}

void append_table_lines(const CellTable& inner, std::string& out, std::size_t depth);

// The text without the line feeds at its ends, which part it from a table beside it.
std::string_view trim_line_feeds(std::string_view text) {
  return trim_if(text, [](char c) { return c == '\n'; });
}

// A cell's text with its tables as lines of text in their places.
std::string flat_cell_text(std::string_view text, const std::vector<const CellTable*>& tables, std::size_t depth) {
  std::string out;
  std::size_t from = 0;
  const auto add = [&out](std::string_view piece) {
    piece = trim_line_feeds(piece);
    if (piece.empty()) return;
    if (!out.empty()) out += '\n';
    out += piece;
  };
  for (const CellTable* inner : tables) {
    const std::size_t at = std::clamp(inner->text_at, from, text.size());
    add(text.substr(from, at - from));
    if (depth < kMaxCellTableDepth) {
      std::string lines;
      append_table_lines(*inner, lines, depth + 1);
      add(lines);
    }
    from = at;
  }
  add(text.substr(std::min(from, text.size())));
  return out;
}

// A cell's table as lines of text: a row a line, its cells apart by a bar, the tables of its
// cells as lines in their places.
void append_table_lines(const CellTable& inner, std::string& out, std::size_t depth) {
  std::size_t next_table = 0;
  const auto add_row = [&](const std::vector<std::string>& cells, std::size_t index) {
    const std::span<const CellTable> row_tables = row_items(inner.look->tables, next_table, index);
    std::vector<std::string> flat(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c) {
      std::vector<const CellTable*> tables;
      for (const CellTable& deeper : row_tables) {
        if (deeper.row == index && deeper.column == c && deeper.look != nullptr) tables.push_back(&deeper);
      }
      flat[c] = flat_cell_text(cells[c], tables, depth);
    }
    std::size_t count = flat.size();
    while (count > 0 && trim_unicode_white_space(flat[count - 1]).empty()) --count;
    std::string line;
    for (std::size_t c = 0; c < count; ++c) {
      if (c > 0) line += " | ";
      line += flat[c];
    }
    if (line.empty()) return;
    if (!out.empty()) out += '\n';
    out += line;
  };
  add_row(inner.table.header, 0);
  for (std::size_t r = 0; r < inner.table.rows.size(); ++r) add_row(inner.table.rows[r], r + 1);
}

// The text of a cell from `from` to `to`, the line feeds that part it from a table left out.
std::string_view text_between(std::string_view text, std::size_t from, std::size_t to) {
  return trim_line_feeds(text.substr(std::min(from, text.size()), to > from ? to - from : 0));
}

// The tables of cell `column` laid out in it, each below the text before it; or, where they
// would not fit on one page together, as lines of its text in their places.
void lay_cell_tables(LaidCell& cell, std::string_view text, std::span<const CellTable> tables, std::size_t column,
                     double room, double page_room, std::size_t depth) {
  std::vector<const CellTable*> mine;
  for (const CellTable& inner : tables) {
    if (inner.column == column && depth < kMaxCellTableDepth && inner.look != nullptr) mine.push_back(&inner);
  }
  std::size_t from = 0;
  for (const CellTable* inner : mine) {
    const std::size_t at = std::clamp(inner->text_at, from, text.size());
    LaidPiece piece{cell_lines(cell, text_between(text, from, at), room),
                    lay_cell_table(*inner, room, page_room, depth + 1)};
    cell.pieces_height += cell.pitch * static_cast<double>(piece.lines.size()) + piece.table.height + kCellPictureGap;
    cell.pieces.push_back(std::move(piece));
    from = at;
  }
  if (cell.pictures_height + cell.pieces_height <= page_room) {
    cell.lines = cell_lines(cell, text_between(text, from, text.size()), room);
    return;
  }
  const std::string flat = flat_cell_text(text, mine, depth);
  cell.pieces.clear();
  cell.pieces_height = 0;
  cell.lines = cell_lines(cell, flat, room);
}

LaidRow lay_row(const std::vector<std::string>& texts, const TableLook& look, const std::vector<std::uint32_t>* indices,
                const std::vector<double>& widths, RowParts parts, double page_room, std::size_t depth) {
  LaidRow row;
  row.cells.resize(widths.size());
  for (std::size_t c = 0; c < widths.size(); ++c) row.cells[c].width = widths[c];
  for (const CellSpan& span : parts.spans) {
    if (span.column >= widths.size() || row.cells[span.column].covered) continue;
    const std::size_t end = std::min(widths.size(), span.column + std::max<std::size_t>(span.columns, 1));
    for (std::size_t c = span.column + 1; c < end; ++c) {
      row.cells[span.column].width += widths[c];
      row.cells[c].covered = true;
    }
  }
  for (std::size_t c = 0; c < widths.size(); ++c) {
    LaidCell& cell = row.cells[c];
    cell.look = &look_of(look, indices, c);
    if (cell.covered) continue;
    cell.type = cell_type(*cell.look);
    const fonts::FaceLineMetrics metrics = fonts::face_line_metrics(*cell.type.font_family);
    cell.pitch = metrics.line_height() * *cell.type.font_size;
    cell.ascent = metrics.ascent * *cell.type.font_size;
    const double room = std::max(cell.width - cell.look->padding[kLeft] - cell.look->padding[kRight], 1.0);
    lay_pictures(cell, parts.pictures, c, room, page_room);
    const std::string_view text = c < texts.size() ? std::string_view(texts[c]) : std::string_view();
    lay_cell_tables(cell, text, parts.tables, c, room, page_room, depth);
    row.lines = std::max(row.lines, cell.lines.size());
  }
  return row;
}

TextRun text_run(const StyledRun& run) {
  TextRun t;
  t.text = run.text;
  t.font_family = *run.font_family;
  t.font_size = *run.font_size;
  t.bold = run.bold.value_or(false);
  t.italic = run.italic.value_or(false);
  t.fill = PaintSolid{*run.fill, 1};
  return t;
}

class StyledTable {
 public:
  StyledTable(BlockLayout& layout, std::vector<double> widths, double left)
      : layout_(layout), widths_(std::move(widths)), left_(left) {}

  // Lays one row out from the current position, over as many pages as it needs.
  Status draw(const LaidRow& row) {
    std::size_t first = 0;
    bool fresh = false;
    // A row that fits no page whole starts where it stands rather than on the next page: it
    // goes on over the pages after it either way.
    const PageGeometry& page = layout_.geometry();
    const bool fits_a_page = slice_height(row, 0, row.lines) <= page.content_bottom() - page.top;
    while (first < row.lines) {
      const std::size_t fits = lines_fitting(row, first);
      if (fits == 0 || (first == 0 && fits < row.lines && fits_a_page && !fresh && !layout_.page_is_blank())) {
        LQ_TRY(next_page());
        fresh = true;
        continue;
      }
      draw_slice(row, first, fits);
      first += fits;
      if (first < row.lines) {
        LQ_TRY(next_page());
        fresh = true;
      }
    }
    return {};
  }

 private:
  Status next_page() {
    if (layout_.page_no() >= layout_.max_pages()) return ConvertError::limit(std::string(kPagesExceeded));
    return layout_.break_page();
  }

  // How many of the row's lines from `first` fit between the position and the page's
  // foot; at least one on an empty page, so that every row moves on.
  std::size_t lines_fitting(const LaidRow& row, std::size_t first) const {
    const double room = layout_.geometry().content_bottom() - layout_.y;
    // The height grows with the count: the largest count that fits, found by halving, so
    // that a cell of a million lines costs a few steps a page.
    std::size_t low = 0;
    std::size_t high = row.lines - first;
    while (low < high) {
      const std::size_t mid = low + (high - low + 1) / 2;
      if (slice_height(row, first, mid) <= room) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    if (low == 0 && layout_.page_is_blank()) low = 1;
    return low;
  }

  void draw_slice(const LaidRow& row, std::size_t first, std::size_t count) {
    const double top = layout_.y;
    const double height = slice_height(row, first, count);
    double x = left_;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      const LaidCell& cell = row.cells[c];
      const CellLook& look = *cell.look;
      if (cell.covered) {
        x += widths_[c];
        continue;
      }
      if (look.background) layout_.add_fill("tbl_cell_bg", x, top, cell.width, height, *look.background);
      double below = top + look.padding[kTop];
      if (first == 0) {
        for (const LaidPicture& laid : cell.pictures) {
          const CellPicture& p = *laid.picture;
          draw_image(layout_, DocumentBlock::Image{p.href, p.alt, p.width, p.height, 0, 0, std::nullopt, p.orientation},
                     x + look.padding[kLeft], below, laid.width, laid.height);
          below += laid.height + kCellPictureGap;
        }
        for (const LaidPiece& piece : cell.pieces) {
          for (const auto& line : piece.lines) {
            draw_line(line, x + look.padding[kLeft], below + cell.ascent);
            below += cell.pitch;
          }
          draw_cell_table(piece.table, x + look.padding[kLeft], below);
          below += piece.table.height + kCellPictureGap;
        }
      }
      for (std::size_t i = first; i < first + count && i < cell.lines.size(); ++i) {
        draw_line(cell.lines[i], x + look.padding[kLeft],
                  below + cell.pitch * static_cast<double>(i - first) + cell.ascent);
      }
      draw_borders(look, x, top, cell.width, height);
      x += widths_[c];
    }
    layout_.y = top + height;
  }

  void draw_line(const std::vector<StyledRun>& line, double x, double baseline) {
    std::vector<TextRun> runs;
    for (const StyledRun& run : line) runs.push_back(text_run(run));
    layout_.add_text("tbl_cell", x, baseline, std::move(runs), "table-cell");
  }

  // A cell's table from (left, top), its rows one below another.
  void draw_cell_table(const LaidTable& inner, double left, double top) {
    StyledTable drawn(layout_, inner.widths, left);
    layout_.y = top;
    for (const LaidRow& row : inner.rows) drawn.draw_slice(row, 0, row.lines);
  }

  // A hairline border (thinner than kThinnestBorder) is drawn kThinnestBorder wide, as
  // office suites draw one at a device pixel at least.
  void draw_borders(const CellLook& look, double x, double top, double width, double height) {
    const auto line = [&](const CellBorder& border, double x1, double y1, double x2, double y2) {
      if (border.width > 0) {
        layout_.add_line("tbl_border", x1, y1, x2, y2, border.color, std::max(border.width, kThinnestBorder));
      }
    };
    line(look.borders[kTop], x, top, x + width, top);
    line(look.borders[kRight], x + width, top, x + width, top + height);
    line(look.borders[kBottom], x, top + height, x + width, top + height);
    line(look.borders[kLeft], x, top, x, top + height);
  }

  BlockLayout& layout_;
  std::vector<double> widths_;
  double left_;
};

}  // namespace

Status layout_styled_table(BlockLayout& layout, const Table& table, const TableLook& look) {
  ++layout.tables;
  const std::size_t count = row_cell_count(table);
  if (count == 0) return {};
  const std::vector<double> widths = column_widths(layout.geometry().content_width(), look, count);
  StyledTable drawn(layout, widths, layout.geometry().left);
  const double page_room = layout.geometry().content_bottom() - layout.geometry().top;
  RowPartsCursor parts(look);
  // Rows are laid out one at a time, so that a long table holds one row's lines at once.
  if (!table.header.empty()) {
    LQ_TRY(drawn.draw(lay_row(table.header, look, &look.header, widths, parts(0), page_room, 0)));
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const std::vector<std::uint32_t>* indices = r < look.rows.size() ? &look.rows[r] : nullptr;
    LQ_TRY(drawn.draw(lay_row(table.rows[r], look, indices, widths, parts(r + 1), page_room, 0)));
  }
  return {};
}

}  // namespace lq::html
