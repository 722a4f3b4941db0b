// Runs the XLSX readers over arbitrary text: the worksheet reader and the whole per-sheet
// road after it (formula values, conditional rules, layout, pages written by the page
// writer), the styles, workbook and shared-string readers, the number-format engine with
// the input as a format code, and the formula evaluator with the input as a formula over a
// small sheet. Every input must end in values, pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "ooxml/xlsx/internal.hpp"
#include "ooxml/xlsx/spreadsheet_entries.hpp"

namespace {

using namespace lq::xlsx;

constexpr std::uint64_t kEvents = 200000;

void run_sheet(std::string_view text) {
  const std::vector<std::string> strings = {"alpha", "beta", "", "x & y"};
  XlsxStyles styles = default_styles();
  styles.differential_formats.push_back({"#FF0000", "#00FF00"});
  auto sheet = read_worksheet_xml(text, "Sheet1", strings, styles, {{1, 1, 3, 3}}, PrintTitles{{{1, 1}}, {}}, kEvents);
  if (!sheet.ok()) return;
  // Small sheets only: the pages of a large one repeat what a small one shows.
  if (sheet->used_rows > 400 || sheet->used_columns > 60) return;
  // Odd-sized inputs are drawn as chart sheets (their drawings alone, no grid or cells).
  sheet->chart_sheet = text.size() % 2 == 1;
  std::map<std::string, DefinedCell> names = {{"Rate", {"Other", 1, 1}}};
  FormulaContext context;
  context.sheet_name = "Sheet1";
  context.defined_names = &names;
  context.other_cells.emplace(std::make_tuple(std::string("Other"), 1, 1), CellScalar(2.5));
  lq::fuzz::WritingSink sink;
  std::uint64_t page_number = 0;
  lq::ConversionBudget budget;
  std::vector<std::string> warnings;
  std::vector<lq::xlsx::SheetDrawingObject> drawings;
  (void)emit_sheet_pages(*sheet, drawings, styles, context, 4, page_number, budget, sink, warnings);
}

void run_formula(std::string_view text) {
  CellMap cells;
  auto put = [&cells](std::uint32_t row, std::uint32_t col, std::string value, std::string display,
                      std::string formula) {
    XlsxCell cell;
    cell.row = row;
    cell.col = col;
    cell.value_text = std::move(value);
    cell.display_text = std::move(display);
    cell.formula_text = std::move(formula);
    cells.append(std::move(cell));
  };
  put(1, 1, "5", "5", "");
  put(1, 2, "", "word", "");
  put(1, 3, "", "", std::string(text));
  put(2, 1, "", "", "C1+A1");
  cells.finish();
  FormulaContext context;
  context.sheet_name = "Sheet1";
  std::unordered_map<std::uint64_t, CellScalar> memo;
  EvalRun run;
  run.cells = &cells;
  run.context = &context;
  run.memo = &memo;
  (void)evaluate_cell_cached(run, 2, 1, 0);
  (void)evaluate_rule_formula(text, cells, context);
  (void)collect_sheet_references(text);
  (void)cf_operand_value(text, cells, &context);
  for (const auto& criterion : {std::string(text), std::string(">=") + std::string(text.substr(0, 8))}) {
    (void)criteria_matches(CellScalar(std::string("apple")), FormulaValue(criterion));
  }
}

void run_format(std::string_view text) {
  XlsxStyles styles = default_styles();
  styles.number_formats[164] = std::string(text);
  for (std::string_view value : {"0", "1", "-1234.5678", "45000.75", "60", "1e300", "-0", "0.000001", "2958466", "3.25",
                                 "0.75", "1234567.891", "9.999", "-1e-300"}) {
    (void)format_number(styles, value, 164);
    (void)number_format_color(styles, value, 164);
    styles.date1904 = !styles.date1904;
  }
  for (std::uint32_t id : {0u, 4u, 14u, 22u, 46u, 47u}) (void)format_number(styles, text, id);
  (void)format_cell_text(styles, "apple", 164);
  (void)format_cell_text(styles, text, 44);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  run_sheet(text);
  (void)read_styles_xml(text, kEvents);
  (void)read_workbook_xml(text, kEvents);
  (void)read_shared_strings(text, kEvents);
  if (size <= 4096) {
    run_formula(text);
    run_format(text);
  }
  return 0;
}
