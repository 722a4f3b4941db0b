// The PowerPoint binary presentation converter (97 to 2003): the input is read whole under
// its byte cap, its compound-file directory checked, the Current User and PowerPoint
// Document streams read, the edit chain and slide list followed; each slide becomes a
// page of the presentation's slide size with its shapes at their anchors and the text of
// its text boxes (or, for a slide whose drawing holds no text, its outline texts). A slide
// without text is still a page. Encrypted presentations are refused; nothing is executed or
// opened.
#include <algorithm>
#include <cstring>

#include "base/byte_cursor.hpp"
#include "core/read_input.hpp"
#include "input/compound_check.hpp"
#include "input/compound_file.hpp"
#include "legacy_office/internal.hpp"
#include "legacy_office/legacy_office.hpp"
#include "sniff/sniff_text.hpp"
#include "zip/opc_package.hpp"

namespace lq {
namespace legacy_office {
namespace {

// 64 MiB. It caps the input even when the caller's max_input_bytes is higher.
constexpr std::uint64_t kMaxPptInputBytes = 67108864;
constexpr std::string_view kPptInputLabel = "legacy PowerPoint presentation";
constexpr std::string_view kTextNotice =
    "Legacy PowerPoint slides are drawn at their slide size with their background, rectangles, ellipses, lines, "
    "freeform shapes, pictures and text boxes at their anchors; text takes the size, alignment and weight of its box's "
    "and its master's styles, one per paragraph, and other shape outlines are not drawn";
constexpr std::string_view kPptOmissionNotice =
    "Charts, tables, notes, audio/video, and embedded objects are omitted; macros and external content are never "
    "opened or executed";

Result<std::vector<std::uint8_t>> read_ppt_stream(const CompoundFile& file, std::string_view name) {
  const std::string label(name);
  Result<std::optional<CompoundEntry>> entry = file.find(name);
  if (!entry.ok())
    return ConvertError::invalid("cannot open legacy PowerPoint " + label + " stream: " + entry.error().message);
  if (!entry->has_value())
    return ConvertError::invalid("cannot open legacy PowerPoint " + label + " stream: no such stream");
  // One byte more than the limit is requested, so an oversized stream shows itself: 67108865 bytes
  // returned means too long, while exactly 67108864 is accepted.
  Result<std::vector<std::uint8_t>> bytes = file.read_stream_prefix(**entry, kMaxPptStreamBytes + 1);
  if (!bytes.ok()) {
    // A read failure keeps its Io kind while other read errors become invalid input.
    // convert_ppt_bytes relies on the difference when it decides whether a bad Pictures stream
    // ends the conversion.
    if (bytes.error().kind == ErrorKind::Io) return std::move(bytes).error();
    return ConvertError::invalid("cannot open legacy PowerPoint " + label + " stream: " + bytes.error().message);
  }
  if (bytes->size() > kMaxPptStreamBytes) {
    return ConvertError::limit("legacy PowerPoint " + label + " stream exceeds " + std::to_string(kMaxPptStreamBytes) +
                               " bytes");
  }
  return std::move(bytes).value();
}

// The slide container a slide-list entry refers to.
Result<PptRecordHeader> slide_container(Bytes doc, const PptPresentation& presentation, const PptSlideEntry& slide,
                                        std::size_t number) {
  // The persist id leads to a byte offset in the document stream. Unlike a missing master, a
  // missing slide is an error, since there would be nothing to draw for its page.
  const auto at = presentation.persist_offsets.find(slide.persist_id_ref);
  if (at == presentation.persist_offsets.end()) {
    return ConvertError::invalid("legacy PowerPoint slide persist reference is missing");
  }
  LQ_ASSIGN_OR_RETURN(const PptRecordHeader container, read_ppt_record_header(doc, at->second, doc.size()));
  // The offset comes from the file and may point at some other record, so both the type and the
  // container version 0xF are checked before the body is walked as a slide.
  if (container.type != kPptSlideContainer || container.version != 0xF) {
    return ConvertError::invalid("legacy PowerPoint slide " + std::to_string(number) +
                                 " persist reference does not identify a SlideContainer");
  }
  return container;
}

// The master container a slide's SlideAtom names, when the master list has it and it is a
// main master or a title master.
Result<std::optional<PptRecordHeader>> master_container(Bytes doc, const PptPresentation& presentation,
                                                        const PptRecordHeader& slide, std::uint64_t& budget) {
  // A failure to list the children is passed on, as the same call also charges the shared record
  // budget. Problems with the master itself only leave the slide without one.
  LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> children,
                      list_ppt_child_records(doc, slide.body, slide.end, budget));
  for (const PptRecordHeader& child : children) {
    // The master id occupies body bytes 12 to 15, so an atom with fewer than 16 bytes cannot hold
    // it and is passed over. The first atom that is long enough decides the result.
    if (child.type != kPptSlideAtom || child.end - child.body < 16) continue;
    // Two lookups are needed: the master id gives a persist reference, and that reference gives
    // the offset of the container.
    const auto found = presentation.master_persist.find(load_u32le(doc, child.body + 12));
    if (found == presentation.master_persist.end()) return std::optional<PptRecordHeader>();
    const auto at = presentation.persist_offsets.find(found->second);
    if (at == presentation.persist_offsets.end()) return std::optional<PptRecordHeader>();
    Result<PptRecordHeader> master = read_ppt_record_header(doc, at->second, doc.size());
    // The offset comparison stops a slide from serving as its own master, which the type test
    // alone would let through because a slide container is an accepted type.
    if (!master.ok() || (master->type != kPptMainMaster && master->type != kPptSlideContainer) ||
        master->version != 0xF || master->offset == slide.offset) {
      return std::optional<PptRecordHeader>();
    }
    return std::optional<PptRecordHeader>(*master);
  }
  return std::optional<PptRecordHeader>();
}

// The upper size bound for the sniffer, equal to kMaxPptInputBytes, so detection does not claim a
// file that is over the converter's own cap.
constexpr std::uint64_t kMaxPowerPointBytes = 67108864;

}  // namespace

// Problems in the file structure, the edit chain or a slide end the conversion, while damaged
// pictures usually cost only a warning. Pages are emitted one by one, so an error at a later slide
// comes after earlier pages have gone out.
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

  // Master units are 1/576 inch and points 1/72 inch, hence the division by 8: the default 5760 by
  // 4320 becomes 720 by 540 points.
  const double width = presentation.slide_width / 8.0;
  const double height = presentation.slide_height / 8.0;
  FormatNotice notice(sink, std::string("ppt"), std::string("Legacy PowerPoint slide"), LabelRule::Always, std::nullopt,
                      warnings);
  // Both counters run across the entire presentation: budget counts records for the picture store,
  // the master lookups and the drawing, and total counts text bytes. Resetting them per slide
  // would lift the overall limits.
  std::uint64_t budget = 0;
  std::uint64_t total = 0;
  // Pictures: a damaged store or Pictures stream leaves the slides without them.
  PptPictures pictures;
  // PptPictures holds spans and owns neither buffer, so document and picture_stream must outlive
  // the slide loop; picture_stream is declared out here for that reason.
  pictures.doc = document;
  std::vector<std::uint8_t> picture_stream;
  if (presentation.drawing_group) {
    Result<std::vector<PptBlipEntry>> store = read_ppt_blip_store(document, presentation.drawing_group, budget);
    if (store.ok()) {
      pictures.store = std::move(store).value();
    } else if (store.error().kind == ErrorKind::LimitExceeded) {
      return std::move(store).error();
    } else {
      add_warning_to_list(warnings, "legacy PowerPoint picture store is damaged; its pictures were not drawn");
    }
  }
  // With an empty store no shape can refer to a picture by index, so the stream is not read at
  // all.
  if (!pictures.store.empty() && file->is_stream("Pictures")) {
    Result<std::vector<std::uint8_t>> bytes = read_ppt_stream(*file, "Pictures");
    if (bytes.ok()) {
      picture_stream = std::move(bytes).value();
    } else if (bytes.error().kind == ErrorKind::Io) {
      return std::move(bytes).error();
    } else {
      add_warning_to_list(warnings, "legacy PowerPoint Pictures stream cannot be read; its pictures were not drawn");
    }
  }
  // The span is taken after the bytes have been moved in; taken earlier, it would still describe
  // the empty vector.
  pictures.stream = picture_stream;
  ConversionBudget image_budget;
  for (std::size_t k = 1; k <= presentation.slides.size(); ++k) {
    // The test precedes the drawing of slide k. With max_pages at 10 and 12 slides, ten pages are
    // emitted and slide 11 gives the limit error.
    if (k > options.max_pages) {
      return ConvertError::limit("legacy PowerPoint slides exceed " + std::to_string(options.max_pages) + " pages");
    }
    const PptSlideEntry& slide = presentation.slides[k - 1];
    LQ_ASSIGN_OR_RETURN(const PptRecordHeader container, slide_container(document, presentation, slide, k));
    LQ_ASSIGN_OR_RETURN(const std::optional<PptRecordHeader> master,
                        master_container(document, presentation, container, budget));
    // Only the per-page image count starts again; the rest of image_budget carries over from slide
    // to slide.
    image_budget.page_image_bytes = 0;
    LQ_ASSIGN_OR_RETURN(Page page, draw_ppt_slide(document, container, master, slide, k, width, height, budget, total,
                                                  pictures, image_budget, warnings));
    LQ_TRY(notice.emit_page(std::move(page)));
  }
  return warnings;
}

}  // namespace legacy_office

// A compound file of 512 bytes to 64 MiB holding both streams of a PowerPoint binary file.
bool sniff_ppt(const DetectInput& input) {
  const std::optional<std::uint64_t> size = input.size();
  // The size is tested first, so the compound directory is not opened for input outside the
  // bounds.
  if (!size || *size < legacy_office::kMinCompoundBytes || *size > legacy_office::kMaxPowerPointBytes) return false;
  const Result<CompoundFile> file = input.compound_file();
  if (!file.ok()) return false;
  return file->is_stream("Current User") && file->is_stream("PowerPoint Document");
}

ConvertResult convert_ppt(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The smaller cap wins, so a caller can tighten the built-in limit but not raise it.
  const std::uint64_t cap = std::min(options.max_input_bytes, legacy_office::kMaxPptInputBytes);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> input,
                      read_input_bounded(input_path, cap, legacy_office::kPptInputLabel));
  return legacy_office::convert_ppt_bytes(input, options, sink);
}

}  // namespace lq
