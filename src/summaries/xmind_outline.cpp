// XMind mind maps as an outline: every topic title becomes a heading whose level follows the
// topic's depth. The tree comes from "content.xml" when the package has it, otherwise from
// "content.json"; nothing of the drawn map is reproduced.
#include <algorithm>

#include "base/json_reader.hpp"
#include "base/text_utf8.hpp"
#include "core/page_sink.hpp"
#include "core/read_input.hpp"
#include "summaries/internal.hpp"
#include "summaries/summaries.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"
#include "zip/zip_archive.hpp"

namespace lq {
namespace summaries {
namespace {

constexpr std::uint64_t kXmindMaxInput = 134217728;
constexpr std::uint64_t kXmindMaxEntries = 100000;
constexpr std::uint64_t kXmindMaxPart = 67108864;
constexpr std::uint64_t kXmindMaxEvents = 1000000;
// Counts open XML elements of every name, not only topics, so it bounds the stack in XmlOutline.
constexpr std::size_t kXmindMaxDepth = 256;
constexpr std::uint64_t kXmindMaxTopics = 200000;
constexpr std::uint64_t kXmindMaxText = 67108864;
// Caps the depth recorded in the JSON walk, not the walk itself; deeper topics are still visited.
constexpr std::size_t kXmindMaxWalkDepth = 255;
constexpr std::string_view kXmindWarning =
    "XMind relationships, notes, attachments, hyperlinks, and canvas coordinates are omitted";

// Shared by the XML and JSON walks so that both report the limit in the same words.
ConvertError too_many_topics() {
  return ConvertError::limit("XMind exceeds " + std::to_string(kXmindMaxTopics) + " topics");
}

// A title that is empty after whitespace is collapsed gives no heading. Depth is squeezed into
// levels 1 to 6, so a topic at depth 9 becomes a level 6 heading.
void add_heading(std::vector<DocumentBlock>& out, std::string_view title, std::size_t depth) {
  std::string text = collapse_whitespace(title);
  if (text.empty()) return;
  const auto level = static_cast<std::uint8_t>(std::clamp<std::size_t>(depth, 1, 6));
  out.push_back(DocumentBlock{DocumentBlock::Heading{std::move(text), level}});
}

// The state carried from one parser event to the next in xmind_xml_outline. The stack holds the
// local name of each open element.
struct XmlOutline {
  std::vector<std::string> stack;
  // Equals the number of "topic" names on the stack, which is the depth of the current topic.
  std::size_t topics_open = 0;
  std::uint64_t topics = 0;
  // Runs over all titles of the document, not one title at a time.
  std::uint64_t text_total = 0;
  // Holds a value only between the start and end of a topic's title; while it is empty, text
  // events are ignored.
  std::optional<std::string> title;
  std::size_t title_level = 1;
  std::vector<DocumentBlock> out;
};

// Text outside a title is dropped and does not count. The limit is tested before the append, so
// the title does not grow past it.
Status append_title_text(XmlOutline& s, std::string_view text) {
  if (!s.title) return ok_status();
  s.text_total += text.size();
  if (s.text_total > kXmindMaxText) {
    return ConvertError::limit("XMind rendered text exceeds " + std::to_string(kXmindMaxText) + " bytes");
  }
  s.title->append(text);
  return ok_status();
}

}  // namespace

// Matches the exact name, including case; when names repeat, the first entry in the directory
// wins.
std::optional<std::size_t> find_xmind_entry(const ZipArchive& archive, std::string_view name) {
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    if (archive.entry(i).name == name) return i;
  }
  return std::nullopt;
}

// Checks the declared size before expanding and the real size while reading, with one message for
// both. Other read errors are returned unchanged.
Result<std::vector<std::uint8_t>> read_xmind_part(const ZipArchive& archive, std::size_t index) {
  const auto too_large = [] {
    return ConvertError::limit("XMind content part exceeds " + std::to_string(kXmindMaxPart) + " bytes");
  };
  if (archive.entry(index).uncompressed_size > kXmindMaxPart) return too_large();
  auto bytes = archive.read_entry(index, kXmindMaxPart);
  if (!bytes.ok() && bytes.error().kind == ErrorKind::LimitExceeded) return too_large();
  return bytes;
}

// Walks the events once, opening a heading at a title start and writing it at the title end. The
// budget is the smaller of the caller's limit and 1000000.
Result<std::vector<DocumentBlock>> xmind_xml_outline(std::string_view text, std::uint64_t max_xml_events) {
  const std::uint64_t budget = std::min(max_xml_events, kXmindMaxEvents);
  const auto over_budget = [budget] {
    return ConvertError::limit("XMind content.xml exceeds " + std::to_string(budget) + " parser events");
  };
  // Without this test a zero budget would still process one event, because the loop checks after
  // handling it.
  if (budget == 0) return over_budget();
  XmlOutline s;
  xml::XmlReader reader(text);
  for (std::uint64_t events = 1;; ++events) {
    LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Eof: return std::move(s.out);
      case xml::XmlEventKind::Start: {
        if (s.stack.size() >= kXmindMaxDepth) {
          return ConvertError::limit("XMind XML nesting exceeds " + std::to_string(kXmindMaxDepth));
        }
        const std::string_view name = event.tag.local_name();
        if (name == "topic") {
          if (++s.topics > kXmindMaxTopics) return too_many_topics();
          ++s.topics_open;
        } else if (name == "title" && s.topics_open > 0) {
          s.title.emplace();
          s.title_level = s.topics_open;
        }
        s.stack.emplace_back(name);
        break;
      }
      // A self-closing topic has neither title nor children, so it adds to the count while the
      // stack and the depth stay as they are.
      case xml::XmlEventKind::Empty:
        if (event.tag.local_name() == "topic") ++s.topics;
        break;
      case xml::XmlEventKind::End: {
        const std::string_view name = event.tag.local_name();
        if (name == "title" && s.title) {
          add_heading(s.out, *s.title, s.title_level);
          s.title.reset();
        }
        // back() on an empty stack would be undefined, hence the guard. The depth falls only when
        // a topic is popped, so topics_open cannot drop below zero.
        if (!s.stack.empty()) {
          if (s.stack.back() == "topic") --s.topics_open;
          s.stack.pop_back();
        }
        break;
      }
      case xml::XmlEventKind::Text:
      case xml::XmlEventKind::CData:
        if (s.title) {
          // Only title text is checked for valid UTF-8, since other text is not used.
          if (auto fault = utf8_error_text(event.content)) {
            const bool cdata = event.kind == xml::XmlEventKind::CData;
            return ConvertError::invalid(
                std::string(cdata ? "invalid XMind title CDATA: " : "invalid XMind title text: ") + *fault);
          }
          LQ_TRY(append_title_text(s, event.content));
        }
        break;
      // References arrive as events of their own, so "A&amp;B" is joined from three pieces, and
      // the resolved text counts towards the text limit.
      case xml::XmlEventKind::Reference:
        if (s.title) {
          LQ_ASSIGN_OR_RETURN(std::string piece, xml::resolve_entity_ref(event.content, "XMind title"));
          LQ_TRY(append_title_text(s, piece));
        }
        break;
      case xml::XmlEventKind::DocType:
        return ConvertError::invalid("XMind document type declarations are not supported");
      default: break;
    }
    // Checked after the event is handled, and Eof returns earlier, so Eof needs a place in the
    // budget: with a budget of 3, two events and then Eof pass, but a third event fails.
    if (events >= budget) return over_budget();
  }
}

Result<std::vector<DocumentBlock>> xmind_json_outline(const JsonValue& document) {
  const JsonValue* root = &document;
  // "rootTopic" is preferred, then "root_topic"; an object with neither is itself taken as the
  // root topic.
  if (document.is_object()) {
    if (const JsonValue* member = document.member("rootTopic")) {
      root = member;
    } else if (const JsonValue* other = document.member("root_topic")) {
      root = other;
    }
  }
  std::vector<DocumentBlock> out;
  std::uint64_t topics = 0;
  // An explicit stack in reverse child order, so topics come out in document order.
  std::vector<std::pair<const JsonValue*, std::size_t>> pending{{root, 1}};
  while (!pending.empty()) {
    // The pair is copied, because a reference to it would dangle after pop_back.
    const auto [topic, depth] = pending.back();
    pending.pop_back();
    // Every value taken from the stack counts as a topic, even one without a title or one that is
    // not an object.
    if (topics >= kXmindMaxTopics) return too_many_topics();
    ++topics;
    if (!topic->is_object()) continue;
    // A missing or non-string title gives no heading, but the topic's children are still visited
    // at the next depth.
    if (const JsonValue* title = topic->member("title"); title && title->is_string()) {
      add_heading(out, title->string, depth);
    }
    const JsonValue* children = topic->member("children");
    const JsonValue* attached = children ? children->member("attached") : nullptr;
    if (!attached || !attached->is_array()) continue;
    // At depth 255 the children stay at 255. The headings do not change, since levels already stop
    // at 6.
    const std::size_t next = std::min(depth + 1, kXmindMaxWalkDepth);
    for (auto it = attached->elements.rbegin(); it != attached->elements.rend(); ++it) pending.emplace_back(&*it, next);
  }
  return out;
}

}  // namespace summaries

ConvertResult convert_xmind(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  using namespace summaries;
  const std::uint64_t cap = std::min(options.max_input_bytes, kXmindMaxInput);
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, "XMind input"));
  auto opened = open_zip_archive_bytes(std::move(bytes), kXmindMaxEntries);
  if (!opened.ok()) {
    if (opened.error().kind == ErrorKind::LimitExceeded) {
      return ConvertError::limit("XMind package contains more than " + std::to_string(kXmindMaxEntries) + " entries");
    }
    return in_context("invalid XMind ZIP package", opened.error());
  }
  const ZipArchive& archive = *opened;
  if (archive.entry_count() > kXmindMaxEntries) {
    return ConvertError::limit("XMind package contains more than " + std::to_string(kXmindMaxEntries) + " entries");
  }
  std::vector<std::string> warnings{std::string(kXmindWarning)};
  std::vector<DocumentBlock> headings;
  // content.xml takes precedence: when it exists but fails to read or parse, the error is returned
  // and content.json is not tried.
  if (const auto xml_entry = find_xmind_entry(archive, "content.xml")) {
    LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> part, read_xmind_part(archive, *xml_entry));
    const std::string_view text(reinterpret_cast<const char*>(part.data()), part.size());
    LQ_ASSIGN_OR_RETURN(headings, xmind_xml_outline(text, options.max_xml_events));
  } else if (const auto json_entry = find_xmind_entry(archive, "content.json")) {
    LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> part, read_xmind_part(archive, *json_entry));
    const std::string_view text(reinterpret_cast<const char*>(part.data()), part.size());
    JsonParseResult parsed = parse_json(text);
    if (!parsed.value) return ConvertError::invalid("invalid XMind content.json: " + parsed.error);
    LQ_ASSIGN_OR_RETURN(headings, xmind_json_outline(*parsed.value));
  } else {
    return ConvertError::invalid("XMind package contains neither content.xml nor content.json");
  }
  // Reached when every title is blank or missing, so a page with no headings is not produced.
  if (headings.empty()) return ConvertError::invalid("XMind content contains no topic titles");
  FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, warnings);
  LQ_TRY(render_document_blocks(headings, notice, options));
  // std::unique merges only equal neighbours, so repeats that stand apart would remain.
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return warnings;
}

}  // namespace lq
