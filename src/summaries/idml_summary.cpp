// IDML packages: the package is checked, its entries and a few kinds of XML elements are
// counted, and one summary page is laid out. No layout payload, linked file, font or picture
// is ever opened.
#include <algorithm>

#include "base/ascii.hpp"
#include "core/page_sink.hpp"
#include "core/read_input.hpp"
#include "summaries/internal.hpp"
#include "summaries/summaries.hpp"
#include "xml/xml_tree.hpp"
#include "zip/opc_package.hpp"
#include "zip/zip_archive.hpp"

namespace lq {
namespace summaries {

// One value of this type travels through the whole conversion: scan_entry_names fills the entry
// counters from names alone, count_idml_elements adds the element counters from parsed XML, and
// convert_idml_bytes turns the totals into rows. It stands outside the unnamed namespace because
// internal.hpp declares it in lq::summaries.
struct IdmlSummary {
  std::uint64_t entry_count = 0, designmap_count = 0;
  std::uint64_t story_entry_count = 0, spread_entry_count = 0, master_spread_entry_count = 0, resource_entry_count = 0;
  // The image and font counters are subsets of resource_entry_count and can overlap.
  // xml_part_count grows as parts are read, not when their names are collected.
  std::uint64_t image_resource_count = 0, font_resource_count = 0, xml_part_count = 0;
  std::uint64_t story_element_count = 0, paragraph_element_count = 0, character_element_count = 0;
  std::uint64_t hyperlink_element_count = 0, table_element_count = 0, graphic_element_count = 0;
  std::uint64_t color_element_count = 0;
  std::vector<std::vector<std::string>> rows;
};

namespace {

constexpr std::uint64_t kIdmlMaxInput = 268435456;
constexpr std::uint64_t kIdmlMaxEntries = 100000;
constexpr std::size_t kIdmlMaxXmlParts = 20000;
constexpr std::uint64_t kIdmlMaxPart = 33554432;
// The part count and the part size alone would still allow 20000 * 32 MiB, so this third limit
// bounds their sum: 268435456 bytes is eight parts of full size.
constexpr std::uint64_t kIdmlMaxXmlTotal = 268435456;
constexpr std::size_t kIdmlMaxRows = 200000;
constexpr std::size_t kIdmlMaxCell = 512;
constexpr std::string_view kIdmlTitle = "IDML InDesign package";

// Stops at UINT64_MAX instead of wrapping round to 0.
void bump(std::uint64_t& counter) {
  if (counter != UINT64_MAX) ++counter;
}

// Compares whole segments between slashes, so "a/../b" is refused while "a..b/c" passes. A leading
// slash or backslash is refused at once, and an empty name counts as inside the root.
bool escapes_root(std::string_view name) {
  if (name.starts_with('/') || name.starts_with('\\')) return true;
  for (std::size_t start = 0;;) {
    const std::size_t slash = name.find('/', start);
    if (name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..")
      return true;
    if (slash == std::string_view::npos) return false;
    // After a trailing slash, start equals name.size(); substr accepts that position and gives an
    // empty segment, so the loop ends normally.
    start = slash + 1;
  }
}

// Text of up to 512 bytes comes back unchanged. Longer text is cut at a UTF-8 character boundary
// and gets a three-byte ellipsis on top, so the result can reach 515 bytes.
std::string cut_cell(std::string text) {
  if (text.size() <= kIdmlMaxCell) return text;
  // text[end] is the first byte dropped, and it exists because the text is longer than 512 bytes.
  // If it is a continuation byte, the cut moves back to the lead byte: a three-byte character at
  // 510 to 512 gives end = 510, so no half character remains.
  std::size_t end = kIdmlMaxCell;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text + "\xE2\x80\xA6";
}

// Classifies entries by name without reading their contents, and collects the names that
// read_xml_parts will open. The first entry that is refused ends the conversion.
Status scan_entry_names(const ZipArchive& archive, IdmlSummary& summary, std::vector<std::string>& xml_parts) {
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    LQ_TRY(archive.open_entry(i));
    const std::string& name = archive.entry(i).name;
    // Tested before the empty-name and directory skips, so a directory entry such as "../" is
    // refused too.
    if (escapes_root(name)) return ConvertError::invalid("IDML entry path escapes package root: " + name);
    if (name.empty()) continue;
    // The whole name must match, so a designmap.xml inside a folder does not count.
    if (name.size() == 13 && equals_ascii_ci(name, "designmap.xml")) bump(summary.designmap_count);
    const std::string lower = ascii_lower(name);
    // Directory entries stay in entry_count but add to none of the counters below.
    if (lower.ends_with('/')) continue;
    if (lower.starts_with("stories/")) bump(summary.story_entry_count);
    if (lower.starts_with("spreads/")) bump(summary.spread_entry_count);
    // A name under "masterspreads/" does not begin with "spreads/", so no entry is counted as both
    // kinds of spread.
    if (lower.starts_with("masterspreads/")) bump(summary.master_spread_entry_count);
    if (lower.starts_with("resources/")) {
      bump(summary.resource_entry_count);
      // The image and font tests are independent: "Resources/Fonts/a.png" adds one to both
      // counters. Pictures and fonts outside "resources/" are not counted.
      if (lower.find("images/") != std::string::npos || lower.ends_with(".jpg") || lower.ends_with(".png") ||
          lower.ends_with(".gif")) {
        bump(summary.image_resource_count);
      }
      if (lower.find("fonts/") != std::string::npos || lower.ends_with(".otf") || lower.ends_with(".ttf")) {
        bump(summary.font_resource_count);
      }
    }
    // Any folder qualifies, and designmap.xml itself is among the parts. The list may hold exactly
    // 20000 names; one more is an error rather than a silent cut.
    if (lower.ends_with(".xml")) {
      if (xml_parts.size() >= kIdmlMaxXmlParts) {
        return ConvertError::limit("IDML XML parts exceed " + std::to_string(kIdmlMaxXmlParts));
      }
      // The original spelling is stored, not the lowercase copy, because the name is looked up in
      // the archive again.
      xml_parts.push_back(name);
    }
  }
  // Can only be decided after the loop, since the design map may be any entry of the directory.
  if (summary.designmap_count == 0) return ConvertError::invalid("IDML package has no designmap.xml");
  return ok_status();
}

// Parts are read, parsed and counted one at a time, so a tree is released before the next is
// built. The XML limits are handed to each parse, while the byte total runs across all parts.
Status read_xml_parts(const ZipArchive& archive, const std::vector<std::string>& xml_parts,
                      const ConvertOptions& options, IdmlSummary& summary) {
  xml::XmlLimits limits;
  // The caller's option can lower the event limit but not raise it above 500000.
  limits.max_events = std::min<std::uint64_t>(options.max_xml_events, 500000);
  limits.max_nodes = 300000;
  limits.max_depth = 128;
  limits.max_text_bytes = 33554432;
  std::uint64_t total = 0;
  for (const std::string& name : xml_parts) {
    const auto index = archive.find(name);
    if (!index) return zip_entry_not_found(name);
    LQ_TRY(archive.open_entry(*index));
    const std::string cap = std::to_string(kIdmlMaxPart);
    // The declared size is checked first, which refuses an oversized entry without expanding it.
    // The declaration may be too small, so read_entry gets the same cap, and the two cases have
    // different messages.
    if (archive.entry(*index).uncompressed_size > kIdmlMaxPart) {
      return ConvertError::limit("IDML entry '" + name + "' exceeds " + cap + " bytes");
    }
    auto bytes = archive.read_entry(*index, kIdmlMaxPart);
    if (!bytes.ok()) {
      // Only the limit error is reworded to name the entry; other read errors pass on as they are.
      if (bytes.error().kind == ErrorKind::LimitExceeded) {
        return ConvertError::limit("IDML entry '" + name + "' expands beyond " + cap + " bytes");
      }
      return bytes.error();
    }
    // Added after each read, so the loop stops at the first part that takes the sum over the limit
    // and does not parse that part.
    total += bytes->size();
    if (total > kIdmlMaxXmlTotal) {
      return ConvertError::limit("IDML expanded XML exceeds " + std::to_string(kIdmlMaxXmlTotal) + " bytes");
    }
    bump(summary.xml_part_count);
    // The view borrows from bytes, which must therefore live until the parse is done.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    LQ_ASSIGN_OR_RETURN(xml::XmlElement root, parse_xml_tree(text, limits, "IDML"));
    count_idml_elements(root, summary);
  }
  return ok_status();
}

}  // namespace

void count_idml_elements(const xml::XmlElement& element, IdmlSummary& summary) {
  // An explicit stack: the tree is at most 128 deep, but no recursion is needed.
  std::vector<const xml::XmlElement*> pending{&element};
  while (!pending.empty()) {
    const xml::XmlElement* node = pending.back();
    pending.pop_back();
    const std::string_view name = node->name;
    if (equals_ascii_ci(name, "story")) bump(summary.story_element_count);
    if (equals_ascii_ci(name, "paragraph")) bump(summary.paragraph_element_count);
    if (equals_ascii_ci(name, "character")) bump(summary.character_element_count);
    if (equals_ascii_ci(name, "hyperlink")) bump(summary.hyperlink_element_count);
    if (equals_ascii_ci(name, "table")) bump(summary.table_element_count);
    // Three element names share one counter, so a rectangle that holds an image adds two.
    if (equals_ascii_ci(name, "image") || equals_ascii_ci(name, "rectangle") || equals_ascii_ci(name, "graphic")) {
      bump(summary.graphic_element_count);
    }
    if (equals_ascii_ci(name, "color")) bump(summary.color_element_count);
    // Pushing in reverse makes the walk follow document order, though the sums do not depend on
    // it. The pointers stay valid because the tree is const and outlives the walk.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(&*it);
  }
}

// The row limit is tested before anything is added, so a failed call leaves rows unchanged. The
// kind is stored uncut, as callers here pass short literals.
Status push_idml_summary_row(std::vector<std::vector<std::string>>& rows, std::string kind, std::string value,
                             std::string detail) {
  if (rows.size() >= kIdmlMaxRows) return ConvertError::limit("IDML rows exceed " + std::to_string(kIdmlMaxRows));
  rows.push_back({std::move(kind), cut_cell(std::move(value)), cut_cell(std::move(detail))});
  return ok_status();
}

// The order matters: scan_entry_names must succeed before read_xml_parts, which needs its list,
// and the rows come last because they mix counters from both steps.
ConvertResult convert_idml_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const auto too_many = [] { return ConvertError::limit("IDML entries exceed " + std::to_string(kIdmlMaxEntries)); };
  // The directory is read under the entry cap, so a huge directory is refused before it is
  // held in memory.
  auto opened = open_zip_archive_bytes(std::move(bytes), kIdmlMaxEntries);
  if (!opened.ok()) {
    // Gives the same message as the count test below, so the caller sees one wording whichever
    // check stops the package. Other errors keep their cause behind a context prefix.
    if (opened.error().kind == ErrorKind::LimitExceeded) return too_many();
    return in_context("invalid IDML ZIP package", opened.error());
  }
  const ZipArchive& archive = *opened;
  if (archive.entry_count() > kIdmlMaxEntries) return too_many();
  IdmlSummary s;
  s.entry_count = archive.entry_count();
  std::vector<std::string> xml_parts;
  LQ_TRY(scan_entry_names(archive, s, xml_parts));
  LQ_TRY(read_xml_parts(archive, xml_parts, options, s));
  const auto n = [](std::uint64_t v) { return std::to_string(v); };
  LQ_TRY(push_idml_summary_row(s.rows, "Package", "IDML",
                               "entries=" + n(s.entry_count) + " xmlParts=" + n(s.xml_part_count)));
  LQ_TRY(
      push_idml_summary_row(s.rows, "Layout", n(s.spread_entry_count),
                            "stories=" + n(s.story_entry_count) + " masterSpreads=" + n(s.master_spread_entry_count)));
  // The swatches figure counts color elements found in the XML, whereas the other figures in this
  // row come from entry names.
  LQ_TRY(push_idml_summary_row(s.rows, "Resources", n(s.resource_entry_count),
                               "images=" + n(s.image_resource_count) + " fonts=" + n(s.font_resource_count) +
                                   " swatches=" + n(s.color_element_count)));
  LQ_TRY(
      push_idml_summary_row(s.rows, "Text", n(s.paragraph_element_count),
                            "characters=" + n(s.character_element_count) + " storyNodes=" + n(s.story_element_count)));
  LQ_TRY(push_idml_summary_row(s.rows, "Links", n(s.hyperlink_element_count),
                               "tables=" + n(s.table_element_count) + " graphics=" + n(s.graphic_element_count)));
  Table table;
  table.header = {"Kind", "Value", "Detail"};
  // The rows are moved out, so s.rows must not be read after this line.
  table.rows = std::move(s.rows);
  table.alignments.assign(3, ColumnAlignment::Left);
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{std::string(kIdmlTitle), 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{
      "InDesign Markup Language package structure is summarized without rendering or extracting private layout "
      "payloads."}});
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table)}});
  std::vector<std::string> warnings{
      "IDML IDs, text contents, links, image/font payloads, color values and private layout attributes are omitted "
      "or redacted; package structure only is shown",
      "IDML ZIP entries are read in memory under expanded-size limits; scripts, hyperlinks, URLs, fonts, images, "
      "external files and embedded resources are never executed or fetched"};
  FormatNotice notice(sink, std::string("idml"), std::string(kIdmlTitle), LabelRule::WhenTitleEmpty,
                      std::string("IDML package and XML structure is rendered as bounded inert metadata; layout "
                                  "payloads and external resources are not opened"),
                      warnings);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return warnings;
}

}  // namespace summaries

ConvertResult convert_idml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // An option above 256 MiB has no effect, because the smaller of the two caps applies.
  const std::uint64_t cap = std::min(options.max_input_bytes, summaries::kIdmlMaxInput);
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, "IDML input"));
  return summaries::convert_idml_bytes(std::move(bytes), options, sink);
}

}  // namespace lq
