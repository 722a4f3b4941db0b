#include "reverse/svg_renderer.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "base/process_library.hpp"
#include "reverse/embedded_images.hpp"
#include "reverse/opacity_folding.hpp"
#include "reverse/text_chunks.hpp"

namespace lq {

namespace {

constexpr double kCssPixelsPerInch = 96.0;

// The SVG renderer (librsvg with cairo, GObject and GLib under it) is loaded on the first
// page that needs it, not with the module: those libraries and the ones they pull in cost
// most of the module's start-up, and only the reverse pictures and PDF pages use them.
constexpr const char* kSvgRendererLibrary = "librsvg-2.so.2";

template <class Fn>
void look_up(void* library, const char* name, Fn& fn, std::string& fault) {
  look_up_symbol(library, kSvgRendererLibrary, name, fn, fault);
}

SvgRenderer load_svg_renderer() {
  SvgRenderer r;
  // Never closed: the renderer's own libraries keep state for the life of the process.
  void* library = open_process_library(kSvgRendererLibrary, r.fault);
  if (library == nullptr) return r;
  look_up(library, "rsvg_handle_new_from_data", r.handle_new_from_data, r.fault);
  look_up(library, "rsvg_handle_set_dpi", r.handle_set_dpi, r.fault);
  look_up(library, "rsvg_handle_get_intrinsic_size_in_pixels", r.handle_get_intrinsic_size_in_pixels, r.fault);
  look_up(library, "rsvg_handle_get_intrinsic_dimensions", r.handle_get_intrinsic_dimensions, r.fault);
  look_up(library, "rsvg_handle_render_document", r.handle_render_document, r.fault);
  look_up(library, "g_error_free", r.error_free, r.fault);
  look_up(library, "g_object_unref", r.object_unref, r.fault);
  look_up(library, "cairo_image_surface_create", r.image_surface_create, r.fault);
  look_up(library, "cairo_surface_status", r.surface_status, r.fault);
  look_up(library, "cairo_surface_flush", r.surface_flush, r.fault);
  look_up(library, "cairo_surface_finish", r.surface_finish, r.fault);
  look_up(library, "cairo_surface_destroy", r.surface_destroy, r.fault);
  look_up(library, "cairo_image_surface_get_data", r.image_surface_get_data, r.fault);
  look_up(library, "cairo_image_surface_get_stride", r.image_surface_get_stride, r.fault);
  look_up(library, "cairo_pdf_surface_create_for_stream", r.pdf_surface_create_for_stream, r.fault);
  look_up(library, "cairo_pdf_surface_set_size", r.pdf_surface_set_size, r.fault);
  look_up(library, "cairo_pdf_surface_set_metadata", r.pdf_surface_set_metadata, r.fault);
  look_up(library, "cairo_create", r.create, r.fault);
  look_up(library, "cairo_scale", r.scale, r.fault);
  look_up(library, "cairo_set_source_surface", r.set_source_surface, r.fault);
  look_up(library, "cairo_paint", r.paint, r.fault);
  look_up(library, "cairo_show_page", r.show_page, r.fault);
  look_up(library, "cairo_destroy", r.destroy, r.fault);
  return r;
}

struct GErrorFree {
  void operator()(GError* e) const { svg_renderer().error_free(e); }
};

// The number that follows `key` in `text` ("code 73", "line 2"), if any.
std::optional<unsigned long> number_after(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + key.size();
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  unsigned long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000ul; ++i) {
    value = value * 10 + static_cast<unsigned long>(text[i] - '0');
  }
  return value;
}

// What the renderer's parser found wrong, in our words: "invalid SVG: " and the fault, with
// the line and column where the parser gave them. The parser's own text is not passed on.
std::string svg_parse_fault_text(const GError* error) {
  const std::string_view text = error != nullptr && error->message != nullptr ? error->message : "";
  const std::optional<unsigned long> code = number_after(text, " code ");
  const char* fault = code ? "malformed XML" : "the document could not be read";
  if (code) {
    switch (*code) {
      case 4: fault = "no root element"; break;
      case 5: fault = "content after the root element"; break;
      case 9: fault = "invalid character"; break;
      case 26:
      case 27: fault = "undefined entity"; break;
      case 38:
      case 39:
      case 40: fault = "malformed attribute"; break;
      case 41: fault = "attribute without a value"; break;
      case 42: fault = "duplicate attribute"; break;
      case 68: fault = "missing name"; break;
      case 73: fault = "unterminated start tag"; break;
      case 74:
      case 76: fault = "end tag does not match its start tag"; break;
      case 77: fault = "unexpected end of document inside an element"; break;
      case 201: fault = "undeclared namespace prefix"; break;
      default: break;
    }
  }
  std::string out = std::string("invalid SVG: ") + fault;
  const std::optional<unsigned long> line = number_after(text, " line ");
  const std::optional<unsigned long> column = number_after(text, " column ");
  if (code && line && column) out += " at line " + std::to_string(*line) + " column " + std::to_string(*column);
  return out;
}

// The document size as the renderer sees it: its intrinsic size in pixels, else the
// viewBox, else none (0 x 0).
void document_size(const SvgRenderer& lib, RsvgHandle* handle, double& w, double& h) {
  double iw = 0, ih = 0;
  if (lib.handle_get_intrinsic_size_in_pixels(handle, &iw, &ih) && iw > 0 && ih > 0) {
    w = static_cast<float>(iw);
    h = static_cast<float>(ih);
    return;
  }
  gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
  RsvgLength lw{}, lh{};
  RsvgRectangle viewbox{};
  lib.handle_get_intrinsic_dimensions(handle, &has_width, &lw, &has_height, &lh, &has_viewbox, &viewbox);
  if (has_viewbox && viewbox.width > 0 && viewbox.height > 0) {
    w = static_cast<float>(viewbox.width);
    h = static_cast<float>(viewbox.height);
    return;
  }
  w = 0;
  h = 0;
}

}  // namespace

const SvgRenderer& svg_renderer() {
  static const SvgRenderer renderer = load_svg_renderer();
  return renderer;
}

Result<ParsedSvg> parse_svg_for_rendering(std::string_view svg, bool raster) {
  // The renderer decodes embedded pictures at their full size: their budget comes first.
  LQ_TRY(check_embedded_image_pixels(svg));
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> chunked, chunk_long_svg_texts(svg));
  if (chunked) svg = *chunked;
  const std::optional<std::string> folded = fold_shape_opacity(svg, raster);
  if (folded) svg = *folded;
  const SvgRenderer& lib = svg_renderer();
  if (!lib.fault.empty()) return ConvertError::unsupported("SVG fallback renderer is not available: " + lib.fault);
  GError* raw_error = nullptr;
  // No base file: the renderer refuses every reference to a resource outside the bytes.
  ParsedSvg page;
  page.handle.reset(lib.handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &raw_error));
  std::unique_ptr<GError, GErrorFree> error(raw_error);
  if (!page.handle) return ConvertError::invalid("SVG fallback parse failed: " + svg_parse_fault_text(error.get()));
  // A user unit is one CSS pixel, 1/96 inch (0.75 pt), whatever the renderer's own default
  // resolution: absolute units (pt, in, cm) then mean what they say.
  lib.handle_set_dpi(page.handle.get(), kCssPixelsPerInch);
  document_size(lib, page.handle.get(), page.width, page.height);
  return page;
}

void draw_parsed_svg(const ParsedSvg& page, cairo_t* cr, const DrawExtent& extent) {
  const SvgRenderer& lib = svg_renderer();
  const bool sized = page.width > 0 && page.height > 0;
  const double w = sized ? page.width : extent.fallback_width;
  const double h = sized ? page.height : extent.fallback_height;
  lib.scale(cr, extent.out_width / w, extent.out_height / h);
  const RsvgRectangle viewport{0, 0, w, h};
  GError* render_error = nullptr;
  if (!lib.handle_render_document(page.handle.get(), cr, &viewport, &render_error) && render_error != nullptr) {
    lib.error_free(render_error);
  }
}

Result<CairoSurface> draw_svg_picture(const ParsedSvg& page, std::uint32_t width, std::uint32_t height) {
  const auto refused = [&] {
    return ConvertError::limit("SVG fallback raster allocation failed for " + std::to_string(width) + "x" +
                               std::to_string(height) + " pixels");
  };
  if (width == 0 || height == 0 || width > 536870911u || height > 536870911u) return refused();
  const SvgRenderer& lib = svg_renderer();
  CairoSurface surface(
      lib.image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
  if (lib.surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return refused();
  {
    CairoContext cr(lib.create(surface.get()));
    const double w = width;
    const double h = height;
    draw_parsed_svg(page, cr.get(), {w, h, w, h});
  }
  lib.surface_flush(surface.get());
  return surface;
}

}  // namespace lq
