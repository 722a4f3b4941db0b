#include "reverse/pdf_writer.hpp"

#include <string_view>

#include "base/ascii.hpp"
#include "reverse/raster_fallback.hpp"
#include "reverse/svg_renderer.hpp"

namespace lq {

namespace {

constexpr double kLetterWidth = 612;
constexpr double kLetterHeight = 792;
constexpr double kCssPixelsPerPoint = 96.0 / 72.0;
// The PDF surface hands over its output in many small pieces; they reach the file in
// blocks of this size.
constexpr std::size_t kPdfOutputBuffer = 65536;

// Where the PDF surface writes: the buffered output, whose first failure is kept and ends
// the surface's writing.
struct PdfStream {
  explicit PdfStream(ByteTarget& target) : buffer(target, kPdfOutputBuffer) {}
  OutBuffer buffer;
};

cairo_status_t write_pdf_bytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* stream = static_cast<PdfStream*>(closure);
  stream->buffer.put(std::string_view(reinterpret_cast<const char*>(data), length));
  return stream->buffer.failed() ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

// A failed surface: the output's own error when writing failed, else the renderer's.
Status surface_failure(const SvgRenderer& lib, cairo_surface_t* surface, PdfStream& stream) {
  if (stream.buffer.failed()) return stream.buffer.status();
  const cairo_status_t status = lib.surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS) return {};
  if (status == CAIRO_STATUS_NO_MEMORY) return ConvertError::limit("PDF page drawing ran out of memory");
  return ConvertError::io("PDF page drawing failed (renderer status " + std::to_string(static_cast<int>(status)) + ")",
                          0);
}

// The renderer draws filters, masks and patterns through pictures of its own at the
// output's resolution, one device unit per point on a PDF page: on a page larger than the
// raster budget in points those pictures would outgrow it (a 300-inch page with one blur
// took 3.7 GB). Such a page is drawn as one picture at the raster fallback's size instead;
// every other page, however large, stays vectors.
bool drawn_through_pictures(std::string_view svg, double w, double h) {
  const bool over_budget = w > kMaxFallbackSide || h > kMaxFallbackSide || w * h > kMaxFallbackPixels;
  return over_budget &&
         (contains_ascii_ci(svg, "filter") || contains_ascii_ci(svg, "mask") || contains_ascii_ci(svg, "pattern"));
}

// The page as the raster fallback draws it, painted over the whole page box.
Status draw_page_picture(const SvgRenderer& lib, cairo_t* cr, const ParsedSvg& parsed, double w, double h) {
  const RasterSize size = fallback_raster_size(w, h);
  LQ_ASSIGN_OR_RETURN(const CairoSurface picture, draw_svg_picture(parsed, size.width, size.height));
  const double pw = size.width;
  const double ph = size.height;
  lib.scale(cr, w / pw, h / ph);
  lib.set_source_surface(cr, picture.get(), 0, 0);
  lib.paint(cr);
  return {};
}

// One page: the SVG drawn over the whole page box, stretched in each direction on its own
// as the raster fallback is (a document whose own size differs from the page size fills it).
Status draw_pdf_page(const SvgRenderer& lib, cairo_surface_t* surface, const ReversePage& page, double w, double h) {
  LQ_ASSIGN_OR_RETURN(const ParsedSvg parsed, parse_svg_for_rendering(page.svg));
  lib.pdf_surface_set_size(surface, w, h);
  CairoContext cr(lib.create(surface));
  if (drawn_through_pictures(page.svg, w, h)) {
    LQ_TRY(draw_page_picture(lib, cr.get(), parsed, w, h));
  } else {
    draw_parsed_svg(parsed, cr.get(), {w * kCssPixelsPerPoint, h * kCssPixelsPerPoint, w, h});
  }
  lib.show_page(cr.get());
  return {};
}

}  // namespace

Status write_pdf_pages(const std::vector<ReversePage>& pages, ByteTarget& out) {
  const SvgRenderer& lib = svg_renderer();
  if (!lib.fault.empty()) return ConvertError::unsupported("SVG fallback renderer is not available: " + lib.fault);
  PdfStream stream(out);
  CairoSurface surface(lib.pdf_surface_create_for_stream(write_pdf_bytes, &stream, kLetterWidth, kLetterHeight));
  LQ_TRY(surface_failure(lib, surface.get(), stream));
  // No creation date: the same pages give the same file.
  lib.pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, nullptr);
  for (const ReversePage& page : pages) {
    const double w = page.width > 0 ? page.width : kLetterWidth;
    const double h = page.height > 0 ? page.height : kLetterHeight;
    LQ_TRY(draw_pdf_page(lib, surface.get(), page, w, h));
    LQ_TRY(surface_failure(lib, surface.get(), stream));
  }
  lib.surface_finish(surface.get());
  LQ_TRY(surface_failure(lib, surface.get(), stream));
  return stream.buffer.flush();
}

}  // namespace lq
