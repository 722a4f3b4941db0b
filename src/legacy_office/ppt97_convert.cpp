// The PowerPoint binary presentation converter (97 to 2003): the input is read whole under
// its byte cap, its compound-file directory checked, the Current User and PowerPoint
// Document streams read, the edit chain and slide list followed; each slide becomes a
// heading and the paragraphs of its text boxes (or, for a slide whose drawing holds no
// text, of its outline texts), flowed onto A4 pages. Encrypted presentations are refused;
// nothing is executed or opened.
#include <algorithm>
#include <cstring>

#include "base/compound_file.hpp"
#include "base/read_input.hpp"
#include "legacy_office/compound_check.hpp"
#include "legacy_office/internal.hpp"
#include "odf_legacy/odf_legacy.hpp"
#include "zip/opc_package.hpp"

namespace lq {
namespace legacy_office {
namespace {

constexpr std::uint64_t kMaxPptInputBytes = 67108864;
constexpr std::string_view kPptInputLabel = "legacy PowerPoint presentation";
constexpr std::string_view kTextNotice =
    "Legacy PowerPoint conversion extracts slide text onto A4 pages; original slide geometry, styling, pagination, "
    "and visual layout are not reconstructed";
constexpr std::string_view kPptOmissionNotice =
    "Pictures, backgrounds, charts, tables, shapes without text, notes, audio/video, and embedded objects are "
    "omitted; macros and external content are never opened or executed";

Result<std::vector<std::uint8_t>> read_ppt_stream(const CompoundFile& file, std::string_view name) {
  const std::string label(name);
  Result<std::optional<CompoundEntry>> entry = file.find(name);
  if (!entry.ok())
    return ConvertError::invalid("cannot open legacy PowerPoint " + label + " stream: " + entry.error().message);
  if (!entry->has_value())
    return ConvertError::invalid("cannot open legacy PowerPoint " + label + " stream: no such stream");
  Result<std::vector<std::uint8_t>> bytes = file.read_stream_prefix(**entry, kMaxPptStreamBytes + 1);
  if (!bytes.ok()) {
    if (bytes.error().kind == ErrorKind::Io) return std::move(bytes).error();
    return ConvertError::invalid("cannot open legacy PowerPoint " + label + " stream: " + bytes.error().message);
  }
  if (bytes->size() > kMaxPptStreamBytes) {
    return ConvertError::limit("legacy PowerPoint " + label + " stream exceeds " + std::to_string(kMaxPptStreamBytes) +
                               " bytes");
  }
  return std::move(bytes).value();
}

// Adds a kept text's length to the conversion's total.
Status charge_text(std::uint64_t& total, std::uint64_t bytes) {
  total = bytes > UINT64_MAX - total ? UINT64_MAX : total + bytes;
  if (total > kMaxPptTextBytes) {
    return ConvertError::limit("legacy PowerPoint extracted text exceeds " + std::to_string(kMaxPptTextBytes) +
                               " bytes");
  }
  return ok_status();
}

// The texts shown for one slide: those of its text boxes, else its outline texts.
Result<std::vector<std::string>> slide_texts(Bytes doc, const PptPresentation& presentation, const PptSlideEntry& slide,
                                             std::size_t number, std::uint64_t& budget, std::uint64_t& total,
                                             std::vector<std::string>& warnings) {
  const auto at = presentation.persist_offsets.find(slide.persist_id_ref);
  if (at == presentation.persist_offsets.end()) {
    return ConvertError::invalid("legacy PowerPoint slide persist reference is missing");
  }
  LQ_ASSIGN_OR_RETURN(const PptRecordHeader container, read_ppt_record_header(doc, at->second, doc.size()));
  if (container.type != kPptSlideContainer || container.version != 0xF) {
    return ConvertError::invalid("legacy PowerPoint slide " + std::to_string(number) +
                                 " persist reference does not identify a SlideContainer");
  }
  std::vector<PptRecordHeader> boxes;
  LQ_TRY(walk_ppt_slide_records(doc, container.body, container.end, budget, kPptClientTextbox, boxes));
  std::vector<std::string> kept;
  for (const PptRecordHeader& box : boxes) {
    LQ_ASSIGN_OR_RETURN(std::optional<std::string> text, ppt_textbox_text(doc, box, slide.outline_texts, warnings));
    if (!text || !ppt_text_is_visible(*text)) continue;
    LQ_TRY(charge_text(total, text->size()));
    kept.push_back(std::move(*text));
  }
  if (!kept.empty()) return kept;
  for (const std::string& text : slide.outline_texts) {
    if (!ppt_text_is_visible(text)) continue;
    LQ_TRY(charge_text(total, text.size()));
    kept.push_back(text);
  }
  return kept;
}

}  // namespace

ConvertResult convert_ppt_bytes(Bytes input, const ConvertOptions& options, PageSink& sink) {
  if (!is_compound_input(input)) {
    return ConvertError::invalid("legacy PowerPoint input is not a Compound File Binary document");
  }
  Result<CompoundFile> file = CompoundFile::open_bytes(input);
  if (!file.ok()) return ConvertError::invalid("legacy PowerPoint compound file is invalid: " + file.error().message);
  LQ_TRY(validate_ppt_compound(*file, input.size()));
  if (!file->is_stream("Current User") || !file->is_stream("PowerPoint Document")) {
    return ConvertError::invalid("legacy PowerPoint file lacks a Current User or PowerPoint Document stream");
  }
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> current_user, read_ppt_stream(*file, "Current User"));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> document, read_ppt_stream(*file, "PowerPoint Document"));
  std::vector<std::string> warnings{std::string(kTextNotice), std::string(kPptOmissionNotice)};
  LQ_ASSIGN_OR_RETURN(const PptPresentation presentation, parse_ppt_structure(current_user, document, warnings));
  if (presentation.slides.empty()) return ConvertError::invalid("legacy PowerPoint presentation contains no slides");

  std::vector<DocumentBlock> blocks;
  std::uint64_t budget = 0;
  std::uint64_t total = 0;
  for (std::size_t k = 1; k <= presentation.slides.size(); ++k) {
    LQ_ASSIGN_OR_RETURN(const std::vector<std::string> texts,
                        slide_texts(document, presentation, presentation.slides[k - 1], k, budget, total, warnings));
    if (k > 1) blocks.push_back(DocumentBlock{DocumentBlock::PageBreak{}});
    blocks.push_back(DocumentBlock{DocumentBlock::Heading{"Slide " + std::to_string(k), 2}});
    for (const std::string& text : texts) LQ_TRY(ppt_text_to_paragraphs(text, blocks));
    if (blocks.size() > kMaxPptBlocks) {
      return ConvertError::limit("legacy PowerPoint exceeds " + std::to_string(kMaxPptBlocks) + " text blocks");
    }
  }
  if (total == 0) {
    return ConvertError::unsupported(
        "legacy PowerPoint contains no extractable slide text; binary drawing and image rendering is not supported");
  }
  FormatNotice notice(sink, std::string("ppt"), std::string("Legacy PowerPoint text preview"), LabelRule::Always,
                      std::nullopt, warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

}  // namespace legacy_office

ConvertResult convert_ppt(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, legacy_office::kMaxPptInputBytes);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> input,
                      read_input_bounded(input_path, cap, legacy_office::kPptInputLabel));
  return legacy_office::convert_ppt_bytes(input, options, sink);
}

}  // namespace lq
