// The shared read-only SQLite connection (see sqlite_connection.hpp).
#include "sqlite_connection.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.hpp"

namespace lq {

namespace {

// Virtual machine instructions between two calls of the progress handler; configure divides the
// instruction budget by it.
constexpr int kProgressInstructions = 1000;

// Our own words for a failure of the library, chosen by its error code: the library's own
// texts name its internals ("database disk image is malformed") and are not shown.
std::string sqlite_failure_text(sqlite3* db) {
  // sqlite3_open_v2 leaves a null handle when it cannot allocate the connection, so there is no
  // error state to ask.
  if (db == nullptr) return "out of memory";
  const std::string_view library_text = sqlite3_errmsg(db);
  // Extended codes are switched on after opening; the low byte holds the primary code.
  // SQLITE_IOERR_READ is 266, and 266 & 0xFF is 10, SQLITE_IOERR.
  switch (sqlite3_errcode(db) & 0xFF) {
    case SQLITE_CORRUPT:
      if (library_text.find("too many columns") != std::string_view::npos) return "a table has too many columns";
      if (library_text.starts_with("malformed database schema")) return "damaged schema";
      return "damaged page structure";
    case SQLITE_NOTADB: return "the file is not an SQLite database";
    case SQLITE_NOMEM: return "out of memory";
    case SQLITE_TOOBIG: return "a value is too large";
    case SQLITE_INTERRUPT: return "the query was stopped at its work budget";
    case SQLITE_AUTH: return "the query reaches outside the table it previews";
    case SQLITE_IOERR: return "the file cannot be read";
    case SQLITE_CANTOPEN: return "the file cannot be opened";
    case SQLITE_FULL: return "no room for temporary data";
    case SQLITE_RANGE:
    case SQLITE_MISMATCH: return "a value has an unexpected type or range";
    default: break;
  }
  // The same texts can arrive under a code the switch does not list, such as the general
  // SQLITE_ERROR, so they are tested again.
  if (library_text.find("too many columns") != std::string_view::npos) return "a table has too many columns";
  if (library_text.starts_with("malformed database schema")) return "damaged schema";
  for (const std::string_view kind : {"table", "column"}) {
    const std::string lead = "no such " + std::string(kind) + ": ";
    if (library_text.starts_with(lead)) {
      // At most 128 bytes of the name are kept, which bounds the message. "no such table: notes"
      // becomes "table notes is missing".
      const std::string_view name = library_text.substr(lead.size(), 128);
      return std::string(kind) + " " + std::string(name) + " is missing";
    }
  }
  return "the query failed (SQLite error " + std::to_string(sqlite3_errcode(db)) + ")";
}

// The slash stays plain to keep the path's separators. Characters such as '?', '#' and '%' have a
// meaning in a URI and must be escaped, or the path would end early or decode to another name.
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
      // The high four bits give the first digit and the low four the second: a space, 0x20,
      // becomes "%20".
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 15]);
    }
  }
  // The flag tells SQLite that the file cannot change, so it takes no locks and does not look for
  // changes by others.
  return uri + "?immutable=1";
}

// Copies one file into the private directory, whole and with its exact size.
Status copy_private_file(const Path& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return ConvertError::from_errno(errno);
  // O_EXCL makes the call fail if the name already exists, so nothing is overwritten; mode 0600
  // limits the copy to its owner.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    // close may change errno, so the cause is saved first.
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
    // write may accept fewer bytes than offered. If it takes 40000 of 65536, the next turn offers
    // the remaining 25536.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        status = ConvertError::from_errno(errno);
        break;
      }
      done += w;
    }
    // The break after a failed write leaves only the inner loop; this one ends the copy.
    if (!status) break;
  }
  ::close(in);
  // Some write errors are reported only at close, so its result counts, but it does not replace an
  // earlier error.
  if (::close(out) != 0 && status) status = ConvertError::from_errno(errno);
  return status;
}

}  // namespace

// Doubles each quote inside the name so that it cannot end the identifier: a"b becomes "a""b".
std::string quote_sql_identifier(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Leading white space and letter case do not matter. An absent SQL text answers false.
bool is_virtual_table_sql(const std::optional<std::string>& sql) {
  return sql && starts_with_ascii_ci(trim_start_if(*sql, is_ascii_white_space), "create virtual table");
}

// sqlite3_close_v2 accepts a connection that still has statements and defers the real closing
// until the last is finalized. The private directory is a member, so it is released only after
// this body has run.
SqliteConnection::~SqliteConnection() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

std::string SqliteConnection::error_text() const { return sqlite_failure_text(db_); }

Status SqliteConnection::open(const Path& input_path, bool has_wal, const SqliteProfile& profile,
                              void* authorizer_context) {
  wording_ = profile.wording;
  std::string target;
  // NOMUTEX turns off the connection's own locking, so two threads must not use it at the same
  // time.
  int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
  // Committed rows may still be only in the write-ahead log, and reading through the log normally
  // needs a shared-memory file beside the database. Working on a private copy lets SQLite create
  // that file without touching the input's folder.
  if (has_wal) {
    LQ_ASSIGN_OR_RETURN(PrivateTempDir dir, PrivateTempDir::create(system_temp_dir()));
    // The directory moves into the member so that it stays for as long as the connection uses the
    // copies.
    private_dir_ = std::make_unique<PrivateTempDir>(std::move(dir));
    target = join_path(private_dir_->path(), profile.private_name);
    LQ_TRY(copy_private_file(input_path, target));
    // SQLite finds the log by the database's name plus "-wal", so the copy must follow the new
    // name.
    LQ_TRY(copy_private_file(input_path + "-wal", target + "-wal"));
  } else {
    target = immutable_uri(input_path);
    flags |= SQLITE_OPEN_URI;
  }
  const int rc = sqlite3_open_v2(target.c_str(), &db_, flags, nullptr);
  // Done before rc is examined, because a failed open usually still yields a handle. The error
  // text is read from that handle, and the destructor closes it.
  if (db_ != nullptr) sqlite3_extended_result_codes(db_, 1);
  if (rc != SQLITE_OK) return ConvertError::invalid(std::string(profile.open_error_prefix) + error_text());
  return configure(profile, authorizer_context);
}

namespace {

// Counts progress calls against the instruction budget and checks the clock when there is
// one; a clock that reads earlier than the start never stops.
int sqlite_work_budget(void* context) {
  auto* budget = static_cast<SqliteWorkBudget*>(context);
  // A limit of zero switches this test off. With max_steps 3, three calls pass and the fourth
  // returns 1, which makes SQLite stop the running statement with SQLITE_INTERRUPT.
  if (budget->max_steps != 0 && ++budget->steps > budget->max_steps) return 1;
  if (budget->max_time.count() != 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= budget->start && now - budget->start >= budget->max_time) return 1;
  }
  return 0;
}

}  // namespace

Status SqliteConnection::configure(const SqliteProfile& profile, void* authorizer_context) {
  const SqliteErrorWording wording = profile.wording;
  if (sqlite3_busy_timeout(db_, 1000) != SQLITE_OK) return wording(error_text());
  // Converts instructions into handler calls: 5,000,000 instructions become 5,000 steps. Zero
  // stays zero, meaning no step limit.
  budget_.max_steps = profile.max_instructions / kProgressInstructions;
  budget_.max_time = profile.max_time;
  budget_.start = std::chrono::steady_clock::now();
  sqlite3_progress_handler(db_, kProgressInstructions, sqlite_work_budget, &budget_);
  for (const SqliteLimit& limit : profile.limits) {
    // SQLite quietly lowers a value above its compiled-in maximum, so the call itself reports no
    // refusal. Passing -1 reads the limit without changing it; a result below the requested value
    // is accepted, since it is only stricter.
    sqlite3_limit(db_, limit.id, limit.value);
    if (sqlite3_limit(db_, limit.id, -1) > limit.value) return wording("run-time limit was refused");
  }
  // The stored schema is untrusted: no triggers, no writes to the schema, no extensions.
  int unused = 0;
  // An SQLite library that does not know one of these options returns an error, and the connection
  // is then refused instead of running without the setting.
  if (sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, &unused) != SQLITE_OK ||
      sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &unused) != SQLITE_OK ||
      sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &unused) != SQLITE_OK ||
      sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &unused) != SQLITE_OK) {
    return wording(error_text());
  }
  if (sqlite3_set_authorizer(db_, profile.authorizer, authorizer_context) != SQLITE_OK) return wording(error_text());
  if (!profile.setup_pragmas.empty()) {
    char* message = nullptr;
    const std::string pragmas(profile.setup_pragmas);
    const int rc = sqlite3_exec(db_, pragmas.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      // The message is a separate allocation that the caller must free. The reported text comes
      // from the connection's own error state instead.
      sqlite3_free(message);
      return wording(error_text());
    }
  }
  return {};
}

SqliteStatement::~SqliteStatement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

ConvertError SqliteStatement::failure() const { return wording_(sqlite_failure_text(db_)); }

Result<SqliteStatement> SqliteStatement::prepare(const SqliteConnection& connection, std::string_view sql,
                                                 SqliteErrorWording wording) {
  // A statement prepared without its own wording takes the connection's, and keeps it for its
  // later errors.
  if (wording == nullptr) wording = connection.wording();
  sqlite3_stmt* stmt = nullptr;
  // The length is passed on as an int, so a longer text would not survive the cast.
  if (sql.size() > INT_MAX) return wording("statement is too long");
  const int rc = sqlite3_prepare_v2(connection.db(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  // SQLite reports success with a null statement for text that holds only white space or comments;
  // that counts as a failure here, so a SqliteStatement built here has a statement to run.
  if (rc != SQLITE_OK || stmt == nullptr) {
    if (stmt != nullptr) sqlite3_finalize(stmt);
    return wording(connection.error_text());
  }
  return SqliteStatement(connection.db(), stmt, wording);
}

Status SqliteStatement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's text may go away after
  // the call. Parameter indexes start at 1, while column indexes start at 0.
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
    return failure();
  }
  return {};
}

Status SqliteStatement::bind_int(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return failure();
  return {};
}

// True means a row is ready to read, false that the rows are finished. Any other code is an error,
// including a stop by the work budget. Each call invalidates the views taken from the previous
// row.
Result<bool> SqliteStatement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return failure();
}

bool SqliteStatement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Result<std::string> SqliteStatement::text(int column) const {
  // The type is read first because sqlite3_column_text converts other values to text, after which
  // the type is no longer reliable. NULL is an error here; optional_text handles it beforehand.
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return wording_("column value is not TEXT");
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // Asked after the text call, so that it measures the UTF-8 form just produced. Using the byte
  // count also keeps NUL bytes inside the value.
  const int n = sqlite3_column_bytes(stmt_, column);
  if (p == nullptr) return std::string();
  return std::string(p, static_cast<std::size_t>(n));
}

Result<std::optional<std::string>> SqliteStatement::optional_text(int column) const {
  if (is_null(column)) return std::optional<std::string>();
  LQ_ASSIGN_OR_RETURN(std::string value, text(column));
  return std::optional<std::string>(std::move(value));
}

Result<std::int64_t> SqliteStatement::int64(int column) const {
  // Refuses other types instead of letting SQLite convert them: the text "12" is an error, not 12.
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return wording_("column value is not INTEGER");
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column));
}

Result<std::int32_t> SqliteStatement::int32(int column) const {
  LQ_ASSIGN_OR_RETURN(const std::int64_t v, int64(column));
  // Without this test 2147483648 would wrap to -2147483648 in the cast.
  if (v < INT32_MIN || v > INT32_MAX) return wording_("integer column value is out of range");
  return static_cast<std::int32_t>(v);
}

Result<double> SqliteStatement::real(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  // Integers are accepted and widened, so 3 reads as 3.0; beyond 2^53 the result may be rounded.
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return wording_("column value is not REAL");
  return sqlite3_column_double(stmt_, column);
}

// Nothing means the value is not a BLOB, while an empty span means a BLOB of length zero, for
// which SQLite returns a null pointer. The span points into SQLite's memory and is valid only
// until the next step, a conversion of the column or the end of the statement.
std::optional<std::span<const std::uint8_t>> SqliteStatement::blob(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_BLOB) return std::nullopt;
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  if (p == nullptr || n <= 0) return std::span<const std::uint8_t>();
  return std::span<const std::uint8_t>(p, static_cast<std::size_t>(n));
}

int SqliteStatement::column_count() const { return sqlite3_column_count(stmt_); }

// The view points at a name held by the statement, so copy it if it must outlive the statement.
std::optional<std::string_view> SqliteStatement::column_name(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  if (name == nullptr) return std::nullopt;
  return std::string_view(name);
}

int SqliteStatement::column_type(int column) const { return sqlite3_column_type(stmt_, column); }

// Unlike text, this copies nothing and reports no error: a value of another type gives the same
// empty view as an empty text. The view ends with the current row.
std::string_view SqliteStatement::raw_text(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return {};
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  if (p == nullptr || n <= 0) return {};
  return std::string_view(p, static_cast<std::size_t>(n));
}

// For text and BLOB values this is the stored size in bytes. SQLite converts a number to text to
// measure it, so 12345 gives 5; read the column type before calling this. NULL gives 0.
std::uint64_t SqliteStatement::value_bytes(int column) const {
  const int n = sqlite3_column_bytes(stmt_, column);
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

}  // namespace lq
