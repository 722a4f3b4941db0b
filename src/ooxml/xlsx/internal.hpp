// Private records and helpers of the XLSX converter: the workbook, worksheet, styles and
// drawing models, the formula evaluator, the layout and the sheet page renderer. Nothing
// outside src/ooxml/xlsx includes this header; the public entries are in
// spreadsheet_entries.hpp.
//
// Every reader here is a pure function of its input bytes and budgets; failures are
// ConvertError values, never exceptions. The evaluator reports failure as an empty result.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/conversion_budget.hpp"
#include "core/error.hpp"
#include "core/page.hpp"
#include "core/page_sink.hpp"
#include "ooxml/chart/chart_part.hpp"
#include "xml/xml_reader.hpp"
#include "zip/opc_package.hpp"
#include "zip/opc_relationships.hpp"

namespace lq::xlsx {

// The sheet grid. Cells, merged ranges, print areas and drawing markers beyond it are not
// kept, so that one far-away reference cannot make the layout allocate an edge for every
// row and column up to it.
inline constexpr std::uint64_t kMaxSheetRows = 1048576;
inline constexpr std::uint64_t kMaxSheetColumns = 16384;
inline constexpr std::uint64_t kMaxPopulatedCells = 1000000;
// The text the cells of one worksheet may show in all, each cell's copy counted: the same
// budget as the legacy workbook reader's.
inline constexpr std::uint64_t kMaxSheetTextBytes = 134217728;
inline constexpr std::string_view kBeyondGridWarning =
    "XLSX cells, ranges or anchors beyond the sheet grid of 1048576 rows and 16384 columns were ignored";

// ---------------------------------------------------------------------------------------
// A1 references (cell_reference.cpp)

struct CellPos {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
};

struct CellRange {
  std::uint64_t first_row = 1;
  std::uint64_t first_col = 1;
  std::uint64_t last_row = 1;
  std::uint64_t last_col = 1;
  bool contains(std::uint64_t row, std::uint64_t col) const {
    return row >= first_row && row <= last_row && col >= first_col && col <= last_col;
  }
};

// "$" removed anywhere, letters (base 26, A = 1) then decimal digits; none for anything else.
std::optional<CellPos> parse_cell_reference(std::string_view text);
// Column letters (none for 0) and the row number: (3, 28) gives AB3.
std::string column_letters(std::uint64_t col);
std::string cell_reference_text(std::uint64_t row, std::uint64_t col);
// Room for any reference: 14 letters cover every 64-bit column, 20 digits every row.
inline constexpr std::size_t kCellReferenceCapacity = 40;
// The same text written into `buf`, without allocating.
std::string_view cell_reference_chars(char (&buf)[kCellReferenceCapacity], std::uint64_t row, std::uint64_t col);
std::string range_reference_text(const CellRange& range);
// One reference or two joined by ':' (a further ':' and what follows it is ignored).
std::optional<CellRange> parse_cell_range(std::string_view text);
// The outline "M x y H x+w V y+h H x Z" of a sheet rectangle, in the page's number form.
std::string rect_path(double x, double y, double w, double h);
// Inclusive spans of [first, last] cut after each break b with start <= b < last.
std::vector<std::pair<std::uint64_t, std::uint64_t>> split_span_at_breaks(std::uint64_t first, std::uint64_t last,
                                                                          const std::vector<std::uint64_t>& breaks);
// Three bytes of a six-digit colour; a pair that is not hexadecimal gives 0.
std::array<std::uint8_t, 3> parse_rgb_hex(std::string_view six);
// '#' and six upper-case digits (an eight-digit ARGB value loses its alpha), else "#000000".
std::string parse_argb_color(std::string_view text);

// ---------------------------------------------------------------------------------------
// XML passes (xml_pass.cpp)

// Reads events until the end of the document, counting every event (the end included):
// when `budget` events were read without reaching the end, LimitExceeded `limit_message`.
// The handler returns a Status; its failure ends the pass.
template <class Handler>
Status run_xml_pass(std::string_view bytes, std::uint64_t budget, const std::string& limit_message, Handler&& handler,
                    bool trim_text = false, bool* cut_short = nullptr);
// The text of a Text event as UTF-8: InvalidInput "invalid {label}: {error}" otherwise.
Status append_xml_text(std::string_view text, std::string_view label, std::string& out);
// The text of a Reference event: InvalidInput "invalid XML reference in {label}: ...".
Status append_xml_reference(std::string_view name, std::string_view label, std::string& out);
std::string_view as_text(const std::vector<std::uint8_t>& bytes);

// ---------------------------------------------------------------------------------------
// Workbook (workbook_reader.cpp)

struct XlsxSheetRef {
  std::string name;
  std::string relationship_id;
  // state="hidden" or "veryHidden": the sheet is on no page (its cells still feed formulas).
  bool hidden = false;
};

struct PrintTitles {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> rows;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> cols;
};

struct DefinedCell {
  std::string sheet;
  std::uint64_t row = 0;
  std::uint64_t col = 0;
};

struct XlsxWorkbook {
  std::vector<XlsxSheetRef> sheets;
  std::map<std::string, std::vector<CellRange>> print_areas;
  std::map<std::string, PrintTitles> print_titles;
  std::map<std::string, DefinedCell> defined_names;
  bool date1904 = false;
};

Result<XlsxWorkbook> read_workbook_xml(std::string_view bytes, std::uint64_t max_events);
// `cut_short` (when given) is set when the part ends before its root element closes.
Result<std::vector<std::string>> read_shared_strings(std::string_view bytes, std::uint64_t max_events,
                                                     bool* cut_short = nullptr);

// ---------------------------------------------------------------------------------------
// Styles (styles_reader.cpp)

inline constexpr std::string_view kDefaultCellFontFamily = "Calibri, Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";

struct CellFont {
  std::string family = std::string(kDefaultCellFontFamily);
  std::string color = "#000000";
  double size = 11.0;
  bool bold = false;
  bool italic = false;
};
CellFont default_cell_font();

struct CellFill {
  std::optional<std::string> color;
};

struct BorderEdge {
  std::string color = "#000000";
  double width = 0.75;
};

struct CellBorder {
  // left, right, top, bottom
  std::array<std::optional<BorderEdge>, 4> edges;
};

enum class HorizontalAlign : std::uint8_t { General, Center, Right };

struct CellFormat {
  std::uint64_t font_id = 0;
  std::uint64_t fill_id = 0;
  std::uint64_t border_id = 0;
  std::uint32_t num_fmt_id = 0;
  HorizontalAlign horizontal = HorizontalAlign::General;
  bool wrap_text = false;
};

struct DifferentialFormat {
  std::optional<std::string> font_color;
  std::optional<std::string> fill_color;
};

struct XlsxStyles {
  std::vector<CellFont> fonts;
  std::vector<CellFill> fills;
  std::vector<CellBorder> borders;
  std::vector<CellFormat> cell_formats;
  std::vector<DifferentialFormat> differential_formats;
  std::unordered_map<std::uint32_t, std::string> number_formats;
  bool date1904 = false;

  // The format of a style index: the first one when the index lies beyond the list.
  const CellFormat& format_of(std::uint64_t style_index) const;
};

XlsxStyles default_styles();
Result<XlsxStyles> read_styles_xml(std::string_view bytes, std::uint64_t max_events);

// ---------------------------------------------------------------------------------------
// Number formats (number_format.cpp)

// The shortest decimal text that reads back as the same double, never with an exponent:
// 3, 0.0000001, 1 followed by 21 zeros; "-0", "inf", "-inf", "NaN".
std::string number_text(double value);
// The whole text in the standard decimal syntax (no white space), or nothing.
std::optional<double> read_number(std::string_view text);
// The display text of a stored value under a number format; never fails.
std::string format_number(const XlsxStyles& styles, std::string_view value_text, std::uint32_t num_fmt_id);
// The colour ("#RRGGBB") the section of the format that shows a stored value names
// ([Red], [Color10]), or empty; a text value's text section likewise.
std::string number_format_color(const XlsxStyles& styles, std::string_view value_text, std::uint32_t num_fmt_id);
// A text cell's display text under a format with a text section ('@'), or nothing.
std::optional<std::string> format_cell_text(const XlsxStyles& styles, std::string_view text, std::uint32_t num_fmt_id);
// The estimated width in points of a one-line text at a font size.
double estimate_text_width(std::string_view text, double font_size);
// The width of a number's text (digits, signs, point, separators, exponent) in the cell's
// face: the widths of the family (Calibri's narrow figures for the default face, the
// metric faces' for the others), so that a number shows the digits its face fits.
double number_text_width(std::string_view text, std::string_view family, bool bold, double font_size);
// A General number as a cell of `width` points shows it, measured by number_text_width:
// the stored value's text (15 significant digits) when it fits, else whichever of the fixed
// form rounded to the decimals that fit (down to an integer) and the scientific form with
// the mantissa digits that fit keeps more significant digits, else a run of '#'.
std::string fit_general_number(std::string_view value_text, double width, double font_size, std::string_view family,
                               bool bold);
// '#' repeated across `width` points (at least one): a number that does not fit its cell.
std::string hash_fill(double width, double font_size);
// x rounded to `digits` decimals (negative: tens, hundreds...), half away from zero, on the
// shortest decimal text of x.
double round_decimal_half_away(double x, int digits);

// ---------------------------------------------------------------------------------------
// Conditional rules (conditional_rules.cpp)

struct Cfvo {
  std::optional<double> value;
  std::string type = "num";
};

enum class RuleKind : std::uint8_t { CellValue, ColorScale, DataBar, Blanks, ContainsText, Expression, Unsupported };

struct ConditionalRule {
  std::vector<CellRange> ranges;
  RuleKind kind = RuleKind::Unsupported;
  bool negated = false;
  std::string type;
  std::string op;
  std::string text;
  std::vector<std::string> formulas;
  std::optional<std::uint64_t> dxf_id;
  std::vector<Cfvo> cfvos;
  std::vector<std::string> colors;
  double min_length = 0;
  double max_length = 0;
  std::int64_t priority = std::numeric_limits<std::int64_t>::max();
  bool stop_if_true = false;
};

// The worksheet reader's collection state for one conditionalFormatting section.
struct CfCollectState {
  std::vector<CellRange> ranges;
  std::optional<ConditionalRule> rule;
  bool collecting_formula = false;
  std::string formula;
};

void read_cf_element(const xml::XmlEvent& tag, std::string_view local, CfCollectState& state);
ConditionalRule finish_cf_rule(ConditionalRule rule, const std::vector<CellRange>& ranges);
std::vector<CellRange> parse_sqref(std::string_view text);

enum class RuleResult : std::uint8_t { NotApplicable, True, False, Undetermined };

// ---------------------------------------------------------------------------------------
// Worksheet (worksheet_reader.cpp)

struct XlsxCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::uint32_t style_index = 0;
  std::string display_text;
  std::string value_text;
  std::string formula_text;
};

inline std::uint64_t cell_key(std::uint64_t row, std::uint64_t col) { return (row << 16) | col; }

// The cells of a sheet in row-major order, found by binary search.
class CellMap {
 public:
  const XlsxCell* find(std::uint64_t row, std::uint64_t col) const;
  XlsxCell* find(std::uint64_t row, std::uint64_t col);
  // Index of the first cell at or after (row, col).
  std::size_t lower_bound(std::uint64_t row, std::uint64_t col) const;
  const std::vector<XlsxCell>& cells() const { return cells_; }
  std::vector<XlsxCell>& cells() { return cells_; }
  std::size_t size() const { return cells_.size(); }
  // Appends in reading order; finish() sorts and keeps the later of two cells at one place.
  void append(XlsxCell&& cell);
  // Building a cell in place: open_cell() gives a blank cell at the end, which joins the
  // map in reading order at commit_cell(). Opening another cell first, or drop_open_cell(),
  // discards it. While a cell is open it is the last element of cells() and counts in
  // size(); finish() must not be called then.
  XlsxCell& open_cell();
  void commit_cell();
  void drop_open_cell();
  void reserve(std::size_t n) { cells_.reserve(n); }
  void finish();

 private:
  std::vector<XlsxCell> cells_;
  bool sorted_ = true;
  bool open_ = false;  // the last cell is open
};

struct PageSetup {
  bool present = false;
  double width = 612;
  double height = 792;
  double margin_left = 50.4;
  double margin_right = 50.4;
  double margin_top = 54;
  double margin_bottom = 54;
  std::uint64_t fit_to_width = 0;
  std::uint64_t fit_to_height = 0;
  double scale = 1.0;
  bool fit_to_page = false;
  bool horizontal_centered = false;
  bool vertical_centered = false;
  // printOptions gridLines: the cell grid is printed (absent: not).
  bool grid_lines = false;
};

struct XlsxWorksheet {
  std::string name;
  CellMap cells;
  std::uint64_t used_rows = 1;
  std::uint64_t used_columns = 1;
  std::vector<double> column_widths;  // by column; negative: no stored width
  // sheetFormatPr defaultColWidth in points (none: the default 48 points).
  std::optional<double> default_column_width;
  std::vector<bool> hidden_columns;  // by column
  std::unordered_map<std::uint64_t, double> row_heights;
  // The height in points of the rows no row record sizes (none: 15 points).
  std::optional<double> default_row_height;
  std::unordered_set<std::uint64_t> hidden_rows;
  std::vector<CellRange> merged_ranges;
  std::vector<ConditionalRule> conditional_rules;
  std::vector<std::uint64_t> row_breaks;
  std::vector<std::uint64_t> column_breaks;
  PageSetup page_setup;
  std::vector<CellRange> print_areas;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> print_title_rows;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> print_title_columns;
  std::vector<std::string> warnings;
  // A chart sheet (the workbook's relationship to it is of the chartsheet type): its page is
  // its chart alone, with no cell grid behind it.
  bool chart_sheet = false;
  // The part ends before its root element closes: the cells after the cut are lost.
  bool cut_short = false;

  bool column_hidden(std::uint64_t col) const { return col < hidden_columns.size() && hidden_columns[col]; }
  std::optional<double> stored_column_width(std::uint64_t col) const {
    if (col < column_widths.size() && column_widths[col] >= 0) return column_widths[col];
    return std::nullopt;
  }
};

// parse_cell_reference for the r attribute of a cell, with the usual form (capitals, then
// digits) read in one pass.
std::optional<CellPos> parse_cell_attr_reference(std::string_view text);
std::string cell_display_text(std::string_view value_text, std::string_view type, std::uint64_t style_index,
                              const std::vector<std::string>& shared_strings, const XlsxStyles& styles);
Result<PageSetup> read_page_setup(std::string_view bytes, std::uint64_t max_events);
// The width in points of the workbook's default face's digit zero (its first font).
double default_digit_width(const XlsxStyles& styles);
// A column `chars` digits wide in points, each digit `digit_px` whole pixels at 96 dpi.
double column_chars_width(double chars, double digit_px);
// The paper of a paperSize code (Letter for a code it does not know), portrait.
PageSetup paper_for(std::int64_t size);
// Turns the paper for landscape and drops the fit page counts of a sheet that does not fit.
void finish_setup(PageSetup& setup, bool landscape);
Result<XlsxWorksheet> read_worksheet_xml(std::string_view bytes, std::string_view sheet_name,
                                         const std::vector<std::string>& shared_strings, const XlsxStyles& styles,
                                         const std::vector<CellRange>& print_areas,
                                         const std::optional<PrintTitles>& print_titles, std::uint64_t max_events);

// ---------------------------------------------------------------------------------------
// Formula values and the evaluator (formula_*.cpp)

struct CellEmpty {};
// Number, Text or Empty.
using CellScalar = std::variant<double, std::string, CellEmpty>;

struct RangeValue {
  std::vector<CellScalar> values;
  std::uint64_t rows = 0;
  std::uint64_t columns = 0;
};
// Number, Text or Range.
using FormulaValue = std::variant<double, std::string, RangeValue>;

inline constexpr std::uint64_t kMaxFormulaSteps = 100000;
inline constexpr std::uint64_t kMaxCellDepth = 64;
inline constexpr std::size_t kMaxFormulaBytes = 1048576;
inline constexpr std::uint64_t kMaxRangeCells = 100000;
// Nesting of parentheses, signs and calls, counted over one top-level evaluation including
// the referenced cells it evaluates on the way, so that a deep formula fails as an ordinary
// evaluation failure instead of exhausting the stack.
inline constexpr std::uint64_t kMaxFormulaNesting = 400;
inline constexpr std::string_view kDivZeroText = "#DIV/0!";

// (sheet name, row, column) -> value of another sheet's cell.
using SheetValueTable = std::map<std::tuple<std::string, std::uint64_t, std::uint64_t>, CellScalar, std::less<>>;

struct FormulaContext {
  std::string sheet_name;
  const std::map<std::string, DefinedCell>* defined_names = nullptr;
  SheetValueTable other_cells;
  // Sheets whose wanted cells were read: a wanted cell they do not hold is Empty.
  std::unordered_set<std::string> loaded_sheets;
};

// The state of one top-level evaluation run.
struct EvalRun {
  const CellMap* cells = nullptr;
  const FormulaContext* context = nullptr;
  std::unordered_map<std::uint64_t, CellScalar>* memo = nullptr;
  std::unordered_set<std::uint64_t> cycle_guard;
  std::uint64_t steps = 0;
  std::uint64_t nesting = 0;
  // Set when a division by zero (or an average of nothing) made the evaluation fail.
  bool div_zero = false;
};

// One parse position over a formula text.
struct FormulaCursor {
  std::string_view text;
  std::size_t pos = 0;
  std::uint64_t depth = 0;  // cell-evaluation depth
  // While set, the parser reads syntax only and computes nothing (the branch IF skips).
  bool skip = false;
};

std::optional<FormulaValue> evaluate_formula(EvalRun& run, FormulaCursor& cur);
std::optional<FormulaValue> evaluate_function_call(EvalRun& run, FormulaCursor& cur, std::string_view name);
void skip_formula_space(FormulaCursor& cur);
// The optional percent sign after a value.
std::optional<FormulaValue> apply_percent(FormulaCursor& cur, FormulaValue value);
std::optional<double> numeric_form(const FormulaValue& value);
std::optional<double> scalar_numeric(const CellScalar& value);
std::optional<std::string> text_form(const FormulaValue& value);
FormulaValue scalar_to_value(CellScalar scalar);
std::vector<CellScalar> scalar_list(const FormulaValue& value);

CellScalar lookup_cell_value(EvalRun& run, const FormulaCursor& cur, std::uint64_t row, std::uint64_t col);
std::optional<CellScalar> lookup_sheet_cell(EvalRun& run, const FormulaCursor& cur, std::string_view sheet,
                                            std::uint64_t row, std::uint64_t col);

enum class CompareOutcome : std::uint8_t { True, False, NotComparable };
CompareOutcome compare_values(const FormulaValue& left, const FormulaValue& right, std::string_view op);
std::optional<std::string> value_to_text(const FormulaValue& value);
bool criteria_matches(const CellScalar& value, const FormulaValue& criterion);
bool wildcard_match(std::string_view text, std::string_view pattern);
std::string unicode_lower(std::string_view text);
std::uint64_t count_rows_matching_all(std::uint64_t n,
                                      const std::vector<std::pair<std::vector<CellScalar>, FormulaValue>>& pairs);
std::uint64_t count_non_blank(const std::vector<FormulaValue>& args);

// The value of one formula cell: memoised, cycle-guarded, bounded by depth and steps.
std::optional<CellScalar> evaluate_cell_cached(EvalRun& run, std::uint64_t row, std::uint64_t col, std::uint64_t depth);
// Trims, drops leading "=" and evaluates a whole formula text; only white space may follow.
// The formula without surrounding Unicode white space and leading "=" characters.
std::string_view trim_formula(std::string_view formula);
std::optional<FormulaValue> evaluate_formula_text(EvalRun& run, std::string_view formula, std::uint64_t depth);
void fill_formula_cache(XlsxWorksheet& sheet, const XlsxStyles& styles, const FormulaContext& context);
RuleResult evaluate_rule_formula(std::string_view formula, const CellMap& cells, const FormulaContext& context);

bool needs_workbook_context(const XlsxWorksheet& sheet, const std::map<std::string, DefinedCell>& defined_names);
std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> collect_sheet_references(std::string_view formula);
Result<std::map<std::pair<std::uint64_t, std::uint64_t>, CellScalar>> read_selected_cells(
    std::string_view bytes, const std::set<std::pair<std::uint64_t, std::uint64_t>>& wanted,
    const std::vector<std::string>& shared_strings, const XlsxStyles& styles, std::uint64_t max_events);

// ---------------------------------------------------------------------------------------
// Drawings (drawing_reader.cpp)

struct DrawingMarker {
  std::uint64_t column = 0;
  std::uint64_t row = 0;
  double column_offset = 0;
  double row_offset = 0;
};

struct DrawingAnchor {
  DrawingMarker from;
  std::optional<DrawingMarker> to;
  std::optional<std::pair<double, double>> position;
  double extent_width = 0;
  double extent_height = 0;
  bool absolute = false;
};

enum class DrawingKind : std::uint8_t { Picture, Chart, Shape };

struct SheetDrawingObject {
  DrawingKind kind = DrawingKind::Shape;
  DrawingAnchor anchor;
  std::string name;
  std::string description;
  // Picture: the data URI, shared by every anchor of the same image part, and the Exif
  // orientation that turns it within its box.
  std::shared_ptr<const std::string> href;
  std::uint16_t orientation = 1;
  // Chart: the chart part's name and its model, shared by every page that shows it.
  std::string chart_part;
  std::shared_ptr<const ChartPartModel> chart;
  // Shape.
  std::string preset;
  Paint fill = PaintNone{};
  Stroke stroke;
  std::string text;
  std::string font_family;
  double font_size = 11;
  Paint text_fill = PaintSolid{"#000000", 1};
};

struct DrawingRead {
  std::vector<SheetDrawingObject> objects;
  std::vector<std::string> warnings;
};

// Embedded picture bytes allowed per page and per conversion; a picture drawn many times
// counts every time it is drawn.
inline constexpr std::uint64_t kMaxPageImageBytes = 67108864;
inline constexpr std::uint64_t kMaxDocumentImageBytes = 268435456;

// Data URIs of the image parts already read in this conversion, by part name, with their
// total size: parts are read only while the total stays within kMaxDocumentImageBytes.
struct CachedPicture {
  std::shared_ptr<const std::string> uri;
  std::uint16_t orientation = 1;  // a JPEG's Exif orientation
};
struct ImageCache {
  std::unordered_map<std::string, CachedPicture> uris;
  std::uint64_t bytes = 0;
};

Result<DrawingRead> read_sheet_drawing(std::string_view bytes, const RelationshipMap& rels, std::string_view part_name,
                                       const OpcPackage& package, std::uint64_t max_events, ImageCache& images);

// ---------------------------------------------------------------------------------------
// Layout and pagination (sheet_layout.cpp)

struct SheetLayout {
  std::vector<double> column_edges;
  std::vector<double> row_edges;
};

using PrintRegion = CellRange;

double row_height(const XlsxWorksheet& sheet, std::uint64_t row);
double column_width(const XlsxWorksheet& sheet, std::uint64_t col);
SheetLayout build_sheet_layout(const XlsxWorksheet& sheet, const std::vector<SheetDrawingObject>& drawings);
// The XML event budget of one worksheet part: the caller's max_xml_events, or, when the
// caller left the default, the default grown with the part's size.
std::uint64_t worksheet_event_budget(const ConvertOptions& options, std::uint64_t part_bytes);
std::vector<PrintRegion> paginate_sheet(const XlsxWorksheet& sheet, const std::vector<SheetDrawingObject>& drawings);
// The regions that hold a value, a fill, a border or a drawing; the first region when none
// does, so that every sheet keeps one page.
std::vector<PrintRegion> drop_blank_regions(const XlsxWorksheet& sheet, const XlsxStyles& styles,
                                            const std::vector<SheetDrawingObject>& drawings,
                                            std::vector<PrintRegion> regions);
// For each drawing the 1-based index of the one region that draws it: the region holding
// its top-left anchor cell, else the first region it meets, else 0 (drawn nowhere).
std::vector<std::size_t> drawing_owners(const std::vector<SheetDrawingObject>& drawings,
                                        const std::vector<PrintRegion>& regions);

// ---------------------------------------------------------------------------------------
// Sheet pages (sheet_render.cpp, sheet_conditional.cpp, sheet_drawings.cpp)

struct RuleStats {
  bool valid = false;
  double min = 0;
  double max = 0;
};

// What every page of one worksheet shares: computed once per sheet.
struct SheetRenderInput {
  const XlsxWorksheet* sheet = nullptr;
  const XlsxStyles* styles = nullptr;
  const std::vector<SheetDrawingObject>* drawings = nullptr;
  const SheetLayout* layout = nullptr;
  const FormulaContext* context = nullptr;
  std::vector<RuleResult> rule_results;
  std::vector<RuleStats> rule_stats;
  // Per cell of the map: covered by a merged range (not its top-left cell).
  std::vector<bool> covered;
  // Top-left cell key -> index of its (first) merged range.
  std::unordered_map<std::uint64_t, std::size_t> merge_origin;
  // Per drawing: the 1-based region index of the page that draws it (drawing_owners);
  // empty: every page that meets a drawing draws it.
  std::vector<std::size_t> drawing_owner;
};

void prepare_merges(SheetRenderInput& input);
std::vector<RuleStats> conditional_rule_stats(const XlsxWorksheet& sheet);

struct CellConditionalEffect {
  std::optional<std::string> fill_color;
  std::optional<std::string> text_color;
  std::optional<std::array<double, 2>> bar;
  std::string bar_color;
};

// Range tests allowed per page: rules with very many ranges over a large page stop being
// applied (with a notice) instead of multiplying the work.
inline constexpr std::uint64_t kMaxConditionalTests = 20000000;
inline constexpr std::string_view kConditionalBudgetWarning =
    "XLSX conditional formats were not applied to every cell: the rules' ranges exceed the work budget";
// `tests` counts the range tests of the page; at kMaxConditionalTests no rule is applied.
CellConditionalEffect apply_conditional_rules(const SheetRenderInput& input, const XlsxCell& cell,
                                              std::uint64_t& tests);
void add_conditional_warnings(const XlsxWorksheet& sheet, Page& page);
std::optional<double> cf_operand_value(std::string_view formula, const CellMap& cells, const FormulaContext* context);
PathNode sheet_rect_node(std::string id, Paint fill, std::optional<Stroke> stroke, std::string kind, double x, double y,
                         double w, double h);

struct PageFrame {
  std::uint64_t page_number = 1;
  PrintRegion region;
  std::uint64_t region_index = 1;
  bool title_rows_active = false;
  bool title_cols_active = false;
  double title_col_dx = 0;
  double region_dx = 0;
  double title_row_dy = 0;
  double region_dy = 0;
};

void draw_sheet_drawings(const SheetRenderInput& input, const PageFrame& frame, Page& page, ConversionBudget& budget);
// The bottom-right corner of a drawing's box in sheet coordinates.
std::pair<double, double> drawing_far_corner(const SheetLayout& layout, const DrawingAnchor& anchor);

Result<Page> render_sheet_page(const SheetRenderInput& input, std::uint64_t page_number, const PrintRegion& region,
                               std::uint64_t region_index, std::uint64_t region_count, ConversionBudget& budget);

// The per-sheet road after reading: formula values, expression rules, layout, regions,
// and one rendered and emitted page per region (page numbers continue `page_number`).
// A chart series' cell reference: its sheet (empty: the chart's own sheet) and range.
struct SeriesSource {
  std::string sheet;
  CellRange range;
};
// "Sheet1!$B$2:$B$5", "'My sheet'!$A$1", "$C$2:$C$9"; nothing for unions, whole rows or
// columns, and ranges of more than 100000 cells.
std::optional<SeriesSource> parse_series_source(std::string_view ref);
// Adds the cells on other sheets that the charts' series refer to.
void note_chart_sources(const std::vector<SheetDrawingObject>& drawings, const std::string& sheet_name,
                        std::map<std::string, std::set<std::pair<std::uint64_t, std::uint64_t>>>& wanted);
// Fills each chart series list the part left uncached from the cells it names: the sheet's
// own cells (after formula values are filled) or the context's cells of other sheets.
void fill_chart_sources(std::vector<SheetDrawingObject>& drawings, const XlsxWorksheet& sheet,
                        const FormulaContext& context);

Status emit_sheet_pages(XlsxWorksheet& sheet, std::vector<SheetDrawingObject>& drawings, const XlsxStyles& styles,
                        const FormulaContext& context, std::uint64_t max_pages, std::uint64_t& page_number,
                        ConversionBudget& image_budget, PageSink& sink, std::vector<std::string>& warnings);

}  // namespace lq::xlsx

#include "ooxml/xlsx/xml_pass_impl.hpp"
