// The metric table and the file-size check of the summary converters.
#include <sys/stat.h>

#include <cerrno>

#include "core/temp_file.hpp"
#include "summaries/internal.hpp"

namespace lq::summaries {

// The two alignments match the two header cells, so callers should pass rows of two cells each.
DocumentBlock metric_table(std::vector<std::vector<std::string>> rows) {
  Table table;
  table.header = {"Metric", "Value"};
  table.rows = std::move(rows);
  table.alignments = {ColumnAlignment::Left, ColumnAlignment::Right};
  return DocumentBlock{DocumentBlock::Table{std::move(table)}};
}

// Asks for the size without opening the file. A size equal to the limit passes.
Result<std::uint64_t> checked_file_size(const Path& path, std::uint64_t limit, std::string_view label) {
  LQ_ASSIGN_OR_RETURN(CPath c_path, CPath::make(path));
  struct stat st {};
  // errno is read at once, before another call can overwrite it.
  if (::stat(c_path.c_str(), &st) != 0) return ConvertError::from_errno(errno);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > limit) {
    return ConvertError::limit(std::string(label) + " input exceeds maximum bytes (" + std::to_string(limit) + ")");
  }
  return size;
}

}  // namespace lq::summaries
