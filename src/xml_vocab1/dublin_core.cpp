// The "dublin-core" format: its content sniffer and its converter entry, the fields of one
// Dublin Core record or of a metadata wrapper of several. Identifiers, relations, rights,
// descriptions and texts holding a link are replaced by fixed markers; nothing is resolved.
#include "xml_vocab1/xml_vocab1.hpp"

#include <algorithm>
#include <iterator>
#include <variant>
#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_text.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"
#include "xml_vocab_kit/xml_vocab_support.hpp"

namespace lq {
namespace {

using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// Both stems are lower case because they are searched in folded text, and they carry no scheme, so
// http and https spellings match alike. The purl stem stops after "dc/", which lets both the
// elements and the terms vocabulary through.
constexpr std::string_view kDublinCoreStem = "purl.org/dc/";
constexpr std::string_view kOaiStem = "openarchives.org/oai";

}  // namespace

// Three tests must all pass: the root name, a namespace stem somewhere in the text, and a title
// tag. The root names "dc" and "metadata" are too common to decide alone. ":title" finds prefixed
// tags such as dc:title, "<title" unprefixed ones. A record without a title is therefore not
// recognised here, although build would accept it.
bool sniff_dublin_core(std::span<const std::uint8_t> head) {
  if (!root_is(head, "dc") && !root_is(head, "metadata")) return false;
  const std::string text = folded_head(head);
  if (!contains(text, kDublinCoreStem) && !contains(text, kOaiStem)) return false;
  return contains(text, ":title") || contains(text, "<title");
}

namespace dublin_core_summary {
namespace {

// The cap covers the rows of all records together, not each record.
constexpr std::size_t kDcMaxRows = 100000;

// Names are matched exactly, so "Title" is skipped where "title" is read. "description" is listed
// so that it counts as a field, but its text is still replaced by a marker in build.
constexpr std::string_view kDcTextElements[] = {"title",       "creator",  "subject",  "publisher",
                                                "contributor", "date",     "type",     "format",
                                                "source",      "language", "coverage", "description"};

Result<xml_kit::SummaryPages> build(const xml::XmlElement& root, const ConvertOptions& /*options*/) {
  std::vector<const xml::XmlElement*> records;
  if (equals_ascii_ci(root.name, "metadata")) {
    // The pointers refer to elements inside root's tree and own nothing, so they are good only
    // while root lives.
    records = xml_kit::find_named_descendants(root, "dc");
    // A wrapper without any dc element is itself read as the single record, which covers fields
    // placed directly under metadata.
    if (records.empty()) records.push_back(&root);
  } else if (equals_ascii_ci(root.name, "dc")) {
    records.push_back(&root);
  } else {
    return ConvertError::invalid("Dublin Core XML root must be <dc> or <metadata>");
  }
  std::vector<std::vector<std::string>> rows;
  std::uint64_t fields = 0, titles = 0, creators = 0, subjects = 0, identifiers = 0;
  for (std::size_t r = 0; r < records.size(); ++r) {
    // Only direct children are read; a field nested deeper inside another element gives no row.
    for (const xml::XmlElement& child : records[r]->children) {
      const std::string& name = child.name;
      std::string value;
      if (name == "identifier" || name == "relation" || name == "rights") {
        // Rights text is hidden like the other two but is not added to the identifier count.
        if (name != "rights") xml_kit::bump(identifiers);
        value = "[value omitted]";
      } else if (std::find(std::begin(kDcTextElements), std::end(kDcTextElements), name) != std::end(kDcTextElements)) {
        if (name == "title") xml_kit::bump(titles);
        if (name == "creator") xml_kit::bump(creators);
        if (name == "subject") xml_kit::bump(subjects);
        // The link test sees the whole text before it is cut, so a link beyond the first 512 bytes
        // still hides the value. It also comes before the description case: a description with a
        // link shows the general marker, one without shows its own.
        if (xml_kit::holds_url(child.text)) {
          value = "[value omitted]";
        } else if (name == "description") {
          value = "[description omitted]";
        } else {
          value = truncate_text_512(trim_unicode_white_space(child.text));
        }
      } else {
        // Unknown elements leave no trace, neither a row nor a count.
        continue;
      }
      xml_kit::bump(fields);
      // The 100000th row is still stored; one more field makes the whole conversion fail instead
      // of shortening the table.
      if (rows.size() >= kDcMaxRows) return ConvertError::limit("Dublin Core rows exceed 100000");
      // The number is the record's position, counted from 1 and including records without rows: if
      // the second of three is empty, the table shows 1 and 3 while the summary says 3 records.
      rows.push_back({std::to_string(r + 1), name, std::move(value)});
    }
  }
  // An empty field still counts, so this rejects only input in which no known element name was
  // found.
  if (fields == 0) return ConvertError::invalid("Dublin Core document contains no metadata elements");
  xml_kit::SummaryPages pages;
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Heading{"Dublin Core metadata", 1}});
  pages.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{
      "Records: " + std::to_string(records.size()) + "\nFields: " + std::to_string(fields) +
      "\nTitles: " + std::to_string(titles) + "\nCreators: " + std::to_string(creators) +
      "\nSubjects: " + std::to_string(subjects) + "\nURL/identifier fields: " + std::to_string(identifiers)}});
  DocumentBlock table = xml_kit::table_block({"Record", "Element", "Value"}, std::move(rows));
  // This relies on table_block returning a Table with an alignment entry for the first column;
  // std::get throws if the block holds another kind.
  std::get<DocumentBlock::Table>(table.v).table.alignments[0] = ColumnAlignment::Right;
  pages.blocks.push_back(std::move(table));
  pages.notices = {
      "Dublin Core title/creator/subject and descriptive fields are shown; identifiers, relation URLs, rights text, "
      "descriptions and extension values are omitted or redacted",
      "Dublin Core XML traversal and rendered rows are bounded; no OAI-PMH/catalog/network operation runs"};
  return pages;
}

}  // namespace

// Designated initializers must follow the order in which XmlSummaryReader declares its members.
constexpr xml_kit::XmlSummaryReader kReader{
    .format_id = "dublin-core",
    .kind_label = "Dublin Core metadata",
    .description =
        "Dublin Core descriptive metadata is rendered inertly; identifiers, rights text and external URLs "
        "are not resolved",
    .input_label = "Dublin Core input",
    .xml_label = "Dublin Core",
    .input_cap = 33554432,
    .limits = {500000, 300000, 80, 25165824},
    .build = build,
};

}  // namespace dublin_core_summary

// The reader has static storage, so the returned reference stays valid for the whole run.
const xml_kit::XmlSummaryReader& dublin_core_reader() { return dublin_core_summary::kReader; }

ConvertResult convert_dublin_core(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return xml_kit::convert_xml_summary(dublin_core_summary::kReader, input_path, options, sink);
}

}  // namespace lq
