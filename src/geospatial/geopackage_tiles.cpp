// GeoPackage raster tiles (see geopackage_tiles.hpp). Tiles are decoded from PNG or JPEG
// under size and allocation limits, re-encoded as PNG in their decoded colour type and bit
// depth (palette tiles as RGBA) and placed by their
// EPSG:3857 positions; a tile that does not decode (WebP, GIF, empty, corrupt, of the wrong
// size) is counted and left out, and a level with nothing drawable falls back to the next
// lower one.
#include "geospatial/geopackage_tiles.hpp"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "codec/png/png_encode.hpp"
#include "core/page.hpp"
#include "geospatial/internal.hpp"

namespace lq {

namespace {

// Turns a GeoPackage's tile catalogue into pages of positioned PNG images. discover_tile_layers
// runs first: it validates each catalogue row in full and returns the layers that can be drawn,
// with notices for those left out. render_tile_layer then takes one such layer and walks its zoom
// levels from the highest down; per level it collects the stored tiles, decodes and re-encodes
// them, and emits a page at the first level that yields an image. Contradictory metadata ends the
// work with an error, while a level over a preview budget only adds a notice and gives way to the
// next lower one. Later steps rely on the ranges checked during discovery and do not repeat most
// of them.
constexpr std::int64_t kMaxTileLayers = 256;
constexpr std::int64_t kMaxZoomLevels = 64;
constexpr std::size_t kMaxTileNameBytes = 256;
constexpr std::uint32_t kMaxTileSide = 4096;
constexpr std::uint32_t kMaxMatrixSide = 1000000;
// Applies to stored rows of one zoom level. The query asks for one row more, so 512 rows are
// accepted and a 513th rules the level out.
constexpr std::size_t kMaxTilesPerLevel = 512;
constexpr std::size_t kMaxTileBlobBytes = 4194304;
// Sum over one level, equal to 16 tiles at the per-tile maximum of 4194304 bytes.
constexpr std::uint64_t kMaxLevelBlobBytes = 67108864;
// Counted from the declared tile size before any decoding: 305 tiles of 256x256 make 19988480
// pixels and pass, 306 make 20054016 and do not.
constexpr std::uint64_t kMaxLevelPixels = 20000000;
// Equals 4096 * 4096 pixels at 8 bytes each, so the largest permitted tile still fits in 16-bit
// RGBA.
constexpr std::uint64_t kMaxTileDecodeBytes = 134217728;
constexpr std::uint64_t kMaxLevelPngBytes = 67108864;
// Base64 writes 4 characters for 3 bytes, so a level at the full 67108864 PNG bytes needs about
// 89.5 million characters, which this ceiling leaves room for.
constexpr std::uint64_t kMaxLevelUriBytes = 100663296;
constexpr double kTileEarthRadius = 6378137;
// Half the EPSG:3857 world's side in metres, which is pi times the radius above.
constexpr double kTileWorldBound = 20037508.342789244;
constexpr std::string_view kIccNotice =
    "GeoPackage raster tiles are decoded and re-encoded as PNG; ICC color management is not applied";

ConvertError tile_input_error(std::string_view message) {
  return ConvertError::invalid("invalid GeoPackage raster tiles: " + std::string(message));
}
// Handed to statements as their error wording, so a failed read carries both prefixes: "invalid
// GeoPackage raster tiles: SQLite tile query failed: ...".
ConvertError tile_sqlite_error(std::string_view text) {
  return tile_input_error("SQLite tile query failed: " + std::string(text));
}

// Binds the tile wording to a statement; the catalogue and tile queries prepared here all go
// through it.
Result<GpkgStatement> tile_query(const GpkgConnection& db, std::string_view sql) {
  return GpkgStatement::prepare(db, sql, tile_sqlite_error);
}

// A required tile column: any row of that name whose trimmed declared type is the word.
bool has_typed_column(const std::vector<std::pair<std::string, std::string>>& columns, std::string_view name,
                      std::string_view type) {
  // Names and types compare without regard to ASCII case and the type must match as a whole: "
  // integer " satisfies INTEGER, INT does not.
  return std::any_of(columns.begin(), columns.end(), [&](const auto& c) {
    return equals_ascii_ci(c.first, name) && equals_ascii_ci(trim_ascii_white_space(c.second), type);
  });
}

// Whether the named tile table is a regular table; a view or a virtual table is left out
// with its notice.
Result<bool> is_regular_tile_table(const GpkgConnection& db, const std::string& name, Warnings& notices) {
  LQ_ASSIGN_OR_RETURN(GpkgStatement q,
                      tile_query(db, "SELECT type, sql FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE LIMIT 1"));
  LQ_TRY(q.bind_text(1, name));
  LQ_ASSIGN_OR_RETURN(const bool row, q.step());
  // A catalogue entry pointing at no table is an error, unlike a view or virtual table, which only
  // costs the layer.
  if (!row) return tile_input_error("GeoPackage raster tile table '" + name + "' does not exist");
  LQ_ASSIGN_OR_RETURN(const std::string type, q.text(0));
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> sql, q.optional_text(1));
  if (type == "view") {
    notices.emplace_back("GeoPackage raster tile views were omitted; only regular tile tables are read");
    return false;
  }
  // SQLite lists a virtual table with type "table" too, so only its CREATE statement tells it
  // apart.
  if (type != "table" || is_virtual_table_sql(sql)) {
    notices.emplace_back("GeoPackage virtual-table raster layers were omitted; only regular tile tables are read");
    return false;
  }
  return true;
}

// The layer's tile matrix set: its bounds into the layer, checked against the contents SRS.
Status read_tile_matrix_set(const GpkgConnection& db, std::int32_t contents_srs, TileLayer& layer) {
  const std::string& name = layer.table_name;
  std::int32_t set_srs = 0;
  {
    LQ_ASSIGN_OR_RETURN(GpkgStatement q, tile_query(db,
                                                    "SELECT srs_id, min_x, min_y, max_x, max_y FROM "
                                                    "gpkg_tile_matrix_set WHERE table_name = ?1 LIMIT 1"));
    LQ_TRY(q.bind_text(1, name));
    LQ_ASSIGN_OR_RETURN(const bool row, q.step());
    if (!row) return tile_input_error("GeoPackage tile layer '" + name + "' has no tile matrix set");
    LQ_ASSIGN_OR_RETURN(set_srs, q.int32(0));
    LQ_ASSIGN_OR_RETURN(layer.min_x, q.real(1));
    LQ_ASSIGN_OR_RETURN(layer.min_y, q.real(2));
    LQ_ASSIGN_OR_RETURN(layer.max_x, q.real(3));
    LQ_ASSIGN_OR_RETURN(layer.max_y, q.real(4));
  }
  // Tile bounds are expressed in the matrix set's SRS while the CRS decision uses the contents
  // SRS, so the two have to agree before either is relied on.
  if (set_srs != contents_srs) {
    return tile_input_error("GeoPackage tile matrix set SRS " + std::to_string(set_srs) +
                            " does not match contents SRS " + std::to_string(contents_srs));
  }
  const bool finite = std::isfinite(layer.min_x) && std::isfinite(layer.min_y) && std::isfinite(layer.max_x) &&
                      std::isfinite(layer.max_y);
  // Equal bounds are refused along with inverted ones; a zero extent would leave nothing to scale
  // when the page is laid out.
  if (!finite || !(layer.min_x < layer.max_x) || !(layer.min_y < layer.max_y)) {
    return tile_input_error("GeoPackage tile layer '" + name + "' has invalid bounds");
  }
  return ok_status();
}

// Whether the layer's SRS is EPSG:3857; another CRS leaves the layer out with its notice.
Result<bool> is_web_mercator_srs(const GpkgConnection& db, std::int32_t contents_srs, Warnings& notices) {
  // Passes the tile wording along so that a failure in this shared query reads like the other tile
  // errors.
  LQ_ASSIGN_OR_RETURN(const std::optional<GpkgSrsOrganization> srs,
                      query_gpkg_srs_organization(db, contents_srs, tile_sqlite_error));
  if (!srs) return tile_input_error("GeoPackage tile SRS " + std::to_string(contents_srs) + " is not defined");
  // Decided by the organization and its own id, not by srs_id, which is just the key of the row
  // within this database.
  if (!equals_ascii_ci(srs->organization, "epsg") || srs->coordsys_id != 3857) {
    notices.emplace_back("GeoPackage raster tile layers with a non-EPSG:3857 CRS were omitted");
    return false;
  }
  return true;
}

// The four tile columns with their declared types.
Status check_tile_columns(const GpkgConnection& db, const std::string& name) {
  std::vector<std::pair<std::string, std::string>> columns;
  LQ_ASSIGN_OR_RETURN(GpkgStatement q, tile_query(db, "SELECT name, type FROM pragma_table_info(?1)"));
  LQ_TRY(q.bind_text(1, name));
  // Gathers the complete column list first, because the required columns may stand in any order
  // and among others.
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const bool row, q.step());
    if (!row) break;
    LQ_ASSIGN_OR_RETURN(std::string column, q.text(0));
    LQ_ASSIGN_OR_RETURN(std::string type, q.text(1));
    columns.emplace_back(std::move(column), std::move(type));
  }
  constexpr std::pair<std::string_view, std::string_view> kRequired[] = {
      {"zoom_level", "INTEGER"}, {"tile_column", "INTEGER"}, {"tile_row", "INTEGER"}, {"tile_data", "BLOB"}};
  for (const auto& [column, type] : kRequired) {
    if (!has_typed_column(columns, column, type)) {
      return tile_input_error("GeoPackage raster tile table '" + name + "' is missing a " + std::string(type) + " " +
                              std::string(column) + " column");
    }
  }
  return ok_status();
}

// One gpkg_tile_matrix row: its dimensions and pixel sizes, which must span the layer's extent.
Result<TileMatrix> tile_matrix_row(GpkgStatement& q, const TileLayer& layer) {
  // Filled in SELECT order: zoom, matrix width, matrix height, tile width, tile height. They stay
  // 64-bit until the range check has passed.
  std::int64_t v[5];
  for (int i = 0; i < 5; ++i) {
    LQ_ASSIGN_OR_RETURN(v[i], q.int64(i));
  }
  LQ_ASSIGN_OR_RETURN(const double px, q.real(5));
  LQ_ASSIGN_OR_RETURN(const double py, q.real(6));
  const std::string zoom = std::to_string(v[0]);
  // Runs before the casts below, which would otherwise wrap a negative or huge value into a
  // plausible 32-bit one. The negated comparisons also refuse a pixel size of zero.
  if (v[3] > kMaxTileSide || v[4] > kMaxTileSide || v[1] > kMaxMatrixSide || v[2] > kMaxMatrixSide || v[0] < 0 ||
      v[1] < 1 || v[2] < 1 || v[3] < 1 || v[4] < 1 || !std::isfinite(px) || !(px > 0) || !std::isfinite(py) ||
      !(py > 0)) {
    return tile_input_error("GeoPackage tile matrix at zoom " + zoom + " has invalid dimensions or pixel sizes");
  }
  TileMatrix m{v[0],
               px,
               py,
               static_cast<std::uint32_t>(v[1]),
               static_cast<std::uint32_t>(v[2]),
               static_cast<std::uint32_t>(v[3]),
               static_cast<std::uint32_t>(v[4])};
  // Tile pixels times tiles times pixel size should give back the layer's extent. At zoom 0 of the
  // full world, 256 * 1 * 156543.0339 is about 40075016.69 metres, the distance between the two
  // world bounds.
  const double span_x = static_cast<double>(m.tile_width) * static_cast<double>(m.matrix_width) * px;
  const double span_y = static_cast<double>(m.tile_height) * static_cast<double>(m.matrix_height) * py;
  const double extent_x = layer.max_x - layer.min_x;
  const double extent_y = layer.max_y - layer.min_y;
  // One millionth of the extent, with the extent taken as at least 1: about 40 metres for the
  // whole world, which absorbs rounded pixel sizes.
  const double tol_x = std::max(std::fabs(extent_x), 1.0) * 1e-6;
  const double tol_y = std::max(std::fabs(extent_y), 1.0) * 1e-6;
  if (!std::isfinite(span_x) || !std::isfinite(span_y) || std::fabs(extent_x - span_x) > tol_x ||
      std::fabs(extent_y - span_y) > tol_y) {
    return tile_input_error("GeoPackage tile matrix at zoom " + zoom + " does not match its declared extent");
  }
  return m;
}

// The layer's zoom levels in order, one past the limit read so that too many are refused.
Status read_tile_matrices(const GpkgConnection& db, TileLayer& layer) {
  LQ_ASSIGN_OR_RETURN(GpkgStatement q,
                      tile_query(db,
                                 "SELECT zoom_level, matrix_width, matrix_height, tile_width, tile_height, "
                                 "pixel_x_size, pixel_y_size FROM gpkg_tile_matrix WHERE table_name = ?1 ORDER "
                                 "BY zoom_level LIMIT ?2"));
  LQ_TRY(q.bind_text(1, layer.table_name));
  // Up to 65 rows can arrive; examine_tile_layer does the refusing when it sees more than 64.
  LQ_TRY(q.bind_int(2, kMaxZoomLevels + 1));
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const bool row, q.step());
    if (!row) break;
    LQ_ASSIGN_OR_RETURN(const TileMatrix m, tile_matrix_row(q, layer));
    layer.matrices.push_back(m);
  }
  return ok_status();
}

// Checks one catalogue row; nothing with a notice when the layer is left out.
Result<std::optional<TileLayer>> examine_tile_layer(const GpkgConnection& db, const std::string& name,
                                                    std::int32_t contents_srs, Warnings& notices) {
  // Checked ahead of any query, since the name is bound into lookups, quoted into SQL and repeated
  // in messages.
  if (name.empty() || name.size() > kMaxTileNameBytes || name.find('\0') != std::string::npos) {
    return tile_input_error("GeoPackage tile table name is empty or too long");
  }
  LQ_ASSIGN_OR_RETURN(const bool regular, is_regular_tile_table(db, name, notices));
  if (!regular) return std::optional<TileLayer>();
  TileLayer layer;
  layer.table_name = name;
  // Precedes the CRS test, so a missing or contradictory matrix set is an error even for a layer
  // whose CRS would have left it out.
  LQ_TRY(read_tile_matrix_set(db, contents_srs, layer));
  LQ_ASSIGN_OR_RETURN(const bool web_mercator, is_web_mercator_srs(db, contents_srs, notices));
  if (!web_mercator) return std::optional<TileLayer>();
  // Reached only for layers that can be drawn; an omitted layer is never faulted for its columns
  // or zoom levels.
  LQ_TRY(check_tile_columns(db, name));
  LQ_TRY(read_tile_matrices(db, layer));
  if (layer.matrices.size() > static_cast<std::size_t>(kMaxZoomLevels)) {
    return ConvertError::limit("GeoPackage tile layer '" + name + "' exceeds " + std::to_string(kMaxZoomLevels) +
                               " zoom levels");
  }
  if (layer.matrices.empty()) {
    notices.emplace_back("GeoPackage raster tile layers with no tile zoom levels were omitted");
    return std::optional<TileLayer>();
  }
  return std::optional<TileLayer>(std::move(layer));
}

// One row of the tile table, with its own copy of the image bytes, since sorting and decoding
// start after the whole level has been read. Column and row have already been checked against the
// matrix.
struct StoredTile {
  std::int32_t column = 0;
  std::int32_t row = 0;
  std::vector<std::uint8_t> bytes;
};

// A tile ready for the page: the re-encoded PNG as a data URI, plus the grid position from which
// emit_tile_page computes its place.
struct RenderedTile {
  std::string data_uri;
  std::int32_t tile_column = 0;
  std::int32_t tile_row = 0;
};

// The pixels of a tile of exactly the level's tile size, in their decoded colour type and
// bit depth (palette images expanded to RGBA), or nothing for a tile that is not drawn.
std::optional<PngPixels> decode_tile_pixels(std::span<const std::uint8_t> bytes, const TileMatrix& m) {
  static constexpr std::uint8_t kPngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  const std::uint32_t max_w = std::min(m.tile_width, kMaxTileSide);
  const std::uint32_t max_h = std::min(m.tile_height, kMaxTileSide);
  PngPixels pixels;
  pixels.width = m.tile_width;
  pixels.height = m.tile_height;
  // The format is recognised from the leading bytes alone; a blob that starts as neither PNG nor
  // JPEG falls through to the end and counts as not drawn.
  if (bytes.size() >= 8 && std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin())) {
    // Held by a unique_ptr so that the many early returns below all free the decoder.
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    if (!ctx) return std::nullopt;
    spng_set_image_limits(ctx.get(), max_w, max_h);
    // Caps the size of a single chunk and the total kept for chunks, so a small blob cannot make
    // the decoder hold unbounded data.
    spng_set_chunk_limits(ctx.get(), kMaxTileDecodeBytes, kMaxTileDecodeBytes);
    // A checksum mismatch fails the decode in critical and ancillary chunks alike, and the tile is
    // then counted as corrupt.
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    // Comparing the header with the level's tile size comes before the sample buffer is sized, so
    // a mismatched image costs no allocation for pixels.
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0 || ihdr.width != m.tile_width || ihdr.height != m.tile_height) {
      return std::nullopt;
    }
    const bool indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
    // SPNG_FMT_PNG keeps the file's own colour type and depth, with 16-bit samples in host byte
    // order. Palette indices would mean nothing without their palette, so these become 8-bit RGBA.
    const int format = indexed ? SPNG_FMT_RGBA8 : SPNG_FMT_PNG;
    pixels.color_type = indexed ? static_cast<std::uint8_t>(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) : ihdr.color_type;
    pixels.bit_depth = indexed ? 8 : ihdr.bit_depth;
    std::size_t size = 0;
    // The size follows from the format: 256x256 gives 196608 bytes as 8-bit RGB and 262144 for a
    // palette image expanded to RGBA.
    if (spng_decoded_image_size(ctx.get(), format, &size) != 0 || size > kMaxTileDecodeBytes) return std::nullopt;
    pixels.samples.resize(size);
    // For palette images the transparency chunk is merged into the alpha channel here; other types
    // decode without it and carry it separately below.
    if (spng_decode_image(ctx.get(), pixels.samples.data(), size, format, indexed ? SPNG_DECODE_TRNS : 0) != 0) {
      return std::nullopt;
    }
    spng_trns trns{};
    // Greyscale and truecolour images without alpha may name one colour as transparent. It is kept
    // as a sample value, one number for grey and three for RGB, because the decoded pixels have no
    // channel to hold it.
    if (!indexed && spng_get_trns(ctx.get(), &trns) == 0) {
      if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE) pixels.transparent = {trns.gray};
      if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR) pixels.transparent = {trns.red, trns.green, trns.blue};
    }
    return pixels;
  }
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    std::unique_ptr<void, decltype(&tjDestroy)> handle(tjInitDecompress(), &tjDestroy);
    if (!handle) return std::nullopt;
    auto* data = const_cast<unsigned char*>(bytes.data());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), data, static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                            &colorspace) != 0) {
      return std::nullopt;
    }
    // The sign test must come first: cast to unsigned, a negative size would become a huge
    // positive one.
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) != m.tile_width ||
        static_cast<std::uint32_t>(height) != m.tile_height || static_cast<std::uint32_t>(width) > max_w ||
        static_cast<std::uint32_t>(height) > max_h) {
      return std::nullopt;
    }
    // Grey JPEGs stay at one byte per pixel and the rest are decoded to three: a 256x256 tile
    // takes 65536 or 196608 bytes.
    const bool gray = colorspace == TJCS_GRAY;
    pixels.color_type = static_cast<std::uint8_t>(gray ? SPNG_COLOR_TYPE_GRAYSCALE : SPNG_COLOR_TYPE_TRUECOLOR);
    pixels.samples.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * (gray ? 1 : 3));
    // The pitch of 0 asks for rows packed without padding, which is what the buffer size above
    // assumes.
    if (tjDecompress2(handle.get(), data, static_cast<unsigned long>(bytes.size()), pixels.samples.data(), width, 0,
                      height, gray ? TJPF_GRAY : TJPF_RGB, 0) != 0) {
      return std::nullopt;
    }
    return pixels;
  }
  return std::nullopt;
}

// The stored tiles of one level, or nothing with a notice when a budget rules it out.
Result<std::optional<std::vector<StoredTile>>> collect_level_tiles(const GpkgConnection& db, const TileLayer& layer,
                                                                   const std::string& sql, const TileMatrix& m,
                                                                   Warnings& notices) {
  const std::string budget_notice = "GeoPackage tile zoom level " + std::to_string(m.zoom_level) +
                                    " and higher were omitted because they exceed the row or input-byte preview limit";
  LQ_ASSIGN_OR_RETURN(GpkgStatement q, tile_query(db, sql));
  LQ_TRY(q.bind_int(1, m.zoom_level));
  std::vector<StoredTile> tiles;
  std::uint64_t level_bytes = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const bool row, q.step());
    if (!row) break;
    // True only when a 513th row has arrived, so a level of exactly 512 tiles is kept. The tiles
    // read so far are dropped, since a partial level would show holes.
    if (tiles.size() == kMaxTilesPerLevel) {
      notices.push_back(budget_notice);
      return std::optional<std::vector<StoredTile>>();
    }
    LQ_ASSIGN_OR_RETURN(const std::int64_t column, q.int64(0));
    LQ_ASSIGN_OR_RETURN(const std::int64_t tile_row, q.int64(1));
    // Besides refusing tiles off the grid, this keeps the 32-bit casts below exact, as a matrix
    // side is at most 1000000.
    if (column < 0 || tile_row < 0 || column >= m.matrix_width || tile_row >= m.matrix_height) {
      return tile_input_error("GeoPackage raster tile row in '" + layer.table_name +
                              "' is outside its declared matrix");
    }
    const std::optional<std::span<const std::uint8_t>> blob = q.blob(2);
    if (!blob) return tile_input_error("GeoPackage raster tile in '" + layer.table_name + "' is not a BLOB");
    // Added before the comparison and capped instead of wrapping, so an oversized total cannot
    // come out small.
    geo::saturating_add(level_bytes, blob->size());
    if (blob->size() > kMaxTileBlobBytes || level_bytes > kMaxLevelBlobBytes) {
      notices.push_back(budget_notice);
      return std::optional<std::vector<StoredTile>>();
    }
    tiles.push_back(StoredTile{static_cast<std::int32_t>(column), static_cast<std::int32_t>(tile_row),
                               std::vector<std::uint8_t>(blob->begin(), blob->end())});
  }
  return std::optional<std::vector<StoredTile>>(std::move(tiles));
}

// The rendered tiles of one level; empty when none was drawable or the PNG budget ran out.
Result<std::vector<RenderedTile>> render_level_tiles(const TileLayer& layer, const TileMatrix& m,
                                                     std::vector<StoredTile>& tiles, Warnings& notices) {
  // The query sets no order. Sorting by row and then column makes the output independent of
  // storage order and puts equal coordinates side by side, which the duplicate test depends on.
  std::sort(tiles.begin(), tiles.end(), [](const StoredTile& a, const StoredTile& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  std::vector<RenderedTile> rendered;
  std::uint64_t png_total = 0;
  std::uint64_t uri_total = 0;
  std::uint64_t bad = 0;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const StoredTile& tile = tiles[i];
    // Compares stored tiles, not rendered ones, and does so before decoding, so a duplicate is
    // found even when one of the pair is a corrupt image.
    if (i > 0 && tiles[i - 1].row == tile.row && tiles[i - 1].column == tile.column) {
      return tile_input_error("GeoPackage tile layer '" + layer.table_name + "' contains duplicate tile coordinates");
    }
    const std::optional<PngPixels> pixels = decode_tile_pixels(tile.bytes, m);
    if (!pixels) {
      ++bad;
      continue;
    }
    const PngOutcome png = encode_png_fast(*pixels);
    // Unlike an undecodable tile, which is merely counted, a failure to encode pixels already
    // decoded ends the conversion.
    if (!png.error.empty()) return tile_input_error("cannot re-encode GeoPackage raster tile: " + png.error);
    geo::saturating_add(png_total, png.png.size());
    if (png_total > kMaxLevelPngBytes) {
      notices.push_back("GeoPackage tile zoom level " + std::to_string(m.zoom_level) +
                        " and higher were omitted because decoded PNG data exceeds " +
                        std::to_string(kMaxLevelPngBytes) + " bytes");
      // An empty result tells render_tile_layer to try the next lower level; the tiles encoded so
      // far are given up with it.
      rendered.clear();
      break;
    }
    std::string uri = "data:image/png;base64,";
    append_base64(uri,
                  std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.png.data()), png.png.size()));
    geo::saturating_add(uri_total, uri.size());
    if (uri_total > kMaxLevelUriBytes) {
      return ConvertError::limit("GeoPackage tile data URIs exceed " + std::to_string(kMaxLevelUriBytes) + " bytes");
    }
    rendered.push_back(RenderedTile{std::move(uri), tile.column, tile.row});
  }
  // Also reached after the PNG budget ran out, in which case the count covers only the tiles
  // examined until then.
  if (bad > 0) {
    notices.push_back(std::to_string(bad) + " corrupt or unsupported GeoPackage tile image(s) at zoom " +
                      std::to_string(m.zoom_level) + " were omitted");
  }
  return rendered;
}

// Lays the tiles out on a 1200x800 page, scaled to the area they cover and not to the layer's
// declared bounds, and hands the page to the sink. The list must not be empty, or the minima and
// maxima below would keep their starting values; render_tile_layer skips such levels. The data
// URIs are moved out of the tiles into the image nodes.
Status emit_tile_page(const TileLayer& layer, const TileMatrix& m, std::vector<RenderedTile> tiles,
                      std::uint64_t layer_number, std::uint64_t page_number, const Warnings& base_warnings,
                      const Warnings& notices, PageSink& sink) {
  const double span_x = m.pixel_x_size * m.tile_width;
  const double span_y = m.pixel_y_size * m.tile_height;
  std::int32_t c0 = INT32_MAX, c1 = INT32_MIN, r0 = INT32_MAX, r1 = INT32_MIN;
  for (const RenderedTile& t : tiles) {
    c0 = std::min(c0, t.tile_column);
    c1 = std::max(c1, t.tile_column);
    r0 = std::min(r0, t.tile_row);
    r1 = std::max(r1, t.tile_row);
  }
  // Columns count eastwards from min_x and rows count downwards from max_y, so the smallest row
  // gives the top edge. The extra 1 on the largest column and row takes in that tile's full width
  // and height.
  const double left = layer.min_x + c0 * span_x;
  const double right = layer.min_x + (static_cast<double>(c1) + 1) * span_x;
  const double top = layer.max_y - r0 * span_y;
  const double bottom = layer.max_y - (static_cast<double>(r1) + 1) * span_y;
  const bool finite = std::isfinite(left) && std::isfinite(right) && std::isfinite(top) && std::isfinite(bottom);
  // Also guards the divisions below: left < right and bottom < top keep width and height above
  // zero.
  if (!finite || !(layer.min_x <= left && left < right && right <= layer.max_x) ||
      !(layer.min_y <= bottom && bottom < top && top <= layer.max_y) || top > kTileWorldBound ||
      left < -kTileWorldBound || right > kTileWorldBound || bottom < -kTileWorldBound) {
    return tile_input_error("GeoPackage raster tile layer '" + layer.table_name +
                            "' has tile bounds outside the EPSG:3857 world");
  }
  const double r = kTileEarthRadius;
  const double width = right / r - left / r;
  const double height = top / r - bottom / r;
  // The smaller ratio fits the tiles into 1120x720 without distortion, leaving 40 units of margin.
  // For the whole world both spans are 2 * pi, so the height decides: 720 / 6.2832 is about
  // 114.59, and the drawing is 720 by 720.
  const double s = std::min(720 / height, 1120 / width);
  // Centres the drawing in the room left over. The whole world gets ox = (1120 - 720) / 2 + 40 =
  // 240 and oy = 800 - 40 = 760, with oy marking its bottom edge.
  const double ox = (1120 - width * s) * 0.5 + 40;
  const double oy = 800 - ((720 - height * s) * 0.5 + 40);

  Page page = new_page(page_number, "geopackage", 1200, 800);
  page.title = "GeoPackage Raster Tile Layer " + std::to_string(layer_number);
  page.description = "EPSG:3857 tile pyramid zoom " + std::to_string(m.zoom_level) + ", " +
                     std::to_string(tiles.size()) + " tiles at " + std::to_string(m.tile_width) + "x" +
                     std::to_string(m.tile_height) + " pixels";
  // Notices gathered from this layer's higher levels follow the general warnings, so the page
  // itself tells why it shows a coarser zoom.
  for (const std::string& w : base_warnings) add_warning(page, w);
  for (const std::string& w : notices) add_warning(page, w);
  add_warning_str(page, kIccNotice);
  for (RenderedTile& t : tiles) {
    ImageNode node;
    node.id = "geopackage-tile-" + std::to_string(t.tile_column) + "-" + std::to_string(t.tile_row);
    node.href = std::move(t.data_uri);
    node.x = ox + ((layer.min_x + t.tile_column * span_x) / r - left / r) * s;
    // Map y grows upwards and page y downwards, so the tile's top edge is measured from the bottom
    // and subtracted. In a whole-world 2x2 level, row 0 lands at 760 - 720 = 40 and row 1 at 400,
    // each tile 360 units high.
    node.y = oy - ((layer.max_y - t.tile_row * span_y) / r - bottom / r) * s;
    node.width = span_x / r * s;
    node.height = span_y / r * s;
    node.meta.semantic_role = "geopackage:tile";
    page.nodes.emplace_back(std::move(node));
  }
  return sink.emit_page(std::move(page));
}

}  // namespace

// Reads the complete list of tile tables before examining any of them. One bad layer fails the
// whole discovery; an omitted one leaves a notice in the returned set, and the others keep their
// sorted order.
Result<TileLayerSet> discover_tile_layers(const GpkgConnection& db) {
  std::vector<std::pair<std::string, std::int32_t>> rows;
  {
    LQ_ASSIGN_OR_RETURN(GpkgStatement q, tile_query(db,
                                                    "SELECT table_name, srs_id FROM gpkg_contents WHERE data_type "
                                                    "= 'tiles' ORDER BY table_name COLLATE NOCASE LIMIT ?1"));
    LQ_TRY(q.bind_int(1, kMaxTileLayers + 1));
    for (;;) {
      LQ_ASSIGN_OR_RETURN(const bool row, q.step());
      if (!row) break;
      LQ_ASSIGN_OR_RETURN(std::string name, q.text(0));
      LQ_ASSIGN_OR_RETURN(const std::int32_t srs, q.int32(1));
      rows.emplace_back(std::move(name), srs);
    }
  }
  // Refused outright and not cut short, so no layer goes missing without a word.
  if (rows.size() > static_cast<std::size_t>(kMaxTileLayers)) {
    return ConvertError::limit("GeoPackage has more than " + std::to_string(kMaxTileLayers) + " raster tile layers");
  }
  // NOCASE order, ties by the exact bytes, as for the feature layers.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    const std::string la = ascii_lower(a.first);
    const std::string lb = ascii_lower(b.first);
    // The SQL order leaves names that differ only in case undecided; here "Roads" comes before
    // "roads" because R has the smaller byte value.
    return la != lb ? la < lb : a.first < b.first;
  });
  TileLayerSet set;
  for (const auto& [name, srs] : rows) {
    LQ_ASSIGN_OR_RETURN(std::optional<TileLayer> layer, examine_tile_layer(db, name, srs, set.notices));
    if (layer) set.layers.push_back(std::move(*layer));
  }
  return set;
}

// Emits at most one page for the layer. When no level can be drawn it still succeeds, with emitted
// left false and a closing notice that gives the layer's number.
Result<TileLayerOutcome> render_tile_layer(const GpkgConnection& db, const TileLayer& layer, std::uint64_t layer_number,
                                           std::uint64_t page_number, const Warnings& base_warnings, PageSink& sink) {
  // A table name cannot be a bound parameter, so it goes in as a quoted identifier; the zoom level
  // stays bound, which lets one text serve all levels.
  const std::string sql = "SELECT tile_column, tile_row, tile_data FROM " + quote_sql_identifier(layer.table_name) +
                          " WHERE zoom_level = ?1 LIMIT " + std::to_string(kMaxTilesPerLevel + 1);
  TileLayerOutcome outcome;
  // The matrices are stored by ascending zoom, so walking them backwards tries the most detailed
  // level first.
  for (auto it = layer.matrices.rbegin(); it != layer.matrices.rend(); ++it) {
    const TileMatrix& m = *it;
    LQ_ASSIGN_OR_RETURN(std::optional<std::vector<StoredTile>> tiles,
                        collect_level_tiles(db, layer, sql, m, outcome.notices));
    // No value means a budget was exceeded and a notice has been added; an empty list is a level
    // without stored tiles, passed over silently.
    if (!tiles || tiles->empty()) continue;
    if (static_cast<std::uint64_t>(tiles->size()) * m.tile_width * m.tile_height > kMaxLevelPixels) {
      outcome.notices.push_back("GeoPackage tile zoom level " + std::to_string(m.zoom_level) +
                                " and higher were omitted because they exceed " + std::to_string(kMaxLevelPixels) +
                                " decoded pixels");
      continue;
    }
    LQ_ASSIGN_OR_RETURN(std::vector<RenderedTile> rendered, render_level_tiles(layer, m, *tiles, outcome.notices));
    // None of the tiles decoded or the PNG budget ran out; the notices explaining it are kept and
    // travel on to the page of a lower level.
    if (rendered.empty()) continue;
    LQ_TRY(
        emit_tile_page(layer, m, std::move(rendered), layer_number, page_number, base_warnings, outcome.notices, sink));
    outcome.emitted = true;
    // Added only after the page is out, because emit_tile_page puts this notice on the page
    // itself.
    outcome.notices.emplace_back(kIccNotice);
    return outcome;
  }
  outcome.notices.push_back("GeoPackage raster tile layer " + std::to_string(layer_number) +
                            " has no supported tiles at a bounded zoom level and was omitted");
  return outcome;
}

}  // namespace lq
