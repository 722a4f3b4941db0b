// The "mods" format: its content sniffer and its converter entry, one row per title, name,
// publisher, issue date, subject, identifier, location and genre of each record of a MODS
// record or collection. Identifiers that are links and every location are replaced by fixed
// texts; nothing a record refers to is resolved.
#include "xml_vocab2/xml_vocab2.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

}  // namespace

// Both a single record and a collection are accepted as root, matching the two roots that build
// handles.
bool sniff_mods(std::span<const std::uint8_t> head) {
  if (!root_is(head, "mods") && !root_is(head, "modsCollection")) return false;
  // One of the three openings is enough. They are in lower case to match the folded head, and lack
  // ">" so that attributes may follow the name.
  return contains_any(folded_head(head), {"<titleinfo", "<datafield", "<name"});
}

namespace mods_summary {
namespace {

// Shared by all records of a collection, not granted to each one.
constexpr std::size_t kMaxRows = 200000;
using ModsRows = std::vector<std::vector<std::string>>;

// Totals over all records, filled by read_record and printed in the paragraph. Publishers and
// issue dates have no counter and show up only as rows.
struct ModsCounts {
  std::uint64_t records = 0;
  std::uint64_t titles = 0;
  std::uint64_t names = 0;
  std::uint64_t subjects = 0;
  std::uint64_t identifiers = 0;
  std::uint64_t locations = 0;
  std::uint64_t genres = 0;
};

// One row: the record number, the kind, the element's "type" attribute (a dash when it has
// none) and the value, type and value cut to 512 bytes.
Status push_mods_row(ModsRows& rows, std::uint64_t record, std::string_view kind, const xml::XmlElement& typed,
                     std::string_view value) {
  // Tested before the push, so row 200000 still fits and the next one ends the conversion with a
  // limit error.
  if (rows.size() >= kMaxRows) return ConvertError::limit("MODS rendered rows exceed " + std::to_string(kMaxRows));
  // The attribute is read from the element the caller passes, which need not be the direct child
  // of the record: publisher and dateIssued rows pass the inner element, not originInfo.
  const std::optional<std::string_view> type = xml::element_attr(typed, "type");
  rows.push_back({std::to_string(record), std::string(kind), truncate_text_512(type.value_or(xml_kit::kDash)),
                  truncate_text_512(value)});
  return {};
}

// Trims Unicode white space, not just ASCII blanks, and returns a string of its own.
std::string trimmed(const xml::XmlElement& element) { return std::string(trim_unicode_white_space(element.text)); }

// Walks the children of the record once per field, seven times in all, so rows are grouped by kind
// in a fixed order. A genre written before the title still comes after it in the table. An error
// from any pass ends the record at once.
Status read_record(const xml::XmlElement& record, std::uint64_t k, ModsCounts& counts, ModsRows& rows) {
  // Counted before any field is read, so a record without known fields still counts and build does
  // not take the collection for an empty one.
  xml_kit::bump(counts.records);
  // Visits direct children only, so the titles or names of a record nested in another element are
  // not mixed with those of this record. The first failing visit stops the loop and its error is
  // returned.
  const auto each = [&](std::string_view name, auto&& visit) -> Status {
    for (const xml::XmlElement& child : record.children) {
      if (child.name == name) LQ_TRY(visit(child));
    }
    return {};
  };
  LQ_TRY(each("titleInfo", [&](const xml::XmlElement& info) -> Status {
    xml_kit::bump(counts.titles);
    const std::string title = xml_kit::child_text_512(info, "title");
    const std::string subtitle = xml_kit::child_text_512(info, "subTitle");
    // Title "A" with subtitle "B" gives "A: B"; without a subtitle the title stands alone, with no
    // trailing colon. The joined text can be longer than either part, and push_mods_row cuts it
    // again.
    return push_mods_row(rows, k, "title", info, subtitle.empty() ? title : title + ": " + subtitle);
  }));
  LQ_TRY(each("name", [&](const xml::XmlElement& name) -> Status {
    xml_kit::bump(counts.names);
    // Only namePart feeds the value; other children of the name, such as a role, do not reach the
    // row.
    return push_mods_row(rows, k, "name", name, xml_kit::child_text_512(name, "namePart"));
  }));
  // Two loops put the publishers of one originInfo before its dates, whatever their order in the
  // document.
  LQ_TRY(each("originInfo", [&](const xml::XmlElement& origin) -> Status {
    for (const xml::XmlElement& child : origin.children) {
      if (child.name == "publisher") LQ_TRY(push_mods_row(rows, k, "publisher", child, trimmed(child)));
    }
    for (const xml::XmlElement& child : origin.children) {
      if (child.name == "dateIssued") LQ_TRY(push_mods_row(rows, k, "dateIssued", child, trimmed(child)));
    }
    return {};
  }));
  // A subject without a topic is still counted and still gets a row.
  LQ_TRY(each("subject", [&](const xml::XmlElement& subject) -> Status {
    xml_kit::bump(counts.subjects);
    return push_mods_row(rows, k, "subject", subject, xml_kit::child_text_512(subject, "topic"));
  }));
  LQ_TRY(each("identifier", [&](const xml::XmlElement& identifier) -> Status {
    xml_kit::bump(counts.identifiers);
    // The test runs on the raw text, and a hit replaces the whole value, not just the link inside
    // it.
    return push_mods_row(rows, k, "identifier", identifier,
                         xml_kit::holds_url(identifier.text) ? std::string("[URL omitted]") : trimmed(identifier));
  }));
  // The text and children of a location are never read; apart from its type attribute, the row
  // holds only fixed text.
  LQ_TRY(each("location", [&](const xml::XmlElement& location) -> Status {
    xml_kit::bump(counts.locations);
    return push_mods_row(rows, k, "location", location, "external location omitted");
  }));
  return each("genre", [&](const xml::XmlElement& genre) -> Status {
    xml_kit::bump(counts.genres);
    return push_mods_row(rows, k, "genre", genre, trimmed(genre));
  });
}

// Gathers pointers to the records, so that a lone record and a collection go through the same
// loop. The pointers borrow from root and are used only within this call.
Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  std::vector<const xml::XmlElement*> records;
  if (equals_ascii_ci(root.name, "modsCollection")) {
    records = xml::children_named(root, "mods");
  } else if (equals_ascii_ci(root.name, "mods")) {
    // A lone record is its own root, so it becomes a list of one.
    records.push_back(&root);
  } else {
    return ConvertError::invalid("MODS XML root must be mods or modsCollection");
  }
  ModsCounts counts;
  ModsRows rows;
  std::uint64_t k = 0;
  // The counter is raised before use, so records are numbered from 1, and all rows of a record
  // carry the same number.
  for (const xml::XmlElement* record : records) LQ_TRY(read_record(*record, ++k, counts, rows));
  // Only a collection can get here with zero, since a mods root always supplies one record.
  if (counts.records == 0) return ConvertError::invalid("MODS collection contains no records");
  const auto n = [](std::uint64_t value) { return std::to_string(value); };
  const std::string paragraph = "Records: " + n(counts.records) + "\nTitle elements: " + n(counts.titles) +
                                "\nName elements: " + n(counts.names) + "\nSubjects: " + n(counts.subjects) +
                                "\nIdentifiers: " + n(counts.identifiers) + "\nLocations: " + n(counts.locations) +
                                "\nGenres: " + n(counts.genres);
  xml_kit::SummaryPages pages;
  // The blocks are put together by hand, because the table has to be adjusted before it joins the
  // page.
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Heading{"MODS bibliographic record", 1}});
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{paragraph}});
  DocumentBlock table = xml_kit::table_block({"No.", "Kind", "Type", "Value"}, std::move(rows));
  // Right-aligns the record numbers. This relies on table_block returning the Table alternative,
  // as std::get throws for any other, and on the alignments having an entry for the first column.
  // It must run before the table is moved into the blocks.
  std::get<DocumentBlock::Table>(table.v).table.alignments[0] = ColumnAlignment::Right;
  pages.blocks.push_back(std::move(table));
  pages.notices = {
      "MODS titles, names, subjects, origin and structural metadata are shown; authority/value URIs, location URLs, "
      "notes and arbitrary extension values are omitted or redacted",
      "MODS XML traversal and rendered rows are bounded; no catalog, schema, image, script or external resource is "
      "resolved"};
  return pages;
}

}  // namespace

// Static storage keeps the reference returned by mods_reader valid for the whole run. The input
// cap is 64 MiB.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "mods",
    .kind_label = "MODS bibliographic record",
    .description =
        "MODS descriptive metadata is rendered inertly; authority URIs, location URLs and external resources are "
        "not resolved",
    .input_label = "MODS input",
    .xml_label = "MODS",
    .input_cap = 67108864,
    .limits = {1000000, 500000, 96, 50331648},
    .build = build,
};

}  // namespace mods_summary

const xml_kit::XmlSummaryReader& mods_reader() { return mods_summary::kReader; }

// The shared converter gets this format's caps, limits and labels from the record and its pages
// from the build callback.
ConvertResult convert_mods(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(mods_summary::kReader, input_path, options, sink);
}

}  // namespace lq
