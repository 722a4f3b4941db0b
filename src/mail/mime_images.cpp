// Inline images of MIME messages: the PNG and JPEG parts that the HTML body may name by
// Content-ID or Content-Location become data URIs in the image map handed to the HTML
// reader, each checked for type, signature, size and pixels before it is encoded. In MHTML
// mode the RFC 2557 base URLs of the parts are derived too. Nothing is fetched.
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/text_utf8.hpp"
#include "base/url_reference.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/png/png_metadata.hpp"
#include "mail/internal.hpp"

namespace lq::mail {
namespace {

// The limit for one image part as it lies in the message, 8 MiB. The notice for
// MimeImageRefusal::Size spells the number out and must change with it.
constexpr std::uint64_t kMaxImageBytes = 8388608;
constexpr std::uint64_t kMaxImagePixels = 40000000;
// These three limits cover all the images of one message together and are checked against
// MimeImageBudget. The data URI limit counts base64 text, about a third larger than the bytes it
// encodes.
constexpr std::uint64_t kMaxTotalPixels = 100000000;
constexpr std::uint64_t kMaxTotalImageBytes = 33554432;
constexpr std::uint64_t kMaxTotalDataUri = 50331648;
// The style sheet parts of one message read for the drawings they hide, together.
constexpr std::uint64_t kMaxTotalStyleSheetBytes = 8388608;

constexpr std::string_view kPixelNotice = "MIME CID image exceeded the pixel limit and was omitted";
constexpr std::string_view kBaseNotice = "invalid or overlong MIME Content-Base/Location URI was ignored";
constexpr std::string_view kLocationNotice = "invalid or overlong MIME Content-Location URI was ignored";

// Stops at the largest value instead of wrapping, so an overflowing sum still fails the comparison
// with its limit.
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
  // The climb takes at most as many steps as there are parts, so it ends even if the child lists
  // form a loop.
  for (std::uint32_t at = parent[html]; at != UINT32_MAX && guard < parts.size(); at = parent[at], ++guard) {
    if (!is_related(parts[at])) continue;
    std::vector<std::uint32_t> stack(parts[at].children.begin(), parts[at].children.end());
    while (!stack.empty()) {
      const std::uint32_t p = stack.back();
      stack.pop_back();
      // A part already in the set is not opened again, which saves work for nested related parts
      // and ends loops among the children.
      if (p >= parts.size() || !scope.insert(p).second) continue;
      stack.insert(stack.end(), parts[p].children.begin(), parts[p].children.end());
    }
  }
  return scope;
}

// Both lists are indexed by part number. `inherited` is the base a part's own headers are resolved
// against, and `own` is what it passes to its children.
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
    // The entry is moved out before pop_back destroys it.
    auto [index, inherited] = std::move(stack.back());
    stack.pop_back();
    if (index >= parts.size() || seen[index]) continue;
    seen[index] = true;
    const mime::MimePart& part = parts[index];
    bases.inherited[index] = inherited;
    // Stays in force when the part names no base or names one that cannot be used.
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
      // A resolved reference must also parse as an absolute URL; otherwise the inherited base is
      // kept and a notice is added.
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

// Accepts the two formats handled here and gives the fixed name used in the data URI, so "jpg"
// becomes "image/jpeg". The views refer to string literals and stay valid.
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

const char* cid_refusal_notice(MimeImageRefusal refusal) {
  switch (refusal) {
    case MimeImageRefusal::Type: return "unsupported MIME CID image type was omitted";
    case MimeImageRefusal::Size: return "MIME CID image exceeds the 8388608-byte limit and was omitted";
    case MimeImageRefusal::Signature: return "MIME CID image bytes did not match their declared type";
    case MimeImageRefusal::Malformed: return "malformed MIME CID image was omitted";
    // Works as a C string only because the constant views a whole literal, which ends in a zero
    // byte.
    case MimeImageRefusal::Pixels: return kPixelNotice.data();
    case MimeImageRefusal::Bytes:
      return "MIME Content-ID/Location images exceeded the total embedded image-byte budget";
    case MimeImageRefusal::None: break;
  }
  return "";
}

}  // namespace

// Checks one part and, if it passes, builds its data URI. The budget is only read here, so the
// caller has to charge it once the image is really used. After a refusal only `refusal`, and
// perhaps `pixels`, is filled in.
PreparedMimeImage prepare_mime_image(const mime::MimePart& part, const MimeImageBudget& budget) {
  PreparedMimeImage out;
  const mime::ContentType* ct = part.content_type();
  const std::optional<std::string_view> mime_type =
      ct != nullptr && equals_ascii_ci(ct->type, "image") ? image_mime_type(*ct) : std::nullopt;
  std::string_view bytes = part.bytes;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> dims;
  // The tests run from cheap to costly, and each relies on those before it: the dimensions are
  // probed only for bytes of acceptable size with the right signature, and full JPEG work starts
  // only after the pixel limits hold.
  if (!mime_type) {
    out.refusal = MimeImageRefusal::Type;
  } else if (bytes.size() > kMaxImageBytes) {
    out.refusal = MimeImageRefusal::Size;
  } else if (!signature_matches(bytes, *mime_type)) {
    out.refusal = MimeImageRefusal::Signature;
  } else if (dims = probe_image_dimensions(bytes, *mime_type); !dims) {
    out.refusal = MimeImageRefusal::Malformed;
  } else {
    // Widened to 64 bits first, as the product of two 32-bit sizes may not fit 32 bits.
    out.pixels = std::uint64_t{dims->first} * dims->second;
    if (dims->first == 0 || dims->second == 0 || out.pixels > kMaxImagePixels ||
        saturating_add(budget.pixels, out.pixels) > kMaxTotalPixels) {
      out.refusal = MimeImageRefusal::Pixels;
    } else if (saturating_add(budget.bytes, bytes.size()) > kMaxTotalImageBytes) {
      out.refusal = MimeImageRefusal::Bytes;
    }
  }
  if (out.refusal != MimeImageRefusal::None) return out;
  // A JPEG is carried as the shared JPEG path keeps it: without its metadata when it decodes
  // in full, what decoded encoded again otherwise; its orientation turns it.
  std::optional<jpeg::PageJpeg> kept;
  if (*mime_type == "image/jpeg") {
    Result<jpeg::PageJpeg> page_jpeg = jpeg::jpeg_for_page(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, "MIME image part", kMaxImagePixels);
    if (!page_jpeg.ok()) {
      out.refusal = MimeImageRefusal::Malformed;
      return out;
    }
    kept = std::move(*page_jpeg);
    bytes = std::string_view(reinterpret_cast<const char*>(kept->bytes.data()), kept->bytes.size());
    // The shown size replaces the probed one, so that width and height agree with the image after
    // its orientation is applied. out.pixels keeps the probed count.
    dims = std::pair(jpeg::shown_width(*kept), jpeg::shown_height(*kept));
    out.notice = std::move(kept->notice);
  }
  std::string uri = "data:" + std::string(*mime_type) + ";base64,";
  // Base64 makes four characters of every three bytes begun: 10 bytes need (10 + 2) / 3 * 4 = 16.
  uri.reserve(uri.size() + (bytes.size() + 2) / 3 * 4);
  png::append_picture_base64(uri, bytes);
  // Orientation 1 means upright, which a PNG is taken to be.
  out.image = EmbeddedImage{std::move(uri), dims->first, dims->second, kept ? kept->orientation : std::uint16_t{1}};
  return out;
}

// Books an image prepared by prepare_mime_image. If its URI would pass the total, it returns false
// and leaves the budget untouched. Pixels and bytes are added without a test, since
// prepare_mime_image has compared them with the limits; the budget must therefore not grow between
// the two calls.
bool charge_mime_image(const PreparedMimeImage& image, std::uint64_t part_bytes, MimeImageBudget& budget) {
  if (saturating_add(budget.uri, image.image.data_uri.size()) > kMaxTotalDataUri) return false;
  budget.uri = saturating_add(budget.uri, image.image.data_uri.size());
  budget.pixels = saturating_add(budget.pixels, image.pixels);
  budget.bytes = saturating_add(budget.bytes, part_bytes);
  return true;
}

namespace {

// The labels a part is named by: its Content-ID, and its Content-Location (as written, and
// in MHTML resolved against its base) when it lies in the HTML part's related scope; with
// `warnings`, a location that cannot be used is told there.
std::vector<std::string> part_labels(const mime::MimePart& part, std::uint32_t index,
                                     const std::unordered_set<std::uint32_t>& scope, const PartBases& bases,
                                     MimeImageMode mode, std::vector<std::string>* warnings) {
  std::vector<std::string> labels;
  auto add_label = [&](std::string label) {
    // The written and the resolved location are often equal; adding the label once keeps the part
    // from being reported as a duplicate of itself.
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(std::move(label));
  };
  if (const std::string* id = part.last_text("Content-ID")) {
    std::string label = normalize_content_id(*id);
    if (!label.empty()) add_label(std::move(label));
  }
  const std::string* location = part.last_text("Content-Location");
  const std::string_view trimmed = location ? trim_unicode_white_space(*location) : std::string_view();
  // A location that starts with "cid:" gives no label of its own. The Content-ID label, if there
  // was one, is already in the list.
  if (trimmed.empty() || starts_with_ascii_ci(trimmed, "cid:")) return labels;
  // Only the location is bound to the related scope; a Content-ID counts wherever the part lies.
  if (!scope.contains(index)) {
    if (warnings)
      add_notice(*warnings, "MIME Content-Location image outside the HTML multipart/related scope was ignored");
    return labels;
  }
  add_label(std::string(trimmed));
  if (mode == MimeImageMode::Mhtml) {
    // Uses the inherited base, because the part's own base may itself come from this very
    // location. The bases are filled in MHTML mode only, so the index must not be used outside
    // this branch.
    if (std::optional<std::string> resolved = resolve_url_reference(bases.inherited[index], trimmed)) {
      add_label(std::move(*resolved));
    } else if (warnings) {
      add_notice(*warnings, kLocationNotice);
    }
  }
  return labels;
}

// A style sheet part under its labels, when it is UTF-8 text within the per-sheet limit and
// the set's sheets stay within their total.
void add_style_sheet(MimeImageSet& set, const mime::MimePart& part, std::vector<std::string> labels) {
  const std::string& text = part.text.empty() ? part.bytes : part.text;
  if (labels.empty() || text.size() > kMaxLinkedStyleSheetBytes || !is_valid_utf8(text) ||
      text.size() > kMaxTotalStyleSheetBytes - std::min(set.style_sheet_bytes, kMaxTotalStyleSheetBytes)) {
    return;
  }
  // Counted once per part, however many labels share the sheet.
  set.style_sheet_bytes += text.size();
  const SharedText sheet(text);
  for (std::string& label : labels) set.style_sheets.emplace(std::move(label), sheet);
}

}  // namespace

// Goes through the parts in order and files each usable image under all of its labels, so the
// first part to claim a label keeps it. An image that fails costs a notice and not the message.
// For an HTML index out of range the related scope is empty, and images are then found by
// Content-ID alone.
MimeImageSet resolve_mime_images(const std::vector<mime::MimePart>& parts, std::uint32_t html_part,
                                 MimeImageMode mode) {
  MimeImageSet set;
  const std::unordered_set<std::uint32_t> scope = related_scope(parts, html_part);
  PartBases bases;
  if (mode == MimeImageMode::Mhtml) {
    bases = part_bases(parts, set.warnings);
    set.base_url = html_part < parts.size() ? bases.own[html_part] : std::string("thismessage:/");
  }
  for (std::uint32_t index = 0; index < parts.size(); ++index) {
    const mime::MimePart& part = parts[index];
    const mime::ContentType* ct = part.content_type();
    if (ct != nullptr && ct->is("text", "css")) {
      // Passes no warnings list, so a style sheet with an unusable location is left out silently;
      // the notices speak of images.
      add_style_sheet(set, part, part_labels(part, index, scope, bases, mode, nullptr));
      continue;
    }
    if (ct == nullptr || !equals_ascii_ci(ct->type, "image")) continue;
    std::vector<std::string> labels = part_labels(part, index, scope, bases, mode, &set.warnings);
    // An image nothing can refer to is not decoded and uses none of the budget.
    if (labels.empty()) continue;
    const PreparedMimeImage prepared = prepare_mime_image(part, set.budget);
    if (prepared.refusal != MimeImageRefusal::None) {
      add_notice(set.warnings, cid_refusal_notice(prepared.refusal));
      continue;
    }
    if (prepared.notice) add_notice(set.warnings, *prepared.notice);
    const std::string& uri = prepared.image.data_uri;
    const std::uint64_t pixels = prepared.pixels;
    const std::pair<std::uint32_t, std::uint32_t> size{prepared.image.width, prepared.image.height};
    bool inserted = false;
    for (std::string& label : labels) {
      if (set.images.contains(label)) {
        add_notice(set.warnings, "duplicate MIME image reference label was omitted");
      } else if (saturating_add(set.budget.uri, uri.size()) > kMaxTotalDataUri) {
        add_notice(set.warnings, "MIME Content-ID/Location images exceeded the total embedded data-URI budget");
      } else {
        // Has to come before the next statement, which moves the label away.
        set.label_parts.emplace(label, index);
        set.images.emplace(std::move(label), EmbeddedImage{uri, size.first, size.second, prepared.image.orientation});
        set.budget.uri = saturating_add(set.budget.uri, uri.size());
        inserted = true;
      }
    }
    // Pixels and source bytes are charged once per part, and only if at least one label was
    // placed. The next part is then measured against the updated budget.
    if (inserted) {
      set.budget.pixels = saturating_add(set.budget.pixels, pixels);
      set.budget.bytes = saturating_add(set.budget.bytes, part.bytes.size());
      ++set.embedded_parts;
    }
  }
  return set;
}

}  // namespace lq::mail
