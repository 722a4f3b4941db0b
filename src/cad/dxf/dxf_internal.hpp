// Private pieces of the DXF readers: the group-stream section readers, the per-value rules
// every entity parser applies, and the HATCH boundary reader. One group of look-ahead flows
// through every reader: each is handed the first group it may consume and returns the first
// group it did not (or nothing at the end of input, or the first error).
#pragma once

#include <optional>
#include <string_view>

#include "cad/dxf/dxf_model.hpp"
#include "cad/dxf/dxf_pairs.hpp"

namespace lq::dxf {

using PairResult = Result<std::optional<DxfGroupPair>>;
using MaybePair = std::optional<DxfGroupPair>;

// Code 0 with `value` equal to `word` under ASCII case folding.
bool is_keyword(const MaybePair& pair, std::string_view word);

// Value rules: a real of parse_cad_number or `fallback` when it does not parse; flag bit 0 of
// a 16-bit unsigned group 70 (false when it does not parse).
double real_or(std::string_view value, double fallback);
bool flag_bit0(std::string_view value);
// Applies groups 8, 62, 420 and, where the kind has them, 6 and 370; true when consumed.
bool apply_style(DxfEntityStyle& style, const DxfGroupPair& pair, bool has_linetype, bool has_lineweight);

// Reads one entity whose type name (upper-cased in ENTITIES, as written in BLOCKS) was the
// value of the last code-0 group, appending it to `target` when the kind is one of the
// drawing's. Fails with the entity limit when `target` is full.
PairResult parse_dxf_entity(DxfPairReader& reader, std::string_view type_name, std::vector<DxfEntity>& target);
// The HATCH record with its boundary paths.
PairResult parse_dxf_hatch(DxfPairReader& reader, std::vector<DxfEntity>& target);
// BLOCKS and TABLES sections, from the first group inside the section.
PairResult parse_dxf_blocks_section(DxfPairReader& reader, MaybePair first, DxfDrawing& drawing);
PairResult parse_dxf_tables_section(DxfPairReader& reader, MaybePair first, DxfDrawing& drawing);

}  // namespace lq::dxf
