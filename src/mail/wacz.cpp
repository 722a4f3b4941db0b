// The "wacz" format: a web-archive package (a ZIP file holding a `datapackage.json` manifest,
// a `pages/pages.jsonl` page list and WARC files) as a summary page of counts and manifest
// facts and one table row per page record. Only the manifest and the page list are read, by
// their fixed names and in memory; the WARC files, indexes and replay resources the package
// holds are never opened, and no page URL is fetched. URL passwords and secret-looking query
// and fragment values are masked as the WARC reader masks target URIs.
#include "mail/mail.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/json_reader.hpp"
#include "base/text_utf8.hpp"
#include "base/url_reference.hpp"
#include "core/page_sink.hpp"
#include "core/read_input.hpp"
#include "mail/internal.hpp"
#include "summary_kit/json_summary.hpp"
#include "summary_kit/summary_helpers.hpp"
#include "zip/opc_package.hpp"

namespace lq {
namespace {

constexpr std::uint64_t kMaxWaczInput = 268435456;
constexpr std::uint64_t kMaxWaczEntry = 67108864;
constexpr std::uint64_t kMaxWaczManifest = 8388608;
constexpr std::uint64_t kMaxWaczPageList = 134217728;
constexpr std::size_t kMaxWaczPageLine = 1048576;
constexpr std::uint64_t kMaxWaczPages = 200000;

// The value of the first of the two members that holds a string (empty strings count);
// nothing when neither does.
const std::string* first_string(const JsonValue& object, std::string_view first, std::string_view second) {
  if (const std::string* s = summary_kit::string_member(object, first)) return s;
  return summary_kit::string_member(object, second);
}

std::string string_or_empty(const std::string* s) { return s == nullptr ? std::string() : *s; }

// Two cell parts joined by the separator when both are present, else whichever is.
std::string join_present(std::string a, std::string_view separator, std::string b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  a += separator;
  a += b;
  return a;
}

// Whether the line holds nothing but ASCII white space.
bool is_blank_page_line(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
}

// Reads one named entry of the package under the given cap; every failure (a missing entry,
// a damaged entry) becomes InvalidInput in that context, and an entry over the cap a limit.
Result<std::string> read_wacz_entry(const OpcPackage& package, std::string_view name, std::uint64_t cap,
                                    std::string_view prefix) {
  auto bytes = read_package_entry(package, name, std::min(cap, package.max_entry_bytes()));
  if (!bytes.ok()) return in_context(prefix, bytes.error());
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

}  // namespace

std::uint64_t mail::count_warc_resources(const std::vector<JsonValue>& resources) {
  std::uint64_t count = 0;
  for (const JsonValue& resource : resources) {
    const std::string* path = summary_kit::string_member(resource, "path");
    if (path != nullptr && ascii_lower(*path).ends_with(".warc")) ++count;
  }
  return count;
}

Result<mail::WaczPages> mail::parse_wacz_pages(std::string_view bytes) {
  WaczPages result;
  bool seen_object = false;
  std::uint64_t line_number = 0;
  std::size_t at = 0;
  while (at <= bytes.size()) {
    const std::size_t lf = bytes.find('\n', at);
    std::string_view line = bytes.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    at = lf == std::string_view::npos ? bytes.size() + 1 : lf + 1;
    ++line_number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (is_blank_page_line(line)) continue;
    const std::string n = std::to_string(line_number);
    if (line.size() > kMaxWaczPageLine) {
      return ConvertError::limit("WACZ page metadata line " + n + " exceeds 1048576 bytes");
    }
    if (result.pages >= kMaxWaczPages) return ConvertError::limit("WACZ page count exceeds 200000");
    JsonParseResult parsed = parse_json(line);
    if (!parsed.value) return ConvertError::invalid("invalid WACZ pages.jsonl line " + n + ": " + parsed.error);
    const JsonValue& page = *parsed.value;
    if (!page.is_object()) return ConvertError::invalid("WACZ page metadata line " + n + " is not an object");
    // The first object may be the list's header ({"format": "json-pages-1.0", "id": "pages",
    // "title": "All Pages"}): it carries a format and no URL, and is no page.
    if (!seen_object && page.member("format") != nullptr && first_string(page, "url", "originalUrl") == nullptr) {
      seen_object = true;
      result.header = true;
      if (const std::string* list_title = summary_kit::string_member(page, "title")) {
        result.list_title = truncate_text_2mib(*list_title);
      }
      continue;
    }
    seen_object = true;
    ++result.pages;

    const std::string* id = first_string(page, "id", "pageId");
    std::string label = id != nullptr ? *id : std::to_string(result.pages);
    std::uint64_t masked = 0;
    std::string url = mask_url_secrets(string_or_empty(first_string(page, "url", "originalUrl")), masked);
    result.masked = result.masked > UINT64_MAX - masked ? UINT64_MAX : result.masked + masked;
    std::string status;
    if (const JsonValue* value = page.member("status")) {
      if (value->is_string()) {
        status = value->string;
      } else {
        summary_kit::append_compact_json(status, *value);
      }
    }
    std::string mime = string_or_empty(first_string(page, "mime", "mimeType"));
    std::string title = string_or_empty(summary_kit::string_member(page, "title"));
    std::string time = string_or_empty(first_string(page, "timestamp", "ts"));
    result.rows.push_back({truncate_text_2mib(label), truncate_text_2mib(url),
                           truncate_text_2mib(join_present(std::move(status), " ", std::move(mime))),
                           truncate_text_2mib(join_present(std::move(title), " @ ", std::move(time)))});
  }
  return result;
}

ConvertResult convert_wacz(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kMaxWaczInput), "WACZ input"));
  return mail::convert_wacz_bytes(std::move(bytes), options, sink);
}

ConvertResult mail::convert_wacz_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  if (bytes.size() >= sizeof kCompoundFileSignature &&
      std::memcmp(bytes.data(), kCompoundFileSignature, sizeof kCompoundFileSignature) == 0) {
    return ConvertError::unsupported(std::string(kCompoundFileMessage));
  }
  auto opened = open_opc_package_bytes(std::move(bytes), std::min(options.max_zip_entry_bytes, kMaxWaczEntry));
  if (!opened.ok()) return in_context("invalid WACZ ZIP package", opened.error());
  const OpcPackage& package = *opened;

  LQ_ASSIGN_OR_RETURN(const std::string manifest_text,
                      read_wacz_entry(package, "datapackage.json", kMaxWaczManifest, "WACZ manifest is unreadable"));
  if (const std::optional<std::string> fault = utf8_error_text(manifest_text)) {
    return ConvertError::invalid("WACZ manifest must be UTF-8 JSON: " + *fault);
  }
  LQ_ASSIGN_OR_RETURN(const JsonValue manifest,
                      parse_json_under_budget(manifest_text, kWaczManifestBudget, "invalid WACZ datapackage.json: "));
  LQ_ASSIGN_OR_RETURN(const std::string page_list, read_wacz_entry(package, "pages/pages.jsonl", kMaxWaczPageList,
                                                                   "WACZ pages metadata is unreadable"));
  LQ_ASSIGN_OR_RETURN(WaczPages pages, parse_wacz_pages(page_list));
  // A list of its header alone is an archive without pages, shown with a count of 0; a list
  // without any object line is no page list.
  if (pages.pages == 0 && !pages.header) {
    return ConvertError::invalid("WACZ pages/pages.jsonl contains no page records");
  }

  const std::string* title = summary_kit::string_member(manifest, "title");
  const std::string* description = summary_kit::string_member(manifest, "description");
  const JsonValue* resources = manifest.member("resources");
  const bool listed = resources != nullptr && resources->is_array();
  const std::uint64_t resource_count = listed ? resources->elements.size() : 0;
  const std::uint64_t warc_count = listed ? count_warc_resources(resources->elements) : 0;

  Warnings warnings{
      "WACZ archive WARC payloads, CDXJ indexes, headers, cookies, scripts and replay resources are not opened or "
      "executed",
      "WACZ page URLs are displayed only and are never fetched or replayed"};
  if (pages.masked != 0) {
    warnings.push_back(std::to_string(pages.masked) + " WACZ page URL query value(s) were masked");
  }
  std::vector<std::string> lines{"Pages: " + std::to_string(pages.pages),
                                 "Manifest resources: " + std::to_string(resource_count)};
  if (warc_count != 0) lines.push_back("WARC resources: " + std::to_string(warc_count));
  if (title != nullptr && !title->empty()) lines.push_back("Title: " + *title);
  if (pages.list_title && !pages.list_title->empty()) lines.push_back("Page list: " + *pages.list_title);
  if (description != nullptr && !description->empty()) {
    lines.push_back("Description: " + truncate_text_2mib(*description));
  }
  // Cells wrap so that long page URLs stay readable instead of ending in an ellipsis.
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "WACZ web archive", lines, {"Page", "URL", "Status / MIME", "Title / time"}, std::move(pages.rows), true);
  FormatNotice notice(
      sink, std::string("wacz"), std::string("WACZ web archive"), LabelRule::WhenTitleEmpty,
      std::string("WACZ manifest and page metadata are rendered safely; archive payloads are not replayed"), warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  return warnings;
}

}  // namespace lq
