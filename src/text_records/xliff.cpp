// The "xliff" format: its content sniffer and its converter, which reads the catalog and
// lays it out as block pages: per file its languages, per unit its heading, group, flags,
// segments (source and target with their languages) and notes.
#include "text_records/text_records.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_text.hpp"
#include "text_records/record_support.hpp"
#include "text_records/xliff_catalog.hpp"
#include "xml/xml_encoding.hpp"
#include "xml/xml_tree.hpp"

namespace lq {
namespace {

using text_records::cut_at_char_boundary;

// Limits of the preview: bytes read from a file (64 MiB, or less if the caller asks for less),
// blocks in the whole output, and the length at which ids, unit names and file names are cut.
// Passing the block limit is an error, while a long name is just shortened.
constexpr std::uint64_t kXliffMaxInput = 67108864;
constexpr std::size_t kXliffMaxBlocks = 500000;
constexpr std::size_t kXliffMaxShownName = 1024;

// Accepts "no" in any letter case. An absent or different value is not a "no", so the unit gets no
// remark.
bool is_xliff_no(const std::optional<std::string>& value) {
  return value && value->size() == 2 && ascii_lower((*value)[0]) == 'n' && ascii_lower((*value)[1]) == 'o';
}

// Tells a usable value from one that is absent or present but empty; headings and labels leave out
// both of the latter.
bool xliff_non_empty(const std::optional<std::string>& value) { return value && !value->empty(); }

// Collects the output through a single add(), so that the block limit holds for the whole catalog
// and not for each file or unit. take() moves the blocks out and is called once, at the end.
class XliffBlockList {
 public:
  Status heading(std::string text, std::uint8_t level) { return add({DocumentBlock::Heading{std::move(text), level}}); }
  Status paragraph(std::string text) { return add({DocumentBlock::Paragraph{std::move(text)}}); }
  std::vector<DocumentBlock> take() { return std::move(blocks_); }

 private:
  Status add(DocumentBlock block) {
    // Tested before the push, so exactly 500000 blocks are accepted and the next one fails.
    if (blocks_.size() >= kXliffMaxBlocks)
      return ConvertError::limit("XLIFF preview exceeds " + std::to_string(kXliffMaxBlocks) + " output blocks");
    blocks_.push_back(std::move(block));
    return ok_status();
  }
  std::vector<DocumentBlock> blocks_;
};

// Lays out one unit under a level 3 heading, below the file's level 2. The two defaults are the
// languages already settled for the file; a segment uses them only when it names none itself.
Status xliff_unit_blocks(const XliffUnit& unit, const std::string& source_default, const std::string& target_default,
                         XliffBlockList& out) {
  std::string heading = "Unit";
  if (xliff_non_empty(unit.id)) heading += " " + std::string(cut_at_char_boundary(*unit.id, kXliffMaxShownName));
  if (xliff_non_empty(unit.name))
    heading += " \u2014 " + std::string(cut_at_char_boundary(*unit.name, kXliffMaxShownName));
  LQ_TRY(out.heading(std::move(heading), 3));
  if (!unit.group_path.empty()) LQ_TRY(out.paragraph("Group: " + unit.group_path));
  if (is_xliff_no(unit.translate)) LQ_TRY(out.paragraph("Translation: disabled for this unit"));
  if (is_xliff_no(unit.approved)) LQ_TRY(out.paragraph("Review: not approved"));
  const bool several = unit.segments.size() >= 2;
  for (std::size_t k = 0; k < unit.segments.size(); ++k) {
    const XliffSegment& segment = unit.segments[k];
    // The segment's own state comes first and the target's state is used only if the segment has
    // none. A state that is present but empty still hides the target's and still causes a label,
    // though without brackets.
    const std::optional<std::string>& state = segment.state ? segment.state : segment.target_state;
    // A unit with one ordinary segment and no state needs no label; its source and target lines
    // follow the heading directly.
    if (several || segment.ignorable || state) {
      // The number is the position among all segments of the unit, ignorable ones included: an
      // ordinary, an ignorable and an ordinary segment are labelled "Segment 1", "Ignorable
      // segment" and "Segment 3".
      std::string label = segment.ignorable ? std::string("Ignorable segment") : "Segment " + std::to_string(k + 1);
      if (xliff_non_empty(state)) label += " [" + *state + "]";
      LQ_TRY(out.paragraph(std::move(label)));
    }
    LQ_TRY(out.paragraph("Source (" + segment.source_language.value_or(source_default) +
                         "): " + segment.source.value_or("[no source text]")));
    std::string target;
    // A missing target and an empty one mean different things to a translator, so each has its own
    // marker instead of a blank line.
    if (!segment.target) {
      target = "[untranslated]";
    } else if (segment.target->empty()) {
      target = "[empty target]";
    } else {
      target = *segment.target;
    }
    LQ_TRY(out.paragraph("Target (" + segment.target_language.value_or(target_default) + "): " + target));
  }
  for (const std::string& context : unit.contexts) LQ_TRY(out.paragraph("Context: " + context));
  for (const std::string& note : unit.notes) LQ_TRY(out.paragraph("Note: " + note));
  return ok_status();
}

// Walks the files and their units in catalog order. It copies the texts it needs into the blocks,
// so the catalog can be released before rendering.
Result<std::vector<DocumentBlock>> xliff_catalog_blocks(const XliffCatalog& catalog) {
  XliffBlockList out;
  LQ_TRY(out.heading("XLIFF translation catalog", 1));
  // A single file without an original name gets no file heading, since "File 1" would say nothing.
  // If the name is present but empty, or there are several files, the number is shown.
  const bool lone_anonymous = catalog.files.size() == 1 && !catalog.files.front().original;
  for (std::size_t n = 0; n < catalog.files.size(); ++n) {
    const XliffFile& file = catalog.files[n];
    if (!lone_anonymous) {
      LQ_TRY(out.heading(xliff_non_empty(file.original)
                             ? "File: " + std::string(cut_at_char_boundary(*file.original, kXliffMaxShownName))
                             : "File " + std::to_string(n + 1),
                         2));
    }
    // The file's language comes first, then the catalog's, then a plain word as a placeholder.
    // Only an absent value falls through; an empty one is kept as it is.
    const std::string source = file.source_language.value_or(catalog.src_lang.value_or("source"));
    const std::string target = file.target_language.value_or(catalog.trg_lang.value_or("target"));
    LQ_TRY(out.paragraph("Languages: " + source + " \u2192 " + target));
    for (const XliffUnit& unit : file.units)
      if (!unit.segments.empty()) LQ_TRY(xliff_unit_blocks(unit, source, target, out));
  }
  return out.take();
}

// A zero count adds no warning, and the order is fixed, so equal counters give equal warnings.
Warnings xliff_warnings(const XliffCounters& counters) {
  Warnings warnings;
  const auto add = [&](std::uint64_t n, std::string_view text) {
    if (n != 0) warnings.push_back(std::to_string(n) + std::string(text));
  };
  add(counters.units_without_segments, " XLIFF unit(s) with no segments were omitted");
  add(counters.empty_targets, " XLIFF target segment(s) are empty");
  add(counters.inline_codes, " XLIFF inline placeholder code(s) are shown as bracketed labels");
  add(counters.skipped_structures, " XLIFF binary/skeleton structural element(s) were omitted");
  add(counters.truncated_group_paths, " XLIFF group path(s) were truncated to fit the preview text budget");
  return warnings;
}

}  // namespace

// Needs both the root name and one of the two namespaces, for 1.2 or 2.0; a root named "xliff" in
// another namespace is not claimed.
bool sniff_xliff(std::span<const std::uint8_t> head) {
  const std::string_view view = head_view(head);
  return xml::xml_root_is(view, "xliff", "urn:oasis:names:tc:xliff:document:1.2") ||
         xml::xml_root_is(view, "xliff", "urn:oasis:names:tc:xliff:document:2.0");
}

ConvertResult convert_xliff_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A catalog that declares an encoding of one byte a character is read as its UTF-8 text.
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> decoded, xml::xml_document_as_utf8(raw));
  // The view points into decoded or into the caller's bytes, so decoded has to stay alive until
  // the catalog has been read.
  const std::string_view text = decoded ? std::string_view(*decoded) : raw;
  // Checked after decoding, so a declared one-byte encoding is not refused for its raw bytes.
  if (const std::optional<std::string> fault = utf8_error_text(text))
    return ConvertError::invalid("XLIFF input must be UTF-8: " + *fault);
  LQ_ASSIGN_OR_RETURN(XliffCatalog catalog, read_xliff_catalog(text, options));
  LQ_ASSIGN_OR_RETURN(std::vector<DocumentBlock> blocks, xliff_catalog_blocks(catalog));
  // Taken before the catalog is cleared on the next line, since the counters live in it. Clearing
  // it frees the parsed text before rendering, when the blocks hold what is needed.
  const Warnings warnings = xliff_warnings(catalog.counters);
  catalog = {};
  FormatNotice notice(sink, std::string("xliff"), std::string("XLIFF translation catalog"), LabelRule::WhenTitleEmpty,
                      std::nullopt, warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

// Reads the file within the smaller of the two size limits and leaves the rest to
// convert_xliff_bytes, so input from a file and from memory is converted alike.
ConvertResult convert_xliff(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kXliffMaxInput), "XLIFF input"));
  return convert_xliff_bytes(bytes, options, sink);
}

}  // namespace lq
