// Two read-only passes over an HTML document: the list of its image sources (taken before
// the images are embedded) and the base URI of its head.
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

Result<ImageSourceScan> scan_html_image_sources(std::string_view normalized_text, std::uint64_t max_events,
                                                std::uint64_t max_sources) {
  ImageSourceScan scan;
  html::HtmlEventReader reader(normalized_text, max_events, kScanLimitPrefix);
  while (true) {
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent e, reader.next());
    if (e.kind == xml::XmlEventKind::Eof) return scan;
    // No skipping here: images inside scripts, templates and the like are listed too.
    if (!e.is_tag() || !is_tag_named(e.tag, "img")) continue;
    std::optional<std::pair<std::string, bool>> picked = html::pick_image_source(e.tag);
    if (!picked || trim_unicode_white_space(picked->first).empty()) continue;
    if (scan.sources.size() < max_sources) {
      scan.sources.push_back(std::move(picked->first));
    } else {
      scan.truncated = true;
    }
  }
}

Result<std::optional<std::string>> find_html_base_href(std::string_view text, std::uint64_t max_events) {
  LQ_ASSIGN_OR_RETURN(std::string tagged, html::normalize_html_tags(text, kBaseScanByteLimit));
  LQ_ASSIGN_OR_RETURN(const std::string normalized, html::escape_stray_ampersands(tagged, kBaseScanByteLimit));
  tagged = std::string();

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

}  // namespace lq
