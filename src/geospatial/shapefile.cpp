// The Shapefile reader: the SHP file is validated completely and strictly, each non-null
// record becomes one Feature, then the sidecars beside it (prj, dbf, shx) are checked and
// the map renderer draws the collection. The .prj's system is read from its WKT: geographic
// systems on any datum and Transverse Mercator grids become longitude/latitude (no datum
// shift); other projections are refused, naming their method. Sidecars are looked up only in the input's own folder,
// under the input's stem, and read only when they resolve inside that folder.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "geospatial/geojson_build.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/internal.hpp"
#include "geospatial/shapefile.hpp"
#include "geospatial/wkt_crs.hpp"
#include "input/local_ref.hpp"

namespace lq {

namespace {

// Reads the sidecar with the coordinate system first, because that choice decides how each stored
// position is treated. A ShpFrame carries the choice into the record readers and brings back
// whether any position lay outside the degree range, while a ShapefileStats gathers totals and
// flags over all records. Each record is checked down to its exact length and becomes at most one
// feature. Once the records are read, the notices are put together, the attribute file is looked
// for, and the index, if there is one, is compared with the records before drawing.
constexpr std::uint64_t kMaxShpInputBytes = 67108864;
constexpr std::uint64_t kMaxShpRecords = 100000;
constexpr std::uint64_t kMaxShpParts = 100000;
constexpr std::uint64_t kMaxShpPositions = 500000;
// Room enough for the index of the largest accepted file: 100000 records need 100 + 8 * 100000 =
// 800100 bytes.
constexpr std::uint64_t kMaxSidecarBytes = 1048576;

ConvertError shapefile_error(std::string_view message) {
  return ConvertError::invalid("invalid Shapefile: " + std::string(message));
}

// The offset is compared with the size before the subtraction, so an offset past the end cannot
// wrap around and pass as a large remainder. The reader beside it differs only in byte order, and
// the format needs both: record headers and file lengths are big-endian, while shape types, counts
// and coordinates are little-endian.
Result<std::int32_t> read_be_i32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4) return shapefile_error("truncated 32-bit integer");
  // Assembled unsigned, since shifting a byte into the sign bit of a signed integer is best
  // avoided; the cast then restores negative values.
  const std::uint32_t v = (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
                          (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
  return static_cast<std::int32_t>(v);
}

Result<std::int32_t> read_le_i32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4) return shapefile_error("truncated 32-bit integer");
  const std::uint32_t v = std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8) |
                          (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
  return static_cast<std::int32_t>(v);
}

// A little-endian float; nothing when it does not fit.
Result<double> read_le_f64_raw(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 8) return shapefile_error("truncated 64-bit float");
  std::uint64_t bits = 0;
  // Starts with the last byte, the most significant one, so the result does not depend on the byte
  // order of the machine. The bits are then copied into the double, because reading them through a
  // cast pointer would break the aliasing rules.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[offset + static_cast<std::size_t>(i)];
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// For x and y, where a NaN or infinity rejects the file. The Z and measure readers use the raw
// variant so that they can report their own message.
Result<double> read_le_f64(std::span<const std::uint8_t> bytes, std::size_t offset) {
  LQ_ASSIGN_OR_RETURN(const double v, read_le_f64_raw(bytes, offset));
  if (!std::isfinite(v)) return shapefile_error("coordinate is not finite");
  return v;
}

// The limit itself is allowed. Callers run this before they convert a count to size_t or use it in
// size arithmetic, so a negative count cannot turn into a huge one. A negative value makes the
// file invalid, while one that is too large is reported as a limit error.
Status check_shape_count(std::int32_t value, std::int64_t limit, std::string_view label) {
  if (value < 0) return shapefile_error(std::string(label) + " count is negative");
  if (value > limit) {
    return ConvertError::limit("Shapefile " + std::string(label) + " count " + std::to_string(value) + " exceeds " +
                               std::to_string(limit));
  }
  return {};
}

// The total runs over the whole file, so many small records reach the limit just as one large
// record does.
Status add_shape_positions(ShapefileStats& stats, std::uint64_t count) {
  geo::saturating_add(stats.positions, count);
  if (stats.positions > kMaxShpPositions) {
    return ConvertError::limit("Shapefile positions exceed " + std::to_string(kMaxShpPositions));
  }
  return {};
}

// A longitude past ±180° is geometry unwrapped across the antimeridian (or one rounding
// step past it, as writers leave 180.00000000000006): the map brings it back by whole
// turns, with its notice, as for GeoJSON. Latitudes stay within ±90°.
Status check_shapefile_bounds(double x, double y) {
  // Written so that a NaN latitude fails too, since any comparison with NaN is false. The finite
  // test on x catches a projection result that has no usable longitude.
  if (std::isfinite(x) && std::fabs(y) <= 90) return {};
  return ConvertError::invalid("Shapefile coordinate is outside WGS 84 longitude/latitude bounds");
}

// How far past ±180° a longitude of a file without a .prj may be and still be taken as
// degrees: a few rounding steps, not a planar coordinate.
constexpr double kLongitudeRoundingSlack = 1e-9;

// A stored position as longitude/latitude: through the .prj's system when there is one, and
// checked against the degree bounds after that. Without a .prj, positions beyond those
// bounds are kept and mark the file as planar.
Result<ShapePoint> shape_position(double x, double y, ShpFrame& frame) {
  if (frame.crs != nullptr) {
    const GeoPosition p = wkt_crs_to_lon_lat(*frame.crs, x, y);
    x = p.lon;
    y = p.lat;
  }
  if (frame.planar_allowed && frame.crs == nullptr &&
      !(std::fabs(x) <= 180 + kLongitudeRoundingSlack && std::fabs(y) <= 90)) {
    // Set once and not cleared here, so a single position beyond the range turns the whole file
    // planar. Positions read earlier need no rework, because without a system they were stored
    // unchanged.
    frame.outside_degrees = true;
    return ShapePoint{x, y};
  }
  LQ_TRY(check_shapefile_bounds(x, y));
  return ShapePoint{x, y};
}

// Groups the types that share one record layout apart from their Z and measure data. Lines and
// polygons are both Poly, because they differ only in how their parts are put together.
enum class ShapeFamily { Null, Point, MultiPoint, Poly, Unknown };

ShapeFamily shape_family(std::int32_t type) {
  switch (type) {
    case 0: return ShapeFamily::Null;
    case 1:
    case 11:
    case 21: return ShapeFamily::Point;
    case 8:
    case 18:
    case 28: return ShapeFamily::MultiPoint;
    case 3:
    case 5:
    case 13:
    case 15:
    case 23:
    case 25: return ShapeFamily::Poly;
    default: return ShapeFamily::Unknown;
  }
}
// These three tests split the type codes along other lines than shape_family does: 15 is a Z type,
// a polygon and a Poly at once. A newly supported code must be added to each test that applies to
// it.
bool is_z_type(std::int32_t t) { return t == 11 || t == 13 || t == 15 || t == 18; }
bool is_m_type(std::int32_t t) { return t == 21 || t == 23 || t == 25 || t == 28; }
bool is_polygon_type(std::int32_t t) { return t == 5 || t == 15 || t == 25; }

// Checks one block, which is a minimum and a maximum followed by one value per point, and returns
// the offset just after it. For 3 points the block takes 16 + 8 * 3 = 40 bytes. The values are
// tested and dropped, and the stored minimum and maximum are skipped without a test.
Result<std::size_t> read_ordinate_block(std::span<const std::uint8_t> content, std::size_t offset, std::size_t count,
                                        bool z, std::string_view label) {
  const std::size_t need = 16 + 8 * count;  // count <= 500000: no overflow
  if (offset > content.size() || content.size() - offset < need) {
    return shapefile_error(std::string(label) + " range/array is truncated");
  }
  for (std::size_t i = 0; i < count; ++i) {
    LQ_ASSIGN_OR_RETURN(const double v, read_le_f64_raw(content, offset + 16 + 8 * i));
    // Measures below -1e38, which the format uses for "no data", are finite and pass.
    if (!std::isfinite(v)) return shapefile_error(z ? "Z ordinate is not finite" : "measure ordinate is infinite");
  }
  return offset + need;
}

// Returns the offset where the checked data ends, and the caller compares it with the record size
// to find leftover bytes. Plain types have no such blocks, so their offset comes back unchanged.
Result<std::size_t> validate_zm_blocks(std::span<const std::uint8_t> content, std::size_t offset, std::size_t count,
                                       std::int32_t type) {
  if (is_z_type(type)) {
    LQ_ASSIGN_OR_RETURN(offset, read_ordinate_block(content, offset, count, true, "Z"));
    // Measures are optional in Z records: a block is read only when bytes remain after the Z
    // block, and it must then be complete.
    if (offset < content.size()) {
      LQ_ASSIGN_OR_RETURN(offset, read_ordinate_block(content, offset, count, false, "measure"));
    }
    return offset;
  }
  if (is_m_type(type)) {
    LQ_ASSIGN_OR_RETURN(offset, read_ordinate_block(content, offset, count, false, "measure"));
    // Some writers give M records a second whole ordinate block (Z and M both); it is read,
    // checked and dropped like the first. Any other leftover stays an error.
    if (content.size() - offset == 16 + 8 * count) {
      LQ_ASSIGN_OR_RETURN(offset, read_ordinate_block(content, offset, count, false, "measure"));
    }
    return offset;
  }
  return offset;
}

Result<std::optional<GeoJsonValue>> read_point_record(std::span<const std::uint8_t> c, std::int32_t type,
                                                      ShapefileStats& stats, ShpFrame& frame) {
  // The lengths include the 4-byte shape type: 4 + 8 + 8 = 20 for a plain point and 8 more for a
  // measure or a Z value. A Z point may carry a further 8 bytes for its measure, which makes 36.
  const std::size_t min_len = type == 1 ? 20 : 28;
  if (c.size() < min_len) return shapefile_error("truncated Point record");
  LQ_ASSIGN_OR_RETURN(const double raw_x, read_le_f64(c, 4));
  LQ_ASSIGN_OR_RETURN(const double raw_y, read_le_f64(c, 12));
  LQ_ASSIGN_OR_RETURN(const ShapePoint at, shape_position(raw_x, raw_y, frame));
  LQ_TRY(add_shape_positions(stats, 1));
  if (type == 1) {
    if (c.size() != 20) return shapefile_error("Point record has trailing bytes");
  } else if (type == 21) {
    if (c.size() != 28) return shapefile_error("PointM record has an invalid length");
    LQ_ASSIGN_OR_RETURN(const double m, read_le_f64_raw(c, 20));
    if (!std::isfinite(m)) return shapefile_error("measure ordinate is infinite");
  } else {
    LQ_ASSIGN_OR_RETURN(const double z, read_le_f64_raw(c, 20));
    if (!std::isfinite(z)) return shapefile_error("Z ordinate is not finite");
    // The measure is read before the exact length test, so a Z record of 36 or more bytes with a
    // non-finite measure gets the measure message, whatever its length.
    if (c.size() >= 36) {
      LQ_ASSIGN_OR_RETURN(const double m, read_le_f64_raw(c, 28));
      if (!std::isfinite(m)) return shapefile_error("measure ordinate is infinite");
    }
    if (c.size() != 28 && c.size() != 36) return shapefile_error("PointZ record has an invalid length");
  }
  return std::optional<GeoJsonValue>(geojson_geometry("Point", geojson_position(at.x, at.y)));
}

// Expects the caller to have checked that count points of 16 bytes fit behind the offset, so that
// the reservation is backed by real data. Each point goes through shape_position, so the result is
// already in the coordinates that will be drawn.
Result<std::vector<ShapePoint>> read_points(std::span<const std::uint8_t> c, std::size_t offset, std::size_t count,
                                            ShpFrame& frame) {
  std::vector<ShapePoint> points;
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    LQ_ASSIGN_OR_RETURN(const double x, read_le_f64(c, offset + 16 * i));
    LQ_ASSIGN_OR_RETURN(const double y, read_le_f64(c, offset + 16 * i + 8));
    LQ_ASSIGN_OR_RETURN(const ShapePoint at, shape_position(x, y, frame));
    points.push_back(at);
  }
  return points;
}

GeoJsonValue positions_value(std::span<const ShapePoint> points) {
  std::vector<GeoJsonValue> out;
  out.reserve(points.size());
  for (const ShapePoint& p : points) out.push_back(geojson_position(p.x, p.y));
  return geojson_array(std::move(out));
}

Result<std::optional<GeoJsonValue>> read_multipoint_record(std::span<const std::uint8_t> c, std::int32_t type,
                                                           ShapefileStats& stats, ShpFrame& frame) {
  // Four bytes of type and 32 of bounding box come before the point count at 36, and the points
  // start at 40. The box is not read.
  if (c.size() < 40) return shapefile_error("truncated MultiPoint header");
  LQ_ASSIGN_OR_RETURN(const std::int32_t n, read_le_i32(c, 36));
  LQ_TRY(check_shape_count(n, static_cast<std::int64_t>(kMaxShpPositions), "point"));
  const auto count = static_cast<std::size_t>(n);
  if (count == 0) stats.degenerate_parts = true;
  // The count is at most 500000 here, so the product stays near 8 million and cannot overflow.
  if (c.size() < 40 + 16 * count) return shapefile_error("MultiPoint coordinate array is truncated");
  // The file-wide total is checked before the points are read, so a record that goes over the
  // limit costs no allocation.
  LQ_TRY(add_shape_positions(stats, count));
  LQ_ASSIGN_OR_RETURN(std::vector<ShapePoint> points, read_points(c, 40, count, frame));
  LQ_ASSIGN_OR_RETURN(const std::size_t end, validate_zm_blocks(c, 40 + 16 * count, count, type));
  if (end != c.size()) return shapefile_error("MultiPoint record has trailing bytes");
  return std::optional<GeoJsonValue>(geojson_geometry("MultiPoint", positions_value(points)));
}

// The layout is the part count at 36, the point count at 40, the start index of each part from 44,
// then the points and any Z or measure blocks. With 2 parts and 5 points, the points start at 44 +
// 8 = 52 and end at 52 + 80 = 132. Lines are split into parts here, and polygon rings go to
// assemble_polygon_rings.
Result<std::optional<GeoJsonValue>> read_poly_record(std::span<const std::uint8_t> c, std::int32_t type,
                                                     ShapefileStats& stats, ShpFrame& frame) {
  if (c.size() < 44) return shapefile_error("truncated PolyLine/Polygon header");
  LQ_ASSIGN_OR_RETURN(const std::int32_t p, read_le_i32(c, 36));
  LQ_ASSIGN_OR_RETURN(const std::int32_t n, read_le_i32(c, 40));
  LQ_TRY(check_shape_count(p, static_cast<std::int64_t>(kMaxShpParts), "part"));
  LQ_TRY(check_shape_count(n, static_cast<std::int64_t>(kMaxShpPositions), "point"));
  // Parts without points, or points without parts, would leave the indexes below with nothing
  // valid to refer to. Both being zero is an empty shape, which is only flagged.
  if ((p == 0) != (n == 0)) return shapefile_error("part and point counts must both be zero or both be nonzero");
  if (p == 0) stats.degenerate_parts = true;
  const auto parts = static_cast<std::size_t>(p);
  const auto count = static_cast<std::size_t>(n);
  geo::saturating_add(stats.parts, parts);
  if (stats.parts > kMaxShpParts) return ConvertError::limit("Shapefile parts exceed " + std::to_string(kMaxShpParts));
  LQ_TRY(add_shape_positions(stats, count));
  // Both sizes are checked before the index vector is allocated, so its length is backed by bytes
  // that are present.
  if (c.size() < 44 + 4 * parts) return shapefile_error("part index array is truncated");
  if (c.size() < 44 + 4 * parts + 16 * count) return shapefile_error("coordinate array is truncated");
  std::vector<std::int32_t> indexes(parts);
  for (std::size_t i = 0; i < parts; ++i) {
    LQ_ASSIGN_OR_RETURN(indexes[i], read_le_i32(c, 44 + 4 * i));
    LQ_TRY(check_shape_count(indexes[i], n, "part index"));
    // The range check above lets an index equal to n through, so the strict test against n is
    // still needed here. With n = 10, the indexes 0, 4 give parts of 4 and 6 points, while 0, 4, 4
    // and 0, 10 are refused. Strict growth means that no part is empty, so the subtraction further
    // down cannot wrap.
    const bool in_order = i == 0 ? indexes[i] == 0 : indexes[i] > indexes[i - 1] && indexes[i] < n;
    if (!in_order) return shapefile_error("part indexes must start at zero and increase within the point array");
  }
  const std::size_t points_at = 44 + 4 * parts;
  LQ_ASSIGN_OR_RETURN(std::vector<ShapePoint> points, read_points(c, points_at, count, frame));
  LQ_ASSIGN_OR_RETURN(const std::size_t end, validate_zm_blocks(c, points_at + 16 * count, count, type));
  if (end != c.size()) return shapefile_error("PolyLine/Polygon record has trailing bytes");
  // Rings are handed over only after the index order and the record length have been checked.
  if (is_polygon_type(type)) return assemble_polygon_rings(indexes, points, stats);

  std::vector<GeoJsonValue> lines;
  for (std::size_t i = 0; i < parts; ++i) {
    const auto begin = static_cast<std::size_t>(indexes[i]);
    // A part ends where the next one starts, and the last part ends with the point array.
    const std::size_t stop = i + 1 < parts ? static_cast<std::size_t>(indexes[i + 1]) : count;
    // A line needs two points. The part is dropped and flagged, and the other parts of the record
    // are kept.
    if (stop - begin < 2) {
      stats.degenerate_parts = true;
      continue;
    }
    lines.push_back(positions_value(std::span<const ShapePoint>(points).subspan(begin, stop - begin)));
  }
  // No usable part means no geometry, and walk_shp then adds no feature for the record. One part
  // becomes a LineString and several become a MultiLineString.
  if (lines.empty()) return std::optional<GeoJsonValue>{};
  if (lines.size() == 1) return std::optional<GeoJsonValue>(geojson_geometry("LineString", std::move(lines[0])));
  return std::optional<GeoJsonValue>(geojson_geometry("MultiLineString", geojson_array(std::move(lines))));
}

// `bytes` stays empty when the lookup was asked only whether the file exists.
struct SidecarFile {
  Path path;
  std::vector<std::uint8_t> bytes;
};

// The directory and stem of a path: "." when it has no directory; no stem for a name that
// has none (a path ending in "..").
std::pair<std::filesystem::path, std::filesystem::path> split_input(const Path& input) {
  const std::filesystem::path p(input);
  std::filesystem::path dir = p.parent_path();
  if (dir.empty()) dir = ".";
  return {dir, p.stem()};
}

// An empty result means that there is no usable sidecar, while an error means that one is there
// but cannot be accepted, which stops the conversion. A cap of 0 asks only for existence, and the
// file is then not opened.
Result<std::optional<SidecarFile>> find_shapefile_sidecar(const Path& input, std::string_view extension,
                                                          std::uint64_t cap, std::string_view label) {
  const auto [dir, stem] = split_input(input);
  const std::string stem_text = stem.string();
  if (stem_text.empty() || stem_text == "." || stem_text == "..") return std::optional<SidecarFile>{};
  std::string upper(extension), title(extension);
  // The arithmetic holds only for lower-case ASCII letters, so the extension must be passed that
  // way, and it must not be empty because title[0] is written next. For "prj" the names tried are
  // prj, PRJ and Prj, in that order.
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  title[0] = upper[0];
  for (const std::string& ext : {std::string(extension), upper, title}) {
    const std::string name = stem_text + "." + ext;
    const std::filesystem::path candidate = dir / name;
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(candidate, ec);
    // A missing file can leave an error code set as well, so this test has to come before the one
    // on ec. Since status follows links, a link whose target is gone also counts as missing.
    if (st.type() == std::filesystem::file_type::not_found) continue;
    // A sidecar is named by its file name alone, and a failure in words of our own: the
    // folder's path and the system's text stay out of messages.
    if (ec) {
      const int code = ec.value();
      const char* why = code == ELOOP          ? "its symbolic links form a loop"
                        : code == EACCES       ? "permission is denied"
                        : code == ENAMETOOLONG ? "its path is too long"
                                               : "its status cannot be read";
      return ConvertError::io("Shapefile sidecar " + name + " cannot be read: " + why, code);
    }
    if (st.type() != std::filesystem::file_type::regular) {
      return ConvertError::invalid("Shapefile sidecar " + name + " is not a regular file");
    }
    // Only a file that resolves inside the input's folder is read: a link leading out of it
    // is treated as no sidecar at all.
    std::error_code base_ec;
    const std::filesystem::path base = std::filesystem::canonical(dir, base_ec);
    // When the folder cannot be resolved, there is nothing to compare the candidate with, so it is
    // passed over.
    if (base_ec) continue;
    const std::optional<Path> resolved = resolve_local_reference(base.string(), name);
    if (!resolved) continue;
    SidecarFile found{candidate.string(), {}};
    // Returned only after the folder check, so even the existence of a file outside the folder is
    // not reported as a sidecar.
    if (cap == 0) return std::optional<SidecarFile>(std::move(found));
    std::optional<InputFile> file = open_resolved_local_file(base.string(), *resolved);
    if (!file) continue;
    LQ_ASSIGN_OR_RETURN(found.bytes, read_fd_bounded(file->fd(), cap, label));
    return std::optional<SidecarFile>(std::move(found));
  }
  return std::optional<SidecarFile>{};
}

// Steps through the records behind the 100-byte header, each being an 8-byte header and its
// content. The header type must be a known one, which read_shp_records ensures, because the choice
// of reader below falls back to the line and polygon reader. Any bad record fails the whole file,
// and no partial collection is returned.
Result<ShapefileValue> walk_shp(std::span<const std::uint8_t> shp, std::int32_t header_type, ShpFrame& frame) {
  ShapefileStats stats;
  std::vector<GeoJsonValue> features;
  std::size_t offset = 100;
  std::int64_t expected = 1;
  std::uint64_t records = 0;
  while (offset < shp.size()) {
    // Tested while more bytes remain, so a file of exactly 100000 records passes.
    if (records == kMaxShpRecords) {
      return ConvertError::limit("Shapefile exceeds " + std::to_string(kMaxShpRecords) + " records");
    }
    ++records;
    if (shp.size() - offset < 8) return shapefile_error("truncated record header");
    LQ_ASSIGN_OR_RETURN(const std::int32_t number, read_be_i32(shp, offset));
    LQ_ASSIGN_OR_RETURN(const std::int32_t words, read_be_i32(shp, offset + 4));
    // Records must be numbered 1, 2, 3 and so on without gaps, which also shows early that a wrong
    // length has thrown the walk off.
    if (number != expected) {
      return shapefile_error("record number " + std::to_string(number) + " is not the expected " +
                             std::to_string(expected));
    }
    ++expected;
    // The stored length is in 16-bit words and leaves out the record header: a plain point stores
    // 10, giving 20 bytes and a step of 28. A negative value turns into a very large length
    // through the unsigned cast, and the next check refuses it.
    const std::uint64_t length = 2 * std::uint64_t{static_cast<std::uint32_t>(words)};
    if (length > shp.size() - offset - 8) return shapefile_error("record content exceeds the file");
    if (length < 4) return shapefile_error("record content is shorter than the shape type");
    const auto content = shp.subspan(offset + 8, static_cast<std::size_t>(length));
    LQ_ASSIGN_OR_RETURN(const std::int32_t type, read_le_i32(content, 0));
    std::optional<GeoJsonValue> geometry;
    // Null records are handled first because they may appear under any header type. What passes
    // the following comparison therefore has the type of the header and is not null.
    if (type == 0) {
      stats.null_records = true;
      if (content.size() != 4) return shapefile_error("Null Shape record must contain only its shape type");
    } else if (type != header_type) {
      return shapefile_error("record shape type " + std::to_string(type) + " differs from header type " +
                             std::to_string(header_type));
    } else {
      if (is_z_type(type) || is_m_type(type)) stats.zm_omitted = true;
      const ShapeFamily family = shape_family(type);
      Result<std::optional<GeoJsonValue>> parsed =
          family == ShapeFamily::Point        ? read_point_record(content, type, stats, frame)
          : family == ShapeFamily::MultiPoint ? read_multipoint_record(content, type, stats, frame)
                                              : read_poly_record(content, type, stats, frame);
      if (!parsed.ok()) return std::move(parsed).error();
      geometry = std::move(parsed).value();
    }
    // A record whose parts were all dropped has no geometry and adds no feature, so there can be
    // fewer features than records.
    if (geometry) features.push_back(geojson_feature(std::move(*geometry)));
    offset += 8 + static_cast<std::size_t>(length);
  }
  // A bare header that declares a real shape type is accepted as an empty collection; only one
  // that declares type 0 is refused.
  if (shp.size() == 100 && header_type == 0) {
    return ConvertError::invalid("Shapefile has no records or declared geometry type");
  }
  ShapefileValue out;
  // Each flag gives at most one notice, however many records set it.
  if (stats.null_records) out.notices.emplace_back("null Shapefile records were omitted");
  if (stats.zm_omitted) {
    out.notices.emplace_back("Shapefile Z and measure ordinates were validated and omitted from the 2D preview");
  }
  if (stats.open_rings_closed) out.notices.emplace_back("open Shapefile polygon rings were closed for preview");
  if (stats.degenerate_parts) out.notices.emplace_back("empty or degenerate Shapefile parts were omitted");
  if (stats.orphan_holes) {
    out.notices.emplace_back(
        "Shapefile polygon rings without a containing outer ring were rendered as separate polygons");
  }
  out.collection = geojson_feature_collection(std::move(features));
  return out;
}

ConvertResult render_shapefile(ShapefileValue value, PageSink& sink) {
  MapRenderOptions options;
  options.planar = value.planar;
  return render_geojson_map_with(value.collection, "shapefile", "Shapefile Map Preview", "Shapefile",
                                 std::move(value.notices), options, sink);
}

}  // namespace

// Checks the file header and then walks the records. The frame goes in with the coordinate system
// settled and comes back with its planar mark. It has to be a fresh one for each file, since the
// mark is not reset here.
Result<ShapefileValue> read_shp_records(std::span<const std::uint8_t> shp, ShpFrame& frame) {
  if (shp.size() < 100) return shapefile_error("file is shorter than its 100-byte header");
  LQ_ASSIGN_OR_RETURN(const std::int32_t code, read_be_i32(shp, 0));
  if (code != 9994) return shapefile_error("file code is not 9994");
  LQ_ASSIGN_OR_RETURN(const std::int32_t version, read_le_i32(shp, 28));
  if (version != 1000) return ConvertError::unsupported("only Shapefile version 1000 is supported");
  LQ_ASSIGN_OR_RETURN(const std::int32_t words, read_be_i32(shp, 24));
  // The length is stored in 16-bit words and includes the header. A file with one plain point has
  // 100 + 8 + 20 = 128 bytes and stores 64. The match must be exact, so both a cut-off file and
  // one with extra bytes at the end are refused. Widening to 64 bits before doubling avoids
  // overflow.
  const std::int64_t declared = 2 * std::int64_t{words};
  if (declared != static_cast<std::int64_t>(shp.size())) {
    return shapefile_error("header length is " + std::to_string(declared) + " bytes but input has " +
                           std::to_string(shp.size()));
  }
  LQ_ASSIGN_OR_RETURN(const std::int32_t type, read_le_i32(shp, 32));
  if (shape_family(type) == ShapeFamily::Unknown) {
    return ConvertError::unsupported("Shapefile shape type " + std::to_string(type) + " is unsupported");
  }
  LQ_ASSIGN_OR_RETURN(ShapefileValue value, walk_shp(shp, type, frame));
  // Known only after the walk, because any record may be the one that leaves the degree range.
  value.planar = frame.outside_degrees;
  return value;
}

// Decides by searching the text for keywords, without parsing the WKT. A projected system contains
// its geographic base, so a UTM grid also holds geogcs[, wgs_1984 and degree; the test for a
// projected keyword is what keeps it from being taken for plain longitude/latitude.
bool is_wgs84_geographic_prj(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto has = [](std::string_view s, std::string_view w) { return s.find(w) != std::string_view::npos; };
  const bool projected = has(lower, "projcs[") || has(lower, "projectedcrs[") || has(lower, "projcrs[");
  const bool geographic = has(lower, "geogcs[") || has(lower, "geogcrs[");
  const bool degree = has(lower, "degree");
  // Authority codes are searched in a copy without white space, so `"EPSG", "4326"` and
  // `"EPSG","4326"` both match. The names are searched in the unsqueezed text, because "wgs 84"
  // contains a space.
  std::string squeezed;
  for (std::size_t at = 0; at < lower.size();) {
    const Utf8Step step = decode_utf8_at(lower, at);
    // A step of length 0 counts as one byte, otherwise the loop would never move on.
    const std::size_t len = step.length == 0 ? 1 : step.length;
    if (!(step.valid && is_unicode_white_space(step.scalar))) squeezed.append(lower, at, len);
    at += len;
  }
  const bool epsg = has(squeezed, "\"epsg\",\"4326\"") || has(squeezed, "\"epsg\",4326]") || has(squeezed, "epsg:4326");
  if (has(lower, "wgs_1984") || has(lower, "wgs 84")) return geographic && degree && !projected;
  return !projected && degree && geographic && (epsg || has(lower, "wgs84"));
}

// Success with an empty result means that the stored values are already WGS 84 degrees and need no
// conversion, whereas a system that cannot be handled is an error. When a system is returned, one
// notice says how its coordinates are treated.
Result<std::optional<WktCrs>> read_prj_crs(std::string_view text, Warnings& notices) {
  // WGS 84 in degrees is drawn as it is, without a notice.
  if (is_wgs84_geographic_prj(text)) return std::optional<WktCrs>{};
  std::optional<WktCrs> crs = read_wkt_crs(text);
  if (!crs) {
    // Looked up only after the WKT reader has given up, so that the error can name the method
    // instead of using the general message.
    const std::string method = read_wkt_projection_method(text);
    if (!method.empty()) {
      return ConvertError::unsupported("Shapefile projection method '" + method +
                                       "' cannot be converted for map preview; reproject to longitude/latitude first");
    }
    return ConvertError::unsupported(
        "Shapefile projection is not a recognized degree-based WGS 84 geographic CRS; reproject to "
        "longitude/latitude first");
  }
  const std::string name = crs->name.empty() ? std::string("unnamed") : crs->name;
  if (crs->kind == WktCrs::Kind::TransverseMercator || crs->kind == WktCrs::Kind::Albers) {
    const char* method = crs->kind == WktCrs::Kind::Albers ? "Albers equal-area conic" : "Transverse Mercator";
    notices.push_back("Shapefile CRS '" + name + "' " + method +
                      " coordinates were inverse-projected to longitude/latitude on their own "
                      "ellipsoid; no datum shift to WGS 84 was applied");
  } else if (crs->kind == WktCrs::Kind::WebMercator) {
    notices.push_back("Shapefile CRS '" + name +
                      "' Web Mercator coordinates were inverse-projected to longitude/latitude on its sphere; no "
                      "datum shift to WGS 84 was applied");
  } else {
    notices.push_back("Shapefile CRS '" + name +
                      "' longitude/latitude is drawn as it is; no datum shift to WGS 84 was applied");
  }
  return crs;
}

// Follows the record lengths without looking at the contents. It checks each step against the file
// size itself, so a bad length ends in an error rather than a read past the end.
Result<std::uint64_t> count_shp_records(std::span<const std::uint8_t> shp) {
  std::uint64_t count = 0;
  std::size_t offset = 100;
  while (offset < shp.size()) {
    LQ_ASSIGN_OR_RETURN(const std::int32_t words, read_be_i32(shp, offset + 4));
    const std::uint64_t length = 2 * std::uint64_t{static_cast<std::uint32_t>(words)};
    if (shp.size() - offset < 8 || length > shp.size() - offset - 8) {
      return shapefile_error("SHP record length exceeds the file");
    }
    offset += 8 + static_cast<std::size_t>(length);
    ++count;
  }
  return count;
}

// Compares the index with the SHP file entry by entry. The index has its own 100-byte header and
// then 8 bytes per record, an offset and a content length, both in 16-bit words. For a file of
// plain points, the first entry is 50 and 10 (byte 100, 20 bytes) and the second starts with 64
// (byte 128).
Status check_shx_index(std::span<const std::uint8_t> shx, std::span<const std::uint8_t> shp) {
  if (shx.size() < 100) return shapefile_error("SHX index header is malformed");
  LQ_ASSIGN_OR_RETURN(const std::int32_t code, read_be_i32(shx, 0));
  LQ_ASSIGN_OR_RETURN(const std::int32_t version, read_le_i32(shx, 28));
  if (code != 9994 || version != 1000) return shapefile_error("SHX index header is malformed");
  LQ_ASSIGN_OR_RETURN(const std::int32_t shx_type, read_le_i32(shx, 32));
  LQ_ASSIGN_OR_RETURN(const std::int32_t shp_type, read_le_i32(shp, 32));
  if (shx_type != shp_type) return shapefile_error("SHX shape type differs from the SHP header");
  LQ_ASSIGN_OR_RETURN(const std::int32_t words, read_be_i32(shx, 24));
  // Besides matching its stored length, the index must hold whole 8-byte entries, as the division
  // below would silently drop a remainder.
  if (2 * std::int64_t{words} != static_cast<std::int64_t>(shx.size()) || (shx.size() - 100) % 8 != 0) {
    return shapefile_error("SHX length does not match its record index");
  }
  LQ_ASSIGN_OR_RETURN(const std::uint64_t records, count_shp_records(shp));
  const std::size_t entries = (shx.size() - 100) / 8;
  // With equal counts, the loop below visits each record once and never looks for one beyond the
  // end.
  if (entries != records) return shapefile_error("SHX entry count differs from SHP record count");
  std::uint64_t running = 100;
  for (std::size_t i = 0; i < entries; ++i) {
    LQ_ASSIGN_OR_RETURN(const std::int32_t at, read_be_i32(shx, 100 + 8 * i));
    LQ_ASSIGN_OR_RETURN(const std::int32_t length, read_be_i32(shx, 104 + 8 * i));
    // `running` is the byte position worked out from the SHP records, so the index must list them
    // in file order and without gaps.
    if (2 * std::int64_t{at} != static_cast<std::int64_t>(running)) {
      return shapefile_error("SHX entry does not match its SHP record");
    }
    LQ_ASSIGN_OR_RETURN(const std::int32_t shp_length, read_be_i32(shp, static_cast<std::size_t>(running) + 4));
    if (length != shp_length) return shapefile_error("SHX entry does not match its SHP record");
    running += 8 + 2 * std::uint64_t{static_cast<std::uint32_t>(shp_length)};
  }
  if (running != shp.size()) return shapefile_error("SHX record offsets do not cover the SHP file");
  return {};
}

// Depends on value.planar, so it can be called only after read_shp_records has filled it in.
std::string missing_prj_notice(const ShapefileValue& value) {
  if (value.planar) return "Shapefile .prj file is missing; coordinates are drawn as planar units";
  return "Shapefile .prj file is missing; coordinates are assumed to be WGS 84 longitude/latitude";
}

// Works on bytes alone, with no path to look beside, so it takes the same route as a file without
// a .prj: degrees if all positions fit the range, otherwise planar units.
ConvertResult convert_shp_bytes(std::span<const std::uint8_t> shp, PageSink& sink) {
  ShpFrame frame;
  frame.planar_allowed = true;
  LQ_ASSIGN_OR_RETURN(ShapefileValue value, read_shp_records(shp, frame));
  value.notices.push_back(missing_prj_notice(value));
  return render_shapefile(std::move(value), sink);
}

ConvertResult convert_shapefile(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min<std::uint64_t>(options.max_input_bytes, kMaxShpInputBytes);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> shp, read_input_bounded(input_path, cap, "Shapefile input"));

  LQ_ASSIGN_OR_RETURN(const std::optional<SidecarFile> prj,
                      find_shapefile_sidecar(input_path, "prj", kMaxSidecarBytes, "Shapefile projection"));
  Warnings crs_notices;
  std::optional<WktCrs> crs;
  if (!prj) {
    crs_notices.emplace_back("Shapefile .prj file is missing; coordinates are assumed to be WGS 84 longitude/latitude");
  } else {
    const std::string_view text(reinterpret_cast<const char*>(prj->bytes.data()), prj->bytes.size());
    // Checked before any WKT is read, since the system's name and method can end up in notices and
    // error messages.
    if (!is_valid_utf8(text)) return ConvertError::invalid("Shapefile .prj is not UTF-8/ASCII WKT");
    LQ_ASSIGN_OR_RETURN(crs, read_prj_crs(text, crs_notices));
  }
  ShpFrame frame;
  // The frame only points at the local `crs`, which must stay alive and unchanged while the
  // records are read.
  frame.crs = crs ? &*crs : nullptr;
  // Any .prj rules out the planar fallback, even one that yields no system to apply, so a WGS 84
  // file with a latitude of 95 is an error and not a planar drawing.
  frame.planar_allowed = !prj;
  LQ_ASSIGN_OR_RETURN(ShapefileValue value, read_shp_records(shp, frame));
  // Assigns instead of appending, so the notice made before the records were read is replaced by
  // one that knows whether the file turned out planar.
  if (!prj) crs_notices = {missing_prj_notice(value)};
  value.notices.insert(value.notices.end(), crs_notices.begin(), crs_notices.end());
  // The cap of 0 asks only whether the attribute file exists, so its size does not matter. A
  // folder or other special file under that name still ends the conversion with an error.
  LQ_ASSIGN_OR_RETURN(const std::optional<SidecarFile> dbf,
                      find_shapefile_sidecar(input_path, "dbf", 0, "Shapefile attributes"));
  if (dbf) value.notices.emplace_back("Shapefile DBF attribute fields are not displayed");
  LQ_ASSIGN_OR_RETURN(const std::optional<SidecarFile> shx,
                      find_shapefile_sidecar(input_path, "shx", kMaxSidecarBytes, "Shapefile index"));
  // The drawing does not use the index, but one that disagrees with the records fails the
  // conversion. A missing index is accepted without a notice.
  if (shx) LQ_TRY(check_shx_index(shx->bytes, shp));
  return render_shapefile(std::move(value), sink);
}

}  // namespace lq
