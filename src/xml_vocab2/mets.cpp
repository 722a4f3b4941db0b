// The "mets" format: its content sniffer and its converter entry, the structural maps with
// their trees of divisions and the file entries of a METS document as rows. File locations,
// metadata references, pointer targets and embedded payloads are never shown or opened.
#include "xml_vocab2/xml_vocab2.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

// The root name alone does not claim a file; the head must also show a file section or a
// structural map, and either one is enough.
bool sniff_mets(std::span<const std::uint8_t> head) {
  // The needles are in lower case because they are compared with the folded head, and they end
  // without ">" so that a tag with attributes still matches.
  return root_is(head, "mets") && contains_any(folded_head(head), {"<filesec", "<structmap"});
}

namespace mets_summary {
namespace {

// One limit for the whole table: structMap, div and file rows share the same vector and so the
// same budget.
constexpr std::size_t kMaxRows = 200000;
using MetsRows = std::vector<std::vector<std::string>>;

// The first of two attributes as written, else `missing`.
std::string attr_either(const xml::XmlElement& element, std::string_view first, std::string_view second,
                        std::string_view missing) {
  // The spellings are tried in order, so when both are found the first wins. With TYPE="a" and
  // type="b" the result for ("TYPE", "type") is "a".
  if (const std::optional<std::string_view> value = xml::element_attr(element, first)) return std::string(*value);
  if (const std::optional<std::string_view> value = xml::element_attr(element, second)) return std::string(*value);
  return std::string(missing);
}

// The rows of this format are all added here, so the row limit and the 512 cut hold for the whole
// table. The kind is not cut because callers pass short literals.
Status push_mets_row(MetsRows& rows, std::string_view kind, std::string_view name, std::string_view detail,
                     std::string_view value) {
  // Checked before the push, so the table can hold exactly 200000 rows; one more fails the
  // conversion instead of silently shortening the table.
  if (rows.size() >= kMaxRows) return ConvertError::limit("METS rendered rows exceed " + std::to_string(kMaxRows));
  rows.push_back({std::string(kind), truncate_text_512(name), truncate_text_512(detail), truncate_text_512(value)});
  return {};
}

// The row of a division and then, depth first, those of its direct "div" children. The walk
// keeps its own stack of divisions still to visit.
Status push_mets_division(const xml::XmlElement& division, std::uint64_t depth, MetsRows& rows) {
  // Each entry pairs a division with its own depth, since siblings of different levels wait on the
  // stack together. The pointers borrow from the parsed tree, which must outlive the walk.
  std::vector<std::pair<const xml::XmlElement*, std::uint64_t>> stack{{&division, depth}};
  while (!stack.empty()) {
    // Taken by value: a reference into the stack would dangle after the pop below.
    const auto [div, at] = stack.back();
    stack.pop_back();
    // Descendants are counted, not just direct children, so a pointer inside a nested division
    // also adds to the row of each division around it.
    std::uint64_t pointers = count_named_descendants(*div, "fptr");
    xml_kit::bump(pointers, count_named_descendants(*div, "mptr"));
    LQ_TRY(push_mets_row(rows, "div", attr_either(*div, "TYPE", "type", "div"),
                         "depth " + std::to_string(at) + ", " + std::to_string(pointers) + " pointers",
                         attr_either(*div, "LABEL", "label", xml_kit::kDash)));
    // Children go on in reverse so that the first one is on top and is visited next. For children
    // A and B, where A holds A1, the rows come out as A, A1, B, which is document order.
    for (auto child = div->children.rbegin(); child != div->children.rend(); ++child) {
      // Only direct children continue the walk; a division wrapped in some other element gets no
      // row from here.
      if (child->name == "div") stack.emplace_back(&*child, at + 1);
    }
  }
  return {};
}

// Rows come from two passes, the structural maps with their divisions and then the files, while
// the totals in the paragraph are counted from the tree itself.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  LQ_TRY(xml_kit::check_root(root, "mets", "METS XML root must be mets"));
  // Both values are cut before they enter the paragraph, because that text does not pass through
  // push_mets_row.
  const std::string label = truncate_text_512(attr_either(root, "LABEL", "label", xml_kit::kDash));
  const std::string object = truncate_text_512(attr_either(root, "OBJID", "objid", xml_kit::kDash));
  const auto n = [&](std::string_view name) { return xml_kit::count_text(root, name); };
  MetsRows rows;
  // Each map row is followed at once by its own divisions, so the table shows which tree belongs
  // to which map. Top divisions start at depth 1.
  for (const xml::XmlElement* map : xml_kit::find_named_descendants(root, "structMap")) {
    LQ_TRY(push_mets_row(rows, "structMap", attr_either(*map, "TYPE", "type", xml_kit::kDash), "hierarchy",
                         xml_kit::kDash));
    for (const xml::XmlElement& child : map->children) {
      if (child.name == "div") LQ_TRY(push_mets_division(child, 1, rows));
    }
  }
  for (const xml::XmlElement* file : xml_kit::find_named_descendants(root, "file")) {
    // The size is copied as written and never parsed as a number, so an odd value appears in the
    // row instead of causing an error.
    LQ_TRY(push_mets_row(rows, "file", attr_either(*file, "MIMETYPE", "mimetype", xml_kit::kDash),
                         "size " + attr_either(*file, "SIZE", "size", xml_kit::kDash), xml_kit::kDash));
  }
  // Keeps the table from being empty when the document has neither a structMap nor a file.
  if (rows.empty()) LQ_TRY(push_mets_row(rows, "METS", xml_kit::kDash, "empty structure", xml_kit::kDash));
  // The totals need not equal the number of rows: a division outside the chain of direct children
  // has no row but can still be in the "Divisions" count.
  const std::string paragraph = "Label: " + label + "\nObject ID: " + object + "\nFile sections: " + n("fileSec") +
                                "\nFile groups: " + n("fileGrp") + "\nFiles: " + n("file") +
                                "\nStructural maps: " + n("structMap") + "\nDivisions: " + n("div") +
                                "\nFile pointers: " + n("fptr") + "\nMETS pointers: " + n("mptr") +
                                "\nDescriptive sections: " + n("dmdSec") + "\nAdministrative sections: " + n("amdSec") +
                                "\nStructural links: " + n("structLink");
  xml_kit::SummaryPages pages;
  // The rows are moved out here, so anything that reads them must come earlier.
  pages.blocks = xml_kit::summary_document("METS archive structure", paragraph,
                                           {"Kind", "Name/Type", "Detail", "Value"}, std::move(rows));
  pages.notices = {
      "METS file/structural metadata is shown; FLocat, MDRef, mptr/fptr targets, URLs and embedded payloads are "
      "omitted",
      "METS XML traversal and rendered rows are bounded; no ALTO/image/file resource, script or external entity is "
      "opened"};
  return pages;
}

}  // namespace

// The constant lives as long as the program, which is what lets mets_reader hand out a reference
// to it. The input cap is 64 MiB (64 * 1024 * 1024).
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "mets",
    .kind_label = "METS archive structure",
    .description =
        "METS file and structural metadata is rendered inertly; locations, metadata references, payloads and "
        "external resources are not resolved",
    .input_label = "METS input",
    .xml_label = "METS",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 96, 33554432},
    .build = build,
};

}  // namespace mets_summary

const xml_kit::XmlSummaryReader& mets_reader() { return mets_summary::kReader; }

// Takes no steps of its own: the shared converter gets the record, whose build callback turns the
// parsed root into pages.
ConvertResult convert_mets(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(mets_summary::kReader, input_path, options, sink);
}

}  // namespace lq
