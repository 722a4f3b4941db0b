// The "marcxml" format: its content sniffer and its converter entry, the leaders, control
// fields and subfields of MARCXML records as rows. Catalog links are never shown, and the
// record control number and the system, ISBN and ISSN numbers are masked.
#include "xml_vocab3/xml_vocab3.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "xml_vocab3/summary_table.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

// Collection and record are common root names, so the root alone proves little; the head must also
// hold the opening of a leader, control field or data field. A file whose first such element lies
// beyond the head is not claimed.
bool sniff_marcxml(std::span<const std::uint8_t> head) {
  if (!root_is(head, "collection") && !root_is(head, "record")) return false;
  return contains_any(folded_head(head), {"<datafield", "<controlfield", "<leader"});
}

namespace marcxml_summary {
namespace {

constexpr std::string_view kIdentifierMask = "[identifier omitted]";

// Identifier fields whose values the notice promises to leave out: the control number (001),
// ISBN (020), ISSN (022) and system control numbers (035).
bool identifier_tag(std::string_view tag) { return tag == "001" || tag == "020" || tag == "022" || tag == "035"; }

// The display text of a field value: catalog links (856) and URLs never show, identifiers
// are masked, anything else is cut to 512 bytes.
std::string field_value(std::string_view text, std::string_view tag) {
  // Trimming comes first so that surrounding blanks neither reach the table nor use up the 512
  // bytes. The view borrows from the caller's text, and each return below builds its own string
  // from it.
  const std::string_view value = trim_unicode_white_space(text);
  // This test precedes the identifier mask, so a 020 value holding "://" reads "[URL omitted]",
  // not the mask. One link anywhere replaces the whole value: a 500 note with a link in
  // mid-sentence loses its other words too.
  if (tag == "856" || value.find("://") != std::string_view::npos) return "[URL omitted]";
  if (identifier_tag(tag)) return std::string(kIdentifierMask);
  return truncate_text_512(value);
}

// Only a missing attribute becomes the dash; one that is present but empty stays an empty string.
std::string attr_or_dash(const xml::XmlElement& element, std::string_view name) {
  const std::optional<std::string_view> value = xml::element_attr(element, name);
  return value ? std::string(*value) : std::string(xml_kit::kDash);
}

// Builds one table over all records and adds the totals above it. The record pointers refer into
// the caller's tree, so root must outlive the loop, while the rows get strings of their own.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  std::vector<const xml::XmlElement*> records;
  if (equals_ascii_ci(root.name, "record")) {
    // A lone record is handled as a collection of one, so the loop below serves both roots.
    records.push_back(&root);
  } else if (equals_ascii_ci(root.name, "collection")) {
    records = xml_vocab3::named_children(root, "record");
  } else {
    return ConvertError::invalid("MARCXML root must be collection or record");
  }
  // The row cap stands twice, in the message and as the number; change both together.
  xml_vocab3::WideRows rows("MARCXML rendered rows exceed 200000", 200000, 0b1110);
  const std::string dash(xml_kit::kDash);
  std::uint64_t leaders = 0;
  std::uint64_t controls = 0;
  std::uint64_t datas = 0;
  std::uint64_t subfields = 0;
  std::uint64_t number = 0;
  for (const xml::XmlElement* record : records) {
    // Counting up before use makes the first record 1. The number goes up even for a record
    // without fields, so it is also the total shown in the summary.
    ++number;
    const std::string index = std::to_string(number);
    // Just the first leader of a record is taken, so the leader total can't exceed the record
    // total.
    if (const xml::XmlElement* leader = xml_kit::first_child(*record, "leader")) {
      xml_kit::bump(leaders);
      LQ_TRY(rows.push({index, "leader", dash, truncate_text_512(trim_unicode_white_space(leader->text))}));
    }
    // Walking the children once keeps control and data fields in document order; children with
    // other names give no row.
    for (const xml::XmlElement& field : record->children) {
      if (field.name == "controlfield") {
        xml_kit::bump(controls);
        const std::string tag = attr_or_dash(field, "tag");
        LQ_TRY(rows.push({index, tag, dash, field_value(field.text, tag)}));
      } else if (field.name == "datafield") {
        xml_kit::bump(datas);
        const std::string tag = attr_or_dash(field, "tag");
        // Remembers whether this data field gave a row, so that one without subfields still
        // appears in the table.
        bool any = false;
        for (const xml::XmlElement& sub : field.children) {
          if (sub.name != "subfield") continue;
          any = true;
          xml_kit::bump(subfields);
          // The tag passed on is that of the enclosing data field, not the subfield code, so each
          // subfield of an 020 is masked, whichever code it has.
          LQ_TRY(rows.push({index, tag, attr_or_dash(sub, "code"), field_value(sub.text, tag)}));
        }
        // The indicators share the Code cell: ind1 "1" and ind2 "0" read "10". They are shown only
        // for a data field without subfields.
        if (!any)
          LQ_TRY(rows.push({index, tag, attr_or_dash(field, "ind1") + attr_or_dash(field, "ind2"), "no subfields"}));
      }
    }
  }
  // Only a collection can get here with zero, since a record root always puts itself in the list.
  if (number == 0) return ConvertError::invalid("MARCXML collection contains no records");
  const std::string summary = "Records: " + std::to_string(number) + "\nLeaders: " + std::to_string(leaders) +
                              "\nControl fields: " + std::to_string(controls) +
                              "\nData fields: " + std::to_string(datas) + "\nSubfields: " + std::to_string(subfields);
  xml_kit::SummaryPages pages;
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Heading{"MARCXML record preview", 1}});
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{summary}});
  // The four headings must match the order of the four cells in each push above.
  DocumentBlock table = xml_kit::table_block({"Record", "Tag", "Code", "Value"}, rows.take());
  // The record numbers are set to the right. This has to come before the table is moved into the
  // pages, and std::get throws if the block holds anything but a table.
  std::get<DocumentBlock::Table>(table.v).table.alignments[0] = ColumnAlignment::Right;
  pages.blocks.push_back(std::move(table));
  pages.notices = {
      "MARCXML tags, indicators and safe text values are shown; identifiers, URL values, catalog links and "
      "extension payloads are omitted or redacted",
      "MARCXML XML traversal and rendered rows are bounded; no catalog, schema, image, script or external entity "
      "is resolved"};
  return pages;
}

}  // namespace

constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "marcxml",
    .kind_label = "MARCXML record",
    .description =
        "MARCXML field and bibliographic metadata is rendered inertly; catalog URLs, payloads and "
        "external resources are not resolved",
    .input_label = "MARCXML input",
    .xml_label = "MARCXML",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 96, 50331648},
    .build = build,
};

}  // namespace marcxml_summary

const xml_kit::XmlSummaryReader& marcxml_reader() { return marcxml_summary::kReader; }

ConvertResult convert_marcxml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(marcxml_summary::kReader, input_path, options, sink);
}

}  // namespace lq
