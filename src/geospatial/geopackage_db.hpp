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

struct sqlite3;
struct sqlite3_stmt;

namespace lq {

// "invalid GeoPackage: SQLite read failed: {text}".
ConvertError sqlite_read_error(std::string_view sqlite_text);
// The wording a reader gives the SQLite layer's failures: sqlite_read_error for the
// catalogue and features, the tile reader's own for tiles.
using SqliteErrorWording = ConvertError (*)(std::string_view sqlite_text);

// A name as an SQL identifier: in double quotes, every double quote doubled.
std::string quote_sql_identifier(std::string_view name);
// Whether a stored `sql` text, after leading white space, begins CREATE VIRTUAL TABLE in any
// letter case.
bool is_virtual_table_sql(const std::optional<std::string>& sql);

class GpkgConnection {
 public:
  GpkgConnection() = default;
  GpkgConnection(const GpkgConnection&) = delete;
  GpkgConnection& operator=(const GpkgConnection&) = delete;
  ~GpkgConnection();

  // Opens the database read-only. Without a `-wal` sidecar it is opened immutable, so SQLite
  // creates no journal, `-wal` or `-shm` file beside it; with one, the database and its
  // `-wal` are copied into a private temporary directory first and that copy is opened, so
  // the input's folder stays as it was. Then the budget, limits, PRAGMAs and authorizer.
  Status open(const Path& input_path, bool has_wal);

  sqlite3* db() const { return db_; }
  std::string error_text() const;

 private:
  Status configure();

  sqlite3* db_ = nullptr;
  std::string private_dir_;
  std::chrono::steady_clock::time_point start_{};
};

// One prepared statement, finalized on destruction. Column reads check the storage class.
class GpkgStatement {
 public:
  GpkgStatement(const GpkgStatement&) = delete;
  GpkgStatement& operator=(const GpkgStatement&) = delete;
  ~GpkgStatement();

  static Result<GpkgStatement> prepare(const GpkgConnection& connection, std::string_view sql,
                                       SqliteErrorWording wording = sqlite_read_error);
  GpkgStatement(GpkgStatement&& other) noexcept : db_(other.db_), stmt_(other.stmt_), wording_(other.wording_) {
    other.stmt_ = nullptr;
  }

  Status bind_text(int index, std::string_view text);
  Status bind_int(int index, std::int64_t value);
  // True for a row, false at the end.
  Result<bool> step();

  bool is_null(int column) const;
  Result<std::string> text(int column) const;
  Result<std::optional<std::string>> optional_text(int column) const;
  Result<std::int64_t> int64(int column) const;
  Result<std::int32_t> int32(int column) const;
  // REAL, or INTEGER converted.
  Result<double> real(int column) const;
  // A BLOB's bytes (valid until the next step), or nothing when the value is not a BLOB.
  std::optional<std::span<const std::uint8_t>> blob(int column) const;

 private:
  GpkgStatement(sqlite3* db, sqlite3_stmt* stmt, SqliteErrorWording wording)
      : db_(db), stmt_(stmt), wording_(wording) {}
  ConvertError failure() const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  SqliteErrorWording wording_ = sqlite_read_error;
};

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
