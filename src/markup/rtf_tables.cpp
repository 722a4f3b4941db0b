// RTF tables: rows defined by \trowd and their \cellx boundaries (with the cells' and the
// row's border words), cells ended by \cell and rows by \row, the paragraphs of a cell
// (\intbl) its lines. The rows become one table block whose columns have the first row's
// widths, drawn with lines where the cells have borders; the paragraph after the table
// starts below it.
#include <algorithm>
#include <string>
#include <string_view>

#include "base/text_utf8.hpp"
#include "markup/rtf_reader.hpp"

namespace lq::rtf {
namespace {

// Boundaries up to 22 inches, as the word processors allow.
constexpr std::int32_t kMaxTwips = 31680;

// The side a border word names: the cell's top, right, bottom, left (0 to 3), or the row's
// (4 + the same, 8 inside horizontal, 9 inside vertical); -1 for none.
int border_side(std::string_view n) {
  static constexpr std::pair<std::string_view, int> kSides[] = {
      {"clbrdrt", 0}, {"clbrdrr", 1}, {"clbrdrb", 2}, {"clbrdrl", 3}, {"trbrdrt", 4},
      {"trbrdrr", 5}, {"trbrdrb", 6}, {"trbrdrl", 7}, {"trbrdrh", 8}, {"trbrdrv", 9}};
  for (const auto& [name, side] : kSides) {
    if (n == name) return side;
  }
  return -1;
}

void set_side(RtfTableState& t, int side, bool on) {
  if (side < 0) return;
  std::uint8_t& bits = side < 4 ? t.pending_sides : t.row_sides;
  const int bit = side < 4 ? side : side - 4;
  if (on) {
    bits = static_cast<std::uint8_t>(bits | (1u << bit));
  } else {
    bits = static_cast<std::uint8_t>(bits & ~(1u << bit));
  }
}

// The lined sides of a row's cells: their own, and the row's outer and inner lines.
std::vector<std::uint8_t> row_cell_sides(const RtfTableState& t, std::size_t count) {
  std::vector<std::uint8_t> out(count, 0);
  const bool inner_h = t.row_sides & 0x10;
  const bool inner_v = t.row_sides & 0x20;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t s = i < t.cell_sides.size() ? t.cell_sides[i] : 0;
    if ((t.row_sides & 0x01) || inner_h) s |= 0x01;
    if ((t.row_sides & 0x04) || inner_h) s |= 0x04;
    if (i + 1 == count ? (t.row_sides & 0x02) : inner_v) s |= 0x02;
    if (i == 0 ? (t.row_sides & 0x08) : inner_v) s |= 0x08;
    out[i] = s;
  }
  return out;
}

}  // namespace

Result<bool> Reader::table_word(const ControlWord& word) {
  const std::string& n = word.name;
  RtfTableState& t = table;
  if (note_depth > 0) return false;
  if (n == "trowd") {
    t.cellx.clear();
    t.cell_sides.clear();
    t.pending_sides = 0;
    t.row_sides = 0;
    t.last_side = -1;
    t.left = 0;
    return true;
  }
  if (n == "clpadt" || n == "clpadb") {
    std::optional<std::int32_t>& slot = n == "clpadt" ? t.cell_top : t.cell_bottom;
    if (!slot && word.parameter && *word.parameter >= 0 && *word.parameter <= kMaxTwips) slot = *word.parameter;
    return true;
  }
  if (n == "clpadl" || n == "trpaddl") {
    std::optional<std::int32_t>& slot = n == "clpadl" ? t.cell_padding : t.row_padding;
    if (!slot && word.parameter && *word.parameter >= 0 && *word.parameter <= kMaxTwips) slot = *word.parameter;
    return true;
  }
  if (n == "trleft" || n == "trgaph") {
    if (word.parameter && *word.parameter >= -kMaxTwips && *word.parameter <= kMaxTwips) {
      (n == "trleft" ? t.left : t.gap) = *word.parameter;
    }
    return true;
  }
  if (const int side = border_side(n); side >= 0) {
    t.last_side = static_cast<std::int8_t>(side);
    set_side(t, side, true);
    return true;
  }
  if (n == "brdrnone" || n == "brdrnil") {
    set_side(t, t.last_side, false);
    return true;
  }
  if (n == "cellx") {
    if (t.cellx.size() < kMaxRtfTableCells && word.parameter && *word.parameter <= kMaxTwips) {
      t.cellx.push_back(*word.parameter);
      t.cell_sides.push_back(t.pending_sides);
    }
    t.pending_sides = 0;
    t.last_side = -1;
    return true;
  }
  if (n == "intbl") {
    t.in_table = true;
    return true;
  }
  if (n == "pard") t.in_table = false;  // and on to the paragraph formatting
  if (n != "cell" && n != "row") return false;
  if (!t.in_table && t.cellx.empty()) return false;
  if (n == "cell") {
    const std::string_view text = trim_unicode_white_space(paragraph);
    if (!t.type)
      t.type = spans.empty() ? RtfCharType{live.half_points, live.bold, live.italic, live.font} : spans.front().second;
    if (!t.cell_spacing) t.cell_spacing = std::pair<double, double>{para.before, para.after};
    // A row of more cells than a table can hold ends there.
    if (t.cells.size() >= kMaxRtfTableCells) {
      t.sides.push_back(row_cell_sides(t, t.cells.size()));
      t.rows.push_back(std::move(t.cells));
      t.cells.clear();
    }
    t.cells.emplace_back(text);
    paragraph.clear();
    spans.clear();
    return true;
  }
  // The row's end: its cells as one row of the table.
  if (!t.cells.empty()) {
    if (t.rows.size() >= kMaxRtfTableRows) return ConvertError::limit(std::string("RTF table exceeds 200000 rows"));
    if (t.widths.empty()) {
      std::int32_t at = t.left;
      for (const std::int32_t edge : t.cellx) {
        t.widths.push_back(std::max(edge - at, 0) / 20.0);
        at = std::max(at, edge);
      }
    }
    t.sides.push_back(row_cell_sides(t, t.cells.size()));
    t.rows.push_back(std::move(t.cells));
    t.cells.clear();
  }
  paragraph.clear();
  spans.clear();
  return true;
}

Status Reader::flush_table() {
  RtfTableState& t = table;
  if (!t.cells.empty()) {
    // Cells after the last row's end make a row of their own.
    t.sides.push_back(row_cell_sides(t, t.cells.size()));
    t.rows.push_back(std::move(t.cells));
    t.cells.clear();
  }
  if (t.rows.empty()) return ok_status();
  OfficeTableRows rows;
  rows.rows = std::move(t.rows);
  rows.sides = std::move(t.sides);
  rows.column_widths = std::move(t.widths);
  rows.padding = std::clamp(t.cell_padding.value_or(t.row_padding.value_or(t.gap)) / 20.0, 0.0, 36.0);
  const std::pair<double, double> spacing = t.cell_spacing.value_or(std::pair<double, double>{0, 0});
  rows.padding_top = std::clamp(t.cell_top.value_or(0) / 20.0 + spacing.first, 0.0, 72.0);
  rows.padding_bottom = std::clamp(t.cell_bottom.value_or(0) / 20.0 + spacing.second, 0.0, 72.0);
  t.cell_padding.reset();
  t.row_padding.reset();
  t.cell_top.reset();
  t.cell_bottom.reset();
  t.cell_spacing.reset();
  const RtfCharType type = t.type.value_or(RtfCharType{});
  rows.type.font_size = type.half_points / 2.0;
  rows.type.font_family = font_family_name(*this, type.font);
  rows.type.bold = type.bold;
  rows.type.italic = type.italic;
  rows.type.fill = "#000000";
  t.rows.clear();
  t.sides.clear();
  t.widths.clear();
  t.type.reset();
  blocks.push_back(office_table_block(std::move(rows)));
  return check_block_count();
}

}  // namespace lq::rtf
