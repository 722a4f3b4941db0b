// The SVG renderer of the reverse conversion (librsvg drawing with cairo), shared by the
// raster pictures and the PDF writer. The renderer's libraries are loaded on first use, not
// with the module (see svg_renderer.cpp); this header names their types, so it is included
// only by the sources that the build gives the renderer's include directories
// (CMakeLists.txt lists them).
//
// A page reaches the renderer only after the sanitizer accepted it and with no base
// location: it can load nothing outside its own bytes.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

// The renderer's functions, looked up by name in its library (whose dependencies hold the
// cairo and GLib ones).
struct SvgRenderer {
  decltype(&rsvg_handle_new_from_data) handle_new_from_data = nullptr;
  decltype(&rsvg_handle_set_dpi) handle_set_dpi = nullptr;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) handle_get_intrinsic_size_in_pixels = nullptr;
  decltype(&rsvg_handle_get_intrinsic_dimensions) handle_get_intrinsic_dimensions = nullptr;
  decltype(&rsvg_handle_render_document) handle_render_document = nullptr;
  decltype(&g_error_free) error_free = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&cairo_image_surface_create) image_surface_create = nullptr;
  decltype(&cairo_surface_status) surface_status = nullptr;
  decltype(&cairo_surface_flush) surface_flush = nullptr;
  decltype(&cairo_surface_finish) surface_finish = nullptr;
  decltype(&cairo_surface_destroy) surface_destroy = nullptr;
  decltype(&cairo_image_surface_get_data) image_surface_get_data = nullptr;
  decltype(&cairo_image_surface_get_stride) image_surface_get_stride = nullptr;
  decltype(&cairo_pdf_surface_create_for_stream) pdf_surface_create_for_stream = nullptr;
  decltype(&cairo_pdf_surface_set_size) pdf_surface_set_size = nullptr;
  decltype(&cairo_pdf_surface_set_metadata) pdf_surface_set_metadata = nullptr;
  decltype(&cairo_create) create = nullptr;
  decltype(&cairo_scale) scale = nullptr;
  decltype(&cairo_set_source_surface) set_source_surface = nullptr;
  decltype(&cairo_paint) paint = nullptr;
  decltype(&cairo_show_page) show_page = nullptr;
  decltype(&cairo_destroy) destroy = nullptr;
  std::string fault;  // why the renderer is unavailable; empty when every name was found
};

// Loaded once, by the first caller; later callers wait for it and share the table.
const SvgRenderer& svg_renderer();

struct RsvgHandleUnref {
  void operator()(RsvgHandle* h) const { svg_renderer().object_unref(h); }
};
struct CairoSurfaceFree {
  void operator()(cairo_surface_t* s) const { svg_renderer().surface_destroy(s); }
};
struct CairoFree {
  void operator()(cairo_t* c) const { svg_renderer().destroy(c); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceFree>;
using CairoContext = std::unique_ptr<cairo_t, CairoFree>;

// One page parsed by the renderer, and its document size in CSS pixels as the renderer sees
// it (its intrinsic size, else its viewBox; single precision, as the renderer keeps them).
struct ParsedSvg {
  std::unique_ptr<RsvgHandle, RsvgHandleUnref> handle;
  double width = 0;  // 0 when the document gives no size: the caller's output size stands in
  double height = 0;
};

// The page checked, prepared and parsed: its embedded pictures' pixel budget, its long
// texts cut into spans, its translucent single-paint shapes drawn without a layer (see
// opacity_folding.hpp), then the renderer's parse at 96 pixels per inch. Unsupported when
// the renderer cannot be loaded; InvalidInput "SVG fallback parse failed: invalid SVG: ..."
// when it cannot read the page; the budgets' LimitExceeded errors. For a `raster`, the
// layers of translucent shapes with both paints are bounded by their boxes too.
Result<ParsedSvg> parse_svg_for_rendering(std::string_view svg, bool raster = false);

// Draws the whole document onto `cr`, stretched to out_width x out_height output units in
// each direction on its own. A document that gives no size is laid out in a viewport of
// fallback_width x fallback_height CSS pixels. A drawing the renderer gives up on part-way
// keeps what it drew, as a viewer would.
struct DrawExtent {
  double fallback_width = 0;  // CSS pixels
  double fallback_height = 0;
  double out_width = 0;  // output units (pixels of a raster, points of a PDF page)
  double out_height = 0;
};
void draw_parsed_svg(const ParsedSvg& page, cairo_t* cr, const DrawExtent& extent);

// The page drawn onto a new transparent picture of width x height pixels (ARGB, colour
// premultiplied), stretched over it; a document that gives no size is laid out at the
// picture's size. LimitExceeded "SVG fallback raster allocation failed for WxH pixels" when
// the picture cannot be had.
Result<CairoSurface> draw_svg_picture(const ParsedSvg& page, std::uint32_t width, std::uint32_t height);

}  // namespace lq
