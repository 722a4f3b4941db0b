// A read-only SQLite connection for untrusted database files, shared by the readers that
// open SQLite (GeoPackage, plain SQLite databases). Opened so that nothing beside the input
// is created or changed: without a `-wal` companion the file is opened immutable; with one,
// the database and its `-wal` are copied into a private temporary directory first and the
// copy is opened, so the input's folder stays byte-identical. Then configured for an
// untrusted schema (defensive mode, untrusted schema, no triggers, no extensions), run-time
// limits, a work budget and an authorizer given by the reader's profile. Statements are
// fixed texts; variable parts are bound parameters.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/options.hpp"
#include "core/temp_file.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace lq {

// The wording a reader gives the SQLite layer's failures, from SQLite's message.
using SqliteErrorWording = ConvertError (*)(std::string_view sqlite_text);

// A name as an SQL identifier: in double quotes, every double quote doubled.
std::string quote_sql_identifier(std::string_view name);
// Whether a stored `sql` text, after leading white space, begins CREATE VIRTUAL TABLE in any
// letter case.
bool is_virtual_table_sql(const std::optional<std::string>& sql);

struct SqliteLimit {
  int id;
  int value;
};

// What a reader asks of its connection.
struct SqliteProfile {
  // The message of a failed open is this prefix followed by SQLite's text.
  std::string_view open_error_prefix;
  // The wording of every other failure of the connection and its statements.
  SqliteErrorWording wording;
  std::span<const SqliteLimit> limits;
  // The authorizer: answers SQLite's SQLITE_OK or SQLITE_DENY for an action and its
  // arguments (as sqlite3_set_authorizer passes them), with the connection's context.
  int (*authorizer)(void* context, int action, const char* first, const char* second, const char* db,
                    const char* trigger_or_view);
  // PRAGMAs run once after set-up (already allowed by the authorizer), or empty.
  std::string_view setup_pragmas;
  // The work budget: statements are interrupted once this many virtual-machine
  // instructions ran in all (0: no count) or this much time passed since set-up (0: no
  // clock). A count does not depend on the machine's speed; a clock is a last resort.
  std::uint64_t max_instructions = 0;
  std::chrono::milliseconds max_time{0};
  // The private copy's file name when a `-wal` companion is present.
  std::string_view private_name = "copy.db";
};

// The work budget of one connection, kept by the progress handler.
struct SqliteWorkBudget {
  std::uint64_t max_steps = 0;  // progress calls allowed (0: no count)
  std::uint64_t steps = 0;
  std::chrono::milliseconds max_time{0};
  std::chrono::steady_clock::time_point start{};
};

class SqliteConnection {
 public:
  SqliteConnection() = default;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  ~SqliteConnection();

  // Opens the database read-only as the header says, with the profile; `authorizer_context`
  // is handed to the profile's authorizer on every call.
  Status open(const Path& input_path, bool has_wal, const SqliteProfile& profile, void* authorizer_context = nullptr);

  sqlite3* db() const { return db_; }
  SqliteErrorWording wording() const { return wording_; }
  std::string error_text() const;

 private:
  Status configure(const SqliteProfile& profile, void* authorizer_context);

  sqlite3* db_ = nullptr;
  // The private copy of a database with a write-ahead log, removed with the connection.
  std::unique_ptr<PrivateTempDir> private_dir_;
  SqliteErrorWording wording_ = nullptr;
  SqliteWorkBudget budget_;
};

// One prepared statement, finalized on destruction. Column reads check the storage class.
class SqliteStatement {
 public:
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement();

  // With no wording, the connection's.
  static Result<SqliteStatement> prepare(const SqliteConnection& connection, std::string_view sql,
                                         SqliteErrorWording wording = nullptr);
  SqliteStatement(SqliteStatement&& other) noexcept : db_(other.db_), stmt_(other.stmt_), wording_(other.wording_) {
    other.stmt_ = nullptr;
  }

  Status bind_text(int index, std::string_view text);
  Status bind_int(int index, std::int64_t value);
  // True for a row, false at the end.
  Result<bool> step();

  int column_count() const;
  // The name of a result column as SQLite gives it, nothing when it has none.
  std::optional<std::string_view> column_name(int column) const;
  // SQLite's storage class of a column of the current row (SQLITE_INTEGER ... SQLITE_NULL).
  int column_type(int column) const;
  bool is_null(int column) const;
  Result<std::string> text(int column) const;
  Result<std::optional<std::string>> optional_text(int column) const;
  Result<std::int64_t> int64(int column) const;
  Result<std::int32_t> int32(int column) const;
  // REAL, or INTEGER converted.
  Result<double> real(int column) const;
  // A BLOB's bytes (valid until the next step), or nothing when the value is not a BLOB.
  std::optional<std::span<const std::uint8_t>> blob(int column) const;
  // The bytes of a TEXT value as stored (valid until the next step); empty for others.
  std::string_view raw_text(int column) const;
  std::uint64_t value_bytes(int column) const;

 private:
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, SqliteErrorWording wording)
      : db_(db), stmt_(stmt), wording_(wording) {}
  ConvertError failure() const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  SqliteErrorWording wording_ = nullptr;
};

}  // namespace lq
