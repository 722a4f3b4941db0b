// Image brushes: the page's ImageSource values are listed and loaded before the walk (PNG
// and JPEG parts of the package only, headers measured, bytes embedded unchanged as data
// URIs); an ImageBrush in Path.Fill draws its image stretched over the Path's bounds and
// clipped to its outline.
#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/image_mime.hpp"
#include "blocks_html/document_blocks.hpp"
#include "xml/xml_attr.hpp"
#include "xps/internal.hpp"
#include "zip/opc_part_names.hpp"

namespace lq::xps {
namespace {

bool is_resource_element(std::string_view name) {
  return (name.size() >= 10 && name.ends_with(".Resources")) || name == "ResourceDictionary";
}

// A web, file or data address, or a network path: never fetched.
bool is_external_source(std::string_view source) {
  if (source.starts_with("//") || source.starts_with("data:")) return true;
  const std::size_t colon = source.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  return source.substr(0, colon).find('/') == std::string_view::npos;
}

void add_source(std::vector<std::string>& sources, const xml::XmlTag& tag) {
  auto source = xml::attr_local(tag, "ImageSource");
  if (!source) return;
  if (std::find(sources.begin(), sources.end(), *source) == sources.end()) sources.push_back(std::move(*source));
}

// The image of one part, or the warning that leaves it out.
Result<std::optional<XpsImage>> decode_image(std::string_view part, const std::vector<std::uint8_t>& bytes,
                                             std::vector<std::string>& warnings) {
  const std::string name(part);
  const auto mime = sniff_image_mime(bytes);
  if (!mime) {
    warnings.push_back("XPS ImageBrush '" + name + "' has an unknown image format");
    return std::optional<XpsImage>();
  }
  if (*mime != "image/png" && *mime != "image/jpeg") {
    warnings.push_back("XPS ImageBrush '" + name + "' uses unsupported raster format '" + std::string(*mime) + "'");
    return std::optional<XpsImage>();
  }
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto size = probe_image_dimensions(view, *mime);
  if (!size) {
    const std::string fault =
        *mime == "image/png" ? "invalid PNG header: the header cannot be read" : "JPEG image metadata is missing";
    warnings.push_back("XPS ImageBrush '" + name + "' could not be decoded: invalid input: " + fault);
    return std::optional<XpsImage>();
  }
  const auto [width, height] = *size;
  if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxImagePixels) {
    return ConvertError::limit("XPS ImageBrush '" + name + "' dimensions " + std::to_string(width) + "x" +
                               std::to_string(height) + " exceed the " + std::to_string(kMaxImagePixels) +
                               "-pixel limit");
  }
  XpsImage image;
  image.data_uri = "data:" + std::string(*mime) + ";base64,";
  append_base64(image.data_uri, bytes);
  image.width = width;
  image.height = height;
  return std::optional<XpsImage>(std::move(image));
}

}  // namespace

Result<std::vector<std::string>> scan_xps_image_sources(std::string_view text, std::uint64_t budget) {
  XpsEventCounter counter(budget, "XPS FixedPage image scan exceeds " + std::to_string(budget) + " parser events");
  LQ_TRY(counter.start());
  xml::XmlReaderOptions reader_options;
  reader_options.check_end_names = false;
  xml::XmlReader reader(text, reader_options);
  std::vector<std::string> sources;
  std::uint64_t skip = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, next_xps_event(reader));
    if (event.kind == xml::XmlEventKind::Eof) break;
    const std::string_view name = event.tag.local_name();
    if (event.kind == xml::XmlEventKind::Start) {
      if (skip > 0) {
        skip = sat_add(skip, 1);
      } else if (is_resource_element(name)) {
        skip = 1;
      } else if (name == "ImageBrush") {
        add_source(sources, event.tag);
      }
    } else if (event.kind == xml::XmlEventKind::End) {
      if (skip > 0) --skip;
    } else if (event.kind == xml::XmlEventKind::Empty && skip == 0 && name == "ImageBrush") {
      add_source(sources, event.tag);
    }
    LQ_TRY(counter.step());
  }
  return sources;
}

Result<LoadedImages> load_xps_page_images(const OpcPackage& package, std::string_view page_part,
                                          const std::vector<std::string>& sources, const ConvertOptions& options,
                                          std::uint64_t& bytes_read, std::uint64_t& image_bytes) {
  LoadedImages loaded;
  for (const std::string& source : sources) {
    if (is_external_source(source)) {
      loaded.warnings.push_back("XPS external ImageBrush source '" + source + "' was not fetched");
      continue;
    }
    LQ_ASSIGN_OR_RETURN(std::string part, resolve_rel_target(page_part, source));
    if (!package.archive().find(part)) {
      loaded.warnings.push_back("XPS ImageBrush part '" + part + "' is missing and was omitted");
      continue;
    }
    auto bytes = read_xps_part(package, part, options, bytes_read);
    if (!bytes.ok()) {
      if (bytes.error().kind == ErrorKind::LimitExceeded) return std::move(bytes).error();
      loaded.warnings.push_back("XPS ImageBrush part '" + part +
                                "' could not be read: " + convert_error_message(bytes.error()));
      continue;
    }
    if (image_bytes > UINT64_MAX - bytes->size()) return ConvertError::limit("XPS image byte count overflowed");
    image_bytes += bytes->size();
    if (image_bytes > kMaxImageBytes) {
      return ConvertError::limit("XPS embedded image data exceeds " + std::to_string(kMaxImageBytes) + " bytes");
    }
    LQ_ASSIGN_OR_RETURN(std::optional<XpsImage> image, decode_image(part, *bytes, loaded.warnings));
    if (image) loaded.images.emplace(source, std::move(*image));
  }
  return loaded;
}

Status start_xps_image_brush(XpsPageState& state, const xml::XmlTag& tag) {
  if (top_element(state) != "Path.Fill") {
    add_xps_page_warning(state, "XPS ImageBrush outside Path.Fill is omitted");
    return ok_status();
  }
  if (state.path) {
    state.path->image_source = xml::attr_local(tag, "ImageSource");
    LQ_ASSIGN_OR_RETURN(state.path->image_opacity, parse_xps_opacity(xml::attr_local(tag, "Opacity")));
    state.path->fill = PaintNone{};
  }
  if (xml::attr_local(tag, "Viewbox") || xml::attr_local(tag, "Viewport") || xml::attr_local(tag, "Transform") ||
      xml::attr_local(tag, "RelativeTransform")) {
    add_xps_page_warning(state, "XPS ImageBrush viewbox/viewport/transform mapping is approximated to the Path bounds");
  }
  if (const auto tile = xml::attr_local(tag, "TileMode"); tile && !equals_ascii_ci(*tile, "None")) {
    add_xps_page_warning(state, "XPS ImageBrush tiling is not rendered");
  }
  if (const auto stretch = xml::attr_local(tag, "Stretch"); stretch && !equals_ascii_ci(*stretch, "Fill")) {
    add_xps_page_warning(state, "XPS ImageBrush non-Fill stretch is approximated to the Path bounds");
  }
  return ok_status();
}

Status draw_xps_image_fill(XpsPageState& state, const XpsPathState& path, const ImageFillTarget& target,
                           std::vector<Node>& nodes) {
  const auto found = state.image_map->find(*path.image_source);
  if (found == state.image_map->end()) {
    add_xps_page_warning(state, "XPS ImageBrush resource '" + *path.image_source + "' was unavailable and was omitted");
    return ok_status();
  }
  const XpsImage& image = found->second;
  state.data_uri_bytes = sat_add(state.data_uri_bytes, image.data_uri.size());
  if (state.data_uri_bytes > kMaxPageDataUriBytes) {
    return ConvertError::limit("XPS page embedded images exceed " + std::to_string(kMaxPageDataUriBytes) +
                               " data-URI bytes");
  }
  const double w = target.max_x - target.min_x;
  const double h = target.max_y - target.min_y;
  if (!(w > 0) || !(h > 0)) {
    add_xps_page_warning(state, "XPS ImageBrush on a degenerate Path has no visible area");
    return ok_status();
  }
  const double a = double(image.width) / double(image.height);
  const double b = w / h;
  if (std::fabs(a - b) / std::max(a, b) > 0.02) {
    add_xps_page_warning(state, "XPS ImageBrush aspect/crop mapping differs from the Path bounds and is approximated");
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
  node.x = target.min_x;
  node.y = target.min_y;
  node.width = w;
  node.height = h;
  node.transform = target.transform;
  node.opacity = path.image_opacity;
  node.clip_id = clip_id;
  node.meta.kind = "xps:image";
  nodes.emplace_back(std::move(node));
  return ok_status();
}

}  // namespace lq::xps
