// Embedded pictures of draw.io cells. Only data URIs are drawn; a link is never followed,
// and every picture that cannot be drawn leaves one warning per distinct text on the page.
// Embedded SVG passes the sanitizer before it is used.
#include <algorithm>
#include <array>
#include <variant>

#include "base/base64.hpp"
#include "base/text_utf8.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/jpeg/picture_orientation.hpp"
#include "codec/png/png_metadata.hpp"
#include "drawio/internal.hpp"
#include "svg/svg_sanitizer.hpp"

namespace lq::drawio {

namespace {

constexpr std::string_view kDrawnWithout = "; the shape is drawn without it";

// Matches the declared media type exactly and returns the spelling written into the href; only
// image/jpg changes, to image/jpeg. A type in other letter case, or with a parameter left on it,
// gives nothing. The returned view points at a static literal, so it outlives the argument.
std::optional<std::string_view> written_type(std::string_view type) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypes = {{
      {"image/png", "image/png"},
      {"image/jpeg", "image/jpeg"},
      {"image/jpg", "image/jpeg"},
      {"image/gif", "image/gif"},
      {"image/webp", "image/webp"},
      {"image/svg+xml", "image/svg+xml"},
  }};
  for (const auto& [in, out] : kTypes) {
    if (in == type) return out;
  }
  return std::nullopt;
}

}  // namespace

// The checks run from cheap to costly: prefix, comma, type, emptiness, encoded size, and only then
// decoding. The node is appended as the very last step, so an early return leaves the list of
// nodes untouched.
void embed_drawio_image(const DrawioCell& cell, const ShapeRect& r, std::string_view kind, const Transform& t,
                        std::vector<Node>& nodes, PageWarnings& warnings) {
  const auto image = style_value(cell.style, "image");
  if (!image) return;
  const std::string_view value = trim_unicode_white_space(*image);
  // The prefix test is case-sensitive, and whatever fails it, a relative path included, gets the
  // URL warning.
  if (!value.starts_with("data:")) {
    warnings.add(
        "drawio image is a URL rather than embedded data; it is not fetched, and the shape is drawn without it");
    return;
  }
  const std::string_view rest = value.substr(5);
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) {
    warnings.add("drawio image data URI has no payload" + std::string(kDrawnWithout));
    return;
  }
  std::string_view type = rest.substr(0, comma);
  // The marker is optional: "image/png;base64" and "image/png" both leave "image/png", and the
  // payload is decoded as base64 either way.
  if (type.size() > 6 && type.ends_with(";base64")) type.remove_suffix(7);
  const auto written = written_type(type);
  if (!written) {
    warnings.add("drawio image type " + std::string(type) + " is not embedded" + std::string(kDrawnWithout));
    return;
  }
  const std::string_view payload = trim_unicode_white_space(rest.substr(comma + 1));
  if (payload.empty()) {
    warnings.add("drawio image data URI is empty" + std::string(kDrawnWithout));
    return;
  }
  // The limit counts encoded characters and is tested before decoding, so oversized text is never
  // decoded. Four base64 characters carry three bytes.
  if (payload.size() > kMaxImagePayload) {
    warnings.add("drawio image is larger than " + std::to_string(kMaxImagePayload) + " encoded bytes" +
                 std::string(kDrawnWithout));
    return;
  }
  auto decoded = decode_base64_strict(payload);
  if (auto* fault = std::get_if<Base64Fault>(&decoded)) {
    warnings.add("drawio image payload is not base64 (" + fault->description + ")" + std::string(kDrawnWithout));
    return;
  }
  if (*written == "image/svg+xml") {
    // The sanitizer's answer only accepts or refuses; an accepted SVG goes out with its payload
    // text unchanged, through the last branch of the href choice.
    const Status checked = sanitize_svg_document(std::get<std::string>(decoded), 1);
    if (!checked.ok()) {
      warnings.add("drawio embedded SVG image was refused (" + convert_error_message(checked.error()) + ")" +
                   std::string(kDrawnWithout));
      return;
    }
  }
  ImageNode node;
  node.id = "drawio-" + cell.id + "-image";
  // A JPEG is carried as the shared JPEG path keeps it: without its metadata when it decodes
  // in full, what decoded encoded again otherwise; turned by its orientation.
  std::optional<jpeg::PageJpeg> kept;
  const std::string& bytes = std::get<std::string>(decoded);
  if (*written == "image/jpeg" && jpeg::is_jpeg_stream({reinterpret_cast<const std::uint8_t*>(bytes.data()), 3})) {
    Result<jpeg::PageJpeg> page_jpeg =
        jpeg::jpeg_for_page({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                            "drawio image of cell " + cell.id, jpeg::kMaxPagePicturePixels);
    if (!page_jpeg.ok()) {
      warnings.add("drawio JPEG image could not be decoded (" + page_jpeg.error().message + ")" +
                   std::string(kDrawnWithout));
      return;
    }
    kept = std::move(*page_jpeg);
    // A notice goes with a picture that is still drawn, unlike the warnings above, which end the
    // function.
    if (kept->notice) warnings.add(*kept->notice);
    node.href = "data:image/jpeg;base64,";
    append_base64(node.href, kept->bytes);
  } else if (png::is_png_stream({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})) {
    // A PNG is carried without its metadata chunks.
    node.href = "data:" + std::string(*written) + ";base64,";
    // This branch is chosen by the decoded bytes, while the href keeps the declared type.
    png::append_picture_base64(node.href, bytes);
  } else {
    // The payload already passed the strict decoder, so its text is reused instead of being
    // encoded again.
    node.href = "data:" + std::string(*written) + ";base64," + std::string(payload);
  }
  if (kind == "image") {
    // Written as a negated comparison so that a NaN size is rejected along with zero and negative
    // ones.
    if (!(r.width > 0) || !(r.height > 0)) return;
    node.x = r.x;
    node.y = r.y;
    node.width = r.width;
    node.height = r.height;
  } else {
    // An icon is at most as large as its shape: the default 24 in a shape 16 wide becomes 16. The
    // inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    const double w = std::clamp(style_number_or(cell.style, "imagewidth", 24), 0.0, std::max(r.width, 0.0));
    const double h = std::clamp(style_number_or(cell.style, "imageheight", 24), 0.0, std::max(r.height, 0.0));
    if (!(w > 0) || !(h > 0)) return;
    const auto align = style_value(cell.style, "imagealign");
    // With r.x = 10, r.width = 100 and w = 24, right gives 86, center 48 and the default left 10.
    // The vertical default differs: it is the middle.
    node.x = align == "right" ? r.x + r.width - w : align == "center" ? r.x + r.width / 2 - w / 2 : r.x;
    const auto valign = style_value(cell.style, "imageverticalalign");
    node.y = valign == "top" ? r.y : valign == "bottom" ? r.y + r.height - h : r.y + r.height / 2 - h / 2;
    node.width = w;
    node.height = h;
  }
  node.transform = t;
  node.opacity = std::clamp(style_number_or(cell.style, "opacity", 100) / 100, 0.0, 1.0);
  node.meta.kind = "drawio-image";
  node.meta.source_id = cell.id;
  // Runs after the box and the transform are set, so the turn works on their final values. Only
  // the JPEG branch fills kept.
  if (kept) orient_image_node(node, kept->orientation);
  nodes.push_back(std::move(node));
}

}  // namespace lq::drawio
