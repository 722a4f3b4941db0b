// The "sqlite" format: a read-only preview of a SQLite database, one heading and one table of
// its first rows per ordinary user table. The file is opened through the shared hardened
// connection (immutable, or a private copy when a `-wal` companion exists, so nothing beside
// the input changes); the only statements are the table listing and one row preview per
// table, under an authorizer that lets each read only the schema and the table it previews.
// Virtual tables are never queried: their modules would run on data the file supplies.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "input/sqlite_connection.hpp"
#include "json_data/internal.hpp"
#include "json_data/json_data.hpp"

namespace lq {
namespace {

constexpr std::uint64_t kSqliteMaxInput = 268435456;
constexpr std::uint64_t kSqliteMaxWal = 268435456;
constexpr std::uint64_t kSqliteMaxShm = 16777216;
constexpr std::size_t kSqliteMaxTables = 100;
constexpr std::size_t kSqliteMaxRows = 2000;
constexpr int kSqliteMaxColumns = 128;
constexpr std::size_t kSqliteCellChars = 512;
constexpr std::uint64_t kSqliteMaxText = 67108864;
// Work inside SQLite is counted in virtual-machine instructions, so the outcome does not
// depend on the machine; the clock only stops a statement that the count somehow misses.
constexpr std::uint64_t kSqliteMaxInstructions = 50000000;
constexpr std::chrono::milliseconds kSqliteLastResortTime{60000};

constexpr SqliteLimit kSqlitePreviewLimits[] = {
    {SQLITE_LIMIT_LENGTH, 8388608},
    {SQLITE_LIMIT_SQL_LENGTH, 1048576},
    {SQLITE_LIMIT_COLUMN, kSqliteMaxColumns},
    {SQLITE_LIMIT_ATTACHED, 0},
};

ConvertError sqlite_query_error(std::string_view sqlite_text) {
  return ConvertError::invalid("invalid SQLite database: " + std::string(sqlite_text));
}

// What the authorizer lets the statement being prepared read: the schema, and the one table
// that is previewed.
struct SqliteReadScope {
  std::string table;
};

int sqlite_preview_authorizer(void* context, int action, const char* first, const char* second, const char* /*db*/,
                              const char* /*trigger_or_view*/) {
  const auto* scope = static_cast<const SqliteReadScope*>(context);
  switch (action) {
    case SQLITE_SELECT: return SQLITE_OK;
    case SQLITE_READ: {
      if (first == nullptr) return SQLITE_DENY;
      const std::string_view table(first);
      return table == "sqlite_master" || (!scope->table.empty() && table == scope->table) ? SQLITE_OK : SQLITE_DENY;
    }
    // The listing's LIKE pattern is the one function a statement of ours calls.
    case SQLITE_FUNCTION: return second != nullptr && equals_ascii_ci(second, "like") ? SQLITE_OK : SQLITE_DENY;
    default: return SQLITE_DENY;
  }
}

constexpr SqliteProfile kSqlitePreviewProfile{"cannot open SQLite database read-only: ",
                                              sqlite_query_error,
                                              kSqlitePreviewLimits,
                                              sqlite_preview_authorizer,
                                              {},
                                              kSqliteMaxInstructions,
                                              kSqliteLastResortTime,
                                              "copy.sqlite"};

// The companion named after the input with `suffix`: absent is fine; present, it must be a
// regular file within `cap`. Answers whether it exists.
Result<bool> check_sqlite_sidecar(const Path& input_path, std::string_view suffix, std::uint64_t cap) {
  const std::size_t slash = input_path.rfind('/');
  const std::string_view name =
      slash == std::string::npos ? std::string_view(input_path) : std::string_view(input_path).substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return false;
  const Path companion = input_path + std::string(suffix);
  struct stat st {};
  if (::stat(companion.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    return ConvertError::invalid("SQLite sidecar '" + std::string(suffix) + "' is not a regular file");
  }
  if (static_cast<std::uint64_t>(st.st_size) > cap) {
    return ConvertError::limit("SQLite sidecar '" + std::string(suffix) + "' exceeds maximum bytes (" +
                               std::to_string(cap) + ")");
  }
  return true;
}

struct SqliteTableList {
  std::vector<std::string> tables;  // at most 101, in name order
  std::vector<std::string> virtual_tables;
};

Result<SqliteTableList> list_sqlite_tables(const SqliteConnection& db) {
  LQ_ASSIGN_OR_RETURN(
      SqliteStatement stmt,
      SqliteStatement::prepare(db,
                               "SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                               "'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
  SqliteTableList list;
  while (list.tables.size() <= kSqliteMaxTables) {
    LQ_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) break;
    if (stmt.column_type(0) != SQLITE_TEXT || !is_valid_utf8(stmt.raw_text(0))) {
      return sqlite_query_error("table name is not valid UTF-8 text");
    }
    std::string name(stmt.raw_text(0));
    std::optional<std::string> sql;
    if (stmt.column_type(1) == SQLITE_TEXT) sql = std::string(stmt.raw_text(1));
    if (is_virtual_table_sql(sql)) {
      list.virtual_tables.push_back(std::move(name));
    } else {
      list.tables.push_back(std::move(name));
    }
  }
  return list;
}

std::string sqlite_cell_text(const SqliteStatement& stmt, int column) {
  switch (stmt.column_type(column)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return std::to_string(*stmt.int64(column));
    case SQLITE_FLOAT: {
      std::string text;
      json_data::append_plain_shortest(text, *stmt.real(column));
      return text;
    }
    case SQLITE_BLOB: return "<BLOB " + std::to_string(stmt.value_bytes(column)) + " bytes>";
    default: {
      const std::string_view raw = stmt.raw_text(column);
      if (is_valid_utf8(raw)) return std::string(json_data::first_chars(raw, kSqliteCellChars));
      const std::string text = utf8_lossy(raw);
      return std::string(json_data::first_chars(text, kSqliteCellChars));
    }
  }
}

Status preview_sqlite_table(const SqliteConnection& db, SqliteReadScope& scope, const std::string& name, Table& table,
                            Warnings& warnings, std::uint64_t& text_bytes) {
  scope.table = name;
  Result<SqliteStatement> prepared =
      SqliteStatement::prepare(db, "SELECT * FROM " + quote_sql_identifier(name) + " LIMIT 2001");
  scope.table.clear();
  if (!prepared.ok()) return std::move(prepared).error();
  SqliteStatement& stmt = prepared.value();
  const int n = std::min(stmt.column_count(), kSqliteMaxColumns);
  for (int c = 0; c < n; ++c) {
    const std::optional<std::string_view> column = stmt.column_name(c);
    table.header.push_back(column ? utf8_lossy(*column) : std::string());
  }
  table.alignments.assign(static_cast<std::size_t>(n), ColumnAlignment::Left);
  while (true) {
    LQ_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) break;
    if (table.rows.size() == kSqliteMaxRows) {
      warnings.push_back("SQLite table '" + name + "' exceeded 2000 sampled rows; remaining rows were omitted");
      break;
    }
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) {
      cells.push_back(sqlite_cell_text(stmt, c));
      json_data::bump(text_bytes, cells.back().size());
    }
    table.rows.push_back(std::move(cells));
  }
  return ok_status();
}

}  // namespace

ConvertResult convert_sqlite(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  if (input_path.find('\0') != std::string::npos) return ConvertError::io("file name contained an unexpected NUL byte");
  struct stat st {};
  if (::stat(input_path.c_str(), &st) != 0) return ConvertError::from_errno(errno);
  const std::uint64_t cap = std::min(options.max_input_bytes, kSqliteMaxInput);
  if (static_cast<std::uint64_t>(st.st_size) > cap) {
    return ConvertError::limit("SQLite input exceeds maximum bytes (" + std::to_string(cap) + ")");
  }
  LQ_ASSIGN_OR_RETURN(const bool has_wal,
                      check_sqlite_sidecar(input_path, "-wal", std::min(options.max_input_bytes, kSqliteMaxWal)));
  LQ_TRY(check_sqlite_sidecar(input_path, "-shm", std::min(options.max_input_bytes, kSqliteMaxShm)));
  SqliteReadScope scope;
  SqliteConnection db;
  LQ_TRY(db.open(input_path, has_wal, kSqlitePreviewProfile, &scope));
  LQ_ASSIGN_OR_RETURN(const SqliteTableList list, list_sqlite_tables(db));
  if (list.tables.empty()) return ConvertError::invalid("SQLite database contains no ordinary user tables");
  Warnings warnings;
  if (list.tables.size() > kSqliteMaxTables) {
    warnings.push_back("SQLite contains more than 100 user tables; remaining tables were omitted");
  }
  for (const std::string& name : list.virtual_tables) {
    warnings.push_back("SQLite virtual table '" + name + "' was not queried");
  }
  std::vector<DocumentBlock> blocks;
  std::uint64_t text_bytes = 0;
  const std::size_t shown = std::min(list.tables.size(), kSqliteMaxTables);
  for (std::size_t i = 0; i < shown; ++i) {
    Table table;
    LQ_TRY(preview_sqlite_table(db, scope, list.tables[i], table, warnings, text_bytes));
    blocks.push_back(DocumentBlock{DocumentBlock::Heading{list.tables[i], 2}});
    blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table)}});
  }
  if (text_bytes > kSqliteMaxText) return ConvertError::limit("SQLite rendered text exceeds 67108864 bytes");
  FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, warnings);
  LQ_TRY(render_document_blocks(std::move(blocks), notice, options));
  std::sort(warnings.begin(), warnings.end());
  warnings.erase(std::unique(warnings.begin(), warnings.end()), warnings.end());
  return warnings;
}

}  // namespace lq
