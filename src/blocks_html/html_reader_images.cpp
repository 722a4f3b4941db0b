// Images of the HTML reader. Only images that the caller embedded beforehand (its map from
// a reference to a data URI) are drawn; every other source is left out with a notice, and
// its alternative text stands in for it.
#include "base/text_utf8.hpp"
#include "base/url_reference.hpp"
#include "blocks_html/internal.hpp"

namespace lq::html {
namespace {

constexpr std::string_view kContentIdScheme = "cid:";
constexpr std::string_view kDefaultAlt = "Embedded HTML image";

// Each '%' followed by two hexadecimal digits becomes that byte; any other '%' stays.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = ascii_hex_value(text[i + 1]);
      const int lo = ascii_hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The content id named by a "cid:" source, or nothing when it does not name a usable one.
std::optional<std::string> content_id(std::string_view source) {
  if (source.size() < kContentIdScheme.size() ||
      !equals_ascii_ci(source.substr(0, kContentIdScheme.size()), kContentIdScheme)) {
    return std::nullopt;
  }
  std::string_view id = trim_unicode_white_space(source.substr(kContentIdScheme.size()));
  while (!id.empty() && (id.front() == '<' || id.front() == '>')) id.remove_prefix(1);
  while (!id.empty() && (id.back() == '<' || id.back() == '>')) id.remove_suffix(1);
  std::string decoded = percent_decode(id);
  if (decoded.empty() || !is_valid_utf8(decoded)) return std::nullopt;
  return decoded;
}

}  // namespace

const std::pair<const std::string, EmbeddedImage>* HtmlReaderState::find_image(const std::string& source) const {
  return find_reference(images_, source);
}

template <class Map>
const typename Map::value_type* HtmlReaderState::find_reference(const Map& map, const std::string& source) const {
  if (std::optional<std::string> cid = content_id(source)) {
    const auto it = map.find(*cid);
    return it == map.end() ? nullptr : &*it;
  }
  const auto it = map.find(source);
  if (it != map.end()) return &*it;
  // A source missing from the map is resolved against the base URL and looked up once more.
  if (!base_url_) return nullptr;
  const std::optional<std::string> resolved = resolve_url_reference(*base_url_, source);
  if (!resolved) return nullptr;
  const auto again = map.find(*resolved);
  return again == map.end() ? nullptr : &*again;
}

// A style sheet linked from the head or the body (never from a template, script or
// noscript) that the document carries, found as an image is.
void HtmlReaderState::on_link(const xml::XmlTag& tag) {
  if (style_sheets_.empty() || (skip_depth_ != 0 && !(in_head_ && skip_depth_ == 1))) return;
  const std::optional<std::string> href = linked_style_sheet(tag);
  if (!href) return;
  if (const auto* found = find_reference(style_sheets_, *href)) add_page_css(found->second.str());
}

void HtmlReaderState::on_image(const xml::XmlTag& tag) {
  if (image_count_ < UINT64_MAX) ++image_count_;
  if (image_count_ > kMaxImageElements) {
    add_notice(kImageLimitNotice);
    return;
  }
  std::string source;
  bool from_srcset = false;
  if (auto picked = pick_image_source(tag)) {
    source = std::move(picked->first);
    from_srcset = picked->second;
  }
  const std::string alt = html_attr_value(tag, "alt").value_or(std::string());
  if (from_srcset) add_notice(kSrcsetNotice);

  const auto* found = find_image(source);
  if (found) {
    const EmbeddedImage& image = found->second;
    if (in_cell()) {
      if (!alt.empty()) cell_text_ += "[Image: " + alt + "]";
      add_notice(kCellImageNotice);
    } else if (in_table_) {
      add_notice(kTableImageNotice);
    } else if (charge_images_ && !charge_embedded_image(image, budget_, warnings_)) {
      if (!alt.empty()) paragraph_text_ += "[Image: " + alt + "]";
    } else {
      flush_paragraph();
      blocks_.push_back(DocumentBlock{image_block(image, alt.empty() ? std::string(kDefaultAlt) : alt)});
      used_image_keys_.insert(found->first);
    }
    return;
  }
  add_notice(kUnresolvedImageNotice);
  if (alt.empty()) return;
  if (in_cell()) {
    cell_text_ += "[Image: " + alt + "]";
  } else if (!in_table_) {
    flush_paragraph();
    blocks_.push_back(DocumentBlock{DocumentBlock::Paragraph{"[Image omitted: " + alt + "]"}});
  }
}

}  // namespace lq::html
