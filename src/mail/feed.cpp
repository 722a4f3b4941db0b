// The "feed" format: its content sniffer and its converter entry.
#include "base/ascii.hpp"
#include "mail/mail.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "mail/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_tree.hpp"

namespace lq {

// Whether "<" and the name occur in the lower-cased text with, for some occurrence, a byte
// after them that ends a tag name.
static bool head_has_tag(std::string_view text, std::string_view name) {
  // The name has to be given in lower case because the text is already lower-cased. A prefixed tag
  // such as "<x:item>" does not match "<item", as the needle puts the bracket directly before the
  // name.
  const std::string needle = "<" + std::string(name);
  std::size_t at = text.find(needle);
  while (at != std::string_view::npos) {
    const std::size_t after = at + needle.size();
    // A match that ends exactly at the end of the text is not counted, since nothing shows where
    // its name stops. With the name "item", "<item>" and "<item/" pass, while "<items>" fails on
    // the "s" and the search goes on.
    if (after < text.size()) {
      const char c = text[after];
      if (is_ascii_white_space(c) || c == '/' || c == '>') return true;
    }
    at = text.find(needle, at + 1);
  }
  return false;
}

// The first element of the head is an RSS root with a channel or item tag or a version
// attribute, an RDF root with the RSS 1.0 or 0.9 namespace, or an Atom feed
// root with a title or entry tag or an Atom namespace. A document type declaration before
// the root (RSS 0.91 carries one) is passed over.
bool sniff_feed(std::span<const std::uint8_t> head) {
  const std::string_view bytes = head_view(head);
  // The reader serves only to find the root element. The later tests are plain searches over the
  // lower-cased head, so a head that is cut off after its root tag can still be recognised.
  xml::XmlReader reader(bytes);
  std::string_view root;
  while (true) {
    Result<xml::XmlEvent> event = reader.next();
    // A read error or the end of the head before any tag means no root is known, so the answer is
    // no.
    if (!event.ok()) return false;
    if (event->kind == xml::XmlEventKind::Eof) return false;
    if (event->is_tag()) {
      root = xml::local_name(event->tag.name);
      break;
    }
  }
  const std::string text = head_lower_text(head);
  // The length test turns the prefix comparison into a whole-name match that ignores case: "RSS"
  // passes, "rssx" does not.
  if (root.size() == 3 && starts_with_ascii_ci(root, "rss")) {
    if (head_has_tag(text, "channel") || head_has_tag(text, "item")) return true;
    // An rss root with its version attribute is a feed before its first channel.
    const std::size_t open = text.find("<rss");
    // A missing "<rss" carries npos into close, so the substr below runs only when both ends of
    // the tag were found. A root tag whose ">" lies beyond the head is therefore not accepted by
    // its version.
    const std::size_t close = open == std::string::npos ? open : text.find('>', open);
    return close != std::string::npos && text.substr(open, close - open).find("version=") != std::string::npos;
  }
  if (root.size() == 3 && starts_with_ascii_ci(root, "rdf")) {
    // The namespaces are searched without their scheme and the start of the host, so different
    // spellings of that part match.
    if (text.find("purl.org/rss/1.0/") != std::string::npos ||
        text.find("netscape.com/rdf/simple/0.9/") != std::string::npos) {
      return true;
    }
    // Without an RSS namespace only an RDF root outside the RDF syntax namespace is a feed
    // by its channel or items; other RDF is a graph.
    return text.find("1999/02/22-rdf-syntax-ns") == std::string::npos &&
           (head_has_tag(text, "channel") || head_has_tag(text, "item"));
  }
  // An Atom 1.0 or 0.3 feed is one even before its first title or entry.
  if (root == "feed") {
    // The namespace needles are in lower case to match the lowered text; the Atom 1.0 URI as
    // written in files has a capital "A" and would never be found here.
    return head_has_tag(text, "title") || head_has_tag(text, "entry") ||
           text.find("http://www.w3.org/2005/atom") != std::string::npos ||
           text.find("http://purl.org/atom/ns#") != std::string::npos;
  }
  return false;
}

namespace {

// 32 MiB. The caller's own input limit can lower this but not raise it, because convert_feed takes
// the smaller of the two.
constexpr std::uint64_t kMaxFeedBytes = 33554432;
// The error text in push_feed_item_row spells out this number, so the two must change together.
constexpr std::size_t kMaxFeedRows = 100000;
// U+2014 in UTF-8, shown in place of an empty cell or field.
constexpr std::string_view kFeedDash = "\xE2\x80\x94";

// Gathered while the tree is walked: push_feed_item_row adds the rows and counts,
// convert_feed_bytes sets the rest and finally moves the rows into the table.
struct FeedSummary {
  std::string format_label;
  std::string version;
  std::string title;
  std::string updated;
  std::vector<std::vector<std::string>> rows;
  // Doubles as the number in the first column, so it rises by one with each row.
  std::uint64_t item_count = 0;
  // This and the next two count items, not elements: an item with three links adds one. The
  // enclosure count below adds up the elements themselves.
  std::uint64_t items_with_links = 0;
  std::uint64_t items_with_authors = 0;
  std::uint64_t items_with_content = 0;
  std::uint64_t enclosure_count = 0;
};

// Adds without wrapping. The test subtracts from the maximum so that it cannot overflow itself:
// for a = UINT64_MAX and b = 1, a is greater than UINT64_MAX - 1 and the maximum is returned.
std::uint64_t feed_sat_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The view points into the element's attribute map, so it must not outlive the element. A missing
// attribute and an empty one both give an empty view.
std::string_view feed_attribute(const xml::XmlElement& e, std::string_view name) {
  const auto it = e.attributes.find(std::string(name));
  return it == e.attributes.end() ? std::string_view() : std::string_view(it->second);
}

// An element's text. Markup inside it (an Atom text construct of type "xhtml", or naked
// HTML) shows the text of the element and its descendants; escaped HTML (type "html") is
// shown with its tags removed and its references decoded; an Atom 0.3 construct in
// mode "base64" is decoded when it holds UTF-8.
std::string feed_text(const xml::XmlElement& e) {
  std::string text = e.children.empty() ? std::string(trim_unicode_white_space(e.text)) : xml::element_text_deep(e);
  if (e.children.empty() && equals_ascii_ci(feed_attribute(e, "mode"), "base64")) {
    bool problem = false;
    std::string decoded = mime::decode_base64_lenient(text, problem);
    // Text that fails to decode cleanly, or decodes to something other than UTF-8, stays in its
    // encoded form.
    if (!problem && is_valid_utf8(decoded)) text = std::move(decoded);
  }
  const std::string_view type = feed_attribute(e, "type");
  // This step follows the base64 step so that markup revealed by decoding is stripped too. Text
  // with neither "<" nor "&" has no tag or reference to handle and skips the HTML pass.
  if (e.children.empty() && (equals_ascii_ci(type, "html") || equals_ascii_ci(type, "text/html")) &&
      text.find_first_of("<&") != std::string::npos) {
    text = collapse_whitespace(mime::mime_html_to_text(text));
  }
  return mail::truncate_mail_text(trim_unicode_white_space(text), 512);
}

// Returns the first match in document order, with case significant, or null. The pointer refers
// into the given vector and stays valid only as long as the tree is neither changed nor destroyed.
const xml::XmlElement* feed_first_child(const std::vector<xml::XmlElement>& children, std::string_view name) {
  for (const xml::XmlElement& c : children) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string feed_child_title(const std::vector<xml::XmlElement>& children) {
  const xml::XmlElement* t = feed_first_child(children, "title");
  return t == nullptr ? std::string() : feed_text(*t);
}

// The first name is preferred wherever it stands among the children. The second is tried only when
// the first is absent: a first element that is present but empty still gives an empty date.
std::string feed_child_date(const std::vector<xml::XmlElement>& children, std::string_view first,
                            std::string_view second) {
  const xml::XmlElement* d = feed_first_child(children, first);
  if (d == nullptr) d = feed_first_child(children, second);
  return d == nullptr ? std::string() : feed_text(*d);
}

// Adds one table row and updates the totals for one item or entry, given its child elements.
Status push_feed_item_row(const std::vector<xml::XmlElement>& children, bool atom, FeedSummary& summary) {
  // Checked before anything is counted: 100000 items fit, and the next one fails the whole
  // conversion instead of shortening the table.
  if (summary.rows.size() >= kMaxFeedRows) return ConvertError::limit("RSS/Atom rows exceed 100000");
  summary.item_count = feed_sat_add(summary.item_count, 1);
  const std::string title = feed_child_title(children);
  const std::string date =
      atom ? feed_child_date(children, "updated", "published") : feed_child_date(children, "pubDate", "date");
  std::uint64_t links = 0;
  std::uint64_t authors = 0;
  std::uint64_t content = 0;
  std::uint64_t enclosures = 0;
  for (const xml::XmlElement& c : children) {
    const std::string_view n = c.name;
    if (n == "link") {
      ++links;
      const auto rel = c.attributes.find("rel");
      // Atom states an enclosure as a link with rel "enclosure", which counts both as a link and
      // as an enclosure. The RSS enclosure element below counts as an enclosure alone.
      if (rel != c.attributes.end() && rel->second == "enclosure") ++enclosures;
    } else if (n == "enclosure") {
      ++enclosures;
    }
    if (n == "author" || n == "creator") ++authors;
    if (atom ? (n == "summary" || n == "content") : (n == "description" || n == "encoded" || n == "content")) ++content;
  }
  if (links > 0) ++summary.items_with_links;
  if (authors > 0) ++summary.items_with_authors;
  if (content > 0) ++summary.items_with_content;
  summary.enclosure_count = feed_sat_add(summary.enclosure_count, enclosures);
  // Two links, one of them an enclosure, and an author give "links:2, author, enclosure:1". Names,
  // addresses and targets stay out of the cell.
  std::vector<std::string> signals;
  if (links > 0) signals.push_back("links:" + std::to_string(links));
  if (authors > 0) signals.emplace_back("author");
  if (content > 0) signals.emplace_back("content");
  if (enclosures > 0) signals.push_back("enclosure:" + std::to_string(enclosures));
  std::string joined;
  for (const std::string& piece : signals) joined += (joined.empty() ? "" : ", ") + piece;
  summary.rows.push_back({std::to_string(summary.item_count), title.empty() ? std::string(kFeedDash) : title,
                          date.empty() ? std::string(kFeedDash) : date,
                          joined.empty() ? std::string(kFeedDash) : joined});
  return ok_status();
}

std::string dash_if_empty(const std::string& text) { return text.empty() ? std::string(kFeedDash) : text; }

}  // namespace

ConvertResult convert_feed(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The smaller limit applies while reading, before any XML is parsed.
  LQ_ASSIGN_OR_RETURN(
      const std::vector<std::uint8_t> file,
      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxFeedBytes), "RSS/Atom feed input"));
  // The view borrows the file's buffer, which lives until this call returns.
  return mail::convert_feed_bytes({reinterpret_cast<const char*>(file.data()), file.size()}, options, sink);
}

ConvertResult mail::convert_feed_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink) {
  // The caller can lower the event limit below 500000 but not raise it.
  const xml::XmlLimits limits{std::min<std::uint64_t>(options.max_xml_events, 500000), 300000, 96, 33554432};
  std::vector<std::string> tree_notices;
  // This tree owns the elements that head and channel point to below, so it must stay in place
  // until the rows are built.
  LQ_ASSIGN_OR_RETURN(const xml::XmlElement root,
                      xml::parse_xml_tree(bytes, limits, "RSS/Atom feed", {.notices = &tree_notices}));
  FeedSummary summary;
  bool atom = false;
  if (equals_ascii_ci(root.name, "rss") || equals_ascii_ci(root.name, "rdf")) {
    summary.format_label = "RSS";
  } else if (equals_ascii_ci(root.name, "feed")) {
    summary.format_label = "Atom";
    atom = true;
  } else {
    return ConvertError::invalid("RSS/Atom root must be rss, rdf:RDF, or feed");
  }
  if (const auto v = root.attributes.find("version"); v != root.attributes.end()) summary.version = v->second;
  // The element that holds the feed's own title and date: the channel for RSS when there is one,
  // otherwise the root.
  const xml::XmlElement* head = &root;
  if (!atom) {
    if (const xml::XmlElement* channel = feed_first_child(root.children, "channel")) head = channel;
  }
  // RSS 0.9 and 1.0 carry no version attribute: their namespace names the version.
  if (summary.version.empty() && !atom && head->namespace_uri) {
    if (*head->namespace_uri == "http://purl.org/rss/1.0/") summary.version = "1.0";
    if (head->namespace_uri->ends_with("netscape.com/rdf/simple/0.9/")) summary.version = "0.9";
  }
  summary.title = feed_child_title(head->children);
  summary.updated = atom ? feed_child_date(head->children, "updated", "published")
                         : feed_child_date(head->children, "lastBuildDate", "pubDate");
  const std::string_view item_name = atom ? "entry" : "item";
  for (const xml::XmlElement& c : head->children) {
    // A failed row ends the conversion here, before any block is rendered.
    if (c.name == item_name) LQ_TRY(push_feed_item_row(c.children, atom, summary));
  }
  // RSS 0.9 and 1.0 place items beside the channel, under the root, so these are added after those
  // inside it and the numbering continues. When no channel exists, head is the root and its items
  // were already taken above; the pointer test keeps them from being listed twice.
  if (!atom && equals_ascii_ci(root.name, "rdf") && head != &root) {
    for (const xml::XmlElement& c : root.children) {
      if (c.name == "item") LQ_TRY(push_feed_item_row(c.children, false, summary));
    }
  }
  Warnings warnings{
      "RSS/Atom titles and structural metadata are shown; links, descriptions, summaries, content, enclosures, "
      "author addresses and extension values are omitted",
      "RSS/Atom links, enclosures, images, scripts, stylesheets and external resources are never fetched, opened or "
      "executed",
      "RSS/Atom XML traversal and rendered rows are bounded; no feed refresh or network operation runs"};
  if (summary.item_count == 0) warnings.emplace_back("feed contains no item/entry elements");
  for (std::string& notice : tree_notices) warnings.push_back(std::move(notice));
  const std::string text = "Format: " + summary.format_label + "\nVersion: " + dash_if_empty(summary.version) +
                           "\nTitle: " + dash_if_empty(summary.title) + "\nUpdated: " + dash_if_empty(summary.updated) +
                           "\nItems/entries: " + std::to_string(summary.item_count) +
                           "\nWith links: " + std::to_string(summary.items_with_links) +
                           "\nWith authors: " + std::to_string(summary.items_with_authors) +
                           "\nWith content: " + std::to_string(summary.items_with_content) +
                           "\nEnclosures: " + std::to_string(summary.enclosure_count);
  Table table;
  table.header = {"No.", "Title", "Date", "Signals"};
  table.alignments = {ColumnAlignment::Right, ColumnAlignment::Left, ColumnAlignment::Left, ColumnAlignment::Left};
  table.rows = std::move(summary.rows);
  // A feed without items still gets one body row, with "0" as its signals.
  if (table.rows.empty())
    table.rows.push_back({std::string(kFeedDash), std::string(kFeedDash), std::string(kFeedDash), "0"});
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{"RSS/Atom feed", 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{text}});
  // Cells wrap: a long title must not squeeze the date and signal columns to an ellipsis.
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table), true}});
  // The warnings are complete by now: the same list goes to the notice and back to the caller.
  FormatNotice notice(
      sink, std::string("feed"), std::string("RSS/Atom feed"), LabelRule::WhenTitleEmpty,
      std::string("RSS/Atom entry metadata is rendered inertly; links, content, enclosures and external "
                  "resources are not resolved or fetched"),
      warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

}  // namespace lq
