// The GeoPackage connection and its statements (see geopackage_db.hpp).
#include "geospatial/geopackage_db.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "base/ascii.hpp"

namespace lq {

namespace {

constexpr std::chrono::milliseconds kGeopackageBudget{5000};

// Run-time limits for SQLite, lowered because the schema comes from the input file. Zero attached
// databases rules out ATTACH, and zero worker threads keeps the work on the calling thread. A
// value or row may take 16 MiB. The 16384 bytes of SQL leave ample room for the layer query, whose
// two names have at most 256 bytes before quoting.
constexpr SqliteLimit kGpkgLimits[] = {
    {SQLITE_LIMIT_LENGTH, 16777216},  {SQLITE_LIMIT_SQL_LENGTH, 16384},   {SQLITE_LIMIT_COLUMN, 512},
    {SQLITE_LIMIT_EXPR_DEPTH, 64},    {SQLITE_LIMIT_COMPOUND_SELECT, 32}, {SQLITE_LIMIT_VDBE_OP, 100000},
    {SQLITE_LIMIT_FUNCTION_ARG, 64},  {SQLITE_LIMIT_ATTACHED, 0},         {SQLITE_LIMIT_VARIABLE_NUMBER, 256},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 32}, {SQLITE_LIMIT_WORKER_THREADS, 0},
};

// The PRAGMAs the converter itself runs; any other is refused by the authorizer.
constexpr std::string_view kAllowedPragmas[] = {"query_only",     "trusted_schema", "cell_size_check", "temp_store",
                                                "application_id", "user_version",   "table_info"};

// Reading only: SELECTs, column reads and functions. Everything that would write, attach,
// create, drop or run another PRAGMA is denied, whatever the stored schema asks for. The one
// UPDATE allowed is the check SQLite makes on the schema table when the column listing's
// table function is first used in a statement; the connection is read-only and query-only,
// so it writes nothing, and no statement of ours updates anything.
int gpkg_authorizer(void* /*context*/, int action, const char* first, const char* /*second*/, const char* /*db*/,
                    const char* trigger_or_view) {
  switch (action) {
    case SQLITE_UPDATE:
      // SQLite names the trigger or view an access comes from in the last argument. Requiring null
      // there limits the exception to statements run directly, so an UPDATE issued from a stored
      // trigger is denied.
      return first != nullptr && trigger_or_view == nullptr && std::string_view(first) == "sqlite_master" ? SQLITE_OK
                                                                                                          : SQLITE_DENY;
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_PRAGMA:
      if (first != nullptr) {
        for (std::string_view name : kAllowedPragmas) {
          if (name == first) return SQLITE_OK;
        }
      }
      return SQLITE_DENY;
    default: return SQLITE_DENY;
  }
}

}  // namespace

// Reports a failed read as invalid input and not as an I/O error. It also serves as the error
// builder in the connection profile, so its signature has to fit that member.
ConvertError sqlite_read_error(std::string_view sqlite_text) {
  return ConvertError::invalid("invalid GeoPackage: SQLite read failed: " + std::string(sqlite_text));
}

Status GpkgConnection::open(const Path& input_path, bool has_wal) {
  static constexpr SqliteProfile kGeopackageProfile{
      "invalid GeoPackage: cannot open read-only SQLite database: ",
      sqlite_read_error,
      kGpkgLimits,
      gpkg_authorizer,
      "PRAGMA query_only = ON;PRAGMA trusted_schema = OFF;PRAGMA cell_size_check = ON;PRAGMA temp_store = MEMORY;",
      0,
      kGeopackageBudget,
      "copy.gpkg"};
  return SqliteConnection::open(input_path, has_wal, kGeopackageProfile);
}

Result<bool> query_gpkg_other_contents(const GpkgConnection& connection) {
  // EXISTS always yields one row holding 0 or 1, so a missing row means the read failed and not
  // that nothing was found. The search can stop at the first match.
  LQ_ASSIGN_OR_RETURN(GpkgStatement stmt,
                      GpkgStatement::prepare(connection,
                                             "SELECT EXISTS(SELECT 1 FROM gpkg_contents WHERE data_type "
                                             "NOT IN ('features', 'tiles') LIMIT 1)"));
  LQ_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return sqlite_read_error("query returned no row");
  LQ_ASSIGN_OR_RETURN(const std::int64_t v, stmt.int64(0));
  return v != 0;
}

Result<std::optional<GpkgSrsOrganization>> query_gpkg_srs_organization(const GpkgConnection& connection,
                                                                       std::int32_t srs_id,
                                                                       SqliteErrorWording wording) {
  LQ_ASSIGN_OR_RETURN(GpkgStatement stmt, GpkgStatement::prepare(connection,
                                                                 "SELECT organization, organization_coordsys_id FROM "
                                                                 "gpkg_spatial_ref_sys WHERE srs_id = ?1 LIMIT 1",
                                                                 wording));
  // Parameters are numbered from 1, while the result columns read below are numbered from 0.
  LQ_TRY(stmt.bind_int(1, srs_id));
  LQ_ASSIGN_OR_RETURN(const bool row, stmt.step());
  // An undefined id isn't an error at this level; the caller gets an empty optional and words the
  // message itself.
  if (!row) return std::optional<GpkgSrsOrganization>();
  GpkgSrsOrganization out;
  LQ_ASSIGN_OR_RETURN(out.organization, stmt.text(0));
  LQ_ASSIGN_OR_RETURN(out.coordsys_id, stmt.int32(1));
  return std::optional<GpkgSrsOrganization>(std::move(out));
}

Result<std::optional<std::string>> query_gpkg_srs_definition(const GpkgConnection& connection, std::int32_t srs_id,
                                                             std::size_t max_bytes) {
  // The filter runs inside SQLite, so an oversized definition is never returned as a result. The
  // cast to BLOB makes length count bytes: a text of 10 two-byte characters counts as 20, not 10.
  LQ_ASSIGN_OR_RETURN(GpkgStatement stmt, GpkgStatement::prepare(connection,
                                                                 "SELECT definition FROM gpkg_spatial_ref_sys WHERE "
                                                                 "srs_id = ?1 AND typeof(definition) = 'text' AND "
                                                                 "length(CAST(definition AS BLOB)) <= ?2 LIMIT 1"));
  LQ_TRY(stmt.bind_int(1, srs_id));
  LQ_TRY(stmt.bind_int(2, static_cast<std::int64_t>(max_bytes)));
  LQ_ASSIGN_OR_RETURN(const bool row, stmt.step());
  // No such SRS, a value that isn't text and a text that is too long all look the same here, and
  // the caller treats them alike.
  if (!row) return std::optional<std::string>();
  return stmt.optional_text(0);
}

}  // namespace lq
