// Runs the CSV/TSV converter over arbitrary text under each of its three names (".csv"
// comma-separated, ".tsv" tab-separated, no extension: the separator or a pipe table found
// in the text), with every page written by the page writer, and the table readers on their
// own: the delimited parser for both separators and the bounded pipe-table reader. Every
// input must end in pages or an error without faults; the records of a delimited parse
// must respect the reader's column and field limits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_utf8.hpp"
#include "fuzz_support.hpp"
#include "table/internal.hpp"
#include "table/table.hpp"
#include "table/table_entries.hpp"

namespace {

using lq::fuzz::check;

void check_records(const lq::table::DelimitedParse& parse) {
  for (const lq::table::Record& record : parse.rows) {
    check(!record.empty() && record.size() <= lq::table::kMaxColumns);
    for (const std::string& field : record) check(field.size() <= lq::table::kMaxFieldBytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  lq::ConvertOptions options;
  // A few pages cover the pager's row and column cuts; more would only repeat them.
  options.max_pages = 6;
  for (const char* name : {"input.csv", "input.tsv", "input"}) {
    lq::fuzz::WritingSink sink;
    (void)lq::convert_csv_text(name, text, options, sink);
  }

  if (!lq::utf8_error_text(text)) {
    for (const char delimiter : {',', '\t'}) {
      auto parsed = lq::table::parse_delimited(text, delimiter);
      if (parsed.ok()) check_records(*parsed);
    }
    auto table = lq::table::parse_pipe_table_bounded(text, true);
    if (table.ok()) (void)lq::render_table_grid(*table);
  }
  for (const auto& cell : {text.substr(0, 64), text.substr(text.size() / 2)}) (void)lq::is_numeric_cell(cell);
  return 0;
}
