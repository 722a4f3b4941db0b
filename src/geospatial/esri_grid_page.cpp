// The ESRI ASCII grid page: every cell coloured on a fixed five-stop ramp into one RGBA PNG,
// the raster scaled so that its longer side is 1050 points, a vertical legend with the value
// range beside it, and the grid's notices.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "base/text_numbers.hpp"
#include "codec/png/png_encode.hpp"
#include "core/page.hpp"
#include "geospatial/esri_grid.hpp"

namespace lq::esri {

namespace {

constexpr double kRasterSide = 1050;
constexpr double kLegendWidth = 170;
constexpr double kMinPageHeight = 140;
constexpr int kLegendBands = 48;

struct Rgb {
  int r, g, b;
};
// Five evenly spaced stops make four segments, which is where the 4 and the 3 in ramp_color come
// from; adding a stop means changing both.
constexpr std::array<Rgb, 5> kRamp = {Rgb{0x44, 0x01, 0x54}, Rgb{0x3B, 0x52, 0x8B}, Rgb{0x21, 0x91, 0x8C},
                                      Rgb{0x5E, 0xC9, 0x62}, Rgb{0xFD, 0xE7, 0x25}};

struct Rgb8 {
  std::uint8_t r, g, b;
};

// Blends one channel at fraction `f` of a segment: from 68 to 59 at 0.5 gives 63.5, which rounds
// to 64.
std::uint8_t ramp_channel(int from, int to, double f) {
  const double v = std::round(from + (to - from) * f);  // half away from zero
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// `t` must lie in 0 to 1, since it selects the array index. For 0.375, p is 1.5, so the color is
// halfway between the second and third stops: #2E728C.
Rgb8 ramp_color(double t) {
  const double p = 4 * t;
  // At t = 1 the floor is 4, and the cap keeps it in the last segment with f = 1, which gives the
  // last stop exactly; without it the next stop would be read past the array.
  const int i = std::min(static_cast<int>(std::floor(p)), 3);
  const double f = p - i;
  const Rgb& a = kRamp[static_cast<std::size_t>(i)];
  const Rgb& b = kRamp[static_cast<std::size_t>(i) + 1];
  return {ramp_channel(a.r, b.r, f), ramp_channel(a.g, b.g, f), ramp_channel(a.b, b.b, f)};
}

std::string hex_color(Rgb8 c) {
  // Seven characters and the terminating zero fill the buffer exactly.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}

// Walks the cells a second time, in the order scan_grid_cells read them, and returns the PNG as a
// data URI. `min` and `max` must come from that first pass over the same text and header.
Result<std::string> encode_grid_png(std::string_view text, const GridHeader& header, std::uint64_t cells, double min,
                                    double max) {
  // Four zeroed bytes per cell, at most 20000000 bytes with kMaxGridCells, so a pixel that is
  // never written is fully transparent.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(cells) * 4);
  GridCellTokens tokens(text, header.header_lines);
  for (std::uint64_t i = 0; i < cells; ++i) {
    const std::optional<std::string_view> token = tokens.next();
    if (!token) return ConvertError::invalid("ESRI ASCII Grid data ended while encoding cell " + std::to_string(i));
    LQ_ASSIGN_OR_RETURN(double v, read_grid_cell(*token, i));
    std::uint8_t* px = &rgba[static_cast<std::size_t>(i) * 4];
    // This must be the same test as in scan_grid_cells; otherwise the transparent cells would not
    // match the NODATA count in the notices.
    if (std::isnan(v) || v == header.nodata_value) continue;  // stays (0, 0, 0, 0)
    // A grid with a single value has no span, and the division would be 0 / 0; it gets the middle
    // of the ramp, #21918C, instead.
    double t = max > min ? (v - min) / (max - min) : 0.5;
    t = std::clamp(t, 0.0, 1.0);
    const Rgb8 c = ramp_color(t);
    px[0] = c.r;
    px[1] = c.g;
    px[2] = c.b;
    px[3] = 255;
  }
  PngOutcome encoded =
      encode_rgba_png_fast(rgba, static_cast<std::uint32_t>(header.ncols), static_cast<std::uint32_t>(header.nrows));
  if (!encoded.error.empty()) {
    return ConvertError::invalid(
        (encoded.header_failed ? "cannot create ESRI ASCII Grid PNG header: " : "cannot encode ESRI ASCII Grid PNG: ") +
        encoded.error);
  }
  // The limit applies to the PNG itself; the base64 text after it is about a third longer.
  if (encoded.png.size() > kMaxGridPngBytes) {
    return ConvertError::limit("ESRI ASCII Grid PNG exceeds " + std::to_string(kMaxGridPngBytes) + " bytes");
  }
  std::string href = "data:image/png;base64,";
  append_base64(href, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(encoded.png.data()),
                                                    encoded.png.size()));
  return href;
}

NodeMeta role(std::string_view semantic_role) {
  NodeMeta meta;
  meta.semantic_role = std::string(semantic_role);
  return meta;
}

// Text starts at `x` and `y` is its baseline, so the label extends to the right and upwards from
// that point.
TextNode legend_text(std::string id, double x, double y, std::string text, const char* color) {
  TextNode node;
  node.id = std::move(id);
  node.x = x;
  node.y = y;
  node.anchor = TextAnchor::Start;
  node.stroke = no_stroke();
  TextRun run;
  run.text = std::move(text);
  run.font_family = "Arial, sans-serif";
  run.font_size = 9;
  run.fill = solid_paint(color, 1);
  node.runs.push_back(std::move(run));
  node.meta = role("esri:ascii-grid-legend-label");
  return node;
}

void draw_grid_legend_label(Page& page, std::string id, double x, double y, double value) {
  page.nodes.emplace_back(legend_text(std::move(id), x, y, format_grid_number(value), "#111827"));
}

// Stacks the bands from y = 24 down to height + 24, the maximum at the top. With a height of 1002
// each band is 20.875 points high.
void draw_grid_legend(Page& page, double x, double height, double min, double max) {
  const double k = height / kLegendBands;
  for (int b = 0; b < kLegendBands; ++b) {
    const double top = b * k + 24;
    PathNode band;
    band.id = "grid-legend-band-" + std::to_string(b);
    band.d = "M ";
    append_shortest_decimal(band.d, x);
    band.d += ' ';
    append_shortest_decimal(band.d, top);
    band.d += " h 18 v ";
    append_shortest_decimal(band.d, k);
    band.d += " h -18 Z";
    // The first band has t = 1 and the last, b = 47, has t = 0. The 47.0 is kLegendBands - 1 and
    // must change with it: with more bands t would fall below 0, outside what ramp_color can
    // index.
    band.fill = solid_paint(hex_color(ramp_color(1 - b / 47.0)), 1);
    band.fill_rule = "nonzero";
    band.stroke = no_stroke();
    band.meta = role("esri:ascii-grid-legend");
    page.nodes.emplace_back(std::move(band));
  }
  // The bands are 18 wide, so an offset of 24 leaves a gap of 6 before the labels.
  draw_grid_legend_label(page, "grid-legend-max", x + 24, 34, max);
  draw_grid_legend_label(page, "grid-legend-min", x + 24, height + 24, min);
}

void draw_grid_no_data_legend(Page& page, double x) {
  page.nodes.emplace_back(legend_text("grid-legend-no-data", x, 36, "No valid data cells", "#374151"));
}

std::string grid_description(const GridHeader& header, const GridStats& stats) {
  std::string d = "ESRI ASCII Grid " + std::to_string(header.ncols) + "\u00D7" + std::to_string(header.nrows) +
                  " cells, " + (header.cell_center ? "lower-left cell center" : "lower-left corner") + " (" +
                  format_grid_number(header.x_origin) + ", " + format_grid_number(header.y_origin) + "), cell size " +
                  format_grid_number(header.cellsize) + ", ";
  // Without a valid cell min and max are still infinities, so the range must not be printed.
  if (stats.has_valid()) {
    d += "values " + format_grid_number(stats.min) + " to " + format_grid_number(stats.max);
  } else {
    d += "all cells are NODATA";
  }
  return d;
}

}  // namespace

// Legend labels and the page description both go through here, so a value reads the same in both.
// Values too small for six decimals collapse to zero: 0.0000001 becomes "0".
std::string format_grid_number(double value) {
  return format_fixed_number(value, FixedForm{6, true, NegativeZero::kKeep, NonFiniteText::kWords});
}

// Expects a header that passed validate_grid_header and stats scanned from the same text; the
// checked dimensions keep the scale below from dividing by zero.
ConvertResult render_grid_page(std::string_view text, const GridHeader& header, const GridStats& stats,
                               PageSink& sink) {
  const bool valid = stats.has_valid();
  const std::uint64_t cells = header.ncols * header.nrows;
  // With no valid cell the infinities are replaced by 0; the values are then unused, as every
  // pixel stays transparent.
  LQ_ASSIGN_OR_RETURN(std::string href,
                      encode_grid_png(text, header, cells, valid ? stats.min : 0, valid ? stats.max : 0));

  // Points per cell, the same in both directions so that cells stay square. A 200 by 100 grid gets
  // 5.25 and a raster of 1050 by 525.
  const double s = kRasterSide / static_cast<double>(std::max(header.ncols, header.nrows));
  const double w = static_cast<double>(header.ncols) * s;
  const double h = static_cast<double>(header.nrows) * s;
  const double page_height = std::max(h, kMinPageHeight);
  Page page = new_page(1, "esri_ascii_grid", w + kLegendWidth, page_height);
  page.title = "ESRI ASCII Grid";
  page.description = grid_description(header, stats);

  ImageNode raster;
  raster.id = "esri-ascii-grid-raster";
  raster.href = std::move(href);
  raster.x = 0;
  // Centers a flat raster on the minimum page height: 1000 by 10 cells are 10.5 points high, so y
  // is 64.75 on a page of 140.
  raster.y = (page_height - h) / 2;
  raster.width = w;
  raster.height = h;
  raster.meta = role("esri:ascii-grid-raster");
  raster.meta.alt_text = std::to_string(header.ncols) + " by " + std::to_string(header.nrows) + " cell raster";
  page.nodes.emplace_back(std::move(raster));

  const double legend_x = w + 28;
  if (valid) {
    // Taking off 48 leaves a margin of 24 above and below the bands, matching their start at 24.
    draw_grid_legend(page, legend_x, std::max(page_height - 48, 40.0), stats.min, stats.max);
  } else {
    draw_grid_no_data_legend(page, legend_x);
  }

  Warnings notices;
  if (valid) {
    notices.emplace_back(
        "ESRI ASCII Grid values use a deterministic continuous color ramp; data classification breaks and color "
        "tables are not read");
  } else {
    notices.emplace_back("ESRI ASCII Grid has no valid data cells outside NODATA_VALUE; no value scale is available");
  }
  notices.emplace_back(
      "The raster is displayed in grid coordinates; CRS reprojection and map overlays are not performed");
  // The count includes "nan" cells as well as those equal to the marker.
  if (stats.nodata_count > 0) {
    notices.push_back(std::to_string(stats.nodata_count) + " NODATA_VALUE cells were rendered transparent");
  }
  // The notices go both onto the page and back to the caller. They have to be added before the
  // page is moved into the sink.
  for (const std::string& notice : notices) add_warning_str(page, notice);
  LQ_TRY(sink.emit_page(std::move(page)));
  return notices;
}

}  // namespace lq::esri
