/*
 * Turns one OpenFOAM field file into a small document. The bytes are read under a limit, parsed
 * into a summary, a table and warnings, and then rendered to the sink as a heading, a paragraph
 * and a table. The steps run strictly in order, and a failing one ends the conversion with its
 * error.
 */
#include "simulation/mesh_entries.hpp"

#include <algorithm>

#include "blocks_html/document_blocks.hpp"
#include "core/read_input.hpp"
#include "simulation/openfoam_field.hpp"

namespace lq {

ConvertResult convert_openfoam_field(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  constexpr std::uint64_t kFieldInputCap = 134217728;
  // The lower of the caller's limit and the 128 MiB cap applies, so options can tighten the cap
  // but not raise it.
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> bytes,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kFieldInputCap), "OpenFOAM field input"));
  LQ_ASSIGN_OR_RETURN(FoamFieldSummary field, parse_openfoam_field(bytes));
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{"OpenFOAM field", 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(field.summary)}});
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(field.table)}});
  // The warnings are needed again for the return value, so unlike the summary and table they are
  // not moved out.
  FormatNotice notice(sink, std::string("openfoam-field"), std::string("OpenFOAM field"), LabelRule::WhenTitleEmpty,
                      std::string("OpenFOAM field metadata and bounded value statistics are rendered inertly; solver "
                                  "and boundary operations are never performed"),
                      field.warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return field.warnings;
}

}  // namespace lq
