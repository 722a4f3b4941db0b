// The picture and image-fill branches of the shape renderer. Picture parts come only from
// the package (an external target is a notice), are typed by their content before their
// name, and are embedded as data URIs under the page and conversion budgets; EMF and WMF
// parts are converted to SVG first. Video and audio are drawn as their poster frame or a
// placeholder, never played.
#include <cmath>
#include <tuple>

#include "base/base64.hpp"
#include "base/image_mime.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/png/png_metadata.hpp"
#include "metafile/metafile_svg.hpp"
#include "ooxml/drawingml/path_text.hpp"
#include "ooxml/pptx/internal.hpp"

namespace lq::pptx {

namespace {

// The opacity of the image (or the group around it) just appended.
void set_last_opacity(Page& page, double opacity) {
  // Asking for the last node needs at least one, so the empty check comes first. An opacity of 1
  // or more leaves the node untouched, as does a last node that is neither an image nor a group.
  if (page.nodes.empty() || opacity >= 1) return;
  if (auto* image = std::get_if<ImageNode>(&page.nodes.back().v))
    image->opacity = opacity;
  else if (auto* group = std::get_if<GroupNode>(&page.nodes.back().v))
    group->opacity = opacity;
}

// Replaces each "{}" from left to right with the next value, so "picture {} crop was ignored: {}"
// takes two. When the values run out, a remaining "{}" stays as text; surplus values are dropped.
// Inserted text is not scanned again, so a part name that itself holds "{}" cannot use up a value.
std::string fill_in(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(pattern.size() + 64);
  auto value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && value != values.end()) {
      out += *value++;
      // Steps over the closing brace; the loop's own increment has dealt with the opening one.
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// The view points into the shape, so it must not outlive `s` or a change to its name or id.
std::string_view shape_name(const SlideShape& s) { return s.name.empty() ? std::string_view(s.id) : s.name; }

// The length of "data:{mime};base64,{data}" for `n` bytes of data.
std::uint64_t data_uri_length(std::string_view mime, std::uint64_t n) { return 13 + mime.size() + (n + 2) / 3 * 4; }

std::string data_uri(std::string_view mime, std::span<const std::uint8_t> bytes) {
  std::string out;
  // "data:" has 5 characters and ";base64," has 8, which make up the 13 in data_uri_length. Ten
  // bytes of image/png give 13 + 9 + 16 = 38. A change to the prefix here has to be made there
  // too, since the budgets are charged by that length.
  out.reserve(data_uri_length(mime, bytes.size()));
  out += "data:";
  out += mime;
  out += ";base64,";
  png::append_picture_base64(out, bytes);
  return out;
}

// True when `bytes` of data URI fit what is left of both budgets (which then grow).
bool charge_pictures(const SlideRenderContext& ctx, std::uint64_t bytes) {
  // A context without a shared budget gets an empty one for this call, so the limits then apply to
  // the single picture and nothing is remembered.
  ConversionBudget fresh;
  ConversionBudget& budget = ctx.pictures ? *ctx.pictures : fresh;
  // Compares with the room left rather than adding first, so a huge `bytes` cannot overflow the
  // sum. The min keeps the subtraction from wrapping: with a limit of 100 and 120 already used,
  // the room is 100 - 100 = 0.
  if (bytes > kMaxPageImageBytes - std::min(budget.page_image_bytes, kMaxPageImageBytes) ||
      bytes > kMaxDocumentImageBytes - std::min(budget.image_bytes, kMaxDocumentImageBytes)) {
    // A refusal changes neither counter, so a smaller picture later on may still fit.
    return false;
  }
  budget.page_image_bytes += bytes;
  budget.image_bytes += bytes;
  return true;
}

constexpr std::string_view kPictureBudgetNotice =
    "picture {} exceeds the picture embedding budget; a static placeholder was rendered";
constexpr std::string_view kShapeImageBudgetNotice =
    "shape image {} exceeds the picture embedding budget; the shape was drawn without it";

// How a picture part is drawn: as a metafile ("EMF", "WMF") or as an image of a MIME type.
// The content decides first, so that a PNG named ".emf" or an EMF named ".png" is still
// drawn as what it is; the name decides for what sniffing does not know (compressed
// metafiles among them).
struct PartType {
  // Set when the part has to go through draw_metafile; render_picture then makes no use of `mime`,
  // because what gets embedded is SVG.
  std::optional<std::string_view> metafile;
  std::string_view mime;
};

PartType picture_part_type(std::string_view part, std::span<const std::uint8_t> bytes) {
  const auto sniffed = sniff_image_mime(bytes);
  if (sniffed == "image/x-emf") return {"EMF", *sniffed};
  if (sniffed == "image/x-wmf") return {"WMF", *sniffed};
  if (sniffed) return {std::nullopt, *sniffed};
  if (const auto kind = metafile_kind_from_name(part)) return {kind, image_mime_from_name(part)};
  // The last resort, when neither the bytes nor a metafile name settled the type.
  return {std::nullopt, image_mime_from_name(part)};
}

// Each way this can fail ends in a warning, a placeholder and an ok status, so one bad metafile
// does not stop the slide. The budget is charged after the conversion, since it is the size of the
// SVG that counts and that is not known before.
Status draw_metafile(Page& page, const SlideShape& s, const Transform& t, const NodeMeta& meta, const std::string& part,
                     std::string_view label, std::span<const std::uint8_t> bytes, const ImageBox& box,
                     const std::optional<std::string>& clip, const SlideRenderContext& ctx) {
  // Checked ahead of the conversion, so an oversized part costs no parsing; the same limit is also
  // handed to the converter.
  if (bytes.size() > kMaxMetafileBytes) {
    add_warning(page, fill_in("picture {} uses {} and exceeds the {}-byte conversion limit; a static placeholder "
                              "was rendered",
                              {part, label, std::to_string(kMaxMetafileBytes)}));
    push_metafile_placeholder(page, s, t, meta, label);
    return ok_status();
  }
  MetafileLimits limits;
  limits.max_bytes = kMaxMetafileBytes;
  // Any label other than "EMF" is converted as WMF, so a new metafile kind would need a case of
  // its own here.
  auto svg = metafile_to_svg(bytes, label == "EMF" ? MetafileKind::Emf : MetafileKind::Wmf, limits);
  if (!svg.ok()) {
    add_warning(page, fill_in("picture {} uses {} but conversion failed ({}); a static placeholder was rendered",
                              {part, label, svg.error().message}));
    push_metafile_placeholder(page, s, t, meta, label);
    return ok_status();
  }
  // Borrows the buffer of `svg`, which must stay alive until data_uri has encoded it.
  const std::span<const std::uint8_t> text(reinterpret_cast<const std::uint8_t*>(svg->data()), svg->size());
  if (!charge_pictures(ctx, data_uri_length("image/svg+xml", text.size()))) {
    add_warning(page, fill_in(kPictureBudgetNotice, {part}));
    push_metafile_placeholder(page, s, t, meta, label);
    return ok_status();
  }
  // The new kind replaces the one render_picture chose, such as "embedded-object-preview"; the
  // semantic role and the rest of the meta are carried over.
  NodeMeta converted = meta;
  converted.kind = "converted-metafile-image";
  push_image_node(page, s.id, data_uri("image/svg+xml", text), box, t, clip, converted);
  return ok_status();
}

// A JPEG part as the shared JPEG path keeps it (its metadata left out; encoded again, with
// its notice said on the page, when it does not decode in full); nothing, with a warning,
// when it cannot be read.
std::optional<jpeg::PageJpeg> slide_jpeg(Page& page, std::string_view what, const std::string& part,
                                         std::span<const std::uint8_t> bytes) {
  Result<jpeg::PageJpeg> kept = jpeg::jpeg_for_page(bytes, std::string(what) + " " + part, jpeg::kMaxPagePicturePixels);
  if (!kept.ok()) {
    add_warning(page, fill_in("{} {} could not be decoded ({}); it was not drawn", {what, part, kept.error().message}));
    return std::nullopt;
  }
  if (kept->notice) add_warning(page, *kept->notice);
  return std::move(*kept);
}

// The label of a raster placeholder: the MIME subtype in capitals ("PNG", "JPEG").
std::string raster_label(std::string_view mime) {
  // "image/svg+xml" becomes "svg+xml", then "svg", then "SVG". Without a slash, find gives npos
  // and adding 1 wraps to 0, so the whole string is kept.
  std::string label(mime.substr(mime.find('/') + 1));
  if (const auto plus = label.find('+'); plus != std::string::npos) label.resize(plus);
  for (char& c : label) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return label;
}

// Tries the relationship as a package part, then as an external target, then reports it missing.
// An empty media kind is worded as "video". The context's relationships must be set, as they are
// dereferenced without a check.
void add_media_notice(Page& page, const SlideShape& s, const SlideRenderContext& ctx) {
  const std::string_view kind = s.media_kind.empty() ? std::string_view("video") : std::string_view(s.media_kind);
  if (const auto part = resolve_rel_id(*ctx.relationships, s.media_rel_id, ctx.part_path)) {
    add_warning(
        page, fill_in("embedded {} {} was rendered as a static poster; playback is unavailable in SVG", {kind, *part}));
  } else if (const auto target = external_rel_target(*ctx.relationships, s.media_rel_id)) {
    add_warning(page, fill_in("external {} {} was rendered as a static poster; playback is unavailable in SVG",
                              {kind, *target}));
  } else {
    add_warning(page,
                fill_in("{} relationship {} is missing; a static placeholder was rendered", {kind, s.media_rel_id}));
  }
}

}  // namespace

// `meta` is taken by value so that its kind and role can change here without touching the
// caller's. Missing parts, refused budgets and bad crops become warnings on the page; an error
// status comes from a package read that fails.
Status render_picture(Page& page, const SlideShape& s, const Transform& t, NodeMeta meta,
                      const SlideRenderContext& ctx) {
  // An embedded object's preview takes precedence: a shape that also has a media kind is still
  // marked as an object.
  if (s.ole_preview) {
    meta.kind = "embedded-object-preview";
    meta.semantic_role = "embedded-object";
  } else if (!s.media_kind.empty()) {
    meta.kind = s.media_kind + "-poster";
    meta.semantic_role = s.media_kind;
  }
  // The uncropped frame stands as the fallback when crop_image_box answers with an error text
  // instead of a box.
  ImageBox box{s.x, s.y, s.width, s.height, false};
  auto cropped = crop_image_box(s);
  if (auto* error = std::get_if<std::string>(&cropped)) {
    add_warning(page, fill_in("picture {} crop was ignored: {}", {shape_name(s), *error}));
  } else {
    box = std::get<ImageBox>(cropped);
  }
  std::optional<std::string> clip;
  // The clip is the shape's own frame under the shape's transform, so whatever part of the cropped
  // image's box lies outside the frame is cut off.
  if (box.cropped) {
    ClipPath path;
    // The third clip of a layout layer becomes "pptx-picture-crop-layout-3". The role keeps ids
    // apart once compose_slide_layers puts the clips of master, layout and slide on one page; the
    // count keeps them apart within a layer.
    path.id = "pptx-picture-crop-" + std::string(ctx.role) + "-" + std::to_string(page.clips.size() + 1);
    path.d = dml::shape_rect_path(s.x, s.y, s.width, s.height);
    path.transform = t;
    path.fill_rule = "nonzero";
    // Copied before the path is moved into the page.
    clip = path.id;
    page.clips.push_back(std::move(path));
  }
  // Turns true once the part's bytes are read, not once they are drawn. The metafile and budget
  // branches put up their own placeholder when they cannot draw, so the media step at the end must
  // not add a second.
  bool poster_read = false;
  const auto part =
      s.image_rel_id.empty() ? std::nullopt : resolve_rel_id(*ctx.relationships, s.image_rel_id, ctx.part_path);
  if (part) {
    LQ_ASSIGN_OR_RETURN(const auto bytes, read_package_entry_opt(*ctx.package, *part, ctx.package->max_entry_bytes()));
    if (!bytes) {
      add_warning(page, fill_in("picture part {} is missing", {*part}));
    } else {
      poster_read = true;
      const PartType type = picture_part_type(*part, *bytes);
      if (type.metafile) {
        LQ_TRY(draw_metafile(page, s, t, meta, *part, *type.metafile, *bytes, box, clip, ctx));
      } else if (!charge_pictures(ctx, data_uri_length(type.mime, bytes->size()))) {
        add_warning(page, fill_in(kPictureBudgetNotice, {*part}));
        push_metafile_placeholder(page, s, t, meta, raster_label(type.mime));
      } else if (type.mime != "image/jpeg") {
        push_image_node(page, s.id, data_uri(type.mime, *bytes), box, t, clip, meta);
        // Has to follow the push directly, because set_last_opacity works on whatever node is
        // last.
        set_last_opacity(page, s.image_opacity);
      } else if (const std::optional<jpeg::PageJpeg> kept = slide_jpeg(page, "picture", *part, *bytes)) {
        // The kept bytes have lost their metadata, so the orientation is passed along separately.
        push_image_node(page, s.id, data_uri(type.mime, kept->bytes), box, t, clip, meta, kept->orientation);
        set_last_opacity(page, s.image_opacity);
      }
    }
  } else if (const auto target =
                 s.image_rel_id.empty() ? std::nullopt : external_rel_target(*ctx.relationships, s.image_rel_id)) {
    add_warning(page, fill_in("external picture {} was not fetched", {*target}));
  } else if (s.media_rel_id.empty()) {
    // Reached when the shape has no media relationship either; with one, add_media_notice below
    // does the reporting.
    add_warning(page, fill_in("picture relationship {} is missing", {s.image_rel_id}));
  }
  if (!s.media_rel_id.empty()) {
    add_media_notice(page, s, ctx);
    if (!poster_read) push_media_placeholder(page, s, t, meta);
  }
  return ok_status();
}

// Draws the image as a node of its own, clipped to the shape's outline. `s` and `meta` change only
// in the last steps, so each early return leaves the shape with its own fill and effects.
Status render_image_fill(Page& page, SlideShape& s, const Transform& t, NodeMeta& meta, const SlideRenderContext& ctx) {
  const auto part = resolve_rel_id(*ctx.relationships, s.image_rel_id, ctx.part_path);
  if (!part) {
    add_warning(page, fill_in("shape image relationship {} is missing", {s.image_rel_id}));
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(const auto bytes, read_package_entry_opt(*ctx.package, *part, ctx.package->max_entry_bytes()));
  if (!bytes) {
    add_warning(page, fill_in("shape image part {} is missing", {*part}));
    return ok_status();
  }
  // Metafiles are not converted here: they keep their own type, as sniffing or the name says.
  const auto sniffed = sniff_image_mime(*bytes);
  const std::string_view mime = sniffed ? *sniffed : image_mime_from_name(*part);
  if (!charge_pictures(ctx, data_uri_length(mime, bytes->size()))) {
    add_warning(page, fill_in(kShapeImageBudgetNotice, {*part}));
    return ok_status();
  }
  const dml::GeometryBox geometry{s.x, s.y, s.width, s.height};
  std::string d;
  bool exact = true;
  // Either branch yields the outline and whether it is exact; an unrecognised preset or an
  // approximated custom path still clips the image, with a warning.
  if (!s.custom_geometry) {
    auto preset = dml::preset_shape_path(s.preset_geometry, geometry, s.adjust_values);
    d = std::move(preset.d);
    exact = preset.recognised;
  } else {
    std::tie(d, exact) =
        custom_geometry_or_rect(dml::custom_geometry_path(geometry, s.custom_guides, s.custom_paths), geometry);
  }
  if (!exact) add_warning(page, fill_in("image-filled shape {} uses an approximated clip geometry", {shape_name(s)}));
  ClipPath clip;
  clip.id = "pptx-image-shape-clip-" + std::string(ctx.role) + "-" + std::to_string(page.clips.size() + 1);
  clip.d = std::move(d);
  clip.fill_rule = "nonzero";
  clip.transform = t;
  // The id is needed after the clip has been moved into the page.
  std::string clip_id = clip.id;
  page.clips.push_back(std::move(clip));
  // Copied before `meta` is cleared below, so the image node keeps the shape's shadow, glow and
  // effects.
  NodeMeta image_meta = meta;
  image_meta.kind = "shape-image";
  ImageBox box{s.x, s.y, s.width, s.height, false};
  auto cropped = crop_image_box(s);
  if (auto* error = std::get_if<std::string>(&cropped)) {
    add_warning(page, fill_in("shape image {} crop was ignored: {}", {shape_name(s), *error}));
  } else {
    box = std::get<ImageBox>(cropped);
  }
  if (mime != "image/jpeg") {
    // The suffix keeps the image's node id distinct from the shape's: shape "7" gives "7-image".
    push_image_node(page, s.id + "-image", data_uri(mime, *bytes), box, t, std::move(clip_id), image_meta);
  } else if (const std::optional<jpeg::PageJpeg> kept = slide_jpeg(page, "shape image", *part, *bytes)) {
    push_image_node(page, s.id + "-image", data_uri(mime, kept->bytes), box, t, std::move(clip_id), image_meta,
                    kept->orientation);
  } else {
    return ok_status();
  }
  set_last_opacity(page, s.image_opacity);
  // The image node carries these effects now; left on `meta` as well, they could be drawn a second
  // time with the shape.
  if (image_meta.outer_shadow || image_meta.glow || !image_meta.image_effects.empty()) {
    meta.outer_shadow.reset();
    meta.glow.reset();
    meta.image_effects.clear();
  }
  // The image stands in for the fill, so the shape must not paint one too.
  s.fill = PaintNone{};
  return ok_status();
}

}  // namespace lq::pptx
