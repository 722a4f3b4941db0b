// Runs the legacy Excel readers over arbitrary bytes. A compound file goes through the
// whole converter (container checks, preflight, cell reader, pages written by the page
// writer) under a small page budget; anything else is taken as a workbook stream itself
// and given both to the preflight and, whatever the preflight says, to the cell reader,
// which must stay within its input on its own. Every input ends in pages or an error.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_support.hpp"
#include "ooxml/xls/internal.hpp"

namespace {

constexpr std::uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

void read_stream(std::span<const std::uint8_t> data) {
  (void)lq::xls::parse_biff_workbook(data);
  auto book = lq::xls::BiffWorkbook::open_stream(std::vector<std::uint8_t>(data.begin(), data.end()));
  if (!book.ok()) return;
  for (std::size_t i = 0; i < book->sheets().size(); ++i) {
    auto range = book->read_range(i);
    if (!range.ok()) continue;
    lq::fuzz::check(range->empty == range->cells.empty());
    for (const lq::xls::SheetCell& cell : range->cells) {
      lq::fuzz::check(cell.row >= range->first_row && cell.row <= range->last_row);
      lq::fuzz::check(cell.col >= range->first_col && cell.col <= range->last_col);
      (void)lq::xls::cell_value_text(cell.value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (size >= sizeof kCompoundSignature && std::memcmp(data, kCompoundSignature, sizeof kCompoundSignature) == 0) {
    lq::ConvertOptions options;
    options.max_pages = 16;
    lq::fuzz::WritingSink sink;
    (void)lq::xls::convert_xls_bytes(bytes, options, sink);
    return 0;
  }
  read_stream(bytes);
  return 0;
}
