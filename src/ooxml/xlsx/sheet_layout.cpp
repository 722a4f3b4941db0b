// Sheet layout (column and row edges in points) and pagination into print regions.
#include <algorithm>
#include <cmath>

#include "ooxml/xlsx/internal.hpp"

namespace lq::xlsx {
namespace {

// Turns row heights and column widths into running edge positions, and cuts a worksheet into the
// cell ranges that print as pages. Cell numbers are 1-based throughout; zero-based drawing anchors
// are converted before use. Layout and pagination take sizes from the same two functions, so page
// cuts agree with the positions where cells are drawn. Blank regions are filtered out of the
// paginated list, and drawings are matched to regions by list position, so the matching must run
// on the list that is finally rendered.
constexpr std::uint64_t kMaxCellsPerChunk = 2000;

// Returns row, then column. The clamp comes before the +1, so a huge marker ends on the sheet's
// last row or column. An anchor without an end marker counts as its start cell alone.
std::pair<std::uint64_t, std::uint64_t> drawing_last_cell(const SheetDrawingObject& object) {
  const DrawingMarker& m = object.anchor.to ? *object.anchor.to : object.anchor.from;
  return {std::min<std::uint64_t>(m.row, kMaxSheetRows - 1) + 1,
          std::min<std::uint64_t>(m.column, kMaxSheetColumns - 1) + 1};
}

// Entry i is the near edge of item i and entry i + 1 its far edge; entry 0 is padding that lets
// 1-based numbers index directly. Two columns of 48 give {0, 0, 48, 96}, so column 2 runs from 48
// to 96.
std::vector<double> edges(std::uint64_t count, const auto& size_of) {
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(count) + 2);
  out.push_back(0);
  out.push_back(0);
  for (std::uint64_t i = 1; i <= count; ++i) out.push_back(out.back() + size_of(i));
  return out;
}

// Chunks of [first, last] whose summed sizes stay within `limit`, at most `max_items` each.
template <class SizeOf>
void split_by_size(std::uint64_t first, std::uint64_t last, double limit, std::uint64_t max_items, SizeOf&& size_of,
                   std::vector<std::pair<std::uint64_t, std::uint64_t>>& out) {
  if (last < first) return;
  std::uint64_t start = first;
  std::uint64_t count = 0;
  double running = 0;
  for (std::uint64_t i = first; i <= last; ++i) {
    const double size = std::max(0.0, size_of(i));
    // Requiring one item already in the chunk lets an item larger than the limit stand alone
    // instead of producing an empty chunk. With limit 100 and three items of 48, the third would
    // reach 144, so the chunks are 1-2 and 3-3. Zero-sized items still count towards max_items.
    if (count >= 1 && (running + size > limit || count >= max_items)) {
      out.emplace_back(start, i - 1);
      start = i;
      count = 0;
      running = 0;
    }
    running += size;
    ++count;
  }
  out.emplace_back(start, last);
}

}  // namespace

// Hidden wins over a stored height. The zero makes both edges of the row coincide, so the row
// takes no room but keeps its number.
double row_height(const XlsxWorksheet& sheet, std::uint64_t row) {
  if (sheet.hidden_rows.count(row) != 0) return 0;
  if (auto it = sheet.row_heights.find(row); it != sheet.row_heights.end()) return it->second;
  return sheet.default_row_height.value_or(15);
}

double column_width(const XlsxWorksheet& sheet, std::uint64_t col) {
  if (sheet.column_hidden(col)) return 0;
  if (auto w = sheet.stored_column_width(col)) return *w;
  return sheet.default_column_width.value_or(48);
}

// The edges must reach past the used cells to drawings, print areas and title bands, because
// rendering looks up positions for all of these.
SheetLayout build_sheet_layout(const XlsxWorksheet& sheet, const std::vector<SheetDrawingObject>& drawings) {
  std::uint64_t columns = sheet.used_columns;
  std::uint64_t rows = sheet.used_rows;
  for (const auto& object : drawings) {
    auto [r, c] = drawing_last_cell(object);
    rows = std::max(rows, r);
    columns = std::max(columns, c);
  }
  for (const auto& area : sheet.print_areas) {
    rows = std::max(rows, area.last_row);
    columns = std::max(columns, area.last_col);
  }
  if (sheet.print_title_rows) rows = std::max(rows, sheet.print_title_rows->second);
  if (sheet.print_title_columns) columns = std::max(columns, sheet.print_title_columns->second);
  // An empty sheet still gets one row and one column, and the upper bound limits the size of the
  // edge vectors whatever the print areas or titles claim.
  rows = std::clamp<std::uint64_t>(rows, 1, kMaxSheetRows);
  columns = std::clamp<std::uint64_t>(columns, 1, kMaxSheetColumns);
  SheetLayout layout;
  layout.column_edges = edges(columns, [&](std::uint64_t c) { return column_width(sheet, c); });
  layout.row_edges = edges(rows, [&](std::uint64_t r) { return row_height(sheet, r); });
  return layout;
}

std::vector<PrintRegion> paginate_sheet(const XlsxWorksheet& sheet, const std::vector<SheetDrawingObject>& drawings) {
  std::uint64_t rows = std::max<std::uint64_t>(sheet.used_rows, 1);
  std::uint64_t columns = std::max<std::uint64_t>(sheet.used_columns, 1);
  for (const auto& object : drawings) {
    auto [r, c] = drawing_last_cell(object);
    rows = std::max(rows, r);
    columns = std::max(columns, c);
  }
  std::vector<CellRange> areas = sheet.print_areas;
  // Without print areas the whole extent, drawings included, is one area. Where print areas exist
  // they replace it, and cells outside them get no region.
  if (areas.empty()) areas.push_back({1, 1, rows, columns});

  const PageSetup& setup = sheet.page_setup;
  bool split = true;
  double cw = 16384;
  double ch = 16384;
  if (setup.present) {
    // Any fit setting leaves size out of the cutting: only breaks divide an area, and
    // place_on_paper handles the scaling. The per-chunk cell cap is skipped too, so the limit in
    // render_sheet_page is what bounds these regions.
    if (setup.fit_to_page || setup.fit_to_width != 0 || setup.fit_to_height != 0) {
      split = false;
    } else {
      // Dividing the printable paper by the scale gives its size in sheet points. A width of 600
      // with margins of 50, scale 0.5 and titles 100 wide leaves 500 / 0.5 - 100 = 900 points for
      // columns.
      const double s = setup.scale > 0 ? setup.scale : 1;
      double title_w = 0;
      double title_h = 0;
      if (sheet.print_title_columns) {
        for (std::uint64_t c = sheet.print_title_columns->first; c <= sheet.print_title_columns->second; ++c) {
          title_w += column_width(sheet, c);
        }
      }
      if (sheet.print_title_rows) {
        for (std::uint64_t r = sheet.print_title_rows->first; r <= sheet.print_title_rows->second; ++r) {
          title_h += row_height(sheet, r);
        }
      }
      // The title size is taken off for every page, even those where the titles are not repeated.
      // The floors keep a positive page size when margins or titles use up the paper.
      cw = std::max((setup.width - setup.margin_left - setup.margin_right) / s - title_w, 48.0);
      ch = std::max((setup.height - setup.margin_top - setup.margin_bottom) / s - title_h, 15.0);
    }
  }

  std::vector<PrintRegion> regions;
  for (const CellRange& area : areas) {
    const auto row_spans = split_span_at_breaks(area.first_row, area.last_row, sheet.row_breaks);
    const auto col_spans = split_span_at_breaks(area.first_col, area.last_col, sheet.column_breaks);
    // Columns form the outer loop, so pages run down all rows of one column chunk before moving
    // right. This order sets the positions that drawing_owners returns.
    for (const auto& [c0, c1] : col_spans) {
      if (!split) {
        for (const auto& [r0, r1] : row_spans) regions.push_back({r0, c0, r1, c1});
        continue;
      }
      std::vector<std::pair<std::uint64_t, std::uint64_t>> col_chunks;
      split_by_size(
          c0, c1, cw, kMaxCellsPerChunk, [&](std::uint64_t c) { return column_width(sheet, c); }, col_chunks);
      for (const auto& [a, b] : col_chunks) {
        // Shares the cell cap between rows and columns: 26 columns allow 2000 / 26 = 76 rows, or
        // 1976 cells.
        const std::uint64_t rows_per_page = std::max<std::uint64_t>(kMaxCellsPerChunk / (b - a + 1), 1);
        for (const auto& [r0, r1] : row_spans) {
          std::vector<std::pair<std::uint64_t, std::uint64_t>> row_chunks;
          split_by_size(
              r0, r1, ch, rows_per_page, [&](std::uint64_t r) { return row_height(sheet, r); }, row_chunks);
          for (const auto& [p, q] : row_chunks) regions.push_back({p, a, q, b});
        }
      }
    }
  }
  if (regions.empty()) regions.push_back({1, 1, rows, columns});
  return regions;
}

namespace {

// Whether a stored cell puts anything on paper: a value, a fill or a border edge.
bool cell_shows(const XlsxStyles& styles, const XlsxCell& cell) {
  if (!cell.display_text.empty()) return true;
  const CellFormat& format = styles.format_of(cell.style_index);
  // An id beyond the style table counts as having no fill, and likewise no border below.
  if (format.fill_id < styles.fills.size() && styles.fills[format.fill_id].color) return true;
  if (format.border_id < styles.borders.size()) {
    for (const auto& edge : styles.borders[format.border_id].edges) {
      if (edge) return true;
    }
  }
  return false;
}

// Both ends are inclusive, so 1-5 meets 5-9 but 1-4 does not. Each span must be in ascending
// order.
bool spans_meet(std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) { return a0 <= b1 && b0 <= a1; }

// The 1-based cells a drawing covers, from its first to its last anchor cell.
CellRange drawing_cells(const SheetDrawingObject& object) {
  const auto [last_r, last_c] = drawing_last_cell(object);
  const std::uint64_t first_r = std::min<std::uint64_t>(object.anchor.from.row, kMaxSheetRows - 1) + 1;
  const std::uint64_t first_c = std::min<std::uint64_t>(object.anchor.from.column, kMaxSheetColumns - 1) + 1;
  // Keeps the range ascending, as spans_meet needs, when the end marker lies before the start.
  return {first_r, first_c, std::max(first_r, last_r), std::max(first_c, last_c)};
}

}  // namespace

// Keeps the order of the surviving regions. A list of one region comes back untouched, even when
// it is blank.
std::vector<PrintRegion> drop_blank_regions(const XlsxWorksheet& sheet, const XlsxStyles& styles,
                                            const std::vector<SheetDrawingObject>& drawings,
                                            std::vector<PrintRegion> regions) {
  if (regions.size() < 2) return regions;
  // The cells that print, in row-major order like the map.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> inked;
  for (const XlsxCell& cell : sheet.cells.cells()) {
    if (cell_shows(styles, cell)) inked.emplace_back(cell.row, cell.col);
  }
  std::vector<CellRange> drawn;
  drawn.reserve(drawings.size());
  for (const auto& object : drawings) drawn.push_back(drawing_cells(object));
  auto holds_something = [&](const PrintRegion& region) {
    // Clamped before narrowing, since a row above the 32-bit range would otherwise wrap to a small
    // number and start the search too early. Column 0 sorts before every real cell of the row.
    auto it = std::lower_bound(inked.begin(), inked.end(),
                               std::make_pair(static_cast<std::uint32_t>(std::min<std::uint64_t>(region.first_row, UINT32_MAX)),
                                              std::uint32_t{0}));
    // Only rows are contiguous in this order, so a column outside the region skips that cell
    // rather than ending the scan.
    for (; it != inked.end() && it->first <= region.last_row; ++it) {
      if (it->second >= region.first_col && it->second <= region.last_col) return true;
    }
    for (const CellRange& d : drawn) {
      if (spans_meet(d.first_row, d.last_row, region.first_row, region.last_row) &&
          spans_meet(d.first_col, d.last_col, region.first_col, region.last_col)) {
        return true;
      }
    }
    return false;
  };
  std::vector<PrintRegion> kept;
  for (const PrintRegion& region : regions) {
    if (holds_something(region)) kept.push_back(region);
  }
  // A sheet with nothing to print still has its one page.
  if (kept.empty()) kept.push_back(regions.front());
  return kept;
}

// Gives each drawing one region, as a 1-based position in the given list, so that a drawing
// crossing a page cut is not drawn twice. Zero means that it touches no region.
std::vector<std::size_t> drawing_owners(const std::vector<SheetDrawingObject>& drawings,
                                        const std::vector<PrintRegion>& regions) {
  std::vector<std::size_t> owners(drawings.size(), 0);
  for (std::size_t i = 0; i < drawings.size(); ++i) {
    const CellRange cells = drawing_cells(drawings[i]);
    std::size_t owner = 0;
    // The region holding the drawing's first cell takes precedence over any other that it
    // overlaps.
    for (std::size_t k = 0; k < regions.size() && owner == 0; ++k) {
      const PrintRegion& r = regions[k];
      if (cells.first_row >= r.first_row && cells.first_row <= r.last_row && cells.first_col >= r.first_col &&
          cells.first_col <= r.last_col) {
        owner = k + 1;
      }
    }
    // Reached without an owner when the first cell lies outside all regions. A drawing over rows
    // 1-10 with a print area starting at row 5 goes to the first region it overlaps.
    for (std::size_t k = 0; k < regions.size() && owner == 0; ++k) {
      const PrintRegion& r = regions[k];
      if (spans_meet(cells.first_row, cells.last_row, r.first_row, r.last_row) &&
          spans_meet(cells.first_col, cells.last_col, r.first_col, r.last_col)) {
        owner = k + 1;
      }
    }
    owners[i] = owner;
  }
  return owners;
}

}  // namespace lq::xlsx
