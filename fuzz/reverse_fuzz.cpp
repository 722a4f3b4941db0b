// Fuzz target of the reverse road from SVG bytes: the sanitizer, the page size reader, the
// embedded diagram source, every text and component writer, the translucent shapes' folding,
// and for accepted pages the raster fallback and the vector PDF writer (at a small size) and
// the office package writers over the raster. The first byte chooses the extras; the rest
// is the page. Every path ends in a value or an error, never a crash, a hang or a sanitizer
// report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code/component_code.hpp"
#include "core/out_buffer.hpp"
#include "ooxml/chart/chart_svg_csv.hpp"
#include "reverse/drawio_writer.hpp"
#include "reverse/office_package.hpp"
#include "reverse/opacity_folding.hpp"
#include "reverse/page_size.hpp"
#include "reverse/pdf_writer.hpp"
#include "reverse/raster_fallback.hpp"
#include "svg/svg_sanitizer.hpp"
#include "svg/text_writers.hpp"
#include "table/svg_table_reader.hpp"

// The renderer's font layer loads the machine's fonts once per process and keeps them for
// the process's life (fontconfig, pango and cairo caches, glib's type registry): that is
// by design, not a leak of a call.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\n"
         "leak:libcairo.so\nleak:libharfbuzz.so\nleak:libgobject-2.0.so\nleak:libglib-2.0.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t switches = data[0];
  const std::string_view svg(reinterpret_cast<const char*>(data + 1), size - 1);

  (void)lq::svg_to_dot(svg);
  (void)lq::svg_to_latex(svg);
  (void)lq::read_svg_table(svg);
  (void)lq::svg_to_chart_spec(svg);
  (void)lq::svg_to_jsx(svg, "Icon", (switches & 1) != 0);
  (void)lq::svg_to_vue(svg);
  (void)lq::svg_to_svelte(svg);
  (void)lq::svg_to_html_page(svg, "<t>");
  (void)lq::svg_to_data_uri(svg);
  (void)lq::svg_to_path_data(svg);
  const std::string_view two_pages[] = {svg, svg};
  (void)lq::svg_to_jsx(two_pages, "Icon", (switches & 1) != 0);
  (void)lq::svg_to_vue(two_pages);
  // What folding changes is still a document: folding it again changes nothing more.
  if (auto folded = lq::fold_shape_opacity(svg); folded && lq::fold_shape_opacity(*folded)) __builtin_trap();

  lq::ReversePage page;
  page.svg = std::string(svg);
  if (auto diagrams = lq::read_embedded_diagram_source(svg); diagrams.ok()) page.diagrams = std::move(*diagrams);
  const bool accepted = lq::sanitize_svg_document(svg, 0).ok();
  // What the sanitizer accepts it also cleans; what it refuses only for SVG font files the
  // cleaning drops. The cleaned document is accepted as it stands and passes again with
  // nothing left to drop.
  auto clean = lq::sanitize_svg_input(svg);
  if (accepted && !clean.ok()) __builtin_trap();
  if (clean.ok() && !accepted && clean->fonts == 0) __builtin_trap();
  if (clean.ok()) {
    if (!lq::sanitize_svg_document(clean->svg, 0).ok()) __builtin_trap();
    auto again = lq::sanitize_svg_input(clean->svg);
    if (!again.ok() || again->links + again->inert + again->fonts != 0) __builtin_trap();
  }
  auto size_points = lq::read_svg_page_size(svg);
  if (!size_points.ok()) return 0;
  page.width = size_points->width;
  page.height = size_points->height;
  std::vector<lq::ReversePage> pages{page};
  (void)lq::write_drawio_mxfile(pages);
  if (!accepted || (switches & 2) == 0) return 0;

  // Rendering is the costly part: a small raster is enough to reach the renderer's paths.
  const double w = std::min(page.width, 48.0);
  const double h = std::min(page.height, 48.0);
  auto png = lq::render_fallback_png(svg, {}, w, h);
  if (!png.ok()) return 0;
  pages[0].png = std::move(*png);
  pages[0].width = w;
  pages[0].height = h;
  std::string out;
  lq::StringTarget target(out);
  (void)lq::write_pdf_pages(pages, target);
  if ((switches & 4) != 0) {
    std::string package;
    lq::StringTarget package_target(package);
    lq::PackageWriter writer(package_target);
    (void)lq::write_pptx(writer, pages);
    (void)lq::finish_package(writer);
  }
  return 0;
}
