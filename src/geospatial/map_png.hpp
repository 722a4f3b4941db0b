// The PNG encoder of the raster map pages (ESRI grids, GeoPackage tiles).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lq {

// An RGBA PNG with fast compression and adaptive row filtering; the error text of the header
// or of the pixel step.
struct PngOutcome {
  std::string png;
  std::string error;
  bool header_failed = false;
};

PngOutcome encode_rgba_png_fast(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height);

}  // namespace lq
