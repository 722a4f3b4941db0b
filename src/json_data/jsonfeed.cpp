// The "jsonfeed" format: a feed's summary and one row per item with its id, title, kind of
// content, date, author and attachment count. Content, summaries, URLs and attachments are
// never shown, rendered or fetched.
#include "json_data/json_data.hpp"

#include <string>

#include "base/json_reader.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::bump;
using json_data::kEmDash;

// More than this many items is refused before any row is built. The error texts spell their
// numbers out, so a change here needs the matching message changed too.
constexpr std::size_t kFeedMaxItems = 100000;
constexpr std::size_t kFeedMaxAttachments = 100;

// Each message repeats the figure it reports, so the value cap 300000 and the string cap 2097152
// must be changed together with their texts.
const JsonWalkLimits kFeedLimits{"JSON Feed nesting exceeds 100 levels", "JSON Feed contains more than 300000 values",
                                 "JSON Feed string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kFeedStamp{
    "jsonfeed", "JSON Feed",
    "JSON Feed item metadata is rendered inertly; content, URLs and attachments are not fetched or executed"};

// Only the prefix is compared, under either scheme; whatever follows the last slash passes and is
// shown as written in the summary.
bool is_feed_version(std::string_view version) {
  return version.starts_with("https://jsonfeed.org/version/") || version.starts_with("http://jsonfeed.org/version/");
}

// Totals over the items: feed_item_row raises them by reference, and convert_jsonfeed reads them
// once the loop has ended.
struct FeedCounts {
  std::uint64_t with_content = 0;
  std::uint64_t with_links = 0;
};

// Checks one item and builds its six cells in the order of the table header. A non-object item or
// a missing id is an error that ends the whole conversion; other absent members get a placeholder.
// The 1-based n serves only the error texts.
Result<std::vector<std::string>> feed_item_row(const JsonValue& item, std::size_t n, FeedCounts& counts) {
  const std::string pos = std::to_string(n);
  if (!item.is_object()) return ConvertError::invalid("JSON Feed item " + pos + " must be an object");
  const std::string* id = summary_kit::string_member(item, "id");
  if (id == nullptr) return ConvertError::invalid("JSON Feed item " + pos + " requires id");
  const std::string* title = summary_kit::string_member(item, "title");
  const JsonValue* dated = item.member("date_published");
  // The modification date stands in only when date_published is absent. A date_published that is
  // present but not a string gives the dash, without trying date_modified.
  if (dated == nullptr) dated = item.member("date_modified");
  // Ten characters keep the day of a timestamp: "2024-03-05T10:00:00Z" becomes "2024-03-05". The
  // text is not checked to be a date.
  const std::string date = dated != nullptr && dated->is_string()
                               ? std::string(json_data::first_chars(dated->string, 10))
                               : std::string(kEmDash);
  std::string content(kEmDash);
  // Only the presence of the key counts, not its value, and html wins when an item has both.
  if (item.has_member("content_html")) {
    content = "html";
  } else if (item.has_member("content_text")) {
    content = "text";
  }
  if (content != kEmDash) bump(counts.with_content);
  // An item with both kinds of link is counted once.
  if (item.has_member("url") || item.has_member("external_url")) bump(counts.with_links);
  std::size_t attachments = 0;
  // A missing member, or one that is not an array, counts as 0 attachments rather than as an
  // error.
  if (const JsonValue* a = item.member("attachments"); a != nullptr && a->is_array()) attachments = a->elements.size();
  // 100 attachments pass and 101 end the conversion.
  if (attachments > kFeedMaxAttachments)
    return ConvertError::limit("JSON Feed item " + pos + " attachments exceed 100");
  const JsonValue* author = item.member("author");
  const std::string* name =
      author != nullptr && author->is_object() ? summary_kit::string_member(*author, "name") : nullptr;
  return std::vector<std::string>{truncate_text_512(*id),
                                  title != nullptr ? truncate_text_512(*title) : std::string("(untitled)"),
                                  content,
                                  date,
                                  name != nullptr ? truncate_text_512(*name) : std::string(kEmDash),
                                  std::to_string(attachments)};
}

}  // namespace

// The quoted keys may stand anywhere in the head, in any order. The version address is searched
// without quotes because it is the middle of a longer string, which lets both schemes match. The
// title is required here, though the converter accepts a feed without one.
bool sniff_jsonfeed(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"version\"") && h.has("jsonfeed.org/version/") && h.has("\"items\"") &&
         h.has("\"title\"");
}

ConvertResult convert_jsonfeed(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const JsonValue root, json_data::read_vocabulary_json(
                                                input_path, options, "JSON Feed input",
                                                "JSON Feed must be UTF-8 JSON: ", kFeedLimits, "invalid JSON Feed: "));
  if (!root.is_object()) return ConvertError::invalid("JSON Feed root must be an object");
  const std::string* version = summary_kit::string_member(root, "version");
  if (version == nullptr) return ConvertError::invalid("JSON Feed requires a version URL");
  // A missing version makes the input invalid, while a version string with another prefix is
  // reported as unsupported, so the two cases keep different error kinds.
  if (!is_feed_version(*version))
    return ConvertError::unsupported("JSON Feed version URL '" + *version + "' is unsupported");
  const std::string title = json_data::string_or(root, "title", kEmDash);
  const JsonValue* items = root.member("items");
  if (items == nullptr || !items->is_array()) return ConvertError::invalid("JSON Feed requires an items array");
  // This must come before the reserve below, which is thereby bounded by the cap.
  if (items->elements.size() > kFeedMaxItems) return ConvertError::limit("JSON Feed items exceed 100000");
  FeedCounts counts;
  std::vector<std::vector<std::string>> rows;
  rows.reserve(items->elements.size());
  for (std::size_t i = 0; i < items->elements.size(); ++i) {
    LQ_ASSIGN_OR_RETURN(std::vector<std::string> row, feed_item_row(items->elements[i], i + 1, counts));
    rows.push_back(std::move(row));
  }
  // An empty items array is valid. The placeholder row gives the table one line with the same six
  // cells as a real row.
  if (rows.empty()) {
    rows.push_back(
        {std::string(kEmDash), "(no items)", std::string(kEmDash), std::string(kEmDash), std::string(kEmDash), "0"});
  }
  Warnings warnings = {
      "JSON Feed content_text/content_html, summaries, tags, URLs, images and attachment URLs are omitted; no "
      "markup, link, feed or network operation is executed",
      "JSON Feed item identifiers and dates are shown as metadata without fetching or resolving linked content"};
  // The item total is taken from the parsed array and not from rows, which holds one placeholder
  // when the feed is empty; the summary then still says "Items: 0".
  const std::vector<std::string> lines = {
      "Title: " + truncate_text_512(title), "Version: " + truncate_text_512(*version),
      "Items: " + std::to_string(items->elements.size()), "With content: " + std::to_string(counts.with_content),
      "With links: " + std::to_string(counts.with_links)};
  // The six header names must stay in step with the cells of feed_item_row and of the placeholder
  // row.
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "JSON Feed", lines, {"ID", "Title", "Content", "Date", "Author", "Att"}, std::move(rows));
  return json_data::render_stamped(std::move(blocks), kFeedStamp, std::move(warnings), sink, options);
}

}  // namespace lq
