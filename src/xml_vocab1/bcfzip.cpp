// The "bcfzip" format: its converter entry, the version, project and topics of a BIM
// Collaboration Format package with its comment, viewpoint, reference, component and
// snapshot counts. Snapshot images and viewpoint files are never opened, and models and
// document references are never followed.
#include "xml_vocab1/xml_vocab1.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "xml_vocab_kit/xml_package.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"

namespace lq {
namespace {

// Reads a BCF zip package in two passes and renders one row per markup entry plus package totals.
// The first pass goes through the zip entries in archive order, takes the version and project,
// counts snapshots by name and sets the markup bytes aside. The second parses each markup, adds to
// the shared BcfCounts and pushes its topic row. The total rows come last because the counts are
// complete only then. An entry whose content is wanted is charged against one common size budget
// before it is read.
constexpr std::uint64_t kBcfInputCap = 134217728;
constexpr std::uint64_t kBcfMaxEntries = 100000;
constexpr std::uint64_t kBcfEntryCap = 16777216;
// This budget covers only the entries that are read: version, project and markup. Eight entries at
// the full 16 MiB entry cap use it up exactly.
constexpr std::uint64_t kBcfExpandedCap = 134217728;

// The name is kept so that a parse error in the second pass can still say which entry failed.
struct BcfMarkup {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Totals over the whole package. The snapshots come from entry names in the first pass, the other
// five from the parsed markups in the second.
struct BcfCounts {
  std::uint64_t topics = 0;
  std::uint64_t comments = 0;
  std::uint64_t viewpoints = 0;
  std::uint64_t references = 0;
  std::uint64_t components = 0;
  std::uint64_t snapshots = 0;
};

// The first limit is the caller's max_xml_events, but at most 500000: an option of 1000 gives
// 1000, and an option of 2000000 gives 500000. Project and markup entries are parsed under the
// same limits.
xml::XmlLimits bcf_limits(const ConvertOptions& options) {
  return {std::min<std::uint64_t>(options.max_xml_events, 500000), 300000, 96, 25165824};
}

// Adds the size an entry declares to the running total. The subtraction comes first so that the
// sum in the second test cannot wrap, and the total stays as it was on failure. A sum equal to the
// cap is still accepted.
Status add_expanded(std::uint64_t& total, std::uint64_t size) {
  if (size > UINT64_MAX - total) return ConvertError::limit("BCFZIP expanded entry size overflow");
  if (total + size > kBcfExpandedCap) {
    return ConvertError::limit("BCFZIP expanded entries exceed " + std::to_string(kBcfExpandedCap) + " bytes");
  }
  total += size;
  return {};
}

Result<std::vector<std::uint8_t>> read_bcf_entry(const ZipArchive& archive, std::size_t index,
                                                 const std::string& name) {
  const std::string message = "BCF entry " + name + " exceeds " + std::to_string(kBcfEntryCap) + " bytes";
  return xml_package::read_member(archive, index, kBcfEntryCap, {message, message});
}

// The deep text of the first descendant of that name, cut to 512 bytes; empty when none.
std::string bcf_descendant_text(const xml::XmlElement& element, std::string_view name) {
  const std::vector<const xml::XmlElement*> found = xml_kit::find_named_descendants(element, name);
  // Callers cannot tell a missing element from one with empty text; both give an empty string.
  if (found.empty()) return {};
  return truncate_text_512(xml::element_text_deep(*found.front()));
}

// Comments that carry a Guid: the text element nested inside a comment has none.
std::uint64_t count_guid_comments(const xml::XmlElement& element) {
  // Two comments that each hold a nested Comment text element make four descendants of that name;
  // requiring a Guid brings the count back to two.
  std::uint64_t count = 0;
  for (const xml::XmlElement* comment : xml_kit::find_named_descendants(element, "Comment")) {
    if (xml_kit::attr_local_ci(*comment, "Guid")) ++count;
  }
  return count;
}

}  // namespace

ConvertResult convert_bcfzip_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const ZipArchive archive,
                      xml_package::open_package(std::move(bytes), kBcfMaxEntries, "invalid BCFZIP archive: ",
                                                "BCFZIP entries exceed " + std::to_string(kBcfMaxEntries)));
  std::string version;
  bool has_version = false;
  std::string project;
  std::uint64_t expanded = 0;
  BcfCounts counts;
  std::vector<BcfMarkup> markups;
  for (std::size_t index = 0; index < archive.entry_count(); ++index) {
    // Every entry must open, including kinds that are skipped later, so one bad entry ends the
    // conversion. Only the success of the call matters here; the value is not used.
    if (Result<std::uint64_t> opened = archive.open_entry(index); !opened.ok()) {
      return ConvertError::invalid("invalid BCFZIP entry " + std::to_string(index) + ": " + opened.error().message);
    }
    const ZipEntry& entry = archive.entry(index);
    if (entry.name.empty()) continue;
    // Matching uses the lower-case copy, while messages keep the name as it is spelled in the
    // archive.
    const std::string lower = ascii_lower(entry.name);
    // The whole name is compared, so an entry of this name inside a folder does not count as the
    // package version.
    if (lower == "bcf.version") {
      // The declared size is tested before the entry is charged or read, so an oversized one costs
      // no extraction.
      if (entry.uncompressed_size > kBcfEntryCap) return ConvertError::limit("BCF.version exceeds entry limit");
      LQ_TRY(add_expanded(expanded, entry.uncompressed_size));
      LQ_ASSIGN_OR_RETURN(
          const std::vector<std::uint8_t> text,
          xml_package::read_member(archive, index, kBcfEntryCap,
                                   {"BCF.version exceeds entry limit", "BCF.version exceeds entry limit"}));
      version = truncate_text_512(utf8_lossy(xml_package::as_text(text)));
      // A flag of its own is needed because an empty version entry leaves the string empty and yet
      // counts as present.
      has_version = true;
      continue;
    }
    // The shortest suffix looked for below, "markup.bcf", has 10 characters, so shorter names
    // cannot match.
    if (lower.size() < 10) continue;
    const bool long_name = lower.size() > 11;
    // Suffixes are compared, so the entry may lie in a folder at any depth. Being over the size
    // budget or failing to read still ends the conversion; only a parse failure is tolerated.
    if (long_name && lower.ends_with("project.bcfp")) {
      LQ_TRY(add_expanded(expanded, entry.uncompressed_size));
      LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> text, read_bcf_entry(archive, index, entry.name));
      const Result<xml::XmlElement> root = xml::parse_xml_tree(xml_package::as_text(text), bcf_limits(options), "BCF");
      // A project entry that does not parse leaves the project as it was.
      if (root.ok()) project = bcf_descendant_text(*root, "Name");
    } else if (lower.ends_with("markup.bcf")) {
      LQ_TRY(add_expanded(expanded, entry.uncompressed_size));
      LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> text, read_bcf_entry(archive, index, entry.name));
      // Parsing waits until the loop is done, so a package without a version entry is reported as
      // such before any fault in its markup.
      markups.push_back({entry.name, std::move(text)});
    } else if (long_name && (lower.ends_with("snapshot.png") || lower.ends_with("snapshot.jpg") ||
                             (lower.size() > 12 && lower.ends_with("snapshot.jpeg")))) {
      // Snapshots are known by name alone; they are not read and not charged to the size budget.
      xml_kit::bump(counts.snapshots);
    }
  }
  if (!has_version) return ConvertError::invalid("BCFZIP is missing the root bcf.version entry");

  xml_kit::SummaryRows rows("BCF", 100000);
  for (BcfMarkup& markup : markups) {
    Result<xml::XmlElement> parsed =
        xml::parse_xml_tree(xml_package::as_text(markup.bytes), bcf_limits(options), "BCF");
    if (!parsed.ok()) {
      return ConvertError::invalid("BCF markup " + markup.name +
                                   " is invalid: " + convert_error_message(parsed.error()));
    }
    // The tree is built by now, so the raw bytes can go. Swapping with a new vector is meant to
    // release the storage at once, where clear() would keep the capacity for the rest of the loop.
    std::vector<std::uint8_t>().swap(markup.bytes);
    const xml::XmlElement root = std::move(parsed).value();
    if (!equals_ascii_ci(root.name, "Markup")) {
      return ConvertError::invalid("BCF markup " + markup.name + " must have a Markup root");
    }
    xml_kit::bump(counts.topics, count_named_descendants(root, "Topic"));
    xml_kit::bump(counts.comments, count_guid_comments(root));
    xml_kit::bump(counts.viewpoints, count_named_descendants(root, "Viewpoint"));
    xml_kit::bump(counts.references, count_named_descendants(root, "DocumentReference"));
    xml_kit::bump(counts.components, count_named_descendants(root, "Component"));
    std::string title;
    // These three are views, so they must be used while the root of this turn of the loop is
    // alive; the push below copies them into a new string.
    std::string_view type;
    std::string_view status;
    std::string_view priority;
    const std::vector<const xml::XmlElement*> topics = xml_kit::find_named_descendants(root, "Topic");
    // All topics are counted, but only the first one of a markup gives the title and attributes of
    // its row. A markup without a topic still gets a row, with empty values.
    if (!topics.empty()) {
      const xml::XmlElement& topic = *topics.front();
      title = bcf_descendant_text(topic, "Title");
      type = xml_kit::attr_local_ci(topic, "TopicType").value_or("");
      status = xml_kit::attr_local_ci(topic, "TopicStatus").value_or("");
      priority = xml_kit::attr_local_ci(topic, "Priority").value_or("");
    }
    LQ_TRY(rows.push("Topic", title,
                     "type=" + xml_kit::truncate_field_512(type) + " status=" + xml_kit::truncate_field_512(status) +
                         " priority=" + xml_kit::truncate_field_512(priority)));
  }
  // Tested on the total, so a markup without a topic is accepted as long as another one in the
  // package has one.
  if (counts.topics == 0) return ConvertError::invalid("BCFZIP contains no markup topics");

  const std::string shown_version = xml_kit::truncate_field_512(version);
  const std::string shown_project = xml_kit::truncate_field_512(project);
  const auto n = [](std::uint64_t value) { return std::to_string(value); };
  LQ_TRY(rows.push("Package", "BCFZIP", "version=" + shown_version + " project=" + shown_project));
  LQ_TRY(
      rows.push("Topics", n(counts.topics), "comments=" + n(counts.comments) + " viewpoints=" + n(counts.viewpoints)));
  LQ_TRY(rows.push("References", n(counts.references),
                   "components=" + n(counts.components) + " snapshots=" + n(counts.snapshots)));
  const std::string paragraph = "BCF version: " + shown_version + "\nProject: " + shown_project +
                                "\nTopics: " + n(counts.topics) + "\nComments: " + n(counts.comments) +
                                "\nViewpoints: " + n(counts.viewpoints) +
                                "\nDocument references: " + n(counts.references) +
                                "\nComponents: " + n(counts.components) + "\nSnapshots skipped: " + n(counts.snapshots);
  // There is no build hook here, because this converter parses the entries itself and uses the
  // reader only for rendering. The limits repeat those in bcf_limits, so a change to one belongs
  // in the other too.
  static constexpr xml_kit::XmlSummaryReader kReader{
      .format_id = "bcfzip",
      .kind_label = "BCF issue package",
      .description =
          "BCF topics and markup metadata are rendered as a bounded inert summary; snapshots, models and external "
          "references are not opened",
      .input_label = "BCFZIP input",
      .xml_label = "BCF",
      .input_cap = kBcfInputCap,
      .limits = {500000, 300000, 96, 25165824},
  };
  xml_kit::SummaryPages pages;
  pages.blocks = xml_kit::summary_document("BCF issue package", paragraph, std::move(rows));
  pages.notices = {
      "BCF version/project/topic status/title/priority and comment/viewpoint/reference/component counts are shown; "
      "snapshot images, IFC/model references, document URLs, GUID payloads and markup extensions are omitted or "
      "redacted",
      "BCFZIP entry and XML traversal are bounded; external models, URI dereferencing, collaboration API calls, "
      "scripts and issue mutations never run"};
  return xml_kit::render_summary(kReader, std::move(pages), options, sink);
}

ConvertResult convert_bcfzip(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The lower of the caller's limit and the 128 MiB cap applies while the file is read, before the
  // zip is opened.
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kBcfInputCap), "BCFZIP input"));
  return convert_bcfzip_bytes(std::move(bytes), options, sink);
}

}  // namespace lq
