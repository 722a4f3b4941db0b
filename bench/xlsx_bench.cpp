// The XLSX road in phases over one generated worksheet of 200000 cells (20 columns of
// shared strings, integers, formatted decimals, dates and formulas with cached values):
// reading the part, the per-sheet road into a sink that drops the pages, and the same with
// every page serialised by the page writer. Items per second are cells per second.
#include <benchmark/benchmark.h>

#include <string>

#include "core/page_sink.hpp"
#include "core/writer/page_writer.hpp"
#include "ooxml/xlsx/internal.hpp"

namespace {

using namespace lq;
using namespace lq::xlsx;

// Builds one worksheet and its lookup tables once, then times reading it and emitting its pages.
// The benchmarks share the lazily built fixture, and run_pages parses the sheet off the clock
// before handing it to emit_sheet_pages, which passes the pages to a sink that either drops them
// or serialises them first.
constexpr int kRows = 10000;
constexpr int kColumns = 20;

std::string sheet_xml() {
  std::string out = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (int r = 1; r <= kRows; ++r) {
    out += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < kColumns; ++c) {
      // One letter is enough for 20 columns, A to T; more than 26 would need two-letter
      // references.
      const std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(r);
      switch (c % 5) {
        case 0: out += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string((r * 7 + c) % 50) + "</v></c>"; break;
        // The modulus matches the 50 shared strings of the fixture: row 1, column A gives 7, "item
        // 7 of the catalogue".
        case 1: out += "<c r=\"" + ref + "\"><v>" + std::to_string(r * 3 + c) + "</v></c>"; break;
        // std::to_string writes six decimals, so row 1 holds 1.250000 and the number format has
        // digits to shorten.
        case 2: out += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(r * 1.25) + "</v></c>"; break;
        // Values run from 40000 to 42999 and repeat after 3000 rows.
        case 3: out += "<c r=\"" + ref + "\" s=\"2\"><v>" + std::to_string(40000 + r % 3000) + "</v></c>"; break;
        default: out += "<c r=\"" + ref + "\" s=\"1\"><f>SUM(B1:C1)*2</f><v>12.5</v></c>"; break;
      }
    }
    out += "</row>";
  }
  return out + "</sheetData></worksheet>";
}

struct Fixture {
  std::string xml = sheet_xml();
  std::vector<std::string> strings;
  XlsxStyles styles = default_styles();
  Fixture() {
    for (int i = 0; i < 50; ++i) strings.push_back("item " + std::to_string(i) + " of the catalogue");
    styles.number_formats[164] = "#,##0.00";
    // The s attributes in the sheet are zero-based positions in this list, so the order of the two
    // pushes matters, and they are 1 and 2 only while default_styles supplies one format.
    styles.cell_formats.push_back(CellFormat{0, 0, 0, 164, HorizontalAlign::General, false});
    styles.cell_formats.push_back(CellFormat{0, 0, 0, 14, HorizontalAlign::General, false});
  }
};

const Fixture& fixture() {
  // Built on the first call; the benchmarks fetch it before their loops, so generating the XML is
  // not timed.
  static const Fixture f;
  return f;
}

class DropSink final : public PageSink {
 public:
  bool serialise = false;
  std::size_t bytes = 0;
  Status emit_page(Page page) override {
    if (serialise) {
      auto svg = page_svg_string(page, 5, true);
      // A page that fails to serialise hands its error back to the emitter instead of being
      // counted.
      if (!svg.ok()) return std::move(svg).error();
      bytes += svg->size();
    }
    return {};
  }
};

void BM_ReadWorksheet(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    // The sheet is destroyed at the end of each pass, so releasing its cells is part of the
    // measured time.
    auto sheet = read_worksheet_xml(f.xml, "Data", f.strings, f.styles, {}, std::nullopt, 50000000);
    benchmark::DoNotOptimize(sheet.ok());
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_ReadWorksheet)->Unit(benchmark::kMillisecond);

void run_pages(benchmark::State& state, bool serialise) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    auto sheet = read_worksheet_xml(f.xml, "Data", f.strings, f.styles, {}, std::nullopt, 50000000);
    state.ResumeTiming();
    FormulaContext context;
    context.sheet_name = "Data";
    DropSink sink;
    sink.serialise = serialise;
    // Page number, budget and warnings start fresh in each iteration, so nothing accumulates from
    // one run to the next.
    std::uint64_t page = 0;
    ConversionBudget budget;
    std::vector<std::string> warnings;
    std::vector<SheetDrawingObject> drawings;
    auto status = emit_sheet_pages(*sheet, drawings, f.styles, context, 10000, page, budget, sink, warnings);
    benchmark::DoNotOptimize(status.ok());
    // Assigned rather than added, so the counters show the last iteration; svg_mib stays 0 when
    // serialise is off.
    state.counters["pages"] = static_cast<double>(page);
    state.counters["svg_mib"] = static_cast<double>(sink.bytes) / 1048576.0;
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

void BM_RenderPages(benchmark::State& state) { run_pages(state, false); }
BENCHMARK(BM_RenderPages)->Unit(benchmark::kMillisecond);

// Its time less that of BM_RenderPages is roughly the cost of page_svg_string.
void BM_RenderAndWritePages(benchmark::State& state) { run_pages(state, true); }
BENCHMARK(BM_RenderAndWritePages)->Unit(benchmark::kMillisecond);

}  // namespace
