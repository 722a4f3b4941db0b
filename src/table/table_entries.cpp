// The CSV/TSV converter: reads a comma- or tab-separated file into a table and pages it,
// or, when the name says nothing and the text holds a pipe, draws it as one pipe table.
#include "table/table_entries.hpp"

#include <algorithm>

#include "base/path_names.hpp"
#include "core/read_input.hpp"
#include "table/internal.hpp"

namespace lq {
namespace {

constexpr std::string_view kNotEmbeddedWarning =
    "the full CSV/TSV source was not embedded because it spans multiple preview pages or exceeds 8 MiB";

enum class TableMode { Comma, Tab, Pipe };

TableMode choose_mode(const Path& path, std::string_view text) {
  const std::string ext = lower_path_extension(path);
  if (ext == "csv") return TableMode::Comma;
  if (ext == "tsv" || ext == "tab") return TableMode::Tab;
  if (text.find('|') != std::string_view::npos) return TableMode::Pipe;
  if (text.find('\t') != std::string_view::npos) return TableMode::Tab;
  if (text.find(',') != std::string_view::npos) return TableMode::Comma;
  // Neither separator: the pipe-table reader reports that no table was found.
  return TableMode::Pipe;
}

// One page, as the grid renderer draws it. The pipe reader is held to the delimited
// limits, and a text too large to embed is not embedded, so an input of the full read cap
// cannot become a single page of millions of cells or carry 64 MiB of source.
ConvertResult convert_pipe_table(std::string_view text, PageSink& sink) {
  const bool embed = text.size() <= table::kMaxEmbeddedSourceBytes;
  LQ_ASSIGN_OR_RETURN(Table parsed, table::parse_pipe_table_bounded(text, embed));
  LQ_TRY(sink.emit_page(render_table_grid(parsed)));
  Warnings warnings;
  if (!embed) warnings.emplace_back(kNotEmbeddedWarning);
  return warnings;
}

// Right alignment for every column whose cells are numeric in all data rows that reach it
// (a column no data row reaches counts as numeric); the header is not examined.
std::vector<ColumnAlignment> delimited_alignments(const Table& table, std::size_t columns) {
  std::vector<ColumnAlignment> out(columns, ColumnAlignment::Left);
  if (table.rows.empty()) return out;
  for (std::size_t col = 0; col < columns; ++col) {
    const bool numeric = std::all_of(table.rows.begin(), table.rows.end(), [col](const auto& row) {
      return col >= row.size() || is_numeric_cell(row[col]);
    });
    if (numeric) out[col] = ColumnAlignment::Right;
  }
  return out;
}

ConvertResult convert_delimited(std::string_view text, TableMode mode, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(table::DelimitedParse parsed, table::parse_delimited(text, mode == TableMode::Tab ? '\t' : ','));
  if (parsed.rows.empty()) return ConvertError::invalid(std::string(table::kNoRows));

  Table table;
  table.header = std::move(parsed.rows.front());
  table.rows.reserve(parsed.rows.size() - 1);
  for (std::size_t i = 1; i < parsed.rows.size(); ++i) table.rows.push_back(std::move(parsed.rows[i]));
  std::vector<table::Record>().swap(parsed.rows);

  std::size_t columns = table.header.size();
  std::uint64_t mismatched = 0;
  for (const auto& row : table.rows) {
    columns = std::max(columns, row.size());
    mismatched += row.size() != table.header.size();
  }
  table.alignments = delimited_alignments(table, columns);

  // The pager puts the source on the first page only, so a table of many pages still
  // carries it once and can be given back whole.
  if (text.size() <= table::kMaxEmbeddedSourceBytes) table.source_text = std::string(text);

  Warnings warnings;
  if (parsed.skipped > 0) warnings.push_back(std::to_string(parsed.skipped) + " empty CSV/TSV record(s) were skipped");
  if (mismatched > 0) {
    warnings.push_back(std::to_string(mismatched) +
                       " CSV/TSV record(s) have a different field count than the header; missing cells are blank "
                       "and extra columns have empty headers");
  }
  if (table.source_text.empty()) warnings.emplace_back(kNotEmbeddedWarning);

  LQ_TRY(paginate_table(std::move(table), mode == TableMode::Tab ? "tsv" : "csv", options, sink));
  return warnings;
}

}  // namespace

ConvertResult convert_csv(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, table::kMaxTableInputBytes);
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, table::kTableInputLabel));
  return convert_csv_text(input_path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                          options, sink);
}

ConvertResult convert_csv_text(const Path& input_path, std::string_view text, const ConvertOptions& options,
                               PageSink& sink) {
  // The bytes are checked once and then read in place as text.
  if (auto fault = utf8_error_text(text)) return ConvertError::invalid("table file is not valid UTF-8: " + *fault);

  const TableMode mode = choose_mode(input_path, text);
  if (mode == TableMode::Pipe) return convert_pipe_table(text, sink);
  return convert_delimited(text, mode, options, sink);
}

}  // namespace lq
