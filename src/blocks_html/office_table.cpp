// The table block of a word-processing document whose tables are read row by row (RTF
// rows, Word 97 cell and row marks): one look a combination of lined sides, the first
// row's column widths, the document's type in every cell.
#include <memory>
#include <utility>

#include "blocks_html/document_blocks.hpp"

namespace lq {

DocumentBlock office_table_block(OfficeTableRows in) {
  constexpr std::uint8_t kSideMasks = 16;
  auto look = std::make_shared<TableLook>();
  look->column_widths = std::move(in.column_widths);
  for (std::uint8_t mask = 0; mask < kSideMasks; ++mask) {
    CellLook& cell = look->looks.emplace_back();
    for (std::size_t side = 0; side < 4; ++side) {
      if (mask & (1u << side)) cell.borders[side] = CellBorder{in.border_width, "#000000"};
    }
    cell.padding = {in.padding_top, in.padding, in.padding_bottom, in.padding};
    cell.type = in.type;
  }
  std::size_t columns = 0;
  for (const auto& row : in.rows) columns = std::max(columns, row.size());
  const auto masks = [](const std::vector<std::uint8_t>& sides) {
    std::vector<std::uint32_t> out;
    out.reserve(sides.size());
    for (const std::uint8_t s : sides) out.push_back(s & 0x0F);
    return out;
  };
  Table table;
  table.header = std::move(in.rows.front());
  table.rows.assign(std::make_move_iterator(in.rows.begin() + 1), std::make_move_iterator(in.rows.end()));
  table.alignments.assign(columns, ColumnAlignment::Left);
  for (std::size_t r = 0; r < in.sides.size(); ++r) {
    if (r == 0) {
      look->header = masks(in.sides[r]);
    } else {
      look->rows.push_back(masks(in.sides[r]));
    }
  }
  return DocumentBlock{DocumentBlock::Table{std::move(table), true, std::move(look)}};
}

}  // namespace lq
