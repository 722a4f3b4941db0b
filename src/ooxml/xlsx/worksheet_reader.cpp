// One worksheet part into the sheet model: cells, columns, rows, merged cells,
// conditional formats, manual breaks and the page setup.
//
// The four readings of the part (cells, conditional formats, breaks, page setup) see the
// same events under the same budget, so they are made in one walk: the first to fail would
// always have been the cell reading, whose message the budget and syntax errors carry.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/byte_cursor.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "fonts/named_face_advance.hpp"
#include "ooxml/xlsx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::xlsx {

// The width in points of the workbook's default face's digit zero (the first font of the
// styles) at its size.
double default_digit_width(const XlsxStyles& styles) {
  const CellFont font = styles.fonts.empty() ? default_cell_font() : styles.fonts.front();
  const std::string_view family =
      trim_unicode_white_space(std::string_view(font.family).substr(0, font.family.find(',')));
  return fonts::family_char_advance(family, font.bold, font.italic, U'0') * std::clamp(font.size, 1.0, 409.0);
}

// A width of `chars` characters of the default face's digit zero, `digit_px` pixels wide
// at 96 dots per inch, in points, with the spreadsheet application's rounding to whole pixels.
double column_chars_width(double chars, double digit_px) {
  return std::floor((chars * 256 + std::floor(128 / digit_px)) / 256 * digit_px) * 0.75;
}

PageSetup paper_for(std::int64_t size) {
  // The paperSize codes read, with their portrait width and height in points.
  struct Paper {
    std::int64_t code;
    double width, height;
  };
  static constexpr Paper kPapers[] = {
      {5, 612, 1008}, {8, 841.89, 1190.55}, {9, 595.28, 841.89}, {11, 419.53, 595.28}, {13, 612, 936}};
  PageSetup p;
  for (const Paper& paper : kPapers) {
    if (paper.code == size) {
      p.width = paper.width;
      p.height = paper.height;
    }
  }
  return p;
}

void finish_setup(PageSetup& setup, bool landscape) {
  if (landscape) std::swap(setup.width, setup.height);
  // The fit page counts apply only when the sheet asks to fit (pageSetUpPr fitToPage):
  // writers store them, 1 and 1, on every sheet, and a sheet that does not fit prints at
  // its scale over as many pages as it needs.
  if (!setup.fit_to_page) {
    setup.fit_to_width = 0;
    setup.fit_to_height = 0;
  }
}

namespace {

using xml::XmlEvent;
using xml::XmlEventKind;

// A manual break inside rowBreaks (which wins) or colBreaks.
void read_page_break(const xml::XmlTag& tag, bool in_row_breaks, bool in_col_breaks, XlsxWorksheet& sheet) {
  if (auto man = xml::attr_local(tag, "man"); man && *man != "true" && *man != "1") return;
  const std::int64_t id = xml::attr_i64(xml::attr_local(tag, "id"), 0);
  if (id < 1) return;
  if (in_row_breaks) {
    sheet.row_breaks.push_back(static_cast<std::uint64_t>(id));
  } else if (in_col_breaks) {
    sheet.column_breaks.push_back(static_cast<std::uint64_t>(id));
  }
}

// sheetFormatPr defaultColWidth, in characters of the workbook's default face: the width of
// the columns no col element sizes, each character the width of that face's digit zero at
// its size (as LibreOffice sizes them; a sheet saved by it always writes the width, and in
// its default face's digits).
void read_sheet_format(const xml::XmlTag& tag, const XlsxStyles& styles, XlsxWorksheet& sheet) {
  const auto text = xml::attr_local(tag, "defaultColWidth");
  if (!text) return;
  const auto chars = xml::parse_decimal_f64(*text);
  if (!chars || !std::isfinite(*chars) || *chars < 0) return;
  sheet.default_column_width = std::min(*chars, 255.0) * default_digit_width(styles);
}

// A col element's width, in characters of the default face's digit zero in whole pixels
// at 96 dots per inch (`digit_px`: 7 for 11-point Calibri), with the spreadsheet
// application's rounding to whole pixels.
void read_col_props(const xml::XmlTag& tag, double digit_px, XlsxWorksheet& sheet) {
  std::int64_t min = xml::attr_i64(xml::attr_local(tag, "min"), 1);
  if (min < 2) min = 1;
  std::int64_t max = xml::attr_i64(xml::attr_local(tag, "max"), min);
  std::uint64_t last = static_cast<std::uint64_t>(std::max(max, min));
  if (static_cast<std::uint64_t>(min) > kMaxSheetColumns) return;
  last = std::min<std::uint64_t>(last, kMaxSheetColumns);
  double width = 48;
  if (auto text = xml::attr_local(tag, "width")) {
    if (auto w = xml::parse_decimal_f64(*text); w && std::isfinite(*w)) {
      width = column_chars_width(*w, digit_px);
    }
  }
  auto hidden_text = xml::attr_local(tag, "hidden");
  const bool hidden = hidden_text && parse_bool_text(*hidden_text);
  if (sheet.column_widths.size() <= last) sheet.column_widths.resize(last + 1, -1.0);
  if (hidden && sheet.hidden_columns.size() <= last) sheet.hidden_columns.resize(last + 1, false);
  for (std::uint64_t c = static_cast<std::uint64_t>(min); c <= last; ++c) {
    sheet.column_widths[c] = width;
    if (hidden) sheet.hidden_columns[c] = true;
  }
}

// The page-setup elements of one tag; `landscape` is applied at the end of the reading.
void read_setup_element(const xml::XmlTag& tag, std::string_view local, PageSetup& setup, bool& landscape) {
  if (local == "printOptions") {
    auto h = xml::attr_local(tag, "horizontalCentered");
    auto v = xml::attr_local(tag, "verticalCentered");
    setup.horizontal_centered = h && parse_bool_text(*h);
    setup.vertical_centered = v && parse_bool_text(*v);
    auto grid = xml::attr_local(tag, "gridLines");
    setup.grid_lines = grid && parse_bool_text(*grid);
  } else if (local == "pageSetUpPr") {
    auto fit = xml::attr_local(tag, "fitToPage");
    setup.fit_to_page = fit && parse_bool_text(*fit);
  } else if (local == "pageMargins") {
    auto margin = [&](std::string_view name, double fallback) {
      const double inches = xml::attr_f64(xml::attr_local(tag, name), fallback);
      return (std::isnan(inches) || inches < 0 ? 0.0 : inches) * 72.0;
    };
    setup.margin_left = margin("left", 0.7);
    setup.margin_right = margin("right", 0.7);
    setup.margin_top = margin("top", 0.75);
    setup.margin_bottom = margin("bottom", 0.75);
  } else if (local == "pageSetup") {
    setup.present = true;
    const PageSetup paper = paper_for(xml::attr_i64(xml::attr_local(tag, "paperSize"), 1));
    setup.width = paper.width;
    setup.height = paper.height;
    landscape = xml::attr_local(tag, "orientation").value_or("") == "landscape";
    auto fit = [&](std::string_view name) {
      const std::int64_t v = xml::attr_i64(xml::attr_local(tag, name), 0);
      return v < 1 ? std::uint64_t{0} : static_cast<std::uint64_t>(v);
    };
    setup.fit_to_width = fit("fitToWidth");
    setup.fit_to_height = fit("fitToHeight");
    double scale = xml::attr_f64(xml::attr_local(tag, "scale"), 100) / 100;
    if (std::isnan(scale)) scale = 1.0;
    setup.scale = std::clamp(scale, 0.1, 4.0);
  }
}

enum class OpenText : std::uint8_t { None, Formula, Value, Inline };

// The local names the reader acts on, told apart by length and bytes so that the elements
// of every cell cost a few comparisons.
enum class Element : std::uint8_t {
  Other,
  C,
  F,
  V,
  T,
  Row,
  Col,
  MergeCell,
  Brk,
  ExtLst,
  RowBreaks,
  ColBreaks,
  // Those of read_cf_element.
  ConditionalFormatting,
  CfRule,
  Cfvo,
  Color,
  DataBar,
  Formula,
  // Those of read_setup_element.
  PrintOptions,
  PageSetUpPr,
  PageMargins,
  PageSetup,
  SheetFormatPr,
};

template <std::size_t N>
bool name_is(std::string_view local, const char (&name)[N]) {
  return std::memcmp(local.data(), name, N - 1) == 0;
}

// `local` of a known length is compared only with the names of that length.
Element classify_element(std::string_view local) {
  switch (local.size()) {
    case 1:
      switch (local[0]) {
        case 'c': return Element::C;
        case 'f': return Element::F;
        case 'v': return Element::V;
        case 't': return Element::T;
        default: return Element::Other;
      }
    case 3:
      if (name_is(local, "row")) return Element::Row;
      if (name_is(local, "col")) return Element::Col;
      if (name_is(local, "brk")) return Element::Brk;
      return Element::Other;
    case 4: return name_is(local, "cfvo") ? Element::Cfvo : Element::Other;
    case 5: return name_is(local, "color") ? Element::Color : Element::Other;
    case 6:
      if (name_is(local, "extLst")) return Element::ExtLst;
      if (name_is(local, "cfRule")) return Element::CfRule;
      return Element::Other;
    case 7:
      if (name_is(local, "dataBar")) return Element::DataBar;
      if (name_is(local, "formula")) return Element::Formula;
      return Element::Other;
    case 9:
      if (name_is(local, "mergeCell")) return Element::MergeCell;
      if (name_is(local, "pageSetup")) return Element::PageSetup;
      if (name_is(local, "rowBreaks")) return Element::RowBreaks;
      if (name_is(local, "colBreaks")) return Element::ColBreaks;
      return Element::Other;
    case 11:
      if (name_is(local, "pageSetUpPr")) return Element::PageSetUpPr;
      if (name_is(local, "pageMargins")) return Element::PageMargins;
      return Element::Other;
    case 12: return name_is(local, "printOptions") ? Element::PrintOptions : Element::Other;
    case 13: return name_is(local, "sheetFormatPr") ? Element::SheetFormatPr : Element::Other;
    case 21: return name_is(local, "conditionalFormatting") ? Element::ConditionalFormatting : Element::Other;
    default: return Element::Other;
  }
}

bool is_cf_element(Element e) { return e >= Element::ConditionalFormatting && e <= Element::Formula; }
bool is_setup_element(Element e) { return e >= Element::PrintOptions && e <= Element::PageSetup; }

// The text of an attribute value as attr_value_text gives it, for readers that accept
// ASCII only: without a reference the raw bytes serve, since invalid UTF-8 (replaced by
// U+FFFD there) is refused by such a reader either way. `owned` keeps a resolved value.
std::string_view ascii_attr_text(const xml::XmlAttribute& attr, std::string& owned) {
  if (attr.raw_value.find('&') == std::string_view::npos) return attr.raw_value;
  owned = xml::attr_value_text(attr);
  return owned;
}

}  // namespace

std::optional<CellPos> parse_cell_attr_reference(std::string_view text) {
  // Up to three capitals and nine digits cannot overflow; anything else is left to the
  // general parser, which gives the same position for these texts.
  constexpr std::size_t kMaxLetters = 3;
  constexpr std::size_t kMaxDigits = 9;
  std::size_t i = 0;
  std::uint64_t col = 0;
  for (; i < text.size() && i < kMaxLetters && text[i] >= 'A' && text[i] <= 'Z'; ++i) {
    col = col * 26 + static_cast<std::uint64_t>(text[i] - 'A' + 1);
  }
  const std::size_t letters = i;
  std::uint64_t row = 0;
  for (; i < text.size() && i - letters < kMaxDigits && text[i] >= '0' && text[i] <= '9'; ++i) {
    row = row * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (letters == 0 || i == letters || i != text.size() || row == 0) return parse_cell_reference(text);
  return CellPos{row, col};
}

namespace {

// The t attribute of a cell as far as the display text tells types apart.
enum class CellType : std::uint8_t { Absent, Number, Boolean, Error, Shared, Other };

CellType classify_cell_type(std::string_view t) {
  if (t.empty()) return CellType::Absent;
  if (t.size() != 1) return CellType::Other;
  switch (t[0]) {
    case 'n': return CellType::Number;
    case 'b': return CellType::Boolean;
    case 'e': return CellType::Error;
    case 's': return CellType::Shared;
    default: return CellType::Other;
  }
}

struct CellAttrs {
  std::optional<CellPos> pos;
  std::int64_t style = 0;
  CellType type = CellType::Absent;
};

// The first readable r, the last s and the last t of a cell tag (malformed attributes are
// skipped), read from the raw values unless a reference needs resolving.
CellAttrs read_cell_attrs(const xml::XmlTag& tag) {
  CellAttrs out;
  std::string owned;
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const std::string_view local = item->attr.local_name();
    if (local.size() != 1) continue;
    if (local[0] == 'r') {
      if (!out.pos) out.pos = parse_cell_attr_reference(ascii_attr_text(item->attr, owned));
    } else if (local[0] == 's') {
      const auto style = xml::parse_decimal_i64(ascii_attr_text(item->attr, owned));
      out.style = std::max<std::int64_t>(0, style.value_or(0));
    } else if (local[0] == 't') {
      out.type = classify_cell_type(ascii_attr_text(item->attr, owned));
    }
  }
  return out;
}

// A shared-string index as parse_u64_text reads it: an optional '+', then decimal digits
// that fit in 64 bits.
std::optional<std::uint64_t> parse_index(std::string_view digits) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto shifted = checked_mul(value, 10);
    const auto next = shifted ? checked_add<std::uint64_t>(*shifted, c - '0') : std::nullopt;
    if (!next) return std::nullopt;
    value = *next;
  }
  return value;
}

// The display text of a cell value, replacing `out`.
void set_display_text(std::string& out, std::string_view value_text, CellType type, std::uint64_t style_index,
                      const std::vector<std::string>& shared_strings, const XlsxStyles& styles) {
  switch (type) {
    case CellType::Boolean:
      if (value_text == "0") {
        out = "FALSE";
      } else if (value_text == "1") {
        out = "TRUE";
      } else {
        out = value_text;
      }
      return;
    case CellType::Error: out = value_text; return;
    case CellType::Shared: {
      auto index = parse_index(value_text);
      if (index && *index < shared_strings.size()) {
        // A format's text section ("Item: "@) dresses the text.
        std::optional<std::string> dressed =
            format_cell_text(styles, shared_strings[*index], styles.format_of(style_index).num_fmt_id);
        out = dressed ? std::move(*dressed) : shared_strings[*index];
      } else {
        out = value_text;
      }
      return;
    }
    default: out = format_number(styles, value_text, styles.format_of(style_index).num_fmt_id); return;
  }
}

// The row element: its height and hidden flag (as read_row_properties), and the number of
// the row, or nothing when it has no r attribute or one below 1.
std::optional<std::uint64_t> read_row_element(const xml::XmlTag& tag, XlsxWorksheet& sheet) {
  // The first well-formed attribute of each name counts, as for attr_local.
  std::optional<xml::XmlAttribute> r_attr;
  std::optional<xml::XmlAttribute> ht_attr;
  std::optional<xml::XmlAttribute> hidden_attr;
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const std::string_view local = item->attr.local_name();
    if (local == "r") {
      if (!r_attr) r_attr = item->attr;
    } else if (local == "ht") {
      if (!ht_attr) ht_attr = item->attr;
    } else if (local == "hidden") {
      if (!hidden_attr) hidden_attr = item->attr;
    }
  }
  std::optional<std::int64_t> r;
  if (r_attr) {
    std::string owned;
    r = xml::parse_decimal_i64(ascii_attr_text(*r_attr, owned));
  }
  const std::int64_t number = r.value_or(1) < 2 ? 1 : *r;
  const auto row = static_cast<std::uint64_t>(number);
  if (row <= kMaxSheetRows) {
    if (ht_attr) {
      if (auto h = xml::parse_decimal_f64(xml::attr_value_text(*ht_attr))) {
        sheet.row_heights[row] = std::isnan(*h) || *h < 0 ? 0.0 : std::min(*h, 1.0e6);
      }
    }
    if (hidden_attr) {
      const std::string hidden = xml::attr_value_text(*hidden_attr);
      if (hidden == "true" || hidden == "1") sheet.hidden_rows.insert(row);
    }
  }
  if (!r_attr || r.value_or(0) < 1) return std::nullopt;
  return static_cast<std::uint64_t>(*r);
}

}  // namespace

// ----------------------------------------------------------------------------------------
// The cell map.

const XlsxCell* CellMap::find(std::uint64_t row, std::uint64_t col) const {
  const std::size_t i = lower_bound(row, col);
  if (i < cells_.size() && cells_[i].row == row && cells_[i].col == col) return &cells_[i];
  return nullptr;
}

XlsxCell* CellMap::find(std::uint64_t row, std::uint64_t col) {
  return const_cast<XlsxCell*>(static_cast<const CellMap*>(this)->find(row, col));
}

std::size_t CellMap::lower_bound(std::uint64_t row, std::uint64_t col) const {
  const std::uint64_t key = cell_key(row, col);
  auto it = std::lower_bound(cells_.begin(), cells_.end(), key,
                             [](const XlsxCell& c, std::uint64_t k) { return cell_key(c.row, c.col) < k; });
  return static_cast<std::size_t>(it - cells_.begin());
}

void CellMap::append(XlsxCell&& cell) {
  if (!cells_.empty()) {
    const std::uint64_t prev = cell_key(cells_.back().row, cells_.back().col);
    if (cell_key(cell.row, cell.col) <= prev) sorted_ = false;
  }
  cells_.push_back(std::move(cell));
}

XlsxCell& CellMap::open_cell() {
  if (open_) {
    cells_.back() = XlsxCell{};
  } else {
    cells_.emplace_back();
    open_ = true;
  }
  return cells_.back();
}

void CellMap::commit_cell() {
  if (!open_) return;
  open_ = false;
  const std::size_t n = cells_.size();
  if (n >= 2 && cell_key(cells_[n - 1].row, cells_[n - 1].col) <= cell_key(cells_[n - 2].row, cells_[n - 2].col)) {
    sorted_ = false;
  }
}

void CellMap::drop_open_cell() {
  if (!open_) return;
  open_ = false;
  cells_.pop_back();
}

void CellMap::finish() {
  if (sorted_) return;
  std::stable_sort(cells_.begin(), cells_.end(), [](const XlsxCell& a, const XlsxCell& b) {
    return cell_key(a.row, a.col) < cell_key(b.row, b.col);
  });
  // Of two cells at one place the later one stays.
  std::vector<XlsxCell> kept;
  kept.reserve(cells_.size());
  for (auto& cell : cells_) {
    if (!kept.empty() && kept.back().row == cell.row && kept.back().col == cell.col) {
      kept.back() = std::move(cell);
    } else {
      kept.push_back(std::move(cell));
    }
  }
  cells_ = std::move(kept);
  sorted_ = true;
}

// ----------------------------------------------------------------------------------------

std::string cell_display_text(std::string_view value_text, std::string_view type, std::uint64_t style_index,
                              const std::vector<std::string>& shared_strings, const XlsxStyles& styles) {
  std::string out;
  set_display_text(out, value_text, classify_cell_type(type), style_index, shared_strings, styles);
  return out;
}

Result<PageSetup> read_page_setup(std::string_view bytes, std::uint64_t max_events) {
  PageSetup setup;
  bool landscape = false;
  LQ_TRY(run_xml_pass(bytes, max_events, "XLSX print-setup event limit exceeded", [&](const XmlEvent& ev) -> Status {
    if (ev.is_tag()) read_setup_element(ev.tag, ev.tag.local_name(), setup, landscape);
    return ok_status();
  }));
  finish_setup(setup, landscape);
  return setup;
}

namespace {

// The print areas and titles defined for the sheet that lie within the grid.
void copy_print_ranges(XlsxWorksheet& sheet, const std::vector<CellRange>& print_areas,
                       const std::optional<PrintTitles>& print_titles) {
  for (const CellRange& area : print_areas) {
    if (area.last_row <= kMaxSheetRows && area.last_col <= kMaxSheetColumns) {
      sheet.print_areas.push_back(area);
    } else {
      add_warning_to_list(sheet.warnings, kBeyondGridWarning);
    }
  }
  if (print_titles) {
    if (print_titles->rows && print_titles->rows->second <= kMaxSheetRows) sheet.print_title_rows = print_titles->rows;
    if (print_titles->cols && print_titles->cols->second <= kMaxSheetColumns) {
      sheet.print_title_columns = print_titles->cols;
    }
  }
}

// One pass over a worksheet part: the open elements, the open cell (built in place at
// the end of the map), its text being collected, and the conditional-format and page
// setup elements met on the way.
class WorksheetWalk {
 public:
  WorksheetWalk(XlsxWorksheet& sheet, const std::vector<std::string>& shared_strings, const XlsxStyles& styles)
      : sheet_(sheet),
        shared_strings_(shared_strings),
        styles_(styles),
        cell_label_("cell text in " + sheet.name),
        digit_px_(std::max(std::round(default_digit_width(styles) * 4 / 3), 1.0)) {}

  Status on_event(const XmlEvent& ev) {
    if (too_many_) return ok_status();
    switch (ev.kind) {
      case XmlEventKind::Start:
      case XmlEventKind::Empty: on_tag(ev); break;
      case XmlEventKind::End:
        on_end(ev);
        if (text_bytes_ > kMaxSheetTextBytes) {
          return ConvertError::limit("XLSX worksheet " + sheet_.name + " text expands beyond " +
                                     std::to_string(kMaxSheetTextBytes) + " bytes");
        }
        break;
      case XmlEventKind::Text:
      case XmlEventKind::Reference: return on_text(ev);
      default: break;
    }
    return ok_status();
  }

  // Settles what the pass left: the unclosed cell, the page setup, the cell order, the
  // breaks and the rule order; fails when the part has too many cells.
  Status finish() {
    sheet_.cells.drop_open_cell();  // a cell the part never closed
    finish_setup(setup_, landscape_);
    sheet_.page_setup = setup_;
    sheet_.cells.finish();
    if (too_many_ || sheet_.cells.size() > kMaxPopulatedCells) {
      return ConvertError::limit("worksheet " + sheet_.name + " contains " + std::to_string(sheet_.cells.size()) +
                                 " populated cells; maximum is " + std::to_string(kMaxPopulatedCells));
    }
    for (auto* list : {&sheet_.row_breaks, &sheet_.column_breaks}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    std::stable_sort(sheet_.conditional_rules.begin(), sheet_.conditional_rules.end(),
                     [](const ConditionalRule& a, const ConditionalRule& b) { return a.priority < b.priority; });
    if (beyond_grid_) add_warning_to_list(sheet_.warnings, kBeyondGridWarning);
    return ok_status();
  }

 private:
  void store_cell() {
    if (cell_->display_text.empty() && !inline_text_.empty()) {
      std::optional<std::string> dressed =
          format_cell_text(styles_, inline_text_, styles_.format_of(cell_->style_index).num_fmt_id);
      cell_->display_text = dressed ? std::move(*dressed) : std::move(inline_text_);
    }
    // Each cell holds its own copy of the text it shows: a shared string named by every
    // cell of a sheet is charged once per cell.
    text_bytes_ += cell_->display_text.size();
    sheet_.used_rows = std::max<std::uint64_t>(sheet_.used_rows, cell_->row);
    sheet_.used_columns = std::max<std::uint64_t>(sheet_.used_columns, cell_->col);
    sheet_.cells.commit_cell();
    cell_ = nullptr;
    if (++appended_ > 2 * kMaxPopulatedCells) {
      sheet_.cells.finish();
      appended_ = sheet_.cells.size();
      if (appended_ > kMaxPopulatedCells) too_many_ = true;
    }
  }

  void finish_cf_formula() {
    if (cf_.rule) cf_.rule->formulas.push_back(std::move(cf_.formula));
    cf_.formula.clear();
    cf_.collecting_formula = false;
  }

  void finish_cf_rule_element() {
    sheet_.conditional_rules.push_back(finish_cf_rule(std::move(*cf_.rule), cf_.ranges));
    cf_.rule.reset();
  }

  // A c start tag opens a cell at its reference, or at the next place in the enclosing
  // row when it has no readable one.
  void open_cell(const XmlEvent& ev) {
    const CellAttrs attrs = read_cell_attrs(ev.tag);
    CellPos pos;
    if (attrs.pos) {
      pos = *attrs.pos;
    } else {
      pos = {current_row_ == 0 ? std::max<std::uint64_t>(sheet_.used_rows, 1) : current_row_, next_col_};
    }
    next_col_ = pos.col + 1;
    if (pos.row > kMaxSheetRows || pos.col > kMaxSheetColumns) {
      beyond_grid_ = true;
      sheet_.cells.drop_open_cell();
      cell_ = nullptr;
      return;
    }
    cell_ = &sheet_.cells.open_cell();
    cell_->row = static_cast<std::uint32_t>(pos.row);
    cell_->col = static_cast<std::uint32_t>(pos.col);
    cell_->style_index = static_cast<std::uint32_t>(std::min<std::int64_t>(attrs.style, 0xFFFFFFFF));
    cell_type_ = attrs.type;
    inline_text_.clear();
    open_ = OpenText::None;
  }

  void read_merge_cell(const XmlEvent& ev) {
    auto ref = xml::attr_local(ev.tag, "ref");
    if (!ref) return;
    auto range = parse_cell_range(*ref);
    if (!range) return;
    if (range->last_row > kMaxSheetRows || range->last_col > kMaxSheetColumns) {
      beyond_grid_ = true;
    } else {
      sheet_.merged_ranges.push_back(*range);
      sheet_.used_rows = std::max(sheet_.used_rows, range->last_row);
      sheet_.used_columns = std::max(sheet_.used_columns, range->last_col);
    }
  }

  void on_tag(const XmlEvent& ev) {
    const std::string_view local = ev.tag.local_name();
    const Element element = classify_element(local);
    const bool start = ev.kind == XmlEventKind::Start;
    switch (element) {
      case Element::C:
        if (!start) return;  // a styled cell with no content creates no cell
        open_cell(ev);
        if (cell_ == nullptr) return;
        break;
      case Element::F:
      case Element::V:
      case Element::T:
        if (cell_ && start) {
          open_ = element == Element::F   ? OpenText::Formula
                  : element == Element::V ? OpenText::Value
                                          : OpenText::Inline;
          buffer_.clear();
        }
        break;
      case Element::Row: {
        const std::optional<std::uint64_t> r = read_row_element(ev.tag, sheet_);
        current_row_ = r ? *r : current_row_ + 1;
        next_col_ = 1;
        break;
      }
      case Element::Col: read_col_props(ev.tag, digit_px_, sheet_); break;
      case Element::SheetFormatPr: read_sheet_format(ev.tag, styles_, sheet_); break;
      case Element::MergeCell: read_merge_cell(ev); break;
      case Element::Brk: read_page_break(ev.tag, open_row_breaks_ > 0, open_col_breaks_ > 0, sheet_); break;
      case Element::ExtLst:
        if (start) ++ext_depth_;
        break;
      default:
        if (is_setup_element(element)) read_setup_element(ev.tag, local, setup_, landscape_);
        break;
    }
    if (ext_depth_ == 0 && is_cf_element(element)) {
      read_cf_element(ev, local, cf_);
      if (!start && element == Element::CfRule && cf_.rule) finish_cf_rule_element();
      if (!start && element == Element::Formula && cf_.collecting_formula) finish_cf_formula();
    }
    if (start) {
      stack_.push_back(element);
      if (element == Element::RowBreaks) ++open_row_breaks_;
      if (element == Element::ColBreaks) ++open_col_breaks_;
    }
  }

  // The end of an element inside the open cell: its value, formula or inline text is
  // taken, or the cell itself is stored.
  void close_in_cell(Element element) {
    if (element == Element::V && open_ == OpenText::Value) {
      set_display_text(cell_->display_text, buffer_, cell_type_, cell_->style_index, shared_strings_, styles_);
      if (cell_type_ == CellType::Absent || cell_type_ == CellType::Number || cell_type_ == CellType::Boolean) {
        cell_->value_text = buffer_;
      }
      open_ = OpenText::None;
    } else if (element == Element::F && open_ == OpenText::Formula) {
      cell_->formula_text = buffer_;
      open_ = OpenText::None;
    } else if (element == Element::T && open_ == OpenText::Inline) {
      inline_text_ += buffer_;
      open_ = OpenText::None;
    } else if (element == Element::C) {
      store_cell();
    }
  }

  void on_end(const XmlEvent& ev) {
    if (!stack_.empty()) {
      if (stack_.back() == Element::RowBreaks) --open_row_breaks_;
      if (stack_.back() == Element::ColBreaks) --open_col_breaks_;
      stack_.pop_back();
    }
    const Element element = classify_element(ev.tag.local_name());
    if (element == Element::ExtLst && ext_depth_ > 0) {
      --ext_depth_;
      return;
    }
    if (cell_) {
      close_in_cell(element);
      return;
    }
    if (element == Element::C || ext_depth_ > 0) return;
    if (element == Element::Formula && cf_.collecting_formula) {
      finish_cf_formula();
    } else if (element == Element::CfRule && cf_.rule) {
      finish_cf_rule_element();
    } else if (element == Element::ConditionalFormatting) {
      cf_.ranges.clear();
    }
  }

  Status on_text(const XmlEvent& ev) {
    const bool text = ev.kind == XmlEventKind::Text;
    if (cell_ && open_ != OpenText::None) {
      return text ? append_xml_text(ev.content, cell_label_, buffer_)
                  : append_xml_reference(ev.content, cell_label_, buffer_);
    }
    if (ext_depth_ == 0 && cf_.collecting_formula) {
      return text ? append_xml_text(ev.content, "conditional-format formula", cf_.formula)
                  : append_xml_reference(ev.content, "conditional-format formula", cf_.formula);
    }
    return ok_status();
  }

  XlsxWorksheet& sheet_;
  const std::vector<std::string>& shared_strings_;
  const XlsxStyles& styles_;
  const std::string cell_label_;
  // The default face's digit zero in whole pixels, the unit of col widths.
  const double digit_px_;
  // The open elements (those whose start tag the walk took in), and how many of them are
  // rowBreaks and colBreaks, which decide where a brk belongs.
  std::vector<Element> stack_;
  std::size_t open_row_breaks_ = 0;
  std::size_t open_col_breaks_ = 0;
  XlsxCell* cell_ = nullptr;  // the open cell, built in place at the end of the map
  CellType cell_type_ = CellType::Absent;
  OpenText open_ = OpenText::None;
  std::string buffer_;
  std::string inline_text_;
  std::uint64_t current_row_ = 0;  // the enclosing row element's number
  std::uint64_t next_col_ = 1;     // the column after the previous cell of that row
  std::size_t appended_ = 0;
  bool beyond_grid_ = false;
  std::size_t ext_depth_ = 0;  // open extLst elements
  CfCollectState cf_;
  PageSetup setup_;
  bool landscape_ = false;
  bool too_many_ = false;
  std::uint64_t text_bytes_ = 0;  // the display texts of the cells stored so far
};

}  // namespace

Result<XlsxWorksheet> read_worksheet_xml(std::string_view bytes, std::string_view sheet_name,
                                         const std::vector<std::string>& shared_strings, const XlsxStyles& styles,
                                         const std::vector<CellRange>& print_areas,
                                         const std::optional<PrintTitles>& print_titles, std::uint64_t max_events) {
  XlsxWorksheet sheet;
  sheet.name = std::string(sheet_name);
  copy_print_ranges(sheet, print_areas, print_titles);
  // A stored cell takes at least about 32 bytes of XML; reserving for that many (within
  // the cell limit) keeps the map from being moved while it grows. Pages of the
  // reservation that no cell reaches are never touched.
  sheet.cells.reserve(std::min<std::size_t>(bytes.size() / 32, kMaxPopulatedCells));
  WorksheetWalk walk(sheet, shared_strings, styles);
  const std::string limit_message = "worksheet " + sheet.name + " exceeds " + std::to_string(max_events) +
                                    " XML events; raise the max_xml_events option to convert it";
  LQ_TRY(run_xml_pass(
      bytes, max_events, limit_message, [&](const XmlEvent& ev) { return walk.on_event(ev); }, false,
      &sheet.cut_short));
  LQ_TRY(walk.finish());
  return sheet;
}

}  // namespace lq::xlsx
