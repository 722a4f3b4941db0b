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

#include "ascii.hpp"

namespace lq {

namespace {

constexpr int kProgressInstructions = 1000;
constexpr auto kGeopackageBudget = std::chrono::seconds(5);

struct GpkgLimit {
  int id;
  int value;
};
constexpr GpkgLimit kGpkgLimits[] = {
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

// The five-second budget from set-up; a clock that reads earlier than the start never stops.
int geopackage_time_budget(void* context) {
  const auto* start = static_cast<const std::chrono::steady_clock::time_point*>(context);
  const auto now = std::chrono::steady_clock::now();
  if (now < *start) return 0;
  return now - *start >= kGeopackageBudget ? 1 : 0;
}

bool is_uri_plain(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
         c == '_' || c == '-' || c == '~';
}

// "file:" and the path with every other byte percent-encoded, then the immutable flag.
std::string immutable_uri(const Path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_uri_plain(c)) {
      uri.push_back(ch);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 15]);
    }
  }
  return uri + "?immutable=1";
}

// Copies one file into the private directory, whole and with its exact size.
Status copy_private_file(const Path& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return ConvertError::from_errno(errno);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return ConvertError::from_errno(err);
  }
  std::array<char, 65536> buffer{};
  Status status;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = ConvertError::from_errno(errno);
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        status = ConvertError::from_errno(errno);
        break;
      }
      done += w;
    }
    if (!status) break;
  }
  ::close(in);
  if (::close(out) != 0 && status) status = ConvertError::from_errno(errno);
  return status;
}

std::string temp_root() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

}  // namespace

std::string quote_sql_identifier(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

bool is_virtual_table_sql(const std::optional<std::string>& sql) {
  return sql && starts_with_ascii_ci(trim_start_if(*sql, is_ascii_white_space), "create virtual table");
}

ConvertError sqlite_read_error(std::string_view sqlite_text) {
  return ConvertError::invalid("invalid GeoPackage: SQLite read failed: " + std::string(sqlite_text));
}

GpkgConnection::~GpkgConnection() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
  if (!private_dir_.empty()) {
    for (const char* name : {"/copy.gpkg", "/copy.gpkg-wal", "/copy.gpkg-shm", "/copy.gpkg-journal"}) {
      ::unlink((private_dir_ + name).c_str());
    }
    ::rmdir(private_dir_.c_str());
  }
}

std::string GpkgConnection::error_text() const {
  return db_ != nullptr ? std::string(sqlite3_errmsg(db_)) : std::string("out of memory");
}

Status GpkgConnection::open(const Path& input_path, bool has_wal) {
  std::string target;
  int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
  if (has_wal) {
    std::string pattern = temp_root() + "/lq-gpkg-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return ConvertError::from_errno(errno);
    private_dir_ = pattern;
    target = private_dir_ + "/copy.gpkg";
    LQ_TRY(copy_private_file(input_path, target));
    LQ_TRY(copy_private_file(input_path + "-wal", target + "-wal"));
  } else {
    target = immutable_uri(input_path);
    flags |= SQLITE_OPEN_URI;
  }
  const int rc = sqlite3_open_v2(target.c_str(), &db_, flags, nullptr);
  if (db_ != nullptr) sqlite3_extended_result_codes(db_, 1);
  if (rc != SQLITE_OK) {
    return ConvertError::invalid("invalid GeoPackage: cannot open read-only SQLite database: " + error_text());
  }
  return configure();
}

Status GpkgConnection::configure() {
  if (sqlite3_busy_timeout(db_, 1000) != SQLITE_OK) return sqlite_read_error(error_text());
  start_ = std::chrono::steady_clock::now();
  sqlite3_progress_handler(db_, kProgressInstructions, geopackage_time_budget, &start_);
  for (const GpkgLimit& limit : kGpkgLimits) {
    sqlite3_limit(db_, limit.id, limit.value);
    if (sqlite3_limit(db_, limit.id, -1) > limit.value) return sqlite_read_error("run-time limit was refused");
  }
  // The stored schema is untrusted: no triggers, no writes to the schema, no extensions.
  int unused = 0;
  if (sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, &unused) != SQLITE_OK ||
      sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &unused) != SQLITE_OK ||
      sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &unused) != SQLITE_OK ||
      sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &unused) != SQLITE_OK) {
    return sqlite_read_error(error_text());
  }
  if (sqlite3_set_authorizer(db_, gpkg_authorizer, nullptr) != SQLITE_OK) return sqlite_read_error(error_text());
  char* message = nullptr;
  const int rc = sqlite3_exec(db_,
                              "PRAGMA query_only = ON;PRAGMA trusted_schema = OFF;PRAGMA cell_size_check = ON;"
                              "PRAGMA temp_store = MEMORY;",
                              nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message != nullptr ? message : error_text();
    sqlite3_free(message);
    return sqlite_read_error(text);
  }
  return {};
}

GpkgStatement::~GpkgStatement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

ConvertError GpkgStatement::failure() const { return wording_(sqlite3_errmsg(db_)); }

Result<GpkgStatement> GpkgStatement::prepare(const GpkgConnection& connection, std::string_view sql,
                                             SqliteErrorWording wording) {
  sqlite3_stmt* stmt = nullptr;
  if (sql.size() > INT_MAX) return wording("statement is too long");
  const int rc = sqlite3_prepare_v2(connection.db(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK || stmt == nullptr) {
    if (stmt != nullptr) sqlite3_finalize(stmt);
    return wording(connection.error_text());
  }
  return GpkgStatement(connection.db(), stmt, wording);
}

Status GpkgStatement::bind_text(int index, std::string_view text) {
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
    return failure();
  }
  return {};
}

Status GpkgStatement::bind_int(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return failure();
  return {};
}

Result<bool> GpkgStatement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return failure();
}

bool GpkgStatement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Result<std::string> GpkgStatement::text(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return wording_("column value is not TEXT");
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  if (p == nullptr) return std::string();
  return std::string(p, static_cast<std::size_t>(n));
}

Result<std::optional<std::string>> GpkgStatement::optional_text(int column) const {
  if (is_null(column)) return std::optional<std::string>();
  LQ_ASSIGN_OR_RETURN(std::string value, text(column));
  return std::optional<std::string>(std::move(value));
}

Result<std::int64_t> GpkgStatement::int64(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return wording_("column value is not INTEGER");
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column));
}

Result<std::int32_t> GpkgStatement::int32(int column) const {
  LQ_ASSIGN_OR_RETURN(const std::int64_t v, int64(column));
  if (v < INT32_MIN || v > INT32_MAX) return wording_("integer column value is out of range");
  return static_cast<std::int32_t>(v);
}

Result<double> GpkgStatement::real(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return wording_("column value is not REAL");
  return sqlite3_column_double(stmt_, column);
}

std::optional<std::span<const std::uint8_t>> GpkgStatement::blob(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_BLOB) return std::nullopt;
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  if (p == nullptr || n <= 0) return std::span<const std::uint8_t>();
  return std::span<const std::uint8_t>(p, static_cast<std::size_t>(n));
}

Result<bool> query_gpkg_other_contents(const GpkgConnection& connection) {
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
  LQ_TRY(stmt.bind_int(1, srs_id));
  LQ_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::optional<GpkgSrsOrganization>();
  GpkgSrsOrganization out;
  LQ_ASSIGN_OR_RETURN(out.organization, stmt.text(0));
  LQ_ASSIGN_OR_RETURN(out.coordsys_id, stmt.int32(1));
  return std::optional<GpkgSrsOrganization>(std::move(out));
}

Result<std::optional<std::string>> query_gpkg_srs_definition(const GpkgConnection& connection, std::int32_t srs_id,
                                                             std::size_t max_bytes) {
  LQ_ASSIGN_OR_RETURN(GpkgStatement stmt, GpkgStatement::prepare(connection,
                                                                 "SELECT definition FROM gpkg_spatial_ref_sys WHERE "
                                                                 "srs_id = ?1 AND typeof(definition) = 'text' AND "
                                                                 "length(CAST(definition AS BLOB)) <= ?2 LIMIT 1"));
  LQ_TRY(stmt.bind_int(1, srs_id));
  LQ_TRY(stmt.bind_int(2, static_cast<std::int64_t>(max_bytes)));
  LQ_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::optional<std::string>();
  return stmt.optional_text(0);
}

}  // namespace lq
