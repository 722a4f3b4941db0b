// The small routines of the picture renderer: the crop box of a:srcRect, the image node (or
// the group that carries its effects), the types of picture parts by name, the clip geometry
// of an image-filled shape, and the placeholders of metafiles and media.
#include <cmath>

#include "base/ascii.hpp"
#include "base/path_names.hpp"
#include "codec/jpeg/picture_orientation.hpp"
#include "ooxml/drawingml/path_text.hpp"
#include "ooxml/pptx/internal.hpp"

namespace lq::pptx {

namespace {

// The bounds of a:srcRect: fractions of the image (±1000%), the least visible share, and the
// largest image geometry the crop may produce.
constexpr double kMaxCropFraction = 10;
constexpr double kMinVisibleFraction = 1e-4;
constexpr double kMaxImageGeometry = 1e9;

// Tells push_image_node whether a clipped picture needs a group around it.
bool has_effects(const NodeMeta& meta) {
  return meta.outer_shadow.has_value() || meta.glow.has_value() || !meta.image_effects.empty();
}

// A name without an extension gives an empty string, which matches none of the types tested below.
std::string lower_extension(std::string_view name) {
  const auto extension = path_extension(name);
  return extension ? ascii_lower(*extension) : std::string();
}

}  // namespace

Stroke placeholder_stroke(std::string colour) {
  Stroke stroke;
  stroke.paint = solid_paint(std::move(colour), 1);
  stroke.width = 1;
  stroke.miter_limit = 10;
  stroke.line_cap = LineCap::Butt;
  stroke.line_join = LineJoin::Miter;
  return stroke;
}

// Centres one line of text in the box. The y is a baseline, hence the 4 points added to the
// middle.
TextNode placeholder_label(std::string id, const dml::GeometryBox& box, std::string text, double size,
                           std::string colour, const Transform& transform, NodeMeta meta) {
  TextNode label;
  label.id = std::move(id);
  label.x = box.x + box.width / 2;
  label.y = box.y + box.height / 2 + 4;
  label.anchor = TextAnchor::Middle;
  label.opacity = 1;
  label.transform = transform;
  TextRun run;
  run.text = std::move(text);
  run.font_family = "Arial, sans-serif";
  run.font_size = size;
  run.bold = false;
  run.italic = false;
  run.fill = solid_paint(std::move(colour), 1);
  label.runs.push_back(std::move(run));
  label.meta = std::move(meta);
  return label;
}

// Finds where the whole image must lie so that its visible part just fills the shape; the string
// alternative carries the reason for a refusal. With a width of 100 and a quarter cut from left
// and right, half is visible, so the image is 200 wide and starts 50 left of the shape.
std::variant<ImageBox, std::string> crop_image_box(const SlideShape& s) {
  const ImageBox shape_box{s.x, s.y, s.width, s.height, false};
  if (!s.crop) return shape_box;
  const auto [l, t, r, b] = *s.crop;
  // A crop of practically zero is treated as none, and `cropped` stays false.
  if (std::fabs(l) <= 1e-12 && std::fabs(t) <= 1e-12 && std::fabs(r) <= 1e-12 && std::fabs(b) <= 1e-12) {
    return shape_box;
  }
  // Checked before any arithmetic, as a NaN would slip through the comparisons below. Negative
  // values are allowed and shrink the image inside the shape: -0.5 on the left of a width of 150
  // gives an image 100 wide, moved 50 to the right.
  for (const double f : *s.crop) {
    if (!std::isfinite(f) || std::fabs(f) > kMaxCropFraction) {
      return std::string(
          "srcRect crop value exceeds the bounded \xC2\xB1"
          "1000% range");
    }
  }
  const double vx = 1 - l - r, vy = 1 - t - b;
  // Also refuses crops that meet or overlap, such as 0.6 from both sides, where the divisions
  // below would give a negative size or divide by zero.
  if (vx <= kMinVisibleFraction || vy <= kMinVisibleFraction) {
    return std::string("srcRect leaves less than 0.01% visible image area");
  }
  ImageBox box;
  box.width = s.width / vx;
  box.height = s.height / vy;
  box.x = s.x - l * s.width / vx;
  box.y = s.y - t * s.height / vy;
  // Inputs within their limits can still give a huge result: a width of 1000000 with a visible
  // share of 0.0002 comes to 5000000000.
  for (const double v : {box.x, box.y, box.width, box.height}) {
    if (!std::isfinite(v) || std::fabs(v) > kMaxImageGeometry) {
      return std::string("srcRect produces unbounded image geometry");
    }
  }
  box.cropped = true;
  return box;
}

void push_image_node(Page& page, std::string id, std::string href, const ImageBox& box, const Transform& transform,
                     std::optional<std::string> clip_id, const NodeMeta& meta, std::uint16_t orientation) {
  ImageNode image;
  image.href = std::move(href);
  image.x = box.x;
  image.y = box.y;
  image.width = box.width;
  image.height = box.height;
  image.transform = transform;
  image.opacity = 1;
  // Done once the box and the transform are in place, and before the branch, so that both forms of
  // the node are oriented.
  orient_image_node(image, orientation);
  if (clip_id && has_effects(meta)) {
    // The effects of a cropped picture apply to what the clip leaves, so they sit on a group
    // around the clipped image.
    image.id = id + "-source";
    image.clip_id = std::move(clip_id);
    image.meta = meta;
    // The group carries the effects from here on; left on the image as well, they would be applied
    // twice.
    image.meta.outer_shadow.reset();
    image.meta.glow.reset();
    image.meta.image_effects.clear();
    GroupNode group;
    group.id = std::move(id);
    // The image already holds the shape's transform, so the group must not repeat it.
    group.transform = kIdentity;
    group.opacity = 1;
    group.meta = meta;
    group.nodes.emplace_back(std::move(image));
    page.nodes.emplace_back(std::move(group));
    return;
  }
  image.id = std::move(id);
  image.clip_id = std::move(clip_id);
  image.meta = meta;
  page.nodes.emplace_back(std::move(image));
}

// Goes by the extension alone, in any case, and counts the compressed forms emz and wmz as well.
// The views returned here and below point to literals and stay valid.
std::optional<std::string_view> metafile_kind_from_name(std::string_view name) {
  const std::string ext = lower_extension(name);
  if (ext == "emf" || ext == "emz") return "EMF";
  if (ext == "wmf" || ext == "wmz") return "WMF";
  return std::nullopt;
}

// Falls back to PNG for a missing or unlisted extension, so the result is never empty.
std::string_view image_mime_from_name(std::string_view name) {
  const std::string ext = lower_extension(name);
  if (ext == "jpeg" || ext == "jpg") return "image/jpeg";
  if (ext == "webp") return "image/webp";
  if (ext == "gif") return "image/gif";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "emf") return "image/x-emf";
  if (ext == "wmf") return "image/x-wmf";
  return "image/png";
}

// The flag tells the caller whether the path is the shape's own geometry or just the rectangle of
// its box.
std::pair<std::string, bool> custom_geometry_or_rect(std::optional<std::string> custom, const dml::GeometryBox& box) {
  if (custom) return {std::move(*custom), true};
  return {dml::shape_rect_path(box.x, box.y, box.width, box.height), false};
}

void push_metafile_placeholder(Page& page, const SlideShape& s, const Transform& transform, const NodeMeta& meta,
                               std::string_view label) {
  PathNode frame;
  frame.id = s.id + "-unsupported-image-placeholder";
  frame.d = dml::shape_rect_path(s.x, s.y, s.width, s.height);
  frame.fill_rule = "nonzero";
  frame.fill = solid_paint("#F3F4F6", 1);
  frame.stroke = placeholder_stroke("#9CA3AF");
  frame.stroke.dash_array = {4, 3};
  frame.stroke.dash_offset = 0;
  frame.transform = transform;
  frame.meta = meta;
  frame.meta.kind = "unsupported-vector-image-placeholder";
  // Copied before the frame is moved into the page, since the label needs the same metadata with
  // another kind.
  NodeMeta label_meta = frame.meta;
  label_meta.kind = "unsupported-vector-image-placeholder-label";
  page.nodes.emplace_back(std::move(frame));
  // The label's size follows the shape's height between 6 and 12 points: a height of 9 gives 9, a
  // height of 3 gives 6 and a height of 40 gives 12.
  page.nodes.emplace_back(placeholder_label(
      s.id + "-unsupported-image-label", {s.x, s.y, s.width, s.height}, std::string(label) + " preview unavailable",
      std::min(std::max(s.height, 6.0), 12.0), "#4B5563", transform, std::move(label_meta)));
}

// Draws a grey box with a label over it, both under the shape's transform so that they turn
// together. The kind of the frame is built from the media kind, while the label reads Audio for
// audio in any letter case and Video for everything else.
void push_media_placeholder(Page& page, const SlideShape& s, const Transform& transform, const NodeMeta& meta) {
  PathNode frame;
  frame.id = s.id + "-placeholder";
  frame.d = dml::shape_rect_path(s.x, s.y, s.width, s.height);
  frame.fill_rule = "nonzero";
  frame.fill = solid_paint("#E6E6E6", 1);
  frame.stroke = placeholder_stroke("#7A7A7A");
  frame.transform = transform;
  frame.meta = meta;
  frame.meta.kind = s.media_kind + "-placeholder";
  NodeMeta label_meta = frame.meta;
  label_meta.kind = "media-placeholder-label";
  page.nodes.emplace_back(std::move(frame));
  page.nodes.emplace_back(placeholder_label(s.id + "-placeholder-label", {s.x, s.y, s.width, s.height},
                                            equals_ascii_ci(s.media_kind, "audio") ? "Audio" : "Video", 12, "#333333",
                                            transform, std::move(label_meta)));
}

}  // namespace lq::pptx
