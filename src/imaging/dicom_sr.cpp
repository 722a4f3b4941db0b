// DICOM Structured Reports: the content tree walked (bounded in depth and items) into one
// table row per content item, after a heading and a summary paragraph, through the block
// document renderer. Nothing of the report is executed or dereferenced: references are
// placeholders and URL-like words are masked. Patient and study attributes are never read.
#include <map>
#include <string>
#include <vector>

#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "imaging/dicom_convert.hpp"

namespace lq {

namespace {

// Top-level items have depth 1, so 64 nested levels pass and an item at level 65 fails the whole
// conversion instead of being dropped.
constexpr std::uint64_t kMaxSrDepth = 64;
constexpr std::uint64_t kMaxSrItems = 200000;
// Counts the text kept before the ellipsis. The ellipsis adds three bytes in UTF-8, so a cut cell
// can hold up to 515 bytes.
constexpr std::size_t kMaxCellBytes = 512;

// One state is shared by the walks of every top-level item, so the item limit and the counts hold
// for the whole document rather than for one subtree.
struct SrWalkState {
  std::vector<std::vector<std::string>> rows;
  std::uint64_t item_count = 0;
  std::uint64_t maximum_depth = 0;
  // Keys keep the spelling found in the data, so "num" and "NUM" are counted apart. The map's
  // ordering makes the summary list the types in the same order on every run.
  std::map<std::string, std::uint64_t> value_type_counts;
};

// Cut at the last character boundary at or before byte 512, with "…" appended.
std::string truncate_512(std::string text) {
  if (text.size() <= kMaxCellBytes) return text;
  // The index is valid because the text is longer than 512 bytes here. With a three-byte character
  // at bytes 511 to 513, byte 512 is a continuation byte, so the cut moves back to 511 and the
  // whole character goes.
  std::size_t cut = kMaxCellBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  text += "\u2026";
  return text;
}

std::string truncate_field_512(std::string text) {
  if (text.empty()) return "-";
  return truncate_512(std::move(text));
}

// Stands between the block renderer and the caller's sink. It sets the source format, title and
// description of each page just before passing it on, replacing whatever the renderer put there.
// It holds only a reference, so the inner sink must outlive it.
class SrNotice final : public PageSink {
 public:
  explicit SrNotice(PageSink& inner) : inner_(inner) {}
  Status emit_page(Page page) override {
    page.source_format = "dicom-sr";
    page.title = "DICOM Structured Report";
    page.description =
        "DICOM Structured Reporting content is rendered as a bounded inert table; no clinical workflow or external "
        "reference is executed";
    add_warning_str(page,
                    "DICOM Structured Report content items, coded concepts, numeric values and document status are "
                    "shown; patient/study attributes, referenced SOP Instance UIDs, image/audio bodies and other "
                    "identifiers are omitted");
    add_warning_str(page,
                    "DICOM SR content can contain protected health information and this preview is not "
                    "de-identification; content traversal is bounded and no clinical workflow, URI dereference, "
                    "script or network operation runs");
    return inner_.emit_page(std::move(page));
  }

 private:
  PageSink& inner_;
};

}  // namespace

// Words are rejoined with single spaces, and a word with "://" anywhere in it is replaced whole,
// including any text attached to it. Masking comes before the cut; the other way round, a cut
// inside the "://" would leave the start of an address unmasked.
std::string sanitize_sr_text(std::string_view text) {
  std::string out;
  for (std::string_view word : split_unicode_words(text)) {
    if (!out.empty()) out += ' ';
    if (word.find("://") != std::string_view::npos)
      out += "[URL omitted]";
    else
      out += word;
  }
  return truncate_512(std::move(out));
}

// Gives an empty optional when the attribute is absent or blank, and an error naming the tag when
// it cannot be read as text. Callers can thus choose their own placeholder for missing data while
// unreadable data still stops the conversion.
Result<std::optional<std::string>> sr_text_attribute(const DicomObject& ds, std::uint16_t group,
                                                     std::uint16_t element) {
  if (!ds.has(group, element)) return std::optional<std::string>();
  Result<std::string> text = ds.text(group, element);
  if (!text.ok())
    return ConvertError::invalid("DICOM SR attribute " + dicom_hex_tag(group, element) +
                                 " is not text: " + text.error().message);
  // This is a view into the text above, which must stay alive until the sanitizer has built its
  // own string.
  const std::string_view trimmed = trim_unicode_white_space(*text);
  if (trimmed.empty()) return std::optional<std::string>();
  return std::optional<std::string>(sanitize_sr_text(trimmed));
}

// Only the first item of the code sequence is used. An empty sequence counts as no code, but an
// attribute that is not a sequence is an error.
Result<std::optional<std::string>> sr_code_text(const DicomObject& ds, std::uint16_t element) {
  if (!ds.has(0x0040, element)) return std::optional<std::string>();
  if (!ds.is_sequence(0x0040, element)) return ConvertError::invalid("DICOM SR code attribute is not a sequence");
  LQ_ASSIGN_OR_RETURN(std::size_t count, ds.item_count(0x0040, element));
  if (count == 0) return std::optional<std::string>();
  LQ_ASSIGN_OR_RETURN(DicomObject code, ds.item(0x0040, element, 0));
  // All three parts are read before one is chosen, so an unreadable value or scheme fails the item
  // even when the meaning is present.
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> meaning, sr_text_attribute(code, 0x0008, 0x0104));
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> value, sr_text_attribute(code, 0x0008, 0x0100));
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> scheme, sr_text_attribute(code, 0x0008, 0x0102));
  if (meaning) return meaning;
  // Without a meaning, scheme "ABC" and value "123" give "ABC:123", and the value alone gives
  // "123". A scheme alone names nothing and gives an empty result.
  if (value) return std::optional<std::string>(scheme ? *scheme + ":" + *value : *value);
  return std::optional<std::string>();
}

std::string_view sr_document_kind(std::string_view uid) {
  static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
      {"11", "Basic Text SR"},
      {"22", "Enhanced SR"},
      {"33", "Comprehensive SR"},
      {"34", "Comprehensive 3D SR"},
      {"35", "Extensible SR"},
      {"40", "Procedure Log"},
      {"50", "Mammography CAD SR"},
      {"65", "Chest CAD SR"},
      {"67", "X-Ray Radiation Dose SR"},
      {"68", "Radiopharmaceutical Radiation Dose SR"},
      {"69", "Colon CAD SR"},
      {"70", "Implantation Plan SR"},
      {"71", "Acquisition Context SR"},
      {"72", "Simplified Adult Echo SR"},
      {"73", "Patient Radiation Dose SR"},
      {"74", "Planned Imaging Agent Administration SR"},
      {"75", "Performed Imaging Agent Administration SR"},
      {"76", "Enhanced X-Ray Radiation Dose SR"},
      {"77", "Waveform Annotation SR"},
  };
  constexpr std::string_view kPrefix = "1.2.840.10008.5.1.4.1.1.88.";
  // The prefix has 27 characters and each suffix two, hence 29. A UID ending in "88.33" gives
  // "Comprehensive SR"; any other length, prefix or suffix falls through to the general name.
  if (uid.size() == 29 && uid.starts_with(kPrefix)) {
    for (const auto& [suffix, name] : kKinds)
      if (uid.substr(kPrefix.size()) == suffix) return name;
  }
  return "DICOM Structured Report";
}

namespace {

// One content item and, depth first, its subtree. Recursion is bounded by the depth limit.
Status walk_sr_content_item(const DicomObject& item, std::uint64_t depth, SrWalkState& state) {
  if (depth > kMaxSrDepth) return ConvertError::limit("DICOM SR content depth exceeds 64");
  // The count is raised after this test, so item 200000 still passes (the count is then 199999)
  // and the next one fails.
  if (state.item_count >= kMaxSrItems) return ConvertError::limit("DICOM SR content items exceed 200000");
  ++state.item_count;
  state.maximum_depth = std::max(state.maximum_depth, depth);
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> type_text, sr_text_attribute(item, 0x0040, 0xA040));
  const std::string type = type_text.value_or("UNKNOWN");
  ++state.value_type_counts[type];
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> concept_text, sr_code_text(item, 0xA043));
  // Upper-cased only to choose the branch below; the row and the count keep the original spelling.
  // A missing type has become "UNKNOWN" and so ends in the last branch.
  std::string upper = type;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string value;
  const auto text_or = [&](std::uint16_t element, std::string_view absent) -> Result<std::string> {
    LQ_ASSIGN_OR_RETURN(std::optional<std::string> t, sr_text_attribute(item, 0x0040, element));
    return t ? *t : std::string(absent);
  };
  if (upper == "NUM") {
    LQ_ASSIGN_OR_RETURN(value, text_or(0xA30A, "[missing numeric value]"));
    LQ_ASSIGN_OR_RETURN(std::optional<std::string> units, sr_code_text(item, 0x08EA));
    if (units && !units->empty()) value += " " + *units;
  } else if (upper == "TEXT") {
    LQ_ASSIGN_OR_RETURN(value, text_or(0xA160, "[empty text]"));
  } else if (upper == "CODE") {
    LQ_ASSIGN_OR_RETURN(std::optional<std::string> code, sr_code_text(item, 0xA168));
    value = code.value_or("[coded value]");
  } else if (upper == "DATE") {
    LQ_ASSIGN_OR_RETURN(value, text_or(0xA121, "[date omitted]"));
  } else if (upper == "TIME") {
    LQ_ASSIGN_OR_RETURN(value, text_or(0xA122, "[time omitted]"));
  } else if (upper == "DATETIME") {
    LQ_ASSIGN_OR_RETURN(value, text_or(0xA120, "[date-time omitted]"));
  } else if (upper == "IMAGE" || upper == "SCOORD" || upper == "TCOORD" || upper == "SCOORD3D" || upper == "WAVEFORM" ||
             upper == "COMPOSITE") {
    value = "[referenced object omitted]";
  } else if (upper == "CONTAINER") {
    value = "[container]";
  } else {
    value = "[value omitted]";
  }
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> rel, sr_text_attribute(item, 0x0040, 0xA010));
  // The row is added before the children are visited, so a parent stands directly above its
  // subtree. The five cells must stay in the order of the header in render_dicom_sr. Cutting a
  // cell that was already cut changes nothing, since the second cut lands at the start of the
  // first ellipsis and replaces it.
  state.rows.push_back({std::to_string(depth), truncate_512(type), truncate_512(concept_text.value_or("[unnamed]")),
                        truncate_512(std::move(value)), truncate_512(rel.value_or("-"))});
  // An item without nested content is a leaf. An empty nested sequence is accepted too, unlike an
  // empty one at the top level.
  if (!item.has(0x0040, 0xA730)) return ok_status();
  if (!item.is_sequence(0x0040, 0xA730))
    return ConvertError::invalid("DICOM SR nested Content Sequence is not a sequence");
  LQ_ASSIGN_OR_RETURN(std::size_t children, item.item_count(0x0040, 0xA730));
  for (std::size_t i = 0; i < children; ++i) {
    Result<DicomObject> child = item.item(0x0040, 0xA730, i);
    if (!child.ok())
      return ConvertError::invalid("DICOM SR nested content item " + std::to_string(i) +
                                   " is invalid: " + child.error().message);
    // An error in any descendant is passed up through every level and ends the walk.
    LQ_TRY(walk_sr_content_item(*child, depth + 1, state));
  }
  return ok_status();
}

}  // namespace

// The whole tree is walked before anything is rendered, so a report that breaks a limit or holds
// an invalid item yields an error and no page.
ConvertResult render_dicom_sr(const DicomObject& ds, const ConvertOptions& options, PageSink& sink,
                              std::string_view sop_class_uid) {
  if (!ds.has(0x0040, 0xA730)) return ConvertError::invalid("DICOM SR Content Sequence is missing");
  if (!ds.is_sequence(0x0040, 0xA730)) return ConvertError::invalid("DICOM SR Content Sequence is not a sequence");
  LQ_ASSIGN_OR_RETURN(std::size_t roots, ds.item_count(0x0040, 0xA730));
  if (roots == 0) return ConvertError::invalid("DICOM SR Content Sequence contains no content items");
  SrWalkState state;
  for (std::size_t i = 0; i < roots; ++i) {
    Result<DicomObject> item = ds.item(0x0040, 0xA730, i);
    if (!item.ok())
      return ConvertError::invalid("DICOM SR content item " + std::to_string(i) +
                                   " is invalid: " + item.error().message);
    LQ_TRY(walk_sr_content_item(*item, 1, state));
  }
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> completion, sr_text_attribute(ds, 0x0040, 0xA491));
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> verification, sr_text_attribute(ds, 0x0040, 0xA493));
  std::string types;
  // Builds a list such as "CONTAINER=1 TEXT=2", which is cut to the cell limit when it joins the
  // summary.
  for (const auto& [key, count] : state.value_type_counts) {
    if (!types.empty()) types += ' ';
    types += key + "=" + std::to_string(count);
  }
  const std::string summary =
      "SOP class: " + std::string(sr_document_kind(sop_class_uid)) + "\nCompletion: " + completion.value_or("-") +
      "\nVerification: " + verification.value_or("-") + "\nContent items: " + std::to_string(state.item_count) +
      "\nMaximum content depth: " + std::to_string(state.maximum_depth) +
      "\nValue types: " + truncate_field_512(std::move(types));
  std::vector<DocumentBlock> blocks;
  blocks.push_back({DocumentBlock::Heading{"DICOM Structured Report", 1}});
  blocks.push_back({DocumentBlock::Paragraph{summary}});
  DocumentBlock::Table table;
  table.table.header = {"Depth", "Type", "Concept", "Value", "Rel."};
  table.table.rows = std::move(state.rows);
  table.table.alignments = {ColumnAlignment::Right, ColumnAlignment::Left, ColumnAlignment::Left, ColumnAlignment::Left,
                            ColumnAlignment::Left};
  blocks.push_back({std::move(table)});
  SrNotice notice(sink);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  // The warnings are attached to the pages by the notice sink, so the returned list is empty.
  return Warnings{};
}

}  // namespace lq
