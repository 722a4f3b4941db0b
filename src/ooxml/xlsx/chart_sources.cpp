// Chart series read from the workbook's cells: writers that leave the chart part's value
// caches out (they only name the ranges) still get their charts drawn, from the cells of
// the sheet itself or of the other sheets the context has read.
#include <algorithm>

#include "ooxml/xlsx/internal.hpp"

namespace lq::xlsx {
namespace {

// The most cells one series reference is read from.
constexpr std::uint64_t kMaxSourceCells = 100000;

// What one reference holds: numbers (NaN for cells that are not numbers) or texts.
struct SourceCell {
  // Empty when the cell is absent or holds no number; the series lists keep that gap as an empty
  // entry.
  std::optional<double> number;
  std::string text;
};

// True for an empty list as well, so a series without a cache and one whose cached points are all
// blank are both treated as uncached.
template <class T>
bool all_missing(const std::vector<std::optional<T>>& list) {
  return std::none_of(list.begin(), list.end(), [](const auto& v) { return v.has_value(); });
}

// The cells of a reference in row-major order: the sheet's own map or the context's copy
// of another sheet's wanted cells.
std::vector<SourceCell> source_cells(const SeriesSource& source, const XlsxWorksheet& sheet,
                                     const FormulaContext& context) {
  // One entry is pushed for each position, whether or not a cell exists there, so values and
  // categories read from ranges of equal shape stay in step. Two rows of three columns always give
  // six entries.
  std::vector<SourceCell> out;
  const CellRange& r = source.range;
  // A reference without a sheet name means the sheet being drawn.
  const bool own = source.sheet.empty() || source.sheet == sheet.name;
  for (std::uint64_t row = r.first_row; row <= r.last_row; ++row) {
    for (std::uint64_t col = r.first_col; col <= r.last_col; ++col) {
      SourceCell cell;
      if (own) {
        if (const XlsxCell* c = sheet.cells.find(row, col)) {
          // The sheet's own cells give the number from the raw value and the label from the
          // displayed text. Cells of other sheets are held as typed values, so a number's label
          // comes from number_text instead.
          cell.number = read_number(c->value_text);
          cell.text = c->display_text;
        }
      } else if (auto it = context.other_cells.find(std::make_tuple(source.sheet, row, col));
                 it != context.other_cells.end()) {
        if (const double* d = std::get_if<double>(&it->second)) {
          cell.number = *d;
          cell.text = number_text(*d);
        } else if (const std::string* t = std::get_if<std::string>(&it->second)) {
          cell.text = *t;
        }
      }
      out.push_back(std::move(cell));
    }
  }
  return out;
}

// Fills what the part left uncached; true when anything was filled.
bool fill_series(ChartPartSeries& series, const XlsxWorksheet& sheet, const FormulaContext& context) {
  bool filled = false;
  // Replaces a list only when it holds no value and the cells supply at least one number.
  // Otherwise the list stays as it was and nothing counts as filled.
  auto numbers = [&](const std::string& ref, std::vector<std::optional<double>>& list) {
    if (ref.empty() || !all_missing(list)) return;
    const auto source = parse_series_source(ref);
    if (!source) return;
    std::vector<std::optional<double>> values;
    for (const SourceCell& c : source_cells(*source, sheet, context)) values.push_back(c.number);
    if (all_missing(values)) return;
    list = std::move(values);
    filled = true;
  };
  numbers(series.value_ref, series.values);
  numbers(series.x_ref, series.x_values);
  // Unlike the numbers, categories are taken over even if the cells are blank: each position gets
  // a string, possibly empty, so the labels keep their places.
  if (!series.category_ref.empty() && all_missing(series.categories)) {
    if (const auto source = parse_series_source(series.category_ref)) {
      std::vector<std::optional<std::string>> texts;
      for (SourceCell& c : source_cells(*source, sheet, context)) texts.emplace_back(std::move(c.text));
      series.categories = std::move(texts);
      filled = true;
    }
  }
  if (!series.name_ref.empty() && series.name.empty()) {
    if (const auto source = parse_series_source(series.name_ref)) {
      auto cells = source_cells(*source, sheet, context);
      // Only the top left cell of the reference can supply the name, and a blank one leaves the
      // series unnamed.
      if (!cells.empty() && !cells.front().text.empty()) {
        series.name = std::move(cells.front().text);
        filled = true;
      }
    }
  }
  return filled;
}

}  // namespace

// Splits a reference such as "='My Sheet'!$B$2:$B$9" into sheet name and range, dropping a leading
// '=' and enclosing parentheses. The sheet stays empty when there is no '!'. Nothing is returned
// for an unreadable range, one beyond the sheet's limits, or one of more than kMaxSourceCells
// cells.
std::optional<SeriesSource> parse_series_source(std::string_view ref) {
  while (!ref.empty() && (ref.front() == '=' || ref.front() == '(' || ref.front() == ' ')) ref.remove_prefix(1);
  while (!ref.empty() && (ref.back() == ')' || ref.back() == ' ')) ref.remove_suffix(1);
  if (ref.empty() || ref.find(',') != std::string_view::npos) return std::nullopt;  // unions are not drawn
  SeriesSource source;
  // The last '!' is the separator, because a quoted sheet name may contain one itself.
  const std::size_t bang = ref.rfind('!');
  if (bang != std::string_view::npos) {
    std::string_view name = ref.substr(0, bang);
    if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') {
      name = name.substr(1, name.size() - 2);
      // Undoes the quoting inside the name: 'It''s' becomes It's.
      for (std::size_t i = 0; i < name.size(); ++i) {
        source.sheet.push_back(name[i]);
        if (name[i] == '\'' && i + 1 < name.size() && name[i + 1] == '\'') ++i;  // '' is one quote
      }
    } else {
      source.sheet = std::string(name);
    }
    ref = ref.substr(bang + 1);
  }
  const auto range = parse_cell_range(ref);
  if (!range || range->first_row == 0 || range->first_col == 0 || range->last_row > kMaxSheetRows ||
      range->last_col > kMaxSheetColumns) {
    return std::nullopt;
  }
  // Both ends are inclusive, so B2:B9 counts (9 - 2 + 1) * (2 - 2 + 1) = 8 cells. The bounds test
  // above comes first and keeps both factors within the sheet's size.
  const std::uint64_t cells = (range->last_row - range->first_row + 1) * (range->last_col - range->first_col + 1);
  if (cells > kMaxSourceCells) return std::nullopt;
  source.range = *range;
  return source;
}

// Collects the cells of other sheets that fill_series later looks up in context.other_cells, so it
// has to run before those are gathered. Both sides use parse_series_source and therefore agree on
// which references count. References to this sheet are left out, since its own cells are at hand.
void note_chart_sources(const std::vector<SheetDrawingObject>& drawings, const std::string& sheet_name,
                        std::map<std::string, std::set<std::pair<std::uint64_t, std::uint64_t>>>& wanted) {
  for (const SheetDrawingObject& object : drawings) {
    if (!object.chart) continue;
    for (const ChartPartSeries& series : object.chart->series) {
      for (const std::string* ref : {&series.value_ref, &series.x_ref, &series.category_ref, &series.name_ref}) {
        if (ref->empty()) continue;
        const auto source = parse_series_source(*ref);
        if (!source || source->sheet.empty() || source->sheet == sheet_name) continue;
        auto& cells = wanted[source->sheet];
        for (std::uint64_t r = source->range.first_row; r <= source->range.last_row; ++r) {
          // The set absorbs positions that several series share, such as a common category range.
          for (std::uint64_t c = source->range.first_col; c <= source->range.last_col; ++c) cells.insert({r, c});
        }
      }
    }
  }
}

void fill_chart_sources(std::vector<SheetDrawingObject>& drawings, const XlsxWorksheet& sheet,
                        const FormulaContext& context) {
  for (SheetDrawingObject& object : drawings) {
    if (!object.chart) continue;
    // The model is shared and const, so the series are filled in a copy. The object gets the new
    // model only if something was filled, and other holders of the old one see no change.
    ChartPartModel model = *object.chart;
    bool filled = false;
    // The call stands to the left of || so that it runs for each series. With the operands
    // swapped, the series after the first filled one would be skipped.
    for (ChartPartSeries& series : model.series) filled = fill_series(series, sheet, context) || filled;
    if (filled) object.chart = std::make_shared<const ChartPartModel>(std::move(model));
  }
}

}  // namespace lq::xlsx
