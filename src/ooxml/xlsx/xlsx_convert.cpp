// The XLSX converter: the workbook-wide parts once, then one worksheet at a time (read,
// drawings, formula values, conditional rules, layout, regions), each region drawn and
// emitted at once. The path and in-memory entries share one body.
#include <algorithm>
#include <cstring>

#include "ooxml/xlsx/internal.hpp"
#include "ooxml/xlsx/spreadsheet_entries.hpp"

namespace lq::xlsx {
namespace {

constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kHiddenSheetsNotice = "hidden and very-hidden worksheets are left out of the pages";

// The other sheets' cells that the sheet's formulas, conditional rules and the workbook's
// defined names refer to, read from their parts.
Result<FormulaContext> build_formula_context(const std::string& sheet_name, const XlsxWorksheet& sheet,
                                             const XlsxWorkbook& workbook, const RelationshipMap& workbook_rels,
                                             const OpcPackage& package, const std::vector<std::string>& strings,
                                             const XlsxStyles& styles, const std::vector<SheetDrawingObject>& drawings,
                                             std::uint64_t max_events) {
  FormulaContext context;
  context.sheet_name = sheet_name;
  context.defined_names = &workbook.defined_names;
  std::map<std::string, std::set<std::pair<std::uint64_t, std::uint64_t>>> wanted;
  auto note = [&](std::string_view formula) {
    for (auto& [name, row, col] : collect_sheet_references(formula)) {
      if (name != sheet_name) wanted[name].insert({row, col});
    }
  };
  for (const XlsxCell& cell : sheet.cells.cells()) {
    if (!cell.formula_text.empty()) note(cell.formula_text);
  }
  for (const ConditionalRule& rule : sheet.conditional_rules) {
    for (const std::string& f : rule.formulas) note(f);
  }
  for (const auto& [name, cell] : workbook.defined_names) {
    if (cell.sheet != sheet_name) wanted[cell.sheet].insert({cell.row, cell.col});
  }
  note_chart_sources(drawings, sheet_name, wanted);
  for (const auto& entry_cells : wanted) {
    const std::string& name = entry_cells.first;
    const auto& cells = entry_cells.second;
    auto entry = std::find_if(workbook.sheets.begin(), workbook.sheets.end(),
                              [&](const XlsxSheetRef& ref) { return ref.name == name; });
    if (entry == workbook.sheets.end()) continue;
    auto part = resolve_rel_id(workbook_rels, entry->relationship_id, kWorkbookPart);
    if (!part) continue;
    LQ_ASSIGN_OR_RETURN(auto bytes, read_package_entry(package, *part, package.max_entry_bytes()));
    LQ_ASSIGN_OR_RETURN(auto values, read_selected_cells(as_text(bytes), cells, strings, styles, max_events));
    for (const auto& pos : cells) {
      auto it = values.find(pos);
      // A wanted cell that the part does not hold is an empty cell of that sheet.
      context.other_cells.emplace(std::make_tuple(name, pos.first, pos.second),
                                  it == values.end() ? CellScalar(CellEmpty{}) : it->second);
    }
    context.loaded_sheets.insert(name);
  }
  return context;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::uint64_t worksheet_event_budget(const ConvertOptions& options, std::uint64_t part_bytes) {
  // The default budget grows with the part, up to what the populated-cell cap lets a
  // sheet hold (a cell with its value is about six events): a sheet of a million cells
  // converts under the defaults. A budget the caller chose is kept as it is.
  constexpr std::uint64_t kEventsPerCell = 6;
  const std::uint64_t given = options.max_xml_events;
  if (given != ConvertOptions{}.max_xml_events) return given;
  return std::max(given, std::min(part_bytes / 4, kEventsPerCell * kMaxPopulatedCells + given));
}

Status emit_sheet_pages(XlsxWorksheet& sheet, std::vector<SheetDrawingObject>& drawings, const XlsxStyles& styles,
                        const FormulaContext& context, std::uint64_t max_pages, std::uint64_t& page_number,
                        ConversionBudget& image_budget, PageSink& sink, std::vector<std::string>& warnings) {
  fill_formula_cache(sheet, styles, context);
  fill_chart_sources(drawings, sheet, context);
  SheetRenderInput input;
  input.sheet = &sheet;
  input.styles = &styles;
  input.drawings = &drawings;
  input.context = &context;
  for (const ConditionalRule& rule : sheet.conditional_rules) {
    input.rule_results.push_back(rule.kind == RuleKind::Expression
                                     ? evaluate_rule_formula(rule.formulas.front(), sheet.cells, context)
                                     : RuleResult::NotApplicable);
  }
  input.rule_stats = conditional_rule_stats(sheet);
  prepare_merges(input);
  const SheetLayout layout = build_sheet_layout(sheet, drawings);
  input.layout = &layout;
  const std::vector<PrintRegion> regions = drop_blank_regions(sheet, styles, drawings, paginate_sheet(sheet, drawings));
  input.drawing_owner = drawing_owners(drawings, regions);
  for (std::size_t i = 0; i < regions.size(); ++i) {
    ++page_number;
    if (page_number > max_pages) {
      return ConvertError::limit("XLSX pagination exceeds " + std::to_string(max_pages) + " pages");
    }
    LQ_ASSIGN_OR_RETURN(Page page,
                        render_sheet_page(input, page_number, regions[i], i + 1, regions.size(), image_budget));
    for (const std::string& w : page.warnings) warnings.push_back(w);
    LQ_TRY(sink.emit_page(std::move(page)));
  }
  return ok_status();
}

namespace {
// The part the workbook's shared-strings relationship names (the one of the lowest id when
// there are several), else the usual name.
// The size a chart sheet's chart is shown at when its anchor gives none (some writers leave
// the extent of a chart sheet's absolute anchor at 0, the sheet being all chart): the view
// the spreadsheet application gives a new chart sheet, 8670951 by 6292453 EMU.
constexpr double kChartSheetWidth = 8670951.0 / 12700.0;
constexpr double kChartSheetHeight = 6292453.0 / 12700.0;

void size_chart_sheet_chart(DrawingAnchor& anchor) {
  if (!anchor.absolute || (anchor.extent_width > 0 && anchor.extent_height > 0)) return;
  anchor.extent_width = kChartSheetWidth;
  anchor.extent_height = kChartSheetHeight;
}

std::string shared_strings_part(const RelationshipMap& workbook_rels) {
  std::optional<std::string> chosen_id;
  for (const auto& [id, rel] : workbook_rels) {
    if (ends_with(rel.rel_type, "/sharedStrings") && (!chosen_id || id < *chosen_id)) chosen_id = id;
  }
  if (chosen_id) {
    if (auto part = resolve_rel_id(workbook_rels, *chosen_id, kWorkbookPart)) return *part;
  }
  return "xl/sharedStrings.xml";
}

Result<Warnings> convert_package(const OpcPackage& package, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const bool has_workbook, package_entry_present(package, kWorkbookPart));
  if (!has_workbook) return ConvertError::invalid("XLSX is missing xl/workbook.xml");
  const std::uint64_t events = options.max_xml_events;
  const std::uint64_t cap = package.max_entry_bytes();
  LQ_ASSIGN_OR_RETURN(auto workbook_bytes, read_package_entry(package, kWorkbookPart, cap));
  LQ_ASSIGN_OR_RETURN(RelationshipMap workbook_rels, read_part_rels(package, kWorkbookPart, events, cap));
  LQ_ASSIGN_OR_RETURN(XlsxWorkbook workbook, read_workbook_xml(as_text(workbook_bytes), events));
  workbook_bytes = {};
  if (workbook.sheets.empty()) {
    return ConvertError::invalid("XLSX declares no worksheets; xl/workbook.xml has an empty sheets list");
  }
  if (workbook.sheets.size() > options.max_pages) {
    return ConvertError::limit("XLSX contains " + std::to_string(workbook.sheets.size()) + " worksheets; maximum is " +
                               std::to_string(options.max_pages));
  }
  std::vector<std::string> strings;
  const std::string strings_part = shared_strings_part(workbook_rels);
  LQ_ASSIGN_OR_RETURN(auto strings_bytes, read_package_entry_opt(package, strings_part, cap));
  bool strings_cut = false;
  if (strings_bytes) {
    LQ_ASSIGN_OR_RETURN(strings, read_shared_strings(as_text(*strings_bytes), events, &strings_cut));
    strings_bytes.reset();
  }
  XlsxStyles styles = default_styles();
  LQ_ASSIGN_OR_RETURN(auto styles_bytes, read_package_entry_opt(package, "xl/styles.xml", cap));
  if (styles_bytes) {
    LQ_ASSIGN_OR_RETURN(styles, read_styles_xml(as_text(*styles_bytes), events));
  }
  styles.date1904 = workbook.date1904;

  Warnings warnings;
  ImageCache images;
  ConversionBudget image_budget;
  std::uint64_t page_number = 0;
  // Sheets the author hid are on no page, as a spreadsheet program prints them; a workbook
  // that hides every sheet (which spreadsheet programs never save) shows them all.
  const bool any_visible =
      std::any_of(workbook.sheets.begin(), workbook.sheets.end(), [](const XlsxSheetRef& ref) { return !ref.hidden; });
  for (const XlsxSheetRef& ref : workbook.sheets) {
    if (ref.hidden && any_visible) {
      add_warning_to_list(warnings, std::string(kHiddenSheetsNotice));
      continue;
    }
    auto part = resolve_rel_id(workbook_rels, ref.relationship_id, kWorkbookPart);
    if (!part) {
      return ConvertError::invalid("worksheet relationship " + ref.relationship_id + " for " + ref.name +
                                   " is missing");
    }
    LQ_ASSIGN_OR_RETURN(auto sheet_bytes, read_package_entry(package, *part, cap));
    LQ_ASSIGN_OR_RETURN(RelationshipMap sheet_rels, read_part_rels(package, *part, events, cap));
    std::vector<CellRange> areas;
    if (auto it = workbook.print_areas.find(ref.name); it != workbook.print_areas.end()) areas = it->second;
    std::optional<PrintTitles> titles;
    if (auto it = workbook.print_titles.find(ref.name); it != workbook.print_titles.end()) titles = it->second;
    LQ_ASSIGN_OR_RETURN(XlsxWorksheet sheet, read_worksheet_xml(as_text(sheet_bytes), ref.name, strings, styles, areas,
                                                                titles, worksheet_event_budget(options, sheet_bytes.size())));
    sheet_bytes = {};
    // A part cut short is drawn as far as it was read, with a notice naming it.
    if (sheet.cut_short) add_warning_to_list(sheet.warnings, xml::cut_xml_notice("part " + *part));
    if (strings_cut) add_warning_to_list(sheet.warnings, xml::cut_xml_notice("part " + strings_part));
    const auto sheet_rel = workbook_rels.find(ref.relationship_id);
    sheet.chart_sheet = sheet_rel != workbook_rels.end() && ends_with(sheet_rel->second.rel_type, "/chartsheet");
    // A worksheet prints on paper whether or not it gives a pageSetup: one without prints as
    // the element's defaults say (Letter, portrait, 100 %) within its margins, over as many
    // pages as it needs, as the spreadsheet programs print it. A chart sheet without one is
    // its chart's size.
    if (!sheet.chart_sheet) sheet.page_setup.present = true;

    std::vector<SheetDrawingObject> drawings;
    std::vector<std::pair<std::string, std::string>> drawing_rels;  // sorted for a stable order
    for (const auto& [id, rel] : sheet_rels) {
      if (ends_with(rel.rel_type, "/drawing")) drawing_rels.emplace_back(id, rel.target);
    }
    std::sort(drawing_rels.begin(), drawing_rels.end());
    for (const auto& [id, target] : drawing_rels) {
      auto drawing_part = resolve_rel_id(sheet_rels, id, *part);
      if (!drawing_part) continue;
      // A relationship to a drawing part the package lacks (some writers leave them behind)
      // costs the drawing, not the sheet.
      LQ_ASSIGN_OR_RETURN(auto drawing_bytes, read_package_entry_opt(package, *drawing_part, cap));
      if (!drawing_bytes) {
        add_warning_to_list(sheet.warnings, "XLSX drawing part " + *drawing_part + " is missing");
        continue;
      }
      LQ_ASSIGN_OR_RETURN(RelationshipMap rels, read_part_rels(package, *drawing_part, events, cap));
      LQ_ASSIGN_OR_RETURN(DrawingRead read,
                          read_sheet_drawing(as_text(*drawing_bytes), rels, *drawing_part, package, events, images));
      for (auto& object : read.objects) {
        if (sheet.chart_sheet) size_chart_sheet_chart(object.anchor);
        const DrawingMarker& m = object.anchor.to ? *object.anchor.to : object.anchor.from;
        if (m.row >= kMaxSheetRows || m.column >= kMaxSheetColumns || object.anchor.from.row >= kMaxSheetRows ||
            object.anchor.from.column >= kMaxSheetColumns) {
          add_warning_to_list(sheet.warnings, kBeyondGridWarning);
          continue;
        }
        drawings.push_back(std::move(object));
      }
      for (auto& w : read.warnings) add_warning_to_list(sheet.warnings, w);
    }

    FormulaContext context;
    context.sheet_name = ref.name;
    context.defined_names = &workbook.defined_names;
    std::map<std::string, std::set<std::pair<std::uint64_t, std::uint64_t>>> chart_cells;
    note_chart_sources(drawings, ref.name, chart_cells);
    if (needs_workbook_context(sheet, workbook.defined_names) || !chart_cells.empty()) {
      LQ_ASSIGN_OR_RETURN(context, build_formula_context(ref.name, sheet, workbook, workbook_rels, package, strings,
                                                         styles, drawings, events));
    }
    LQ_TRY(emit_sheet_pages(sheet, drawings, styles, context, options.max_pages, page_number, image_budget, sink,
                            warnings));
  }
  return dedup_strings(std::move(warnings));
}

}  // namespace
}  // namespace lq::xlsx

namespace lq {

ConvertResult convert_xlsx(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(OpcPackage package, open_opc_package(input_path, options.max_zip_entry_bytes));
  return xlsx::convert_package(package, options, sink);
}

ConvertResult convert_xlsx_package(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kCompoundFileSignature, 8) == 0) {
    return ConvertError::unsupported(std::string(kCompoundFileMessage));
  }
  LQ_ASSIGN_OR_RETURN(OpcPackage package, open_opc_package_bytes(std::move(bytes), options.max_zip_entry_bytes));
  return xlsx::convert_package(package, options, sink);
}

}  // namespace lq
