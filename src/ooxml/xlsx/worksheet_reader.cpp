// One worksheet part into the sheet model: cells, columns, rows, merged cells,
// conditional formats, manual breaks and the page setup.
//
// The four readings of the part (cells, conditional formats, breaks, page setup) see the
// same events under the same budget, so they are made in one walk: the first to fail would
// always have been the cell reading, whose message the budget and syntax errors carry.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ooxml/xlsx/internal.hpp"
#include "text_numbers.hpp"
#include "xml/xml_attr.hpp"

namespace lq::xlsx {
namespace {

using xml::XmlEvent;
using xml::XmlEventKind;

bool in_stack(const std::vector<std::string_view>& stack, std::string_view name) {
  return std::find(stack.begin(), stack.end(), name) != stack.end();
}

void read_col_props(const xml::XmlTag& tag, XlsxWorksheet& sheet) {
  std::int64_t min = xml::attr_i64(xml::attr_local(tag, "min"), 1);
  if (min < 2) min = 1;
  std::int64_t max = xml::attr_i64(xml::attr_local(tag, "max"), min);
  std::uint64_t last = static_cast<std::uint64_t>(std::max(max, min));
  if (static_cast<std::uint64_t>(min) > kMaxSheetColumns) return;
  last = std::min<std::uint64_t>(last, kMaxSheetColumns);
  double width = 48;
  if (auto text = xml::attr_local(tag, "width")) {
    if (auto w = xml::parse_decimal_f64(*text); w && std::isfinite(*w)) {
      width = std::floor((*w * 256 + 18) / 256 * 7) * 0.75;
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

PageSetup paper_for(std::int64_t size) {
  PageSetup p;
  switch (size) {
    case 5:
      p.width = 612;
      p.height = 1008;
      break;
    case 8:
      p.width = 841.89;
      p.height = 1190.55;
      break;
    case 9:
      p.width = 595.28;
      p.height = 841.89;
      break;
    case 11:
      p.width = 419.53;
      p.height = 595.28;
      break;
    case 13:
      p.width = 612;
      p.height = 936;
      break;
    default: break;
  }
  return p;
}

// The page-setup elements of one tag; `landscape` is applied at the end of the reading.
void read_setup_element(const xml::XmlTag& tag, std::string_view local, PageSetup& setup, bool& landscape) {
  if (local == "printOptions") {
    auto h = xml::attr_local(tag, "horizontalCentered");
    auto v = xml::attr_local(tag, "verticalCentered");
    setup.horizontal_centered = h && parse_bool_text(*h);
    setup.vertical_centered = v && parse_bool_text(*v);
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

void finish_setup(PageSetup& setup, bool landscape) {
  if (landscape) std::swap(setup.width, setup.height);
}

enum class OpenText : std::uint8_t { None, Formula, Value, Inline };

struct CellAttrs {
  std::optional<CellPos> pos;
  std::int64_t style = 0;
  std::string type;
};

CellAttrs read_cell_attrs(const xml::XmlTag& tag) {
  CellAttrs out;
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    const std::string_view local = item->attr.local_name();
    if (local == "r") {
      if (!out.pos) out.pos = parse_cell_reference(xml::attr_value_text(item->attr));
    } else if (local == "s") {
      out.style = std::max<std::int64_t>(0, xml::attr_i64(xml::attr_value_text(item->attr), 0));
    } else if (local == "t") {
      out.type = xml::attr_value_text(item->attr);
    }
  }
  return out;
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
  if (type == "b") {
    if (value_text == "0") return "FALSE";
    if (value_text == "1") return "TRUE";
    return std::string(value_text);
  }
  if (type == "e") return std::string(value_text);
  if (type == "s") {
    auto index = parse_u64_text(std::string(value_text));
    if (index && *index < shared_strings.size()) return shared_strings[*index];
    return std::string(value_text);
  }
  return format_number(styles, value_text, styles.format_of(style_index).num_fmt_id);
}

void read_row_properties(const xml::XmlTag& tag, XlsxWorksheet& sheet) {
  std::int64_t r = xml::attr_i64(xml::attr_local(tag, "r"), 1);
  if (r < 2) r = 1;
  const auto row = static_cast<std::uint64_t>(r);
  if (row > kMaxSheetRows) return;
  if (auto ht = xml::attr_local(tag, "ht")) {
    if (auto h = xml::parse_decimal_f64(*ht)) {
      sheet.row_heights[row] = std::isnan(*h) || *h < 0 ? 0.0 : std::min(*h, 1.0e6);
    }
  }
  auto hidden = xml::attr_local(tag, "hidden");
  if (hidden && (*hidden == "true" || *hidden == "1")) sheet.hidden_rows.insert(row);
}

void read_page_break(const xml::XmlTag& tag, const std::vector<std::string_view>& ancestors, XlsxWorksheet& sheet) {
  if (auto man = xml::attr_local(tag, "man"); man && *man != "true" && *man != "1") return;
  const std::int64_t id = xml::attr_i64(xml::attr_local(tag, "id"), 0);
  if (id < 1) return;
  if (in_stack(ancestors, "rowBreaks")) {
    sheet.row_breaks.push_back(static_cast<std::uint64_t>(id));
  } else if (in_stack(ancestors, "colBreaks")) {
    sheet.column_breaks.push_back(static_cast<std::uint64_t>(id));
  }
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

Result<XlsxWorksheet> read_worksheet_xml(std::string_view bytes, std::string_view sheet_name,
                                         const std::vector<std::string>& shared_strings, const XlsxStyles& styles,
                                         const std::vector<CellRange>& print_areas,
                                         const std::optional<PrintTitles>& print_titles, std::uint64_t max_events) {
  XlsxWorksheet sheet;
  sheet.name = std::string(sheet_name);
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

  // A stored cell takes at least about 32 bytes of XML; reserving for that many (within
  // the cell limit) keeps the map from being moved while it grows. Pages of the
  // reservation that no cell reaches are never touched.
  sheet.cells.reserve(std::min<std::size_t>(bytes.size() / 32, kMaxPopulatedCells));
  const std::string cell_label = "cell text in " + sheet.name;
  std::vector<std::string_view> stack;
  std::optional<XlsxCell> cell;
  std::string cell_type;  // the open cell's t attribute
  OpenText open = OpenText::None;
  std::string buffer;
  std::string inline_text;
  std::uint64_t current_row = 0;  // the enclosing row element's number
  std::uint64_t next_col = 1;     // the column after the previous cell of that row
  std::size_t appended = 0;
  bool beyond_grid = false;
  std::size_t ext_depth = 0;  // open extLst elements
  CfCollectState cf;
  PageSetup setup;
  bool landscape = false;
  bool too_many = false;

  auto store_cell = [&]() {
    if (cell->display_text.empty() && !inline_text.empty()) cell->display_text = std::move(inline_text);
    sheet.used_rows = std::max<std::uint64_t>(sheet.used_rows, cell->row);
    sheet.used_columns = std::max<std::uint64_t>(sheet.used_columns, cell->col);
    sheet.cells.append(std::move(*cell));
    cell.reset();
    if (++appended > 2 * kMaxPopulatedCells) {
      sheet.cells.finish();
      appended = sheet.cells.size();
      if (appended > kMaxPopulatedCells) too_many = true;
    }
  };

  const std::string limit_message =
      "worksheet " + sheet.name + " exceeds " + std::to_string(max_events) + " XML events";
  auto status = run_xml_pass(bytes, max_events, limit_message, [&](const XmlEvent& ev) -> Status {
    if (too_many) return ok_status();
    switch (ev.kind) {
      case XmlEventKind::Start:
      case XmlEventKind::Empty: {
        const std::string_view local = ev.tag.local_name();
        const bool start = ev.kind == XmlEventKind::Start;
        if (local == "c") {
          if (!start) break;  // a styled cell with no content creates no cell
          CellAttrs attrs = read_cell_attrs(ev.tag);
          CellPos pos;
          if (attrs.pos) {
            pos = *attrs.pos;
          } else {
            // No (readable) reference: the next place in the enclosing row.
            pos = {current_row == 0 ? std::max<std::uint64_t>(sheet.used_rows, 1) : current_row, next_col};
          }
          next_col = pos.col + 1;
          if (pos.row > kMaxSheetRows || pos.col > kMaxSheetColumns) {
            beyond_grid = true;
            cell.reset();
            break;
          }
          XlsxCell c;
          c.row = static_cast<std::uint32_t>(pos.row);
          c.col = static_cast<std::uint32_t>(pos.col);
          c.style_index = static_cast<std::uint32_t>(std::min<std::int64_t>(attrs.style, 0xFFFFFFFF));
          cell_type = std::move(attrs.type);
          cell = std::move(c);
          inline_text.clear();
          open = OpenText::None;
        } else if (cell && (local == "f" || local == "v" || local == "t")) {
          if (start) {
            open = local == "f" ? OpenText::Formula : local == "v" ? OpenText::Value : OpenText::Inline;
            buffer.clear();
          }
        } else if (local == "row") {
          const bool has_r = xml::attr_local(ev.tag, "r").has_value();
          read_row_properties(ev.tag, sheet);
          std::int64_t r = xml::attr_i64(xml::attr_local(ev.tag, "r"), 0);
          current_row = has_r && r >= 1 ? static_cast<std::uint64_t>(r) : current_row + 1;
          next_col = 1;
        } else if (local == "col") {
          read_col_props(ev.tag, sheet);
        } else if (local == "mergeCell") {
          if (auto ref = xml::attr_local(ev.tag, "ref")) {
            if (auto range = parse_cell_range(*ref)) {
              if (range->last_row > kMaxSheetRows || range->last_col > kMaxSheetColumns) {
                beyond_grid = true;
              } else {
                sheet.merged_ranges.push_back(*range);
                sheet.used_rows = std::max(sheet.used_rows, range->last_row);
                sheet.used_columns = std::max(sheet.used_columns, range->last_col);
              }
            }
          }
        } else if (local == "brk") {
          read_page_break(ev.tag, stack, sheet);
        } else if (local == "extLst") {
          if (start) ++ext_depth;
        } else {
          read_setup_element(ev.tag, local, setup, landscape);
        }
        if (ext_depth == 0 || (local == "extLst" && ext_depth == 1 && start)) {
          if (local != "extLst") {
            read_cf_element(ev, local, cf);
            if (!start && local == "cfRule" && cf.rule) {
              sheet.conditional_rules.push_back(finish_cf_rule(std::move(*cf.rule), cf.ranges));
              cf.rule.reset();
            }
            if (!start && local == "formula" && cf.collecting_formula) {
              if (cf.rule) cf.rule->formulas.push_back(std::move(cf.formula));
              cf.formula.clear();
              cf.collecting_formula = false;
            }
          }
        }
        if (start) stack.push_back(local);
        break;
      }
      case XmlEventKind::End: {
        if (!stack.empty()) stack.pop_back();
        const std::string_view local = ev.tag.local_name();
        if (local == "extLst" && ext_depth > 0) {
          --ext_depth;
          break;
        }
        if (cell) {
          if (local == "v" && open == OpenText::Value) {
            cell->display_text = cell_display_text(buffer, cell_type, cell->style_index, shared_strings, styles);
            if (cell_type.empty() || cell_type == "n" || cell_type == "b") cell->value_text = buffer;
            open = OpenText::None;
          } else if (local == "f" && open == OpenText::Formula) {
            cell->formula_text = buffer;
            open = OpenText::None;
          } else if (local == "t" && open == OpenText::Inline) {
            inline_text += buffer;
            open = OpenText::None;
          } else if (local == "c") {
            store_cell();
          }
          break;
        }
        if (local == "c") break;
        if (ext_depth > 0) break;
        if (local == "formula" && cf.collecting_formula) {
          if (cf.rule) cf.rule->formulas.push_back(std::move(cf.formula));
          cf.formula.clear();
          cf.collecting_formula = false;
        } else if (local == "cfRule" && cf.rule) {
          sheet.conditional_rules.push_back(finish_cf_rule(std::move(*cf.rule), cf.ranges));
          cf.rule.reset();
        } else if (local == "conditionalFormatting") {
          cf.ranges.clear();
        }
        break;
      }
      case XmlEventKind::Text:
      case XmlEventKind::Reference: {
        const bool text = ev.kind == XmlEventKind::Text;
        if (cell && open != OpenText::None) {
          return text ? append_xml_text(ev.content, cell_label, buffer)
                      : append_xml_reference(ev.content, cell_label, buffer);
        }
        if (ext_depth == 0 && cf.collecting_formula) {
          return text ? append_xml_text(ev.content, "conditional-format formula", cf.formula)
                      : append_xml_reference(ev.content, "conditional-format formula", cf.formula);
        }
        break;
      }
      default: break;
    }
    return ok_status();
  });
  if (!status.ok()) return std::move(status).error();
  finish_setup(setup, landscape);
  sheet.page_setup = setup;
  sheet.cells.finish();
  if (too_many || sheet.cells.size() > kMaxPopulatedCells) {
    return ConvertError::limit("worksheet " + sheet.name + " contains " + std::to_string(sheet.cells.size()) +
                               " populated cells; maximum is " + std::to_string(kMaxPopulatedCells));
  }
  for (auto* list : {&sheet.row_breaks, &sheet.column_breaks}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  std::stable_sort(sheet.conditional_rules.begin(), sheet.conditional_rules.end(),
                   [](const ConditionalRule& a, const ConditionalRule& b) { return a.priority < b.priority; });
  if (beyond_grid) add_warning_to_list(sheet.warnings, kBeyondGridWarning);
  return sheet;
}

}  // namespace lq::xlsx
