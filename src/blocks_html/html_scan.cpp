// Two read-only passes over an HTML document: the list of its image sources and linked style
// sheets (taken before the images are embedded), of normalised text or of a document read as
// the reader reads it, and the base URI of its head.
#include <algorithm>

#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "blocks_html/internal.hpp"

namespace lq {
namespace {

constexpr std::string_view kScanLimitPrefix = "HTML image source scan exceeds ";
constexpr std::string_view kBaseLimitPrefix = "HTML base URI scan exceeds ";
// Normalised copies made for the base URI scan are bounded on their own.
constexpr std::uint64_t kBaseScanByteLimit = 67108864;

bool is_tag_named(const xml::XmlTag& tag, std::string_view name) {
  return equals_ascii_ci(html::local_name(tag.name), name);
}

}  // namespace

std::optional<std::string> html::linked_style_sheet(const xml::XmlTag& tag) {
  const std::optional<std::string> rel = html::html_attr_value(tag, "rel");
  if (!rel) return std::nullopt;
  bool sheet = false;
  for (const std::string_view word : split_unicode_words(*rel)) {
    if (equals_ascii_ci(word, "alternate")) return std::nullopt;
    sheet = sheet || equals_ascii_ci(word, "stylesheet");
  }
  std::optional<std::string> href = html::html_attr_value(tag, "href");
  if (!sheet || !href || trim_unicode_white_space(*href).empty()) return std::nullopt;
  return std::string(trim_unicode_white_space(*href));
}

Result<ImageSourceScan> scan_html_image_sources(std::string_view normalized_text, std::uint64_t max_events,
                                                std::uint64_t max_sources) {
  ImageSourceScan scan;
  html::HtmlEventReader reader(normalized_text, max_events, kScanLimitPrefix);
  while (true) {
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent e, reader.next());
    if (e.kind == xml::XmlEventKind::Eof) return scan;
    // No skipping here: images inside scripts, templates and the like are listed too.
    if (!e.is_tag()) continue;
    std::optional<std::pair<std::string, bool>> picked;
    if (is_tag_named(e.tag, "img")) {
      picked = html::pick_image_source(e.tag);
    } else if (is_tag_named(e.tag, "image")) {
      // An inline drawing's picture (href or xlink:href) is drawn as an <img> of the page is.
      if (std::optional<std::string> href = html::html_attr_value(e.tag, "href"); href && !href->starts_with('#')) {
        picked.emplace(std::move(*href), false);
      }
    }
    if (is_tag_named(e.tag, "link")) {
      if (std::optional<std::string> href = html::linked_style_sheet(e.tag);
          href && scan.style_sheets.size() < kMaxLinkedStyleSheets &&
          std::find(scan.style_sheets.begin(), scan.style_sheets.end(), *href) == scan.style_sheets.end()) {
        scan.style_sheets.push_back(std::move(*href));
      }
      continue;
    }
    if (!picked || trim_unicode_white_space(picked->first).empty()) continue;
    if (scan.sources.size() < max_sources) {
      scan.sources.push_back(std::move(picked->first));
    } else {
      scan.truncated = true;
    }
  }
}

Result<ImageSourceScan> find_html_image_sources(std::string_view text, std::uint64_t max_events,
                                                std::uint64_t max_bytes, std::uint64_t max_sources) {
  Result<ImageSourceScan> found = [&]() -> Result<ImageSourceScan> {
    LQ_ASSIGN_OR_RETURN(const std::string normalized, html::normalize_html(text, max_bytes));
    return scan_html_image_sources(normalized, max_events, max_sources);
  }();
  if (found.ok() || !html::is_html_syntax_refusal(found.error())) return found;
  // Tag soup: the images as the reader will find them.
  LQ_ASSIGN_OR_RETURN(const html::RepairedHtml repaired, html::repair_html(text, max_bytes));
  LQ_ASSIGN_OR_RETURN(const std::string normalized, html::normalize_html(repaired.text, max_bytes));
  return scan_html_image_sources(normalized, max_events, max_sources);
}

namespace {

// The first usable base href of the head of an already normalised document.
Result<std::optional<std::string>> base_href_in(std::string_view normalized, std::uint64_t max_events) {
  bool before_body = true;
  bool head_closed = false;
  std::uint64_t template_depth = 0;
  html::HtmlEventReader reader(normalized, max_events, kBaseLimitPrefix);
  while (true) {
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent e, reader.next());
    if (e.kind == xml::XmlEventKind::Eof) return std::optional<std::string>();
    if (e.is_tag()) {
      if (is_tag_named(e.tag, "template")) {
        if (template_depth < UINT64_MAX) ++template_depth;
      } else if (is_tag_named(e.tag, "head")) {
        head_closed = false;
      } else if (is_tag_named(e.tag, "body")) {
        before_body = false;
      } else if (is_tag_named(e.tag, "base") && before_body && !head_closed && template_depth == 0) {
        if (std::optional<std::string> href = html::html_attr_value(e.tag, "href")) {
          const std::string_view trimmed = trim_unicode_white_space(*href);
          if (!trimmed.empty()) return std::optional<std::string>(std::string(trimmed));
        }
      }
    } else if (e.kind == xml::XmlEventKind::End) {
      if (is_tag_named(e.tag, "body")) {
        before_body = false;
      } else if (is_tag_named(e.tag, "head")) {
        head_closed = true;
      } else if (is_tag_named(e.tag, "template") && template_depth > 0) {
        --template_depth;
      }
    }
  }
}

}  // namespace

Result<std::optional<std::string>> find_html_base_href(std::string_view text, std::uint64_t max_events) {
  Result<std::optional<std::string>> found = [&]() -> Result<std::optional<std::string>> {
    LQ_ASSIGN_OR_RETURN(const std::string normalized, html::normalize_html(text, kBaseScanByteLimit));
    return base_href_in(normalized, max_events);
  }();
  if (found.ok() || !html::is_html_syntax_refusal(found.error())) return found;
  // Tag soup: the head as a browser reads it, as the reader will read the body.
  LQ_ASSIGN_OR_RETURN(const html::RepairedHtml repaired, html::repair_html(text, kBaseScanByteLimit));
  LQ_ASSIGN_OR_RETURN(const std::string normalized, html::normalize_html(repaired.text, kBaseScanByteLimit));
  return base_href_in(normalized, max_events);
}

}  // namespace lq
