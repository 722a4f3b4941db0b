// The GeoPackage's SQLite connection: opened so that nothing beside the input is created or
// changed, configured for untrusted content (defensive mode, untrusted schema, read-only
// authorizer, run-time limits, a five-second budget), and the prepared statements the
// readers run on it. Statements are fixed texts; variable parts are bound parameters.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/options.hpp"
#include "input/sqlite_connection.hpp"

namespace lq {

// "invalid GeoPackage: SQLite read failed: {text}".
ConvertError sqlite_read_error(std::string_view sqlite_text);

// The GeoPackage's connection: the shared read-only connection with the GeoPackage profile
// (its limits, its PRAGMAs, its authorizer and a five-second budget); statements are the
// shared ones and speak sqlite_read_error unless given another wording.
class GpkgConnection : public SqliteConnection {
 public:
  // Opens the database read-only (see sqlite_connection.hpp), then the budget, limits,
  // PRAGMAs and authorizer.
  Status open(const Path& input_path, bool has_wal);
};
using GpkgStatement = SqliteStatement;

// The two catalogue queries. Whether gpkg_contents lists an entry that is neither features
// nor tiles; and the organization and its coordinate system id of an SRS, nothing when no row
// holds that id.
struct GpkgSrsOrganization {
  std::string organization;
  std::int32_t coordsys_id = 0;
};
Result<bool> query_gpkg_other_contents(const GpkgConnection& connection);
Result<std::optional<GpkgSrsOrganization>> query_gpkg_srs_organization(const GpkgConnection& connection,
                                                                       std::int32_t srs_id,
                                                                       SqliteErrorWording wording = sqlite_read_error);
// The WKT definition of an SRS row when it is text of at most `max_bytes` bytes; nothing for
// a missing row, a NULL or longer definition.
Result<std::optional<std::string>> query_gpkg_srs_definition(const GpkgConnection& connection, std::int32_t srs_id,
                                                             std::size_t max_bytes);

}  // namespace lq
