// The "dita" format: DITA topics of any type and DITA maps, whose topicref elements name
// topic files beside the map. Topics are read only inside the map's folder, each under its
// own byte limit and all under the input cap; no DTD, external entity or link is loaded.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "core/temp_file.hpp"
#include "input/local_ref.hpp"
#include "markup/markup_text.hpp"
#include "markup/xml_text.hpp"
#include "science/dita_walker.hpp"
#include "science/science.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_encoding.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using xml::XmlEvent;
using xml::XmlEventKind;

// 128 MiB. It bounds the input file and, separately, the sum of the topics a map names;
// max_input_bytes can lower it but not raise it.
constexpr std::uint64_t kMaxDitaInputBytes = 134217728;
// 32 MiB for one topic of a map. A larger topic is left out with a warning, while passing the
// cumulative limit fails the conversion.
constexpr std::uint64_t kMaxDitaTopicBytes = 33554432;
constexpr std::size_t kMaxDitaImageRefs = 10000;
constexpr std::size_t kMaxDitaTargets = 10000;

// For the two scans that look only at tags. read_dita_map must not use it, because it needs the
// white space of titles.
xml::XmlReaderOptions trimming() {
  xml::XmlReaderOptions options;
  options.trim_text = true;
  return options;
}

// The local name of the first element, or nothing.
Result<std::optional<std::string>> dita_root_name(std::string_view text, std::uint64_t limit) {
  xml::XmlReader reader(text, trimming());
  for (std::uint64_t count = 1;; ++count) {
    // Checked before the read, so with a limit of 3 three events are read and the fourth attempt
    // fails. The count starts again in each scan of the same text.
    if (count > limit) return ConvertError::limit("DITA XML exceeds " + std::to_string(limit) + " parser events");
    LQ_ASSIGN_OR_RETURN(const XmlEvent event, reader.next());
    if (event.kind == XmlEventKind::Eof) return std::optional<std::string>();
    if (event.is_tag()) return std::optional<std::string>(std::string(event.tag.local_name()));
  }
}

// Image references in document order, repeats included. `more` records that the list was cut at
// kMaxDitaImageRefs, which is not an error here.
struct DitaRefs {
  std::vector<std::string> refs;
  bool more = false;
};

// The first of two passes over a topic: it gathers the references so that the images can be loaded
// before the walker runs.
Result<DitaRefs> collect_dita_image_refs(std::string_view text, std::uint64_t limit) {
  xml::XmlReader reader(text, trimming());
  DitaRefs out;
  for (std::uint64_t count = 1;; ++count) {
    if (count > limit) return ConvertError::limit("DITA XML exceeds " + std::to_string(limit) + " parser events");
    LQ_ASSIGN_OR_RETURN(const XmlEvent event, reader.next());
    if (event.kind == XmlEventKind::Eof) return out;
    if (!event.is_tag() || event.tag.local_name() != "image") continue;
    const std::optional<std::string> href = xml::attr_local(event.tag, "href");
    if (!href || trim_unicode_white_space(*href).empty()) continue;
    if (out.refs.size() < kMaxDitaImageRefs) {
      // Kept as written, untrimmed, because the walker looks its picture up by the attribute value
      // as written.
      out.refs.push_back(*href);
    } else {
      out.more = true;
    }
  }
}

// What a map contributes: its first title that is not blank, if it has one, and the topic files in
// map order. A file named twice is listed twice and converted twice.
struct DitaMap {
  std::optional<std::string> title;
  std::vector<std::string> targets;
};

// Read untrimmed, so that the words of a title split by inline elements keep their spaces.
Result<DitaMap> read_dita_map(std::string_view text, std::uint64_t limit) {
  xml::XmlReader reader(text);
  DitaMap map;
  // Has a value only while a title element is open, so it also tells the Text case whether to
  // collect.
  std::optional<std::string> title;
  for (std::uint64_t count = 1;; ++count) {
    if (count > limit) return ConvertError::limit("DITA map exceeds " + std::to_string(limit) + " parser events");
    LQ_ASSIGN_OR_RETURN(const XmlEvent event, reader.next());
    switch (event.kind) {
      case XmlEventKind::Eof: return map;
      case XmlEventKind::Start:
      case XmlEventKind::Empty: {
        const std::string_view local = event.tag.local_name();
        // An empty element has no end event to close the title again, so only Start opens one.
        // Once map.title is set, later titles are passed over; a blank title leaves it unset and
        // the next one gets its turn.
        if (event.kind == XmlEventKind::Start && local == "title" && !map.title && !title) title = std::string();
        if (local == "topicref" && map.targets.size() < kMaxDitaTargets) {
          const std::optional<std::string> href = xml::attr_local(event.tag, "href");
          if (!href || trim_unicode_white_space(*href).empty()) break;
          // The fragment is cut off: "a.dita#intro" gives "a.dita". A bare "#intro" gives an empty
          // string, points into the map itself and is skipped. Without a '#', find returns npos
          // and substr keeps the whole value.
          const std::string target = href->substr(0, href->find('#'));
          if (!target.empty()) map.targets.push_back(target);
        }
        break;
      }
      case XmlEventKind::Text:
        if (title) {
          if (std::optional<std::string> fault = utf8_error_text(event.content)) {
            return ConvertError::invalid("invalid DITA map title: " + *fault);
          }
          // Pieces around inline elements keep the white space they were written with.
          title->append(event.raw);
        }
        break;
      case XmlEventKind::End:
        if (title && event.tag.local_name() == "title") {
          std::string collapsed = collapse_whitespace(*title);
          title.reset();
          if (!collapsed.empty()) map.title = std::move(collapsed);
        }
        break;
      default: break;
    }
  }
}

struct DitaDocument {
  std::vector<DocumentBlock> blocks;
  Warnings warnings;
};

// Converts one topic in two passes: the references are collected and their images loaded from
// `dir`, then the walker places them by lookup and opens no file itself. Blocks and warnings are
// appended to `doc`, so the topics of a map follow one another in one document.
Status convert_topic(std::string_view text, const Path& dir, const ConvertOptions& options, DitaDocument& doc) {
  LQ_ASSIGN_OR_RETURN(const DitaRefs refs, collect_dita_image_refs(text, options.max_xml_events));
  LQ_ASSIGN_OR_RETURN(LocalImages images, embed_local_image(dir, refs.refs, refs.more));
  for (std::string& w : images.warnings) doc.warnings.push_back(std::move(w));
  LQ_ASSIGN_OR_RETURN(MarkdownBlocks walked, walk_dita_topic(text, images.images, options.max_xml_events));
  for (DocumentBlock& b : walked.blocks) doc.blocks.push_back(std::move(b));
  for (std::string& w : walked.warnings) doc.warnings.push_back(std::move(w));
  return {};
}

// The folder part of a path: "/a/b.dita" gives "/a", "/b.dita" gives "/", and a name without a
// slash gives ".".
Path parent_of(const Path& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == Path::npos) return ".";
  return slash == 0 ? Path("/") : path.substr(0, slash);
}

// Topics that cannot be resolved, found or opened, or that are too large, are skipped with a
// warning; a topic that is read but has a bad encoding or malformed XML fails the whole map. A
// target that is itself a map goes through the topic walker, so its own topicrefs are not
// followed.
Status convert_map(std::string_view text, const Path& base_dir, const ConvertOptions& options, std::uint64_t cap,
                   DitaDocument& doc) {
  LQ_ASSIGN_OR_RETURN(const DitaMap map, read_dita_map(text, options.max_xml_events));
  if (map.title) doc.blocks.push_back(DocumentBlock{DocumentBlock::Heading{*map.title, 1}});
  if (map.targets.empty()) add_dita_warning(doc.warnings, "DITA map contains no local topicref targets");
  std::uint64_t total = 0;
  for (const std::string& target : map.targets) {
    const std::optional<Path> resolved = resolve_local_reference(base_dir, target);
    if (!resolved) {
      add_dita_warning(doc.warnings,
                       "DITA topicref targets outside the map directory or uses an unsupported URI scheme");
      continue;
    }
    LQ_ASSIGN_OR_RETURN(CPath c_path, CPath::make(*resolved));
    struct stat st {};
    // A directory, pipe or device counts as missing too; only a regular file has an st_size that
    // the limits below can use.
    if (::stat(c_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      add_dita_warning(doc.warnings, "missing DITA topicref targets were omitted");
      continue;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kMaxDitaTopicBytes) {
      add_dita_warning(doc.warnings, "DITA topicref targets exceeding the per-topic byte limit were omitted");
      continue;
    }
    // The sum cannot overflow, since each size is at most 32 MiB and the cap is tested after each
    // addition. With the full cap, four topics of 32 MiB just fit and one more byte fails. The
    // map's own bytes are not counted.
    total += size;
    if (total > cap) return ConvertError::limit("DITA map topic inputs exceed the cumulative input limit");
    // Opened again from the map's folder one component at a time, so that a link swapped in
    // after the check cannot lead outside it.
    std::optional<InputFile> file = open_resolved_local_file(base_dir, *resolved);
    if (!file) {
      add_dita_warning(doc.warnings, "missing DITA topicref targets were omitted");
      continue;
    }
    // The limit applies again to the read itself, because the file may have grown since its size
    // was taken.
    LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                        read_fd_bounded(file->fd(), kMaxDitaTopicBytes, "DITA topic"));
    std::string_view topic = input_text(bytes);
    LQ_ASSIGN_OR_RETURN(const std::optional<std::string> topic_utf8, xml::xml_document_as_utf8(topic));
    // `topic` is a view into `bytes` or `topic_utf8`; both must live until convert_topic returns.
    if (topic_utf8) topic = *topic_utf8;
    if (std::optional<std::string> fault = utf8_error_text(topic)) {
      return ConvertError::invalid("DITA topic is not UTF-8: " + *fault);
    }
    // Image references are relative to the topic, not the map: for "topics/a.dita" they start from
    // the folder "topics".
    LQ_TRY(convert_topic(topic, parent_of(*resolved), options, doc));
  }
  return {};
}

}  // namespace

// The lower-cased head opens a DITA topic or map element and names a host under which DITA
// namespaces and document types are published, or has a document type declaration that
// mentions dita.
bool sniff_dita(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  // These are prefixes, so "<topic" also matches "<topicref". Such names occur in other XML and in
  // HTML too, hence the second test below.
  const bool element = contains(text, "<topic") || contains(text, "<concept") || contains(text, "<task") ||
                       contains(text, "<reference") || contains(text, "<map");
  if (!element) return false;
  return contains(text, "dita.oasis-open.org") || contains(text, "docs.oasis-open.org") ||
         contains(text, "www.oasis-open.org/dita") || (contains(text, "<!doctype") && contains(text, "dita"));
}

ConvertResult convert_dita(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kMaxDitaInputBytes);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, "DITA input"));
  std::string_view text = input_text(bytes);
  // A document in UTF-16 or a declared single-byte encoding is read as its UTF-8 text.
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> as_utf8, xml::xml_document_as_utf8(text));
  if (as_utf8) text = *as_utf8;
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("DITA input is not UTF-8: " + *fault);
  }
  // Topic targets and images are resolved against this canonical folder, so it is needed for a map
  // and a single topic alike.
  LQ_ASSIGN_OR_RETURN(const Path base_dir, canonical_input_dir(input_path));
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> root, dita_root_name(text, options.max_xml_events));
  DitaDocument doc;
  // Any other root, or none at all, is walked as a topic; input that yields nothing is caught by
  // the check for empty blocks below.
  if (root && *root == "map") {
    LQ_TRY(convert_map(text, base_dir, options, cap, doc));
  } else {
    LQ_TRY(convert_topic(text, base_dir, options, doc));
  }
  if (doc.blocks.empty()) return ConvertError::invalid("DITA document contains no renderable content");
  FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, doc.warnings);
  LQ_TRY(render_document_blocks(std::move(doc.blocks), notice, options));
  // doc.warnings is a member, which a return statement would copy without the explicit move.
  return std::move(doc.warnings);
}

}  // namespace lq
