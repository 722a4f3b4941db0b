// What the two EnergyPlus summaries share: their caps, the three-cell row with cut cells,
// and the page of heading, paragraph and table stamped with the converter's notice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/converter.hpp"
#include "core/page_sink.hpp"
#include "table/table.hpp"

namespace lq::energyplus {

inline constexpr std::uint64_t kMaxInput = 134217728;
inline constexpr std::size_t kMaxLines = 2000000;
inline constexpr std::size_t kMaxLine = 1048576;
inline constexpr std::size_t kMaxCell = 512;

// A text of at most 512 bytes as it is, a longer one cut at a character boundary with "…".
inline std::string cut_cell(std::string_view text) {
  if (text.size() <= kMaxCell) return std::string(text);
  std::size_t cut = kMaxCell;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\u2026";
}

inline void push_energyplus_row(std::vector<std::vector<std::string>>& rows, std::string_view a, std::string_view b,
                                std::string_view c) {
  rows.push_back({cut_cell(a), cut_cell(b), cut_cell(c)});
}

// Lays out the heading, the paragraph and the table, every page stamped with the format id,
// the kind label (the heading), the shared notice sentence and the two warnings.
inline ConvertResult render_energyplus(std::string format_id, std::string heading, std::string paragraph, Table table,
                                       Warnings warnings, const ConvertOptions& options, PageSink& sink) {
  for (std::size_t i = 0; i < 3; ++i) table.alignments.push_back(ColumnAlignment::Left);
  std::vector<DocumentBlock> blocks;
  blocks.push_back({DocumentBlock::Heading{heading, 1}});
  blocks.push_back({DocumentBlock::Paragraph{std::move(paragraph)}});
  blocks.push_back({DocumentBlock::Table{std::move(table)}});
  FormatNotice notice(sink, std::move(format_id), std::move(heading), LabelRule::WhenTitleEmpty,
                      std::string("EnergyPlus input/weather structure is rendered as bounded inert metadata; no "
                                  "simulation or weather conversion runs"),
                      warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

}  // namespace lq::energyplus
