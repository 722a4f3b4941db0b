// GeoPackage raster tile layers: discovery through the tile catalogue tables, and one page
// per layer drawn from the most detailed zoom level that fits the preview budgets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/converter.hpp"
#include "core/page_sink.hpp"
#include "geospatial/geopackage_db.hpp"

namespace lq {

struct TileMatrix {
  std::int64_t zoom_level = 0;
  double pixel_x_size = 0;
  double pixel_y_size = 0;
  std::uint32_t matrix_width = 0;
  std::uint32_t matrix_height = 0;
  std::uint32_t tile_width = 0;
  std::uint32_t tile_height = 0;
};

struct TileLayer {
  std::string table_name;
  std::vector<TileMatrix> matrices;  // ascending zoom
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

struct TileLayerSet {
  std::vector<TileLayer> layers;
  Warnings notices;
};

struct TileLayerOutcome {
  bool emitted = false;
  Warnings notices;
};

Result<TileLayerSet> discover_tile_layers(const GpkgConnection& db);
Result<TileLayerOutcome> render_tile_layer(const GpkgConnection& db, const TileLayer& layer, std::uint64_t layer_number,
                                           std::uint64_t page_number, const Warnings& base_warnings, PageSink& sink);

}  // namespace lq
