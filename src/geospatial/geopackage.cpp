// GeoPackage containers: the file and its SQLite sidecars checked, the database opened
// read-only on the untrusted-content connection, the feature layers found through the
// catalogue and drawn one map page each through the map renderer.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "geospatial/geojson_build.hpp"
#include "geospatial/geojson_map.hpp"
#include "geospatial/geopackage_db.hpp"
#include "geospatial/geopackage_tiles.hpp"
#include "geospatial/geopackage_wkb.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "geospatial/geospatial_sniff.hpp"
#include "geospatial/internal.hpp"
#include "geospatial/wkt_crs.hpp"

namespace lq {

namespace {

// Sizes are in bytes: 128 MiB for the database and for its -wal file, 16 MiB for the -shm file.
// The database limit is a ceiling; convert_geopackage takes the smaller of it and the caller's own
// input limit.
constexpr std::uint64_t kMaxGpkgBytes = 134217728;
constexpr std::uint64_t kMaxGpkgWalBytes = 134217728;
constexpr std::uint64_t kMaxGpkgShmBytes = 16777216;
// Signed because this value plus one is bound as the LIMIT of the catalogue query. kMaxGpkgLayers
// below is a separate bound on vector and tile layers counted together.
constexpr std::int64_t kMaxGpkgFeatureLayers = 256;
constexpr std::uint64_t kMaxGpkgLayers = 256;
constexpr std::size_t kMaxGpkgNameBytes = 256;
// Two bounds work together: one layer may hold 100000 rows and the whole container 200000, so two
// full layers use up the total and a third with a single row is refused.
constexpr std::int64_t kMaxGpkgLayerRows = 100000;
constexpr std::uint64_t kMaxGpkgRows = 200000;
constexpr std::int64_t kApplicationIdGpkg = 0x47504B47;
constexpr std::int64_t kApplicationIdGp10 = 0x47503130;
constexpr std::int64_t kApplicationIdGp11 = 0x47503131;

// What one feature table needs to be read and drawn. choose_layer_crs sets at most one of
// web_mercator, crs, undefined_geographic and undefined_cartesian; when none is set, the positions
// are taken as plain WGS 84 longitude/latitude.
struct FeatureLayer {
  std::string table_name;
  std::string geometry_column;
  std::string geometry_type_name;
  std::int32_t srs_id = 0;
  bool web_mercator = false;
  // A geographic or Transverse Mercator system given by its definition (no EPSG code the
  // map knows): positions are converted to longitude/latitude as they are read.
  std::optional<WktCrs> crs;
  // SRS 0 (undefined geographic) or -1 (undefined Cartesian): positions are read as they
  // are, drawn as longitude/latitude or as planar units.
  bool undefined_geographic = false;
  bool undefined_cartesian = false;
};

// The result of the catalogue scan. The layers stay in catalogue order, which decides both the
// page order and the number in each page title.
struct FeatureLayerSet {
  std::vector<FeatureLayer> layers;
  Warnings notices;
  bool has_other_contents = false;
};

// Gives each page the next number of the conversion; the renderer numbers every page 1.
class NumberingSink final : public PageSink {
 public:
  // Holds a reference, so the wrapped sink has to outlive this object.
  explicit NumberingSink(PageSink& sink) : sink_(sink) {}
  Status emit_page(Page page) override {
    // The number is taken before the page is passed on, so it counts as used even when the wrapped
    // sink returns an error.
    page.number = next_;
    ++next_;
    return sink_.emit_page(std::move(page));
  }
  // The number the next page will carry; a page emitted past this sink advances it by one.
  std::uint64_t next() const { return next_; }
  // Needed for tile pages, which are written straight to the wrapped sink with next() as their
  // number. Without this call the following page would carry the same number again.
  void advance() { ++next_; }

 private:
  PageSink& sink_;
  std::uint64_t next_ = 1;
};

// Follows symbolic links, so the type and size returned are those of the target. The NUL check
// comes first because c_str() ends at the first NUL for stat, which would then look at a
// different, shorter path.
Result<struct stat> stat_following(const Path& path) {
  if (path.find('\0') != Path::npos) return ConvertError::io("file name contained an unexpected NUL byte");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ConvertError::from_errno(errno);
  return st;
}

// Whether the sidecar exists (it is then a regular file within its limit).
Result<bool> check_sqlite_sidecar(const Path& input_path, std::string_view suffix, std::uint64_t limit) {
  // The suffix is appended to the whole file name, as SQLite does: data.gpkg has data.gpkg-wal
  // beside it.
  const Path sidecar = input_path + std::string(suffix);
  struct stat st {};
  if (::stat(sidecar.c_str(), &st) != 0) {
    // A missing sidecar is normal and gives false. Any other failure, such as a denied directory,
    // is an error, because the sidecar might exist without being readable.
    if (errno == ENOENT) return false;
    return ConvertError::from_errno(errno);
  }
  if (!S_ISREG(st.st_mode))
    return invalid_geopackage("SQLite sidecar " + std::string(suffix) + " is not a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // A sidecar of exactly the limit is accepted; one byte more is refused.
  if (size > limit) {
    return ConvertError::limit("GeoPackage SQLite sidecar " + std::string(suffix) + " is " + std::to_string(size) +
                               " bytes; maximum is " + std::to_string(limit));
  }
  return true;
}

// Runs a query expected to give one value and reads column 0 of its first row. A query without
// rows is reported as a read failure and not as zero, so a caller can't mistake a missing value
// for a real one.
Result<std::int64_t> single_integer(const GpkgConnection& db, std::string_view sql) {
  LQ_ASSIGN_OR_RETURN(GpkgStatement stmt, GpkgStatement::prepare(db, sql));
  LQ_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return sqlite_read_error("query returned no row");
  return stmt.int64(0);
}

// The application id and user version. Containers marked GP10 or GP11 (GeoPackage 1.0 and
// 1.1, which kept no user version) have the same tables and are read with a notice.
Status check_geopackage_version(const GpkgConnection& db, Warnings& notices) {
  LQ_ASSIGN_OR_RETURN(const std::int64_t id, single_integer(db, "PRAGMA application_id"));
  // These two return before user_version is read, since the range check further down would refuse
  // a container that never set it.
  if (id == kApplicationIdGp10 || id == kApplicationIdGp11) {
    notices.push_back(std::string("GeoPackage ") + (id == kApplicationIdGp10 ? "1.0" : "1.1") +
                      " container (application ID " + (id == kApplicationIdGp10 ? "GP10" : "GP11") +
                      ") is read as a GeoPackage 1.2 container");
    return {};
  }
  if (id != kApplicationIdGpkg) {
    // The cast widens a negative id to 16 hex digits, so the longest text is 2 + 16 characters
    // plus the terminator, which fits in 32.
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%08" PRIx64, static_cast<std::uint64_t>(id));
    return ConvertError::unsupported("SQLite application ID " + std::string(hex) +
                                     " is not a GeoPackage 1.2+ container");
  }
  LQ_ASSIGN_OR_RETURN(const std::int64_t version, single_integer(db, "PRAGMA user_version"));
  // The number is major * 10000 + minor * 100 + patch, so 10200 is 1.2.0 and 10301 is 1.3.1.
  // Everything from 1.2.0 up to the last number before 2.0.0 is accepted.
  if (version < 10200 || version > 19999) {
    return ConvertError::unsupported("GeoPackage user_version " + std::to_string(version) +
                                     " is not a supported 1.x version (expected 10200\u201319999)");
  }
  return {};
}

// Applied to names that later become part of SQL text and messages. The length is in bytes, not
// characters: 256 bytes pass and 257 fail. A name with an embedded NUL gets the same message.
Status check_gpkg_name(std::string_view name, std::string_view what) {
  if (name.empty() || name.size() > kMaxGpkgNameBytes || name.find('\0') != std::string_view::npos) {
    return invalid_geopackage("GeoPackage " + std::string(what) + " name is empty or too long");
  }
  return {};
}

// Written in upper case because read_feature_layer_entry upper-cases the declared name before
// searching here. A type outside this list makes the conversion fail. GEOMETRY is the wildcard:
// read_feature_layer then accepts geometries of differing types.
constexpr std::string_view kCoreGeometryTypes[] = {
    "GEOMETRY",   "POINT",           "LINESTRING",   "POLYGON",
    "MULTIPOINT", "MULTILINESTRING", "MULTIPOLYGON", "GEOMETRYCOLLECTION"};

// How the layer's SRS is drawn: WGS 84 longitude/latitude, Web Mercator metres, or a
// geographic, Transverse Mercator, Web Mercator or Albers system read from its WKT
// definition. Any other SRS is
// refused with the messages that name the systems the map knows.
Status choose_layer_crs(const GpkgConnection& db, FeatureLayer& layer) {
  const std::int32_t srs_id = layer.srs_id;
  // The lookup comes before the test for 0 and -1, so even those two ids need their row in the
  // table of reference systems.
  LQ_ASSIGN_OR_RETURN(const std::optional<GpkgSrsOrganization> srs, query_gpkg_srs_organization(db, srs_id));
  if (!srs) return invalid_geopackage("GeoPackage SRS " + std::to_string(srs_id) + " is not defined");
  if (srs_id == 0 || srs_id == -1) {
    // The two systems every GeoPackage defines for data of no known system.
    (srs_id == 0 ? layer.undefined_geographic : layer.undefined_cartesian) = true;
    return {};
  }
  // The decision rests on the organization and its code, not on srs_id, which is local to the
  // file. An SRS with srs_id 100, organization "epsg" and code 4326 is drawn as WGS 84.
  const bool epsg = equals_ascii_ci(srs->organization, "epsg");
  const std::int32_t code = srs->coordsys_id;
  if (epsg && (code == 4326 || code == 4979)) return {};
  if (epsg && code == 3857) {
    layer.web_mercator = true;
    return {};
  }
  // The definition is consulted after the known codes, so a 3857 layer takes the web_mercator path
  // whatever its WKT says. A definition that is absent, not text or longer than kMaxWktCrsBytes
  // leaves crs unset, and the layer is refused below.
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> definition,
                      query_gpkg_srs_definition(db, srs_id, kMaxWktCrsBytes));
  if (definition) layer.crs = read_wkt_crs(*definition);
  if (layer.crs) return {};
  // Two messages because the useful number differs: the file's own srs_id for a foreign
  // organization, the EPSG code otherwise.
  if (!epsg) {
    return ConvertError::unsupported("GeoPackage SRS " + std::to_string(srs_id) +
                                     " is not a recognized EPSG:4326/4979/3857 coordinate reference system");
  }
  return ConvertError::unsupported("GeoPackage EPSG:" + std::to_string(code) +
                                   " cannot be transformed for map preview; supported CRSs are EPSG:4326, EPSG:4979 "
                                   "and EPSG:3857");
}

// The notice of a layer drawn from its SRS definition.
std::string crs_notice(const FeatureLayer& layer) {
  // Dereferenced without a test, so callers must check layer.crs first, as convert_geopackage
  // does. The branches below handle the projected kinds; what remains is drawn as
  // longitude/latitude and falls through to the last return.
  const WktCrs& crs = *layer.crs;
  const std::string name = crs.name.empty() ? std::string() : " (" + crs.name + ")";
  if (crs.kind == WktCrs::Kind::TransverseMercator || crs.kind == WktCrs::Kind::Albers) {
    return "GeoPackage SRS " + std::to_string(layer.srs_id) + name +
           (crs.kind == WktCrs::Kind::Albers ? " Albers equal-area conic" : " Transverse Mercator") +
           " coordinates were inverse-projected to longitude/latitude on their own ellipsoid; "
           "no datum shift to WGS 84 was applied";
  }
  if (crs.kind == WktCrs::Kind::WebMercator) {
    return "GeoPackage SRS " + std::to_string(layer.srs_id) + name +
           " Web Mercator coordinates were inverse-projected to longitude/latitude on its sphere; no datum shift to "
           "WGS 84 was applied";
  }
  return "GeoPackage SRS " + std::to_string(layer.srs_id) + name +
         " longitude/latitude is drawn as it is; no datum shift to WGS 84 was applied";
}

// Checks one catalogue entry; nothing for a view, which is skipped.
Result<std::optional<FeatureLayer>> read_feature_layer_entry(const GpkgConnection& db, const std::string& name) {
  {
    // SQLite treats table names as equal regardless of ASCII case, so the lookup does too: a
    // catalogue entry "Roads" finds the table "roads". The enclosing braces end the statement's
    // life before the next one is prepared.
    LQ_ASSIGN_OR_RETURN(GpkgStatement stmt, GpkgStatement::prepare(db,
                                                                   "SELECT type, sql FROM sqlite_schema WHERE "
                                                                   "name = ?1 COLLATE NOCASE LIMIT 1"));
    LQ_TRY(stmt.bind_text(1, name));
    LQ_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return invalid_geopackage("GeoPackage feature table '" + name + "' does not exist");
    LQ_ASSIGN_OR_RETURN(const std::string type, stmt.text(0));
    // Tested before the checks below, because a view isn't an error: the empty optional tells
    // discover_feature_layers to count it and go on.
    if (type == "view") return std::optional<FeatureLayer>();
    LQ_ASSIGN_OR_RETURN(const std::optional<std::string> sql, stmt.optional_text(1));
    // The type column alone isn't enough, as SQLite lists virtual tables with type "table" too.
    // Their CREATE statement tells them apart.
    if (type != "table" || is_virtual_table_sql(sql)) {
      return ConvertError::unsupported("GeoPackage feature entry '" + name + "' is not a regular feature table");
    }
  }
  FeatureLayer layer;
  layer.table_name = name;
  {
    // LIMIT 1 means one geometry column is read for a table. Its name, type and SRS id are
    // metadata here; the column itself is checked further down.
    LQ_ASSIGN_OR_RETURN(GpkgStatement stmt,
                        GpkgStatement::prepare(db,
                                               "SELECT column_name, geometry_type_name, srs_id FROM "
                                               "gpkg_geometry_columns WHERE table_name = ?1 LIMIT 1"));
    LQ_TRY(stmt.bind_text(1, name));
    LQ_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return invalid_geopackage("GeoPackage feature table '" + name + "' has no geometry column metadata");
    LQ_ASSIGN_OR_RETURN(layer.geometry_column, stmt.text(0));
    LQ_ASSIGN_OR_RETURN(layer.geometry_type_name, stmt.text(1));
    LQ_ASSIGN_OR_RETURN(layer.srs_id, stmt.int32(2));
  }
  LQ_TRY(check_gpkg_name(layer.geometry_column, "geometry column"));
  // Upper-cased for this search alone. The layer keeps the spelling of the file for messages, and
  // later comparisons ignore case.
  const std::string upper = ascii_upper(layer.geometry_type_name);
  if (std::find(std::begin(kCoreGeometryTypes), std::end(kCoreGeometryTypes), upper) == std::end(kCoreGeometryTypes)) {
    return ConvertError::unsupported("GeoPackage geometry type '" + layer.geometry_type_name +
                                     "' is not a supported core geometry type");
  }
  {
    LQ_ASSIGN_OR_RETURN(GpkgStatement stmt, GpkgStatement::prepare(db, "SELECT name, type FROM pragma_table_info(?1)"));
    LQ_TRY(stmt.bind_text(1, name));
    bool matched = false;
    for (;;) {
      LQ_ASSIGN_OR_RETURN(const bool row, stmt.step());
      if (!row) break;
      LQ_ASSIGN_OR_RETURN(const std::string column, stmt.text(0));
      if (!equals_ascii_ci(column, layer.geometry_column)) continue;
      // matched stays false when the column is absent, has a NULL type or has another type. With
      // metadata saying POLYGON, a column declared " polygon " matches, while one declared
      // GEOMETRY doesn't and the container is refused.
      if (!stmt.is_null(1)) {
        LQ_ASSIGN_OR_RETURN(const std::string declared, stmt.text(1));
        matched = equals_ascii_ci(trim_ascii_white_space(declared), layer.geometry_type_name);
      }
      break;
    }
    if (!matched) {
      return invalid_geopackage("GeoPackage geometry column metadata does not match the declared column type for '" +
                                name + "'");
    }
  }
  LQ_TRY(choose_layer_crs(db, layer));
  return std::optional<FeatureLayer>(std::move(layer));
}

// True when one type is the other with "MULTI" in front (POLYGON and MULTIPOLYGON).
bool is_multi_form_of(std::string_view type, std::string_view declared) {
  // The length test comes first, so substr(5) never starts beyond the end. MULTIPOLYGON has 12
  // characters, POLYGON 7 and the prefix 5, so the pair matches. The list of single types keeps
  // out GEOMETRY and GEOMETRYCOLLECTION, which have no such form here.
  const auto multi_of = [](std::string_view multi, std::string_view single) {
    return multi.size() == single.size() + 5 && equals_ascii_ci(multi.substr(0, 5), "MULTI") &&
           equals_ascii_ci(multi.substr(5), single) &&
           (equals_ascii_ci(single, "POINT") || equals_ascii_ci(single, "LINESTRING") ||
            equals_ascii_ci(single, "POLYGON"));
  };
  // Either argument may be the longer one, so both directions are tried.
  return multi_of(type, declared) || multi_of(declared, type);
}

// Catalogue order: names compared ignoring ASCII case, ties broken by the exact bytes so
// that the page order is the same on every run.
bool catalogue_before(const std::string& a, const std::string& b) {
  const std::string la = ascii_lower(a);
  const std::string lb = ascii_lower(b);
  // For "b" and "A" the lowered names decide and "A" comes first. For "Roads" and "roads" they are
  // equal, so the bytes decide and "Roads" comes first.
  return la != lb ? la < lb : a < b;
}

// Reads the names in full before looking into any table, then sorts, checks and resolves them one
// by one. An invalid or unsupported entry fails the whole conversion; a view is the one kind that
// is merely left out.
Result<FeatureLayerSet> discover_feature_layers(const GpkgConnection& db) {
  std::vector<std::string> names;
  {
    LQ_ASSIGN_OR_RETURN(GpkgStatement stmt,
                        GpkgStatement::prepare(db,
                                               "SELECT table_name FROM gpkg_contents WHERE data_type = 'features' "
                                               "ORDER BY table_name COLLATE NOCASE LIMIT ?1"));
    // One row more than allowed is requested, so an excess shows without reading a long catalogue
    // to its end: 256 names pass, a 257th raises the limit error.
    LQ_TRY(stmt.bind_int(1, kMaxGpkgFeatureLayers + 1));
    for (;;) {
      LQ_ASSIGN_OR_RETURN(const bool row, stmt.step());
      if (!row) break;
      LQ_ASSIGN_OR_RETURN(std::string name, stmt.text(0));
      names.push_back(std::move(name));
    }
  }
  if (names.size() > static_cast<std::size_t>(kMaxGpkgFeatureLayers)) {
    return ConvertError::limit("GeoPackage has more than " + std::to_string(kMaxGpkgFeatureLayers) + " feature layers");
  }
  std::stable_sort(names.begin(), names.end(), catalogue_before);
  FeatureLayerSet set;
  std::uint64_t views = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    LQ_TRY(check_gpkg_name(names[i], "feature table"));
    for (std::size_t j = 0; j < i; ++j) {
      // Two entries that differ in ASCII case alone name the same SQLite table, so they are
      // refused before the second is read. With at most 256 names, the pairwise comparison stays
      // small.
      if (equals_ascii_ci(names[j], names[i])) {
        return invalid_geopackage("GeoPackage contains duplicate feature table names");
      }
    }
    LQ_ASSIGN_OR_RETURN(std::optional<FeatureLayer> layer, read_feature_layer_entry(db, names[i]));
    if (!layer) {
      ++views;
      continue;
    }
    set.layers.push_back(std::move(*layer));
  }
  if (views > 0) {
    set.notices.push_back(std::to_string(views) +
                          " GeoPackage feature view(s) were omitted; only regular feature tables are read");
  }
  // Filled in for the caller, which adds a notice when the container also holds contents that are
  // neither features nor tiles.
  LQ_ASSIGN_OR_RETURN(set.has_other_contents, query_gpkg_other_contents(db));
  return set;
}

// The layer's geometries as a FeatureCollection, or nothing when none is non-empty.
Result<std::optional<GeoJsonValue>> read_feature_layer(const GpkgConnection& db, const FeatureLayer& layer,
                                                       FeatureScanTally& tally, std::uint64_t& rows) {
  // Identifiers can't be bound as parameters, so both names are quoted into the text. The limit is
  // again one row above the maximum, to let the loop notice the excess.
  const std::string sql = "SELECT " + quote_sql_identifier(layer.geometry_column) + " FROM " +
                          quote_sql_identifier(layer.table_name) + " LIMIT " + std::to_string(kMaxGpkgLayerRows + 1);
  LQ_ASSIGN_OR_RETURN(GpkgStatement stmt, GpkgStatement::prepare(db, sql));
  const bool any_type = equals_ascii_ci(layer.geometry_type_name, "GEOMETRY");
  std::vector<GeoJsonValue> features;
  std::int64_t layer_rows = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) break;
    // Tested before counting: the 100000th row is still read, and the arrival of another one is
    // the error.
    if (layer_rows == kMaxGpkgLayerRows) {
      return ConvertError::limit("GeoPackage layer exceeds " + std::to_string(kMaxGpkgLayerRows) + " rows");
    }
    ++layer_rows;
    // This counter belongs to the caller and runs on across layers, while layer_rows starts again
    // at zero. Rows with a NULL geometry count towards both.
    geo::saturating_increment(rows);
    if (rows > kMaxGpkgRows) {
      return ConvertError::limit("GeoPackage exceeds " + std::to_string(kMaxGpkgRows) + " feature rows");
    }
    // Has to come before the blob call, where an empty result is treated as a value of the wrong
    // type and ends the conversion.
    if (stmt.is_null(0)) {
      tally.saw_null = true;
      continue;
    }
    // The span owns no bytes, so the geometry is decoded within this row, before the next step.
    // Its size is checked ahead of decoding.
    const std::optional<std::span<const std::uint8_t>> blob = stmt.blob(0);
    if (!blob) return invalid_geopackage("GeoPackage geometry value is not a BLOB or NULL");
    if (blob->size() > kMaxGpkgBlobBytes) {
      return ConvertError::limit("GeoPackage geometry BLOB exceeds " + std::to_string(kMaxGpkgBlobBytes) + " bytes");
    }
    LQ_ASSIGN_OR_RETURN(
        std::optional<WkbGeometry> geometry,
        decode_gpkg_geometry_blob(*blob, layer.srs_id, layer.web_mercator, tally, layer.crs ? &*layer.crs : nullptr,
                                  layer.undefined_geographic || layer.undefined_cartesian));
    // A row that decodes to no geometry is passed over and adds no feature, so a table of such
    // rows counts as an empty layer.
    if (!geometry) continue;
    if (!any_type && !equals_ascii_ci(geometry->type_name, layer.geometry_type_name)) {
      // Writers put MultiPolygons into layers declared POLYGON (and single geometries into
      // MULTI layers); readers take both forms of the declared type.
      if (is_multi_form_of(geometry->type_name, layer.geometry_type_name)) {
        // A MULTIPOLYGON in a layer declared POLYGON ends up here: it is kept unchanged and the
        // flag leads to a notice. A LINESTRING in that layer goes on to the error below.
        tally.saw_multi_form = true;
        features.push_back(geojson_feature(std::move(*geometry->value)));
        continue;
      }
      return invalid_geopackage("GeoPackage geometry does not match the declared " + layer.geometry_type_name +
                                " type in table '" + layer.table_name + "'");
    }
    features.push_back(geojson_feature(std::move(*geometry->value)));
  }
  // An empty optional, not an empty collection, lets the caller leave the layer out without
  // drawing a blank page.
  if (features.empty()) return std::optional<GeoJsonValue>();
  return std::optional<GeoJsonValue>(geojson_feature_collection(std::move(features)));
}

}  // namespace

// The steps run from cheap to costly: size and header of the file, its sidecars, then the opened
// database, its version and its catalogue. The layer counts are checked before the first page goes
// out. Feature layers are then drawn in catalogue order and tile layers after them. Any error ends
// the conversion, even when earlier pages have already reached the sink.
ConvertResult convert_geopackage(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min<std::uint64_t>(options.max_input_bytes, kMaxGpkgBytes);
  LQ_ASSIGN_OR_RETURN(const struct stat st, stat_following(input_path));
  if (!S_ISREG(st.st_mode)) return ConvertError::invalid("GeoPackage input must be a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > cap) {
    return ConvertError::limit("GeoPackage database is " + std::to_string(size) + " bytes; maximum is " +
                               std::to_string(cap));
  }
  // An SQLite database starts with a 100-byte header, so a shorter file can't be one.
  if (size < 100) return invalid_geopackage("SQLite database is shorter than its header");
  {
    LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> head, read_head(input_path));
    // The application id occupies bytes 68 to 71 of the SQLite header, so 72 bytes are enough to
    // recognize the container before SQLite is started. Fewer here is an I/O error because the
    // size check above already found at least 100.
    if (head.size() < 72) return ConvertError::io("GeoPackage header ended before 72 bytes");
    if (!sniff_geopackage(std::span<const std::uint8_t>(head.data(), 72))) {
      return invalid_geopackage("SQLite header or GeoPackage application ID is missing");
    }
  }
  // The presence of the -wal file matters for opening and is passed to db.open. The -shm file is
  // merely checked for type and size; its result isn't used further.
  LQ_ASSIGN_OR_RETURN(const bool has_wal, check_sqlite_sidecar(input_path, "-wal", kMaxGpkgWalBytes));
  LQ_TRY(check_sqlite_sidecar(input_path, "-shm", kMaxGpkgShmBytes));

  GpkgConnection db;
  LQ_TRY(db.open(input_path, has_wal));
  Warnings notices;
  LQ_TRY(check_geopackage_version(db, notices));
  LQ_ASSIGN_OR_RETURN(FeatureLayerSet features, discover_feature_layers(db));
  for (std::string& notice : features.notices) notices.push_back(std::move(notice));
  LQ_ASSIGN_OR_RETURN(TileLayerSet tiles, discover_tile_layers(db));
  for (std::string& notice : tiles.notices) notices.push_back(std::move(notice));

  const std::uint64_t n = features.layers.size();
  const std::uint64_t layers = n + tiles.layers.size();
  if (layers == 0) {
    return ConvertError::unsupported(
        "GeoPackage contains no supported vector feature tables or EPSG:3857 PNG/JPEG tile layers");
  }
  // Feature and tile layers share this bound: 200 feature layers and 57 tile layers make 257 and
  // are refused, though the feature count alone would pass.
  if (layers > kMaxGpkgLayers) {
    return ConvertError::limit("GeoPackage exceeds " + std::to_string(kMaxGpkgLayers) +
                               " supported vector and raster layers");
  }
  // A layer gives at most one page, so the layer count is compared with the page limit before
  // anything is drawn. Layers that later prove empty count as well: three layers with a limit of
  // two are refused even if one has no geometry.
  if (layers > options.max_pages) {
    return ConvertError::limit("GeoPackage contains " + std::to_string(layers) +
                               " supported feature and tile layers; requested page limit is " +
                               std::to_string(options.max_pages));
  }
  if (features.has_other_contents) {
    notices.emplace_back("GeoPackage non-spatial attribute and extended-content tables are not rendered");
  }
  if (n > 0) notices.emplace_back("GeoPackage feature attributes and identifiers are not shown");
  // A copy of the notices that concern the whole container, taken before layer results are added.
  // Feature pages start from it and tile layers receive it, so what one layer adds to notices
  // doesn't reach the page of another.
  const Warnings base = notices;

  NumberingSink numbered(sink);
  FeatureScanTally tally;
  std::uint64_t rows = 0;
  std::uint64_t empty_layers = 0;
  std::uint64_t emitted = 0;
  for (std::size_t i = 0; i < features.layers.size(); ++i) {
    const FeatureLayer& layer = features.layers[i];
    // Reset for each layer because it decides whether this layer is drawn as planar units.
    // read_feature_layer must run before render.planar is set, since the flag depends on the
    // positions read there.
    tally.outside_degrees = false;
    LQ_ASSIGN_OR_RETURN(std::optional<GeoJsonValue> collection, read_feature_layer(db, layer, tally, rows));
    // An empty layer uses no page number, but its place still counts in the titles: if the first
    // layer is empty, the second becomes page 1 with the title "GeoPackage Feature Layer 2".
    if (!collection) {
      ++empty_layers;
      continue;
    }
    Warnings page_notices = base;
    if (layer.web_mercator) {
      page_notices.emplace_back(
          "EPSG:3857 coordinates were inverse-projected to WGS 84 before the Web Mercator map preview");
    }
    if (layer.crs) page_notices.push_back(crs_notice(layer));
    // An undefined geographic system is read as longitude/latitude, as a shapefile without a
    // .prj is, and drawn as planar units once a position lies beyond degree bounds.
    MapRenderOptions render;
    render.planar = layer.undefined_cartesian || (layer.undefined_geographic && tally.outside_degrees);
    if (layer.undefined_cartesian) {
      page_notices.emplace_back(
          "GeoPackage SRS -1 is an undefined Cartesian coordinate reference system; coordinates are drawn as planar "
          "units");
    } else if (layer.undefined_geographic) {
      page_notices.emplace_back(render.planar ? "GeoPackage SRS 0 is an undefined geographic coordinate reference "
                                                "system and its coordinates lie beyond longitude/latitude bounds; "
                                                "they are drawn as planar units"
                                              : "GeoPackage SRS 0 is an undefined geographic coordinate reference "
                                                "system; coordinates are assumed to be WGS 84 longitude/latitude");
    }
    if (tally.saw_zm) {
      page_notices.emplace_back(
          "GeoPackage Z and M ordinates were read and validated where applicable, then omitted from the 2D preview");
    }
    if (tally.saw_multi_form) {
      page_notices.emplace_back(
          "GeoPackage geometries in the multi or single form of their layer's declared type were drawn as they are");
    }
    // The first text already covers null geometries, so the second is used when nulls were the
    // sole kind seen.
    if (tally.saw_empty) {
      page_notices.emplace_back("null and empty GeoPackage geometries were omitted");
    } else if (tally.saw_null) {
      page_notices.emplace_back("null GeoPackage geometries were omitted");
    }
    LQ_ASSIGN_OR_RETURN(
        Warnings page_warnings,
        render_geojson_map_with(*collection, "geopackage", "GeoPackage Feature Layer " + std::to_string(i + 1),
                                "GeoPackage", std::move(page_notices), render, numbered));
    for (std::string& w : page_warnings) notices.push_back(std::move(w));
    ++emitted;
  }
  if (empty_layers > 0) {
    notices.push_back(std::to_string(empty_layers) + " empty GeoPackage feature layer(s) were omitted");
  }
  for (std::size_t j = 0; j < tiles.layers.size(); ++j) {
    // Tile pages bypass the numbering sink and get their number as an argument. After three
    // feature pages next() is 4; it moves on if the layer really produced a page, so a skipped
    // layer leaves no gap.
    LQ_ASSIGN_OR_RETURN(TileLayerOutcome outcome,
                        render_tile_layer(db, tiles.layers[j], j + 1, numbered.next(), base, sink));
    for (std::string& w : outcome.notices) notices.push_back(std::move(w));
    if (outcome.emitted) {
      numbered.advance();
      ++emitted;
    }
  }
  // Reached when supported layers exist but none gave a page. A container without such layers was
  // already refused above as unsupported.
  if (emitted == 0) return ConvertError::invalid("GeoPackage contains no non-empty renderable vector or tile layers");
  // Several layers can yield the same text, so repeats are removed once, at the end.
  return dedup_strings(std::move(notices));
}

}  // namespace lq
