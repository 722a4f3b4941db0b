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

std::vector<double> column_widths(const PageGeometry& page, const TableLook& look, std::size_t count) {
  std::vector<double> widths(count, page.content_width() / static_cast<double>(count));
  if (look.column_widths.size() < count) return widths;
  double sum = 0;
  for (std::size_t c = 0; c < count; ++c) sum += std::max(look.column_widths[c], 0.0);
  if (!(sum > 0) || !std::isfinite(sum)) return widths;
  const double scale = sum > page.content_width() ? page.content_width() / sum : 1.0;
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

struct LaidCell {
  const CellLook* look = nullptr;
  StyledRun type;
  std::vector<std::vector<StyledRun>> lines;
  double pitch = 0;
  double ascent = 0;
  std::vector<LaidPicture> pictures;  // drawn one below another above the text
  double pictures_height = 0;         // theirs, with the gap below each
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

LaidRow lay_row(const std::vector<std::string>& texts, const TableLook& look, const std::vector<std::uint32_t>* indices,
                const std::vector<double>& widths, std::span<const CellPicture> pictures, double page_room) {
  LaidRow row;
  row.cells.resize(widths.size());
  for (std::size_t c = 0; c < widths.size(); ++c) {
    LaidCell& cell = row.cells[c];
    cell.look = &look_of(look, indices, c);
    cell.type = cell_type(*cell.look);
    const fonts::FaceLineMetrics metrics = fonts::face_line_metrics(*cell.type.font_family);
    cell.pitch = metrics.line_height() * *cell.type.font_size;
    cell.ascent = metrics.ascent * *cell.type.font_size;
    const double room = std::max(widths[c] - cell.look->padding[kLeft] - cell.look->padding[kRight], 1.0);
    if (c < texts.size() && !texts[c].empty()) {
      RichLineBuilder builder(room, *cell.type.font_size, RunMeasure{true, false});
      StyledRun run = cell.type;
      run.text = texts[c];
      builder.push_run(run);
      cell.lines = builder.finish_lines();
    }
    lay_pictures(cell, pictures, c, room, page_room);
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
  StyledTable(BlockLayout& layout, std::vector<double> widths) : layout_(layout), widths_(std::move(widths)) {}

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

  // The height of lines [first, first + count) of the row: each cell's lines with its
  // padding, the tallest cell's.
  double slice_height(const LaidRow& row, std::size_t first, std::size_t count) const {
    double height = 0;
    for (const LaidCell& cell : row.cells) {
      const std::size_t shown = first >= cell.lines.size() ? 0 : std::min(count, cell.lines.size() - first);
      const std::size_t lines = std::max<std::size_t>(shown, first == 0 && cell.pictures.empty() ? 1 : 0);
      const double pictures = first == 0 ? cell.pictures_height : 0;
      height = std::max(height, cell.look->padding[kTop] + cell.look->padding[kBottom] + pictures +
                                    cell.pitch * static_cast<double>(lines));
    }
    return height;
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
    double x = layout_.geometry().left;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      const LaidCell& cell = row.cells[c];
      const CellLook& look = *cell.look;
      if (look.background) layout_.add_fill("tbl_cell_bg", x, top, widths_[c], height, *look.background);
      double below = top + look.padding[kTop];
      if (first == 0) {
        for (const LaidPicture& laid : cell.pictures) {
          const CellPicture& p = *laid.picture;
          draw_image(layout_, DocumentBlock::Image{p.href, p.alt, p.width, p.height, 0, 0, std::nullopt, p.orientation},
                     x + look.padding[kLeft], below, laid.width, laid.height);
          below += laid.height + kCellPictureGap;
        }
      }
      for (std::size_t i = first; i < first + count && i < cell.lines.size(); ++i) {
        std::vector<TextRun> runs;
        for (const StyledRun& run : cell.lines[i]) runs.push_back(text_run(run));
        const double baseline = below + cell.pitch * static_cast<double>(i - first) + cell.ascent;
        layout_.add_text("tbl_cell", x + look.padding[kLeft], baseline, std::move(runs), "table-cell");
      }
      draw_borders(look, x, top, widths_[c], height);
      x += widths_[c];
    }
    layout_.y = top + height;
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
};

}  // namespace

Status layout_styled_table(BlockLayout& layout, const Table& table, const TableLook& look) {
  ++layout.tables;
  std::size_t count = table.header.size();
  for (const auto& row : table.rows) count = std::max(count, row.size());
  if (count == 0) return {};
  const std::vector<double> widths = column_widths(layout.geometry(), look, count);
  StyledTable drawn(layout, widths);
  const double page_room = layout.geometry().content_bottom() - layout.geometry().top;
  // The pictures of row `index` (0 the header), which stand in row order.
  std::size_t next_picture = 0;
  const auto row_pictures = [&](std::size_t index) {
    while (next_picture < look.pictures.size() && look.pictures[next_picture].row < index) ++next_picture;
    std::size_t end = next_picture;
    while (end < look.pictures.size() && look.pictures[end].row == index) ++end;
    return std::span<const CellPicture>(look.pictures.data() + next_picture, end - next_picture);
  };
  // Rows are laid out one at a time, so that a long table holds one row's lines at once.
  if (!table.header.empty()) {
    LQ_TRY(drawn.draw(lay_row(table.header, look, &look.header, widths, row_pictures(0), page_room)));
  }
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const std::vector<std::uint32_t>* indices = r < look.rows.size() ? &look.rows[r] : nullptr;
    LQ_TRY(drawn.draw(lay_row(table.rows[r], look, indices, widths, row_pictures(r + 1), page_room)));
  }
  return {};
}

}  // namespace lq::html
