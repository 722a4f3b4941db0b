// The table block of the block renderer: the table flows between the blocks around it, its
// rows continue on the next page and the header row is drawn again on every continuation
// page. All columns share the content width. A table whose texts all fit on one line in
// columns shared by character count is drawn so; any other table wraps its texts at word
// boundaries onto more lines, the rows growing with them, in columns at least as wide as
// their longest words (or, in smaller type, their parts between hyphens, slashes and
// underscores). Columns that do not fit side by side even so are spread evenly over bands,
// the first column repeated in each, and the rows go on in blocks of a page, the bands of
// one block on consecutive pages. A word is broken only where it is wider than the whole
// page, with a page notice.
#include <algorithm>
#include <cmath>
#include <optional>

#include "base/text_utf8.hpp"
#include "blocks_html/internal.hpp"

namespace lq::html {
namespace {

constexpr double kHeaderHeight = 26;
constexpr double kRowHeight = 24;
constexpr double kCellInset = 8;
constexpr double kMinCellTextWidth = 10;
constexpr double kMinColumnWidth = 40;
constexpr std::size_t kMinColumnChars = 4;
constexpr double kSpaceBefore = 8;
constexpr double kSpaceAfter = 12;
constexpr double kTextBaselineFactor = 0.65;

constexpr double kHeaderSize = 10;
constexpr double kHeaderAdvance = 0.6 * kHeaderSize;
constexpr double kCellSize = 9.5;
constexpr double kCellAdvance = 0.58 * kCellSize;
// Headers are drawn bold and measured at their bold widths; cells are plain.
const TextWidths kHeaderWidths{kHeaderAdvance, kHeaderSize};
const TextWidths kCellWidths{kCellAdvance};

constexpr double kHeaderLineStep = 12.5;
constexpr double kCellLineStep = 12;
constexpr std::size_t kWrapColumnChars = 48;
constexpr std::size_t kMaxRepeatedHeaderLines = 3;
constexpr std::size_t kBrokenWordChars = 24;
// A table whose columns do not fit side by side at their longest words is set in smaller
// type, down to this share of the normal size, before it goes on in bands of columns.
constexpr double kSmallestTypeScale = 0.75;

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) i += decode_utf8_at(text, i).length;
  return n;
}

struct Column {
  double left = 0;
  double width = 0;
  ColumnAlignment alignment = ColumnAlignment::Left;
};

std::size_t column_count(const Table& table) {
  std::size_t count = table.header.size();
  for (const auto& row : table.rows) count = std::max(count, row.size());
  return std::max<std::size_t>(count, 1);
}

// Lays the columns side by side from their widths, scaled to the content width.
std::vector<Column> place_columns(const PageGeometry& page, const Table& table, const std::vector<double>& widths) {
  double raw_sum = 0;
  for (double w : widths) raw_sum += w;
  const double scale = page.content_width() / std::max(raw_sum, 1.0);
  std::vector<Column> columns(widths.size());
  double x = page.left;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    columns[c].width = widths[c] * scale;
    columns[c].left = x;
    x += columns[c].width;
    if (c < table.alignments.size()) columns[c].alignment = table.alignments[c];
  }
  return columns;
}

// A column's share of the width follows its longest cell text.
std::vector<Column> column_layout(const PageGeometry& page, const Table& table) {
  const std::size_t count = column_count(table);
  std::vector<std::size_t> chars(count, kMinColumnChars);
  for (std::size_t c = 0; c < table.header.size(); ++c) chars[c] = std::max(chars[c], char_count(table.header[c]));
  for (const auto& row : table.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) chars[c] = std::max(chars[c], char_count(row[c]));
  }
  double total = 0;
  for (std::size_t n : chars) total += static_cast<double>(n);
  total = std::max(total, 1.0);

  std::vector<double> widths(count);
  for (std::size_t c = 0; c < count; ++c) {
    widths[c] = std::max(static_cast<double>(chars[c]) / total * page.content_width(), kMinColumnWidth);
  }
  return place_columns(page, table, widths);
}

// Whether every header and cell text fits its column of the one-line layout uncut.
bool one_line_fits(const Table& table, const std::vector<Column>& columns) {
  const auto fits = [&columns](const std::vector<std::string>& row, const TextWidths& widths) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      const double room = std::max(columns[c].width - 2 * kCellInset, kMinCellTextWidth);
      double width = 0;
      for (std::size_t i = 0; i < row[c].size() && width <= room;) {
        const Utf8Step step = decode_utf8_at(row[c], i);
        i += step.length;
        width += widths.of(step.valid ? step.scalar : U'\uFFFD');
      }
      if (width > room) return false;
    }
    return true;
  };
  if (!fits(table.header, kHeaderWidths)) return false;
  for (const auto& row : table.rows) {
    if (!fits(row, kCellWidths)) return false;
  }
  return true;
}

// The widest line of a cell text when it is not wrapped, and the widest pieces of it that
// must stand on one line, measured by `widths` as the wrapping measures them: `word`, its
// widest whole word, and `part`, its widest part of a word between hyphens and slashes
// (and, with `underscores`, underscores: headers such as "column_name"), after which a
// long word may break. A word (or part) wider than a line of `line_width`
// breaks anyway and counts as kBrokenWordChars advances at most.
struct CellExtent {
  double line = 0;
  double word = 0;
  double part = 0;
};

CellExtent cell_extent(std::string_view text, const TextWidths& widths, double line_width, bool underscores) {
  CellExtent extent;
  double line = 0;
  double word = 0;
  double part = 0;
  double widest_part = 0;
  const auto end_word = [&] {
    // A word wider than a line breaks anyway; it asks for room for a few characters a
    // line, so that it does not break into slivers.
    const double broken = std::min(double(kBrokenWordChars) * widths.advance, word);
    extent.word = std::max(extent.word, word <= line_width ? word : broken);
    extent.part = std::max(extent.part, widest_part <= line_width ? widest_part : broken);
    word = 0;
    part = 0;
    widest_part = 0;
  };
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;  // ASCII, nearly all of a table, is its own character
    } else {
      const Utf8Step step = decode_utf8_at(text, i);
      i += step.length;
      c = step.valid ? step.scalar : U'\uFFFD';
    }
    if (c == U'\n') {
      end_word();
      line = 0;
      continue;
    }
    const bool wide = is_wide_char(c);
    const double units = widths.of(c);
    line += units;
    extent.line = std::max(extent.line, line);
    if (is_unicode_white_space(c)) {
      end_word();
    } else if (wide) {
      end_word();
      word = units;
      widest_part = units;
      end_word();
    } else {
      word += units;
      part += units;
      widest_part = std::max(widest_part, part);
      if (c == U'-' || c == U'/' || (underscores && c == U'_')) part = 0;
    }
  }
  end_word();
  return extent;
}

// What each column of a wrapped table needs, with the cell insets: room for its longest
// word, header words included (or for its longest part of a word between hyphens and
// slashes, see column_needs), and room for its longest line (up to kWrapColumnChars, about
// a line).
struct ColumnNeeds {
  std::vector<double> least;
  std::vector<double> wanted;
};

// The extents of every column at the normal size of its type, the header's and the body's
// apart (they are set in different type), measured once for every scale of type tried.
struct ColumnExtents {
  std::vector<CellExtent> header;
  std::vector<CellExtent> body;
};

ColumnExtents column_extents(const PageGeometry& page, const Table& table) {
  const std::size_t count = column_count(table);
  ColumnExtents extents{std::vector<CellExtent>(count), std::vector<CellExtent>(count)};
  const auto measure = [&page](const std::vector<std::string>& row, const TextWidths& widths, bool underscores,
                               std::vector<CellExtent>& out) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      const CellExtent extent = cell_extent(row[c], widths, page.content_width() - 2 * kCellInset, underscores);
      out[c].line = std::max(out[c].line, extent.line);
      out[c].word = std::max(out[c].word, extent.word);
      out[c].part = std::max(out[c].part, extent.part);
    }
  };
  measure(table.header, kHeaderWidths, true, extents.header);
  for (const auto& row : table.rows) measure(row, kCellWidths, false, extents.body);
  return extents;
}

// The needs at `scale` of the normal type; with `by_parts`, long words are measured by
// their parts between hyphens and slashes, after which they may break.
ColumnNeeds column_needs(const ColumnExtents& extents, double scale, bool by_parts) {
  const std::size_t count = extents.header.size();
  ColumnNeeds needs{std::vector<double>(count, kMinColumnWidth), std::vector<double>(count, kMinColumnWidth)};
  const double pad = 2 * kCellInset;
  const auto measure = [&](const std::vector<CellExtent>& row, double advance) {
    for (std::size_t c = 0; c < count; ++c) {
      needs.least[c] = std::max(needs.least[c], (by_parts ? row[c].part : row[c].word) * scale + pad);
      needs.wanted[c] =
          std::max(needs.wanted[c], std::min(row[c].line, double(kWrapColumnChars) * advance) * scale + pad);
    }
  };
  measure(extents.header, kHeaderAdvance);
  measure(extents.body, kCellAdvance);
  for (std::size_t c = 0; c < count; ++c) needs.wanted[c] = std::max(needs.wanted[c], needs.least[c]);
  return needs;
}

// Wrapped cells share the width as a browser's automatic table layout does: every column
// first gets its least width, then the rest of the width goes to the columns whose texts
// want more, in proportion to what they want. The texts then wrap in their columns, so that
// words are cut only when one is longer than a whole column.
std::vector<Column> wrapped_column_layout(const PageGeometry& page, const Table& table, const ColumnExtents& extents,
                                          double scale, bool by_parts) {
  const ColumnNeeds needs = column_needs(extents, scale, by_parts);
  const std::size_t count = needs.least.size();
  double least_sum = 0;
  double wanted_sum = 0;
  for (std::size_t c = 0; c < count; ++c) {
    least_sum += needs.least[c];
    wanted_sum += needs.wanted[c];
  }
  std::vector<double> widths(count);
  if (least_sum >= page.content_width()) {
    widths = needs.least;  // scaled down to the content width when placed
  } else if (wanted_sum <= page.content_width()) {
    // Everything fits on one line: the spare width is spread in proportion to the texts.
    for (std::size_t c = 0; c < count; ++c) widths[c] = needs.wanted[c] / wanted_sum * page.content_width();
  } else {
    const double spare = page.content_width() - least_sum;
    const double more = wanted_sum - least_sum;
    for (std::size_t c = 0; c < count; ++c) {
      widths[c] = needs.least[c] + spare * (needs.wanted[c] - needs.least[c]) / more;
    }
  }
  return place_columns(page, table, widths);
}

// The share of the page a repeated key column may take in a later band: a wider one is
// narrowed to it and its texts wrap, so that every band keeps the key its rows are read by.
constexpr double kRepeatedKeyShare = 0.3;

double repeated_key_width(const PageGeometry& page, const std::vector<double>& least) {
  return std::min(least[0], kRepeatedKeyShare * page.content_width());
}

// The columns of a table split into bands that fit side by side at their least widths, as
// a spreadsheet prints a sheet wider than its page: each band holds neighbouring columns,
// and every band after the first begins with the first column again (narrowed where it is
// wide). The columns after the first are spread evenly over as few bands as fit, so that no
// band is left with a column or two; where the widths are too uneven for that, the bands
// are filled one after the other. A column as wide as the page is a band of its own.
std::vector<std::vector<std::size_t>> filled_column_bands(const PageGeometry& page, const std::vector<double>& least) {
  std::vector<std::vector<std::size_t>> bands(1);
  double used = 0;
  for (std::size_t c = 0; c < least.size(); ++c) {
    if (!bands.back().empty() && used + least[c] > page.content_width()) {
      bands.emplace_back();
      bands.back().push_back(0);
      used = repeated_key_width(page, least);
    }
    bands.back().push_back(c);
    used += least[c];
  }
  return bands;
}

// Even bands are tried from as many bands as filling them takes to this many more.
constexpr std::size_t kEvenBandTries = 3;

std::vector<std::vector<std::size_t>> column_bands(const PageGeometry& page, const std::vector<double>& least) {
  std::vector<std::vector<std::size_t>> filled = filled_column_bands(page, least);
  const std::size_t count = least.size();
  const double room = page.content_width();
  const auto width_of = [&least](std::size_t begin, std::size_t end) {
    double sum = 0;
    for (std::size_t c = begin; c < end; ++c) sum += least[c];
    return sum;
  };
  // Band k of `bands` holds columns [edge(k), edge(k + 1)) of those after the first.
  const std::size_t first_try = filled.size();
  for (std::size_t bands = first_try; bands < count && bands < first_try + kEvenBandTries; ++bands) {
    const std::size_t rest = count - 1;
    const auto edge = [&](std::size_t k) { return 1 + k * (rest / bands) + std::min(k, rest % bands); };
    std::vector<std::vector<std::size_t>> out;
    bool fits = true;
    for (std::size_t k = 0; k < bands && fits; ++k) {
      const double own = width_of(edge(k), edge(k + 1));
      std::vector<std::size_t> band{0};
      for (std::size_t c = edge(k); c < edge(k + 1); ++c) band.push_back(c);
      const double used = (k == 0 ? least[0] : repeated_key_width(page, least)) + own;
      fits = used <= room || band.size() <= 2;
      out.push_back(std::move(band));
    }
    if (fits) return out;
  }
  return filled;
}

// The cells of the band's columns of every row, with their alignments.
Table column_band(const Table& table, const std::vector<std::size_t>& band) {
  const auto slice = [&band](const std::vector<std::string>& row) {
    std::vector<std::string> cells;
    for (std::size_t c : band) cells.push_back(c < row.size() ? row[c] : std::string());
    while (!cells.empty() && cells.back().empty()) cells.pop_back();
    return cells;
  };
  Table part;
  if (!table.header.empty()) {
    part.header = slice(table.header);
    // A band keeps a header row, blank cells and all, so that its rows line up as the
    // first band's do.
    part.header.resize(band.size());
  }
  part.rows.reserve(table.rows.size());
  for (const auto& row : table.rows) part.rows.push_back(slice(row));
  for (std::size_t c : band) {
    part.alignments.push_back(c < table.alignments.size() ? table.alignments[c] : ColumnAlignment::Left);
  }
  return part;
}

// The anchor point of a cell text by its column's alignment.
std::pair<double, TextAnchor> text_anchor(const Column& column) {
  switch (column.alignment) {
    case ColumnAlignment::Center: return {column.left + column.width / 2, TextAnchor::Middle};
    case ColumnAlignment::Right: return {column.left + column.width - kCellInset, TextAnchor::End};
    default: return {column.left + kCellInset, TextAnchor::Start};
  }
}

void draw_table_header_row(BlockLayout& layout, const Table& table, const std::vector<Column>& columns) {
  const double top = layout.y;
  layout.add_box("tbl_hdr_bg", layout.geometry().left, top, layout.geometry().content_width(), kHeaderHeight, "#f1f5f9",
                 "#cbd5e1", 1);
  const TextStyle style{kSansSerif, kHeaderSize, kHeadingColor, true};
  for (std::size_t c = 0; c < table.header.size(); ++c) {
    const auto [x, anchor] = text_anchor(columns[c]);
    const double room = std::max(columns[c].width - 2 * kCellInset, kMinCellTextWidth);
    std::vector<TextRun> runs;
    runs.push_back(styled_text_run(fit_text(table.header[c], room, kHeaderWidths), style));
    layout.add_text("tbl_hdr_txt", x, top + kTextBaselineFactor * kHeaderHeight, std::move(runs), "table-header",
                    anchor);
  }
}

Status layout_one_line_table(BlockLayout& layout, const Table& table, const std::vector<Column>& columns) {
  const bool has_header = !table.header.empty();

  layout.y += kSpaceBefore;
  // The header height counts even without a header, so a first row never sits alone.
  if (layout.y + kHeaderHeight + kRowHeight > layout.geometry().content_bottom()) LQ_TRY(layout.break_page());
  if (has_header) {
    draw_table_header_row(layout, table, columns);
    layout.y += kHeaderHeight;
  }

  const TextStyle style{kSansSerif, kCellSize, kBodyColor, false};
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    if (layout.y + kRowHeight > layout.geometry().content_bottom()) {
      LQ_TRY(layout.break_page());
      if (has_header) {
        draw_table_header_row(layout, table, columns);
        layout.y += kHeaderHeight;
      }
    }
    const std::string_view fill = r % 2 == 0 ? "#ffffff" : "#f8fafc";
    layout.add_box("tbl_row_bg", layout.geometry().left, layout.y, layout.geometry().content_width(), kRowHeight, fill,
                   "#e2e8f0", 0.75);
    const auto& row = table.rows[r];
    for (std::size_t c = 0; c < row.size(); ++c) {
      const auto [x, anchor] = text_anchor(columns[c]);
      const double room = std::max(columns[c].width - 2 * kCellInset, kMinCellTextWidth);
      std::vector<TextRun> runs;
      runs.push_back(styled_text_run(fit_text(row[c], room, kCellWidths), style));
      layout.add_text("tbl_cell", x, layout.y + kTextBaselineFactor * kRowHeight, std::move(runs), "table-cell",
                      anchor);
    }
    layout.y += kRowHeight;
  }
  layout.y += kSpaceAfter;
  return {};
}

// ---- wrapped cells ---------------------------------------------------------------------

// A row of one line is as high as in the one-line layout and puts its text on the same
// baseline; every further line adds one line step.
struct RowKind {
  double height;  // of a one-line row
  double line_step;
  TextWidths widths;
  TextStyle text;
  std::string_view bg_prefix;
  std::string_view text_prefix;
  std::string_view role;
  std::string_view stroke;
  double stroke_width;
  bool underscores;  // long words break after underscores too
};

const RowKind kHeaderKind{kHeaderHeight,
                          kHeaderLineStep,
                          kHeaderWidths,
                          TextStyle{kSansSerif, kHeaderSize, kHeadingColor, true},
                          "tbl_hdr_bg",
                          "tbl_hdr_txt",
                          "table-header",
                          "#cbd5e1",
                          1,
                          true};
const RowKind kBodyKind{kRowHeight,   kCellLineStep, kCellWidths,  TextStyle{kSansSerif, kCellSize, kBodyColor, false},
                        "tbl_row_bg", "tbl_cell",    "table-cell", "#e2e8f0",
                        0.75,         false};

// The kind with its type set at `scale` of its size; the row heights stay.
RowKind scaled(const RowKind& kind, double scale) {
  RowKind out = kind;
  out.line_step *= scale;
  out.widths = kind.widths.scaled(scale);
  out.text.size *= scale;
  return out;
}

// The wrapped lines of one cell held end to end in one text, so that a row of many short
// lines costs its bytes and one offset a line, not a string a line.
class WrappedCell {
 public:
  WrappedCell() = default;
  explicit WrappedCell(const std::vector<std::string>& lines) {
    std::size_t bytes = 0;
    for (const auto& line : lines) bytes += line.size();
    text_.reserve(bytes);
    ends_.reserve(lines.size());
    for (const auto& line : lines) {
      text_ += line;
      ends_.push_back(text_.size());
    }
  }
  std::size_t size() const { return ends_.size(); }
  std::string_view line(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < size(); ++i) out.emplace_back(line(i));
    return out;
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

using CellLines = std::vector<WrappedCell>;

CellLines wrap_row(const std::vector<std::string>& row, const std::vector<Column>& columns, const RowKind& kind,
                   bool* cut_word = nullptr) {
  CellLines cells;
  cells.reserve(row.size());
  for (std::size_t c = 0; c < row.size(); ++c) {
    const double room = std::max(columns[c].width - 2 * kCellInset, kMinCellTextWidth);
    cells.emplace_back(wrap_text_breaking_words(row[c], room, kind.widths, cut_word, kind.underscores));
  }
  return cells;
}

std::size_t line_count(const CellLines& cells) {
  std::size_t n = 1;
  for (const auto& cell : cells) n = std::max(n, cell.size());
  return n;
}

double row_height(const RowKind& kind, std::size_t lines) {
  return kind.height + kind.line_step * static_cast<double>(lines - 1);
}

// How many lines of a row fit between `top` and the bottom margin (0 when not even one).
std::size_t lines_fitting(const PageGeometry& page, const RowKind& kind, double top) {
  if (top + kind.height > page.content_bottom()) return 0;
  return 1 + static_cast<std::size_t>(std::floor((page.content_bottom() - top - kind.height) / kind.line_step));
}

// Draws lines [first, first + count) of every cell as one row box at `layout.y` and moves
// `layout.y` below it.
void draw_row_lines(BlockLayout& layout, const CellLines& cells, const std::vector<Column>& columns,
                    const RowKind& kind, std::string_view fill, std::size_t first, std::size_t count) {
  const double height = row_height(kind, count);
  layout.add_box(kind.bg_prefix, layout.geometry().left, layout.y, layout.geometry().content_width(), height, fill,
                 kind.stroke, kind.stroke_width);
  const double baseline = layout.y + kTextBaselineFactor * kind.height;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const auto [x, anchor] = text_anchor(columns[c]);
    for (std::size_t i = first; i < first + count && i < cells[c].size(); ++i) {
      std::vector<TextRun> runs;
      runs.push_back(styled_text_run(std::string(cells[c].line(i)), kind.text));
      layout.add_text(kind.text_prefix, x, baseline + kind.line_step * static_cast<double>(i - first), std::move(runs),
                      kind.role, anchor);
    }
  }
  layout.y += height;
}

class WrappedTable {
 public:
  // `scale` sets the type of the whole table at that share of its normal size; with
  // `by_parts` the columns leave room for the parts of long words only (see column_needs).
  WrappedTable(BlockLayout& layout, const Table& table, const ColumnExtents& extents, double scale, bool by_parts)
      : layout_(layout),
        table_(table),
        columns_(wrapped_column_layout(layout.geometry(), table, extents, scale, by_parts)),
        header_kind_(scaled(kHeaderKind, scale)),
        body_kind_(scaled(kBodyKind, scale)),
        end_(table.rows.size()) {}

  // Whether a word had to be broken between characters because it is wider than its column.
  bool cut_word() const { return cut_word_; }

  // Draws rows [begin, end) only (run() draws every row), shaded by their place in the table.
  void set_rows(std::size_t begin, std::size_t end) {
    begin_ = begin;
    end_ = end;
  }

  // How many rows from `begin` fit below the header when the table starts at `top`.
  std::size_t rows_fitting(double top, std::size_t begin) const {
    double y = top + kSpaceBefore;
    if (!table_.header.empty())
      y += row_height(header_kind_, line_count(wrap_row(table_.header, columns_, header_kind_)));
    std::size_t count = 0;
    for (std::size_t r = begin; r < table_.rows.size(); ++r, ++count) {
      y += row_height(body_kind_, line_count(wrap_row(table_.rows[r], columns_, body_kind_)));
      if (y > layout_.geometry().content_bottom()) break;
    }
    return count;
  }

  Status run() {
    const bool has_header = !table_.header.empty();
    CellLines header;
    if (has_header) {
      header = wrap_row(table_.header, columns_, header_kind_, &cut_word_);
      repeated_header_ = header;
      // The copy drawn again on continuation pages is held to a few lines, so that it can
      // never fill a page by itself; the first drawing shows the whole header.
      for (std::size_t c = 0; c < repeated_header_.size(); ++c) {
        if (repeated_header_[c].size() <= kMaxRepeatedHeaderLines) continue;
        std::vector<std::string> lines = repeated_header_[c].lines();
        const double room = std::max(columns_[c].width - 2 * kCellInset, kMinCellTextWidth);
        lines[kMaxRepeatedHeaderLines - 1] = fit_text(
            lines[kMaxRepeatedHeaderLines - 1] + " " + lines[kMaxRepeatedHeaderLines], room, header_kind_.widths);
        lines.resize(kMaxRepeatedHeaderLines);
        repeated_header_[c] = WrappedCell(lines);
      }
      repeated_height_ = row_height(header_kind_, line_count(repeated_header_));
    }

    layout_.y += kSpaceBefore;
    // As in the one-line layout, the header never sits alone at the foot of a page: it
    // moves on with the first row, or with that row's first line when the row is taller
    // than a page (the header's height counts even without a header).
    const double header_height = has_header ? row_height(header_kind_, line_count(header)) : kHeaderHeight;
    double first_row = kRowHeight;
    if (begin_ < end_) {
      first_row = row_height(body_kind_, line_count(wrap_row(table_.rows[begin_], columns_, body_kind_)));
      if (layout_.geometry().top + header_height + first_row > layout_.geometry().content_bottom())
        first_row = kRowHeight;
    }
    if (layout_.y + header_height + first_row > layout_.geometry().content_bottom() && !layout_.page_is_blank())
      LQ_TRY(break_page(false));
    if (has_header) LQ_TRY(draw_row(header, header_kind_, "#f1f5f9", false));
    for (std::size_t r = begin_; r < end_; ++r) {
      const CellLines cells = wrap_row(table_.rows[r], columns_, body_kind_, &cut_word_);
      LQ_TRY(draw_row(cells, body_kind_, r % 2 == 0 ? "#ffffff" : "#f8fafc", has_header));
    }
    layout_.y += kSpaceAfter;
    return {};
  }

 private:
  // Every page the table starts is counted against the page limit at once, since a single
  // wrapped cell can otherwise run over any number of pages before the limit is tested.
  Status break_page(bool repeat_header) {
    if (layout_.page_no() >= layout_.max_pages()) return ConvertError::limit(std::string(kPagesExceeded));
    LQ_TRY(layout_.break_page());
    if (repeat_header) {
      draw_row_lines(layout_, repeated_header_, columns_, header_kind_, "#f1f5f9", 0, line_count(repeated_header_));
    }
    return {};
  }

  // A row that does not fit below the rows before it moves to the next page; a row taller
  // than a whole page fills the rest of this one and goes on over the next pages, the
  // header drawn again on each.
  Status draw_row(const CellLines& cells, const RowKind& kind, std::string_view fill, bool repeat_header) {
    const std::size_t total = line_count(cells);
    const double fresh_top = layout_.geometry().top + (repeat_header ? repeated_height_ : 0);
    std::size_t drawn = 0;
    while (drawn < total) {
      const std::size_t left = total - drawn;
      std::size_t room = lines_fitting(layout_.geometry(), kind, layout_.y);
      if (room < left && (room == 0 || (drawn == 0 && lines_fitting(layout_.geometry(), kind, fresh_top) >= left))) {
        LQ_TRY(break_page(repeat_header));
        room = std::max<std::size_t>(lines_fitting(layout_.geometry(), kind, layout_.y), 1);
      }
      const std::size_t count = std::min(room, left);
      draw_row_lines(layout_, cells, columns_, kind, fill, drawn, count);
      drawn += count;
      if (drawn < total) LQ_TRY(break_page(repeat_header));
    }
    return {};
  }

  BlockLayout& layout_;
  const Table& table_;
  std::vector<Column> columns_;
  CellLines repeated_header_;
  double repeated_height_ = 0;
  RowKind header_kind_;
  RowKind body_kind_;
  std::size_t begin_ = 0;
  std::size_t end_;
  bool cut_word_ = false;
};

void note_cut_word(BlockLayout& layout, std::uint64_t number) {
  layout.add_notice("table " + std::to_string(number) + ": a word wider than the page was broken across lines");
}

// The type a table's columns fit side by side in: at whole words in normal type, then in
// smaller type step by step down to the smallest, then with long words broken after their
// hyphens and slashes (in headers, underscores too) the same way. Nothing when they do not fit.
struct FittedType {
  double scale = 1;
  bool by_parts = true;
};

std::optional<FittedType> fitted_type(const PageGeometry& page, const ColumnExtents& extents) {
  for (const bool by_parts : {false, true}) {
    for (int step = 0; step <= 5; ++step) {
      const double scale = 1 - 0.05 * step;
      if (scale < kSmallestTypeScale - 1e-9) break;
      double sum = 0;
      for (double w : column_needs(extents, scale, by_parts).least) sum += w;
      if (sum <= page.content_width()) return FittedType{scale, by_parts};
    }
  }
  return std::nullopt;
}

// A later band's copy of the key column is measured as at most its share of the page, so
// that its long words wrap (or are cut) there and leave the band's own columns their room.
void narrow_repeated_key(const PageGeometry& page, ColumnExtents& extents) {
  const double cap = kRepeatedKeyShare * page.content_width() - 2 * kCellInset;
  for (std::vector<CellExtent>* row : {&extents.header, &extents.body}) {
    if (row->empty()) continue;
    CellExtent& key = row->front();
    key.word = std::min(key.word, cap);
    key.part = std::min(key.part, cap);
  }
}

// One band of a banded table: its columns' cells, their extents and the type they are set in.
struct Band {
  Table part;
  ColumnExtents extents;
  FittedType type;
};

// The rows go on in blocks, each as many rows as fit on one page in every band; the bands of
// a block come one after the other, each from a page of its own, so that the parts of a row
// stand on consecutive pages. The first block starts below what the page already holds.
Status run_banded(BlockLayout& layout, const Table& table, const std::vector<std::vector<std::size_t>>& columns,
                  std::uint64_t number) {
  std::vector<Band> bands;
  bands.reserve(columns.size());
  for (const auto& band_columns : columns) {
    Band band{column_band(table, band_columns), {}, {}};
    band.extents = column_extents(layout.geometry(), band.part);
    if (!bands.empty()) narrow_repeated_key(layout.geometry(), band.extents);
    band.type = fitted_type(layout.geometry(), band.extents).value_or(FittedType{});
    bands.push_back(std::move(band));
  }
  std::vector<WrappedTable> drawn;
  drawn.reserve(bands.size());
  for (const Band& band : bands)
    drawn.emplace_back(layout, band.part, band.extents, band.type.scale, band.type.by_parts);

  const auto next_page = [&layout]() -> Status {
    if (layout.page_no() >= layout.max_pages()) return ConvertError::limit(std::string(kPagesExceeded));
    return layout.break_page();
  };
  const std::size_t rows = table.rows.size();
  std::size_t begin = 0;
  bool first_block = true;
  do {
    const double top = layout.y;
    std::size_t count = rows - begin;
    for (std::size_t b = 0; b < drawn.size(); ++b) {
      const double band_top = first_block && b == 0 ? top : layout.geometry().top;
      count = std::min(count, drawn[b].rows_fitting(band_top, begin));
    }
    if (first_block && begin < rows && !layout.page_is_blank() && drawn[0].rows_fitting(top, begin) == 0 &&
        drawn[0].rows_fitting(layout.geometry().top, begin) > 0) {
      // Not a row fits below what the page holds: the table starts on the next page.
      LQ_TRY(next_page());
      first_block = false;
      continue;
    }
    // A row taller than a page in some band goes on over pages by itself.
    if (begin < rows) count = std::max<std::size_t>(count, 1);
    for (std::size_t b = 0; b < drawn.size(); ++b) {
      if (b > 0) LQ_TRY(next_page());
      drawn[b].set_rows(begin, begin + count);
      LQ_TRY(drawn[b].run());
    }
    begin += count;
    first_block = false;
    if (begin < rows) LQ_TRY(next_page());
  } while (begin < rows);
  for (const WrappedTable& band : drawn) {
    if (band.cut_word()) {
      note_cut_word(layout, number);
      break;
    }
  }
  return {};
}

}  // namespace

// Draws the table in one band when its columns fit side by side (see fitted_type).
// Nothing when they do not fit.
std::optional<Status> run_fitted(BlockLayout& layout, const Table& table, const ColumnExtents& extents,
                                 std::uint64_t number) {
  const std::optional<FittedType> type = fitted_type(layout.geometry(), extents);
  if (!type) return std::nullopt;
  WrappedTable wrapped(layout, table, extents, type->scale, type->by_parts);
  LQ_TRY(wrapped.run());
  if (wrapped.cut_word()) note_cut_word(layout, number);
  return Status{};
}

}  // namespace lq::html

namespace lq {

WrappedRowBounds wrapped_table_row_bounds(const PageGeometry& page) {
  using namespace html;
  // Cells are set in plain type whose narrowest character is one advance wide, at least
  // kSmallestTypeScale of its size; header rows are no lower than body rows.
  const double advance = kCellAdvance * kSmallestTypeScale;
  return WrappedRowBounds{std::min(kRowHeight, kHeaderHeight), kCellLineStep * kSmallestTypeScale,
                          std::max(page.content_width(), 1.0) / advance};
}

}  // namespace lq

namespace lq::html {

Status layout_table_block(BlockLayout& layout, const Table& table, bool wrap_cells) {
  const std::uint64_t number = ++layout.tables;
  if (!wrap_cells) {
    const std::vector<Column> columns = column_layout(layout.geometry(), table);
    if (one_line_fits(table, columns)) return layout_one_line_table(layout, table, columns);
  }
  const ColumnExtents extents = column_extents(layout.geometry(), table);
  if (std::optional<Status> drawn = run_fitted(layout, table, extents, number)) return std::move(*drawn);
  return run_banded(layout, table, column_bands(layout.geometry(), column_needs(extents, 1, true).least), number);
}

}  // namespace lq::html
