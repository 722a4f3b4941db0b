// Rack and piping-and-instrumentation kinds: the rack shelf, the rack container with its
// unit-number strip, the horizontal cable duct with its slots, the valve and the process
// column with its trays or packing.
#include <array>

#include "drawio/shapes/named_families.hpp"

namespace lq::drawio {

namespace {

using Outline = std::optional<NamedShapeOutline>;

// A cable duct wide enough for this many slots draws none: the slots would only be noise and
// the detail list would grow with the width.
constexpr double kMaxDuctSlots = 1024;
constexpr double kSlotPitch = 33;
// A column stops adding internals once its detail list holds more than this many entries.
constexpr std::size_t kMaxColumnDetails = 511;

Outline paint_rack_shelf(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  return shape_outline(
      {}, {polyline_path({{f.x + 1, f.y}, {f.x + 1, f.B - 1}, {f.R - 1, f.B - 1}, {f.R - 1, f.y + 1}})}, false);
}

Outline paint_rack_container(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double n = style_string_or(style, "numberdisplay", "") == "off" ? 0 : std::min(f.w / 2, 24.0);
  std::vector<std::string> details;
  if (n > 0) details.push_back(line_path(f.x + n, f.y, f.x + n, f.B));
  return shape_outline(box_path(f.x + n, f.y, f.w - n, f.h), std::move(details));
}

Outline paint_rack_cable_duct(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  const double k = std::floor((f.w - 20) / kSlotPitch);
  std::vector<std::string> details;
  if (k >= 0 && k < kMaxDuctSlots) {
    const double first = f.x + 10 + std::floor((f.w - 20 - kSlotPitch * k) / 2);
    const int slots = static_cast<int>(k) + 1;
    details.reserve(2 * static_cast<std::size_t>(slots));
    for (int i = 0; i < slots; ++i) {
      const double sx = first + kSlotPitch * i;
      details.push_back(box_path(sx, f.y, 3, 7));
      details.push_back(box_path(sx, f.y + 7, 3, 7.8));
    }
  }
  return shape_outline(drawio_rect_path(r), std::move(details));
}

Outline paint_pid_valve(std::string_view, const ShapeRect& r, const DrawioStyle&) {
  const Frame f(r);
  return shape_outline(path_template("M {} {} L {} {} L {} {} Z M {} {} L {} {} L {} {} Z",
                                     {f.x, f.y, f.cx, f.cy, f.x, f.B, f.R, f.y, f.cx, f.cy, f.R, f.B}));
}

Outline paint_pid_column(std::string_view, const ShapeRect& r, const DrawioStyle& style) {
  const Frame f(r);
  const double yb = f.y + std::max(f.h, 30.0) - 15;
  std::string outline = path_template("M {} {} A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 1 {} {} Z",
                                      {f.x, f.y + 15, f.w / 2, 15, f.R, f.y + 15, f.R, yb, f.w / 2, 15, f.x, yb});
  const std::string type = style_string_or(style, "columntype", "common");
  const bool tray = type == "tray", packed = type == "fixed";
  std::vector<std::string> details;
  const double s = tray ? 0.2 * f.w : 1.2 * f.w, available = f.h - 50;
  if ((tray || packed) && available > 0 && s > 0 && available - s >= 0) {
    // The sections are centred: what is left over after whole sections is split top and bottom.
    const double t0 = f.y + 25 + std::fmod(available, s) / 2;
    for (int j = 0; j * s <= available - s; ++j) {
      if (details.size() > kMaxColumnDetails) break;
      const double t = t0 + j * s;
      if (tray) {
        details.push_back(line_path(f.x, t, f.R, t));
      } else {
        const double top = t + 0.1 * s, bottom = t + 0.9 * s;
        details.push_back(line_path(f.x, top, f.R, top));
        details.push_back(line_path(f.x, bottom, f.R, bottom));
        details.push_back(line_path(f.x, top, f.R, bottom));
        details.push_back(line_path(f.x, bottom, f.R, top));
      }
    }
  }
  return shape_outline(std::move(outline), std::move(details));
}

constexpr std::array<NamedPainterRow, 5> kRackPidShapesRows = {{
    {"rackShelf", paint_rack_shelf},
    {"rackContainer", paint_rack_container},
    {"rackCableDuct", paint_rack_cable_duct},
    {"pidValve", paint_pid_valve},
    {"pidColumn", paint_pid_column},
}};

}  // namespace

std::span<const NamedPainterRow> rack_pid_rows() { return kRackPidShapesRows; }

}  // namespace lq::drawio
