// Inline images of MIME messages: the PNG and JPEG parts that the HTML body may name by
// Content-ID or Content-Location become data URIs in the image map handed to the HTML
// reader, each checked for type, signature, size and pixels before it is encoded. In MHTML
// mode the RFC 2557 base URLs of the parts are derived too. Nothing is fetched.
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/text_utf8.hpp"
#include "base/url_reference.hpp"
#include "mail/internal.hpp"

namespace lq::mail {
namespace {

constexpr std::uint64_t kMaxImageBytes = 8388608;
constexpr std::uint64_t kMaxImagePixels = 40000000;
constexpr std::uint64_t kMaxTotalPixels = 100000000;
constexpr std::uint64_t kMaxTotalImageBytes = 33554432;
constexpr std::uint64_t kMaxTotalDataUri = 50331648;

constexpr std::string_view kPixelNotice = "MIME CID image exceeded the pixel limit and was omitted";
constexpr std::string_view kBaseNotice = "invalid or overlong MIME Content-Base/Location URI was ignored";
constexpr std::string_view kLocationNotice = "invalid or overlong MIME Content-Location URI was ignored";

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

void add_notice(std::vector<std::string>& list, std::string_view text) { add_warning_to_list(list, text); }

bool is_related(const mime::MimePart& part) {
  const mime::ContentType* ct = part.content_type();
  return ct != nullptr && ct->is("multipart", "related");
}

// Parts nested in any multipart/related that encloses the HTML part.
std::unordered_set<std::uint32_t> related_scope(const std::vector<mime::MimePart>& parts, std::uint32_t html) {
  std::unordered_set<std::uint32_t> scope;
  if (html >= parts.size()) return scope;
  std::vector<std::uint32_t> parent(parts.size(), UINT32_MAX);
  for (std::uint32_t i = 0; i < parts.size(); ++i) {
    for (const std::uint32_t child : parts[i].children) {
      if (child < parts.size()) parent[child] = i;
    }
  }
  std::size_t guard = 0;
  for (std::uint32_t at = parent[html]; at != UINT32_MAX && guard < parts.size(); at = parent[at], ++guard) {
    if (!is_related(parts[at])) continue;
    std::vector<std::uint32_t> stack(parts[at].children.begin(), parts[at].children.end());
    while (!stack.empty()) {
      const std::uint32_t p = stack.back();
      stack.pop_back();
      if (p >= parts.size() || !scope.insert(p).second) continue;
      stack.insert(stack.end(), parts[p].children.begin(), parts[p].children.end());
    }
  }
  return scope;
}

struct PartBases {
  std::vector<std::string> inherited;
  std::vector<std::string> own;
};

// RFC 2557 bases: each part's own base is its Content-Base (first) or Content-Location
// (last) resolved against the base its parent hands down.
PartBases part_bases(const std::vector<mime::MimePart>& parts, std::vector<std::string>& warnings) {
  const std::string root = "thismessage:/";
  PartBases bases{std::vector<std::string>(parts.size(), root), std::vector<std::string>(parts.size(), root)};
  if (parts.empty()) return bases;
  std::vector<std::pair<std::uint32_t, std::string>> stack{{0, root}};
  std::vector<bool> seen(parts.size(), false);
  while (!stack.empty()) {
    auto [index, inherited] = std::move(stack.back());
    stack.pop_back();
    if (index >= parts.size() || seen[index]) continue;
    seen[index] = true;
    const mime::MimePart& part = parts[index];
    bases.inherited[index] = inherited;
    std::string own = inherited;
    const std::string* value = nullptr;
    for (const mime::Header& h : part.headers) {
      if (!equals_ascii_ci(h.name, "Content-Base")) continue;
      if (const auto* text = std::get_if<std::string>(&h.value)) {
        value = text;
      } else if (const auto* list = std::get_if<mime::TextList>(&h.value); list != nullptr && !list->empty()) {
        value = &list->back();
      }
      if (value != nullptr) break;
    }
    if (value == nullptr) value = part.last_text("Content-Location");
    if (value != nullptr) {
      std::optional<std::string> resolved = resolve_url_reference(inherited, *value);
      if (resolved) resolved = parse_absolute_url(*resolved);
      if (resolved) {
        own = *resolved;
      } else {
        add_notice(warnings, kBaseNotice);
      }
    }
    bases.own[index] = own;
    // Children in their listed order: pushed in reverse so the first is visited first.
    for (auto it = part.children.rbegin(); it != part.children.rend(); ++it) stack.emplace_back(*it, own);
  }
  return bases;
}

std::optional<std::string_view> image_mime_type(const mime::ContentType& ct) {
  if (!ct.subtype) return std::nullopt;
  const std::string sub = ascii_lower(*ct.subtype);
  if (sub == "png") return "image/png";
  if (sub == "jpg" || sub == "jpeg") return "image/jpeg";
  return std::nullopt;
}

bool signature_matches(std::string_view bytes, std::string_view mime) {
  if (mime == "image/png") return bytes.size() >= 8 && bytes.starts_with("\x89PNG\r\n\x1A\n");
  return bytes.size() >= 3 && bytes.starts_with("\xFF\xD8\xFF");
}

}  // namespace

MimeImageSet resolve_mime_images(const std::vector<mime::MimePart>& parts, std::uint32_t html_part,
                                 MimeImageMode mode) {
  MimeImageSet set;
  const std::unordered_set<std::uint32_t> scope = related_scope(parts, html_part);
  PartBases bases;
  if (mode == MimeImageMode::Mhtml) {
    bases = part_bases(parts, set.warnings);
    set.base_url = html_part < parts.size() ? bases.own[html_part] : std::string("thismessage:/");
  }
  std::uint64_t pixel_total = 0;
  std::uint64_t byte_total = 0;
  std::uint64_t uri_total = 0;
  for (std::uint32_t index = 0; index < parts.size(); ++index) {
    const mime::MimePart& part = parts[index];
    const mime::ContentType* ct = part.content_type();
    if (ct == nullptr || !equals_ascii_ci(ct->type, "image")) continue;
    std::vector<std::string> labels;
    auto add_label = [&](std::string label) {
      if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(std::move(label));
    };
    if (const std::string* id = part.last_text("Content-ID")) {
      std::string label = normalize_content_id(*id);
      if (!label.empty()) add_label(std::move(label));
    }
    if (const std::string* location = part.last_text("Content-Location")) {
      const std::string_view trimmed = trim_unicode_white_space(*location);
      if (!trimmed.empty() && !starts_with_ascii_ci(trimmed, "cid:")) {
        if (scope.contains(index)) {
          add_label(std::string(trimmed));
          if (mode == MimeImageMode::Mhtml) {
            if (std::optional<std::string> resolved = resolve_url_reference(bases.inherited[index], trimmed)) {
              add_label(std::move(*resolved));
            } else {
              add_notice(set.warnings, kLocationNotice);
            }
          }
        } else {
          add_notice(set.warnings, "MIME Content-Location image outside the HTML multipart/related scope was ignored");
        }
      }
    }
    if (labels.empty()) continue;
    const std::optional<std::string_view> mime_type = image_mime_type(*ct);
    if (!mime_type) {
      add_notice(set.warnings, "unsupported MIME CID image type was omitted");
      continue;
    }
    const std::string& bytes = part.bytes;
    if (bytes.size() > kMaxImageBytes) {
      add_notice(set.warnings, "MIME CID image exceeds the 8388608-byte limit and was omitted");
      continue;
    }
    if (!signature_matches(bytes, *mime_type)) {
      add_notice(set.warnings, "MIME CID image bytes did not match their declared type");
      continue;
    }
    const auto dims = probe_image_dimensions(bytes, *mime_type);
    if (!dims) {
      add_notice(set.warnings, "malformed MIME CID image was omitted");
      continue;
    }
    const std::uint64_t pixels = std::uint64_t{dims->first} * dims->second;
    if (dims->first == 0 || dims->second == 0 || pixels > kMaxImagePixels ||
        saturating_add(pixel_total, pixels) > kMaxTotalPixels) {
      add_notice(set.warnings, kPixelNotice);
      continue;
    }
    if (saturating_add(byte_total, bytes.size()) > kMaxTotalImageBytes) {
      add_notice(set.warnings, "MIME Content-ID/Location images exceeded the total embedded image-byte budget");
      continue;
    }
    std::string uri = "data:" + std::string(*mime_type) + ";base64,";
    uri.reserve(uri.size() + (bytes.size() + 2) / 3 * 4);
    append_base64(uri, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    bool inserted = false;
    for (std::string& label : labels) {
      if (set.images.contains(label)) {
        add_notice(set.warnings, "duplicate MIME image reference label was omitted");
      } else if (saturating_add(uri_total, uri.size()) > kMaxTotalDataUri) {
        add_notice(set.warnings, "MIME Content-ID/Location images exceeded the total embedded data-URI budget");
      } else {
        set.label_parts.emplace(label, index);
        set.images.emplace(std::move(label), EmbeddedImage{uri, dims->first, dims->second});
        uri_total = saturating_add(uri_total, uri.size());
        inserted = true;
      }
    }
    if (inserted) {
      pixel_total = saturating_add(pixel_total, pixels);
      byte_total = saturating_add(byte_total, bytes.size());
      ++set.embedded_parts;
    }
  }
  return set;
}

}  // namespace lq::mail
