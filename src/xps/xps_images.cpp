// Image brushes: the page's ImageSource values are listed and loaded before the walk (PNG
// and JPEG parts of the package only, headers measured, bytes embedded unchanged as data
// URIs); an ImageBrush in Path.Fill draws its image stretched over the Path's bounds and
// clipped to its outline.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ascii.hpp"
#include "blocks_html/document_blocks.hpp"
#include "xml/xml_attr.hpp"
#include "xps/internal.hpp"
#include "zip/opc_part_names.hpp"

namespace lq::xps {
namespace {

// Matches property elements such as "Canvas.Resources" as well as a bare ResourceDictionary. The
// scan below skips the whole subtree of either, so a brush defined inside one is not listed.
bool is_resource_element(std::string_view name) {
  return (name.size() >= 10 && name.ends_with(".Resources")) || name == "ResourceDictionary";
}

// A web, file or data address, or a network path: never fetched.
bool is_external_source(std::string_view source) {
  // The two leading slashes need their own test, because a network path holds no colon for the
  // scheme test to find.
  if (source.starts_with("//") || source.starts_with("data:")) return true;
  const std::size_t colon = source.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  return source.substr(0, colon).find('/') == std::string_view::npos;
}

// Adds the tag's `attribute` to the values, once each, while there is room.
void add_value(std::vector<std::string>& values, const xml::XmlTag& tag, std::string_view attribute,
               std::size_t limit) {
  // Values keep the order of first appearance, and a repeat is dropped by a linear search. Once
  // the list holds `limit` values, later ones are ignored without an error or a warning.
  auto value = xml::attr_local(tag, attribute);
  if (!value || values.size() >= limit) return;
  if (std::find(values.begin(), values.end(), *value) == values.end()) values.push_back(std::move(*value));
}

}  // namespace

// Collects the distinct values of one attribute from one kind of element, reading the page as a
// flat stream of events. A reader fault, a DOCTYPE or a spent budget fails the whole scan; values
// found up to then are not returned.
Result<std::vector<std::string>> scan_xps_page_values(std::string_view text, std::uint64_t budget,
                                                      std::string_view what, std::string_view element,
                                                      std::string_view attribute, std::size_t limit) {
  XpsEventCounter counter(
      budget, "XPS FixedPage " + std::string(what) + " scan exceeds " + std::to_string(budget) + " parser events");
  LQ_TRY(counter.start());
  xml::XmlReaderOptions reader_options;
  // Nesting is followed by depth alone, so this scan never needs an end tag's name.
  reader_options.check_end_names = false;
  xml::XmlReader reader(text, reader_options);
  std::vector<std::string> values;
  // Depth inside a resource subtree, zero outside one. Canvas.Resources opening sets it to 1, a
  // child opening makes it 2, and the two end tags bring it back to 0, where matching starts
  // again.
  std::uint64_t skip = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, next_xps_event(reader));
    if (event.kind == xml::XmlEventKind::Eof) break;
    const std::string_view name = event.tag.local_name();
    if (event.kind == xml::XmlEventKind::Start) {
      if (skip > 0) {
        // Every element opened inside the subtree must be counted, whatever its name, or the first
        // inner end tag would end the skip too early.
        skip = sat_add(skip, 1);
      } else if (is_resource_element(name)) {
        skip = 1;
      } else if (name == element) {
        add_value(values, event.tag, attribute, limit);
      }
    } else if (event.kind == xml::XmlEventKind::End) {
      if (skip > 0) --skip;
    } else if (event.kind == xml::XmlEventKind::Empty && skip == 0 && name == element) {
      // A self-closed tag is a single event with no End to follow, so it is matched here and
      // leaves the depth alone. For the same reason a self-closed resource element starts no skip.
      add_value(values, event.tag, attribute, limit);
    }
    // Counted after the event has been handled, and not for the end of the input, which leaves the
    // loop above.
    LQ_TRY(counter.step());
  }
  return values;
}

// The number of sources has no limit of its own; the event budget is what bounds the list.
Result<std::vector<std::string>> scan_xps_image_sources(std::string_view text, std::uint64_t budget) {
  return scan_xps_page_values(text, budget, "image", "ImageBrush", "ImageSource",
                              std::numeric_limits<std::size_t>::max());
}

// Loads the listed sources of one page. A picture that is external, absent, unreadable or
// undecodable costs a warning and is left out, while a broken limit or an unresolvable target
// returns an error. Both counters belong to the caller and keep growing from page to page.
Result<LoadedImages> load_xps_page_images(const OpcPackage& package, std::string_view page_part,
                                          const std::vector<std::string>& sources, const ConvertOptions& options,
                                          std::uint64_t& bytes_read, std::uint64_t& image_bytes) {
  LoadedImages loaded;
  for (const std::string& source : sources) {
    // Turns "{ColorConvertedBitmap a.tif p.icc}" into "a.tif" for the lookup. The untouched
    // `source` is kept beside it, as it is the key the drawing code will ask for.
    const std::string image_source = xps_image_part_source(source);
    if (is_external_source(image_source)) {
      loaded.warnings.push_back("XPS external ImageBrush source '" + source + "' was not fetched");
      continue;
    }
    LQ_ASSIGN_OR_RETURN(std::string part, resolve_rel_target(page_part, image_source));
    if (!package.archive().find(part)) {
      loaded.warnings.push_back("XPS ImageBrush part '" + part + "' is missing and was omitted");
      continue;
    }
    auto bytes = read_xps_part(package, part, options, bytes_read);
    if (!bytes.ok()) {
      // A broken limit must stop the conversion, since going on would defeat the shared byte
      // total. Other read faults lose this one picture.
      if (bytes.error().kind == ErrorKind::LimitExceeded) return std::move(bytes).error();
      loaded.warnings.push_back("XPS ImageBrush part '" + part +
                                "' could not be read: " + convert_error_message(bytes.error()));
      continue;
    }
    // Tested before the addition, because an unsigned sum would wrap to a small number and slip
    // under the limit below.
    if (image_bytes > UINT64_MAX - bytes->size()) return ConvertError::limit("XPS image byte count overflowed");
    image_bytes += bytes->size();
    // The total spans the calls that share the counter, and a part loaded again for another page
    // is counted again.
    if (image_bytes > kMaxImageBytes) {
      return ConvertError::limit("XPS embedded image data exceeds " + std::to_string(kMaxImageBytes) + " bytes");
    }
    // The decoder adds its own warning when it gives back no image, so the empty case needs no
    // message here.
    LQ_ASSIGN_OR_RETURN(std::optional<XpsImage> image, decode_xps_image(part, *bytes, loaded.warnings));
    if (!image) continue;
    // The product is taken in 64 bits: 70000 x 70000 is 4900000000, which would wrap to 605032704
    // in 32 bits. Refusing zero sizes here also protects the aspect division in
    // draw_xps_image_fill.
    if (image->width == 0 || image->height == 0 || std::uint64_t{image->width} * image->height > kMaxImagePixels) {
      return ConvertError::limit("XPS ImageBrush '" + part + "' dimensions " + std::to_string(image->width) + "x" +
                                 std::to_string(image->height) + " exceed the " + std::to_string(kMaxImagePixels) +
                                 "-pixel limit");
    }
    // Keyed by the attribute text as written, not by the resolved part name, so that the walk can
    // find it from ImageSource directly.
    loaded.images.emplace(source, std::move(*image));
  }
  return loaded;
}

namespace {

// A rectangle attribute: x, y, width and height; none when absent; an error when malformed.
Result<std::optional<std::array<double, 4>>> parse_rect(const std::optional<std::string>& text, std::string_view name) {
  if (!text) return std::optional<std::array<double, 4>>();
  std::array<double, 4> rect{};
  std::size_t count = 0;
  for (const std::string_view piece : split_xps_list(*text)) {
    const auto value = xml::parse_decimal_f64(piece);
    // The count is tested before the store below, so a fifth number is an error and never writes
    // past the array. Negative numbers pass here; place_image turns down sizes that are not
    // positive.
    if (!value || !std::isfinite(*value) || std::fabs(*value) > kMaxCoordinate || count >= 4) {
      return ConvertError::invalid("invalid XPS ImageBrush " + std::string(name) + " '" + *text + "'");
    }
    rect[count++] = *value;
  }
  // Catches too few numbers, including text that splits into none.
  if (count != 4) return ConvertError::invalid("invalid XPS ImageBrush " + std::string(name) + " '" + *text + "'");
  return std::optional<std::array<double, 4>>(rect);
}

// Absent units, like any unrecognised text, count as absolute.
bool relative_units(const std::optional<std::string>& units) {
  return units && equals_ascii_ci(trim_ascii_white_space(*units), "RelativeToBoundingBox");
}

}  // namespace

// Records the brush on the open Path and draws nothing; draw_xps_image_fill later reads what is
// stored here. A brush elsewhere is only warned about, so the page still converts.
Status start_xps_image_brush(XpsPageState& state, const xml::XmlTag& tag) {
  if (top_element(state) != "Path.Fill") {
    add_xps_page_warning(state, "XPS ImageBrush outside Path.Fill is omitted");
    return ok_status();
  }
  if (state.path) {
    state.path->image_source = xml::attr_local(tag, "ImageSource");
    LQ_ASSIGN_OR_RETURN(state.path->image_opacity, parse_xps_opacity(xml::attr_local(tag, "Opacity")));
    // The picture becomes a node of its own, so the Path keeps no paint that would be drawn as
    // well.
    state.path->fill = PaintNone{};
    XpsBrushMapping& mapping = state.path->image_mapping;
    // An absent rectangle stays empty, which place_image and the drawing code treat differently
    // from one that was given.
    LQ_ASSIGN_OR_RETURN(mapping.viewbox, parse_rect(xml::attr_local(tag, "Viewbox"), "Viewbox"));
    LQ_ASSIGN_OR_RETURN(mapping.viewport, parse_rect(xml::attr_local(tag, "Viewport"), "Viewport"));
    mapping.viewbox_relative = relative_units(xml::attr_local(tag, "ViewboxUnits"));
    mapping.viewport_relative = relative_units(xml::attr_local(tag, "ViewportUnits"));
    // Without the attribute the mapping keeps the stretch it already had.
    if (auto stretch = xml::attr_local(tag, "Stretch")) mapping.stretch = std::string(trim_ascii_white_space(*stretch));
    // This is the attribute form of the transform. The child element form arrives later through
    // start_xps_matrix_transform and then replaces this value.
    if (auto transform = xml::attr_local(tag, "Transform")) {
      LQ_ASSIGN_OR_RETURN(mapping.transform, parse_xps_render_transform(transform));
    }
  }
  // The picture is still drawn, but once.
  if (const auto tile = xml::attr_local(tag, "TileMode");
      tile && !equals_ascii_ci(trim_ascii_white_space(*tile), "None")) {
    add_xps_page_warning(state, "XPS ImageBrush tiling is not rendered");
  }
  return ok_status();
}

// Handles a matrix given as a child element. The name of the enclosing element decides whether it
// belongs to the image brush or to a gradient; in other places it is ignored before its text is
// parsed, so a malformed one there is no error.
Status start_xps_matrix_transform(XpsPageState& state, const xml::XmlTag& tag) {
  const bool image = state.path && top_element(state) == "ImageBrush.Transform";
  if (!image && !top_element(state).ends_with("GradientBrush.Transform")) return ok_status();
  LQ_ASSIGN_OR_RETURN(const Transform matrix, parse_xps_render_transform(xml::attr_local(tag, "Matrix")));
  if (image) state.path->image_mapping.transform = matrix;
  set_xps_gradient_transform(state, matrix);
  return ok_status();
}

namespace {

// Where the image lies in the Path's geometry space: the Viewbox mapped onto the Viewport by
// the Stretch; the image's whole extent, which may reach past the Viewport.
struct PlacedImage {
  double x = 0, y = 0, width = 0, height = 0;
  // x, y, width and height, with relative units already resolved against the Path's bounds.
  std::array<double, 4> viewport{};
  bool overflows = false;  // the image reaches past the Viewport, which then clips it
};

// The caller must have checked that a Viewport is set. A 200x100 picture at 96 dpi with no
// Viewbox, a Viewport of 10,10,100,100 and Uniform gets scales 0.5 and 1, takes 0.5 for both, and
// lands at 10,35 with size 100x50.
std::optional<PlacedImage> place_image(const XpsImage& image, const XpsBrushMapping& m, const ImageFillTarget& t) {
  // The image's size in the 1/96-inch units of an absolute Viewbox.
  const double iw = image.width * 96.0 / image.dpi_x, ih = image.height * 96.0 / image.dpi_y;
  // A missing Viewbox means the whole picture: the unit square, scaled by the next line even when
  // the units say absolute. For a 200x100 picture, a relative 0.5,0,0.5,1 becomes 100,0,100,100.
  std::array<double, 4> box = m.viewbox.value_or(std::array<double, 4>{0, 0, 1, 1});
  if (!m.viewbox || m.viewbox_relative) box = {box[0] * iw, box[1] * ih, box[2] * iw, box[3] * ih};
  std::array<double, 4> port = *m.viewport;
  if (m.viewport_relative) {
    // For bounds from 100 to 300, a relative x of 0.25 and width of 0.5 give 150 and 100.
    const double w = t.max_x - t.min_x, h = t.max_y - t.min_y;
    port = {t.min_x + port[0] * w, t.min_y + port[1] * h, port[2] * w, port[3] * h};
  }
  // Zero or negative sizes would break the divisions below. The negated form also refuses NaN, and
  // the caller then falls back to the Path's bounds.
  if (!(box[2] > 0 && box[3] > 0 && port[2] > 0 && port[3] > 0)) return std::nullopt;
  // Separate scales for each axis are the Fill case, and also what an unknown Stretch gets.
  double sx = port[2] / box[2], sy = port[3] / box[3];
  // The smaller scale fits the whole Viewbox inside the Viewport; the larger one, on the next
  // line, covers the Viewport and lets the rest spill over.
  if (equals_ascii_ci(m.stretch, "Uniform")) sx = sy = std::min(sx, sy);
  if (equals_ascii_ci(m.stretch, "UniformToFill")) sx = sy = std::max(sx, sy);
  if (equals_ascii_ci(m.stretch, "None")) sx = sy = 1;
  // The Viewbox is centred in the Viewport when the Stretch leaves room.
  const double ox = port[0] + (port[2] - box[2] * sx) / 2, oy = port[1] + (port[3] - box[3] * sy) / 2;
  PlacedImage out;
  // Steps back by the scaled Viewbox origin, so the Viewbox's corner and not the picture's lands
  // at ox. With a Viewbox starting at 100, scale 1 and ox 0, the picture starts at -100 and needs
  // the clip.
  out.x = ox - box[0] * sx;
  out.y = oy - box[1] * sy;
  out.width = iw * sx;
  out.height = ih * sy;
  out.viewport = port;
  // Rounding alone must not cause a needless clip. The tolerance grows with the Viewport: 0.0001
  // for a longer side of 100.
  const double slack = 1e-6 * std::max(port[2], port[3]);
  out.overflows = out.x < port[0] - slack || out.y < port[1] - slack || out.x + out.width > port[0] + port[2] + slack ||
                  out.y + out.height > port[1] + port[3] + slack;
  return out;
}

// Walks the corners from the origin and closes the path: 10,20,30,40 gives "M 10,20 L 40,20 L
// 40,60 L 10,60 Z".
std::string rect_path(const std::array<double, 4>& r) {
  const auto n = [](double v) { return xps_number_text(v); };
  return "M " + n(r[0]) + "," + n(r[1]) + " L " + n(r[0] + r[2]) + "," + n(r[1]) + " L " + n(r[0] + r[2]) + "," +
         n(r[1] + r[3]) + " L " + n(r[0]) + "," + n(r[1] + r[3]) + " Z";
}

}  // namespace

// The Path must have an image source and the page state an image map, as both are dereferenced
// unchecked. The target's number goes into the node and clip ids, so it must differ between fills
// of one page.
Status draw_xps_image_fill(XpsPageState& state, const XpsPathState& path, const ImageFillTarget& target,
                           std::vector<Node>& nodes) {
  const auto found = state.image_map->find(*path.image_source);
  if (found == state.image_map->end()) {
    add_xps_page_warning(state, "XPS ImageBrush resource '" + *path.image_source + "' was unavailable and was omitted");
    return ok_status();
  }
  const XpsImage& image = found->second;
  // Added for each drawing, not once for each picture, so one picture filling three Paths counts
  // three times.
  state.data_uri_bytes = sat_add(state.data_uri_bytes, image.data_uri.size());
  if (state.data_uri_bytes > kMaxPageDataUriBytes) {
    return ConvertError::limit("XPS page embedded images exceed " + std::to_string(kMaxPageDataUriBytes) +
                               " data-URI bytes");
  }
  const double w = target.max_x - target.min_x;
  const double h = target.max_y - target.min_y;
  // Also keeps a zero height out of the aspect division further down.
  if (!(w > 0) || !(h > 0)) {
    add_xps_page_warning(state, "XPS ImageBrush on a degenerate Path has no visible area");
    return ok_status();
  }
  const std::string clip_id = "xps-image-clip-" + std::to_string(target.number);
  ClipPath clip;
  clip.id = clip_id;
  clip.d = target.path_text;
  clip.transform = target.transform;
  clip.fill_rule = target.fill_rule;
  state.page.clips.push_back(std::move(clip));
  ImageNode node;
  node.id = "xps-image-" + std::to_string(target.number);
  node.href = image.data_uri;
  node.opacity = path.image_opacity;
  node.clip_id = clip_id;
  node.meta.kind = "xps:image";
  const XpsBrushMapping& mapping = path.image_mapping;
  const auto placed = mapping.viewport ? place_image(image, mapping, target) : std::nullopt;
  if (placed) {
    // The brush's space: its Transform within the Path's own (not its geometry's).
    node.transform = compose_xps_transform(target.render_transform, mapping.transform);
    node.x = placed->x;
    node.y = placed->y;
    node.width = placed->width;
    node.height = placed->height;
    // The outline clip alone would show the parts of the picture outside the Viewport. The second
    // clip names the first as its parent, so both apply, and it takes the node's transform because
    // the Viewport rectangle lies in the brush's space.
    if (placed->overflows) {
      ClipPath port;
      port.id = clip_id + "-viewport";
      port.d = rect_path(placed->viewport);
      port.transform = node.transform;
      port.parent_id = clip_id;
      // Must be read before the clip is moved into the page on the next line.
      node.clip_id = port.id;
      state.page.clips.push_back(std::move(port));
    }
  } else {
    // Reached without a Viewport or when place_image gave up. The mapping is then dropped
    // altogether, so say so if there was one.
    if (mapping.viewbox || mapping.viewport || mapping.transform != kIdentity) {
      add_xps_page_warning(state,
                           "XPS ImageBrush viewbox/viewport/transform mapping is approximated to the Path bounds");
    }
    if (!equals_ascii_ci(mapping.stretch, "Fill")) {
      add_xps_page_warning(state, "XPS ImageBrush non-Fill stretch is approximated to the Path bounds");
    }
    const double a = double(image.width) / double(image.height);
    const double b = w / h;
    // The difference is measured against the larger ratio. A 200x100 picture over 100x51 differs
    // by about 0.0196 and passes; over 100x52 it is about 0.038 and warns.
    if (std::fabs(a - b) / std::max(a, b) > 0.02) {
      add_xps_page_warning(state,
                           "XPS ImageBrush aspect/crop mapping differs from the Path bounds and is approximated");
    }
    // The bounds are in geometry space, so this case takes the target's full transform, unlike the
    // placed case above.
    node.x = target.min_x;
    node.y = target.min_y;
    node.width = w;
    node.height = h;
    node.transform = target.transform;
  }
  nodes.emplace_back(std::move(node));
  return ok_status();
}

}  // namespace lq::xps
