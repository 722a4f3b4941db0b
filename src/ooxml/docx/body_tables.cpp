// Tables and section properties of a body part. A table inside a table cell is flattened
// into that cell (its cells' paragraphs in reading order, with a notice), so the outer
// table and every row after the inner one are kept.

#include <algorithm>

#include "base/ascii.hpp"
#include "ooxml/docx/body_state.hpp"
#include "xml/xml_attr.hpp"

namespace lq::docx {

namespace {

// The look as switches ("firstRow" ... "noVBand") or, in older files, as the bit mask "val".
void read_table_look(const xml::XmlTag& tag, TableLook& look) {
  // Starts from the type's defaults, not from the look passed in, so one tblLook element replaces
  // the whole look and nothing of an earlier one remains.
  TableLook result;
  if (const auto mask = xml::attr_local(tag, "val")) {
    std::uint32_t bits = 0;
    for (const char c : *mask) {
      // Stops at the first character that is no hex digit, and before a further digit could
      // overflow: bits is at most 0xFFFFF when multiplied, so the result fits in 24 bits.
      if (!is_ascii_hex_digit(c) || bits > 0xFFFFF) break;
      bits = bits * 16 + static_cast<std::uint32_t>(ascii_hex_value(c));
    }
    // The first four bits switch a part on, the two band bits switch one off. For "04A0" the bits
    // 0x0400, 0x0080 and 0x0020 are set: first row, first column and row bands are on, column
    // bands are off.
    result.first_row = (bits & 0x0020) != 0;
    result.last_row = (bits & 0x0040) != 0;
    result.first_column = (bits & 0x0080) != 0;
    result.last_column = (bits & 0x0100) != 0;
    result.row_bands = (bits & 0x0200) == 0;
    result.column_bands = (bits & 0x0400) == 0;
  }
  // A switch that is absent leaves what the mask gave, so the named attributes override the mask
  // one by one. The inverted ones are the "no..." switches: noHBand="0" turns row_bands on.
  const auto flag = [&](std::string_view name, bool& target, bool inverted) {
    if (const auto value = xml::attr_local(tag, name)) {
      const bool on = !(*value == "0" || *value == "false" || *value == "off");
      target = inverted ? !on : on;
    }
  };
  flag("firstRow", result.first_row, false);
  flag("lastRow", result.last_row, false);
  flag("firstColumn", result.first_column, false);
  flag("lastColumn", result.last_column, false);
  flag("noHBand", result.row_bands, true);
  flag("noVBand", result.column_bands, true);
  look = result;
}

// Moves the paragraphs out, row by row and cell by cell, to the end of the given list. The table
// keeps only emptied paragraphs afterwards, so the caller must not use it as a table again; its
// grid, borders and shading do not reach the outer cell.
void flatten_table_into(DocxTable& table, std::vector<DocxParagraph>& paragraphs) {
  for (auto& row : table.rows) {
    for (auto& cell : row.cells) {
      for (auto& paragraph : cell.paragraphs) paragraphs.push_back(std::move(paragraph));
    }
  }
}

}  // namespace

void read_cell_margin(const xml::XmlTag& tag, std::string_view name, DocxCellMargins& margins) {
  const auto width = length_attr(tag, "w", kTwipsPerPoint);
  // Without a readable width the side stays unset rather than zero. The cell layout depends on the
  // difference: an unset cell margin falls back to the table's, a zero one does not.
  if (!width) return;
  const double value = std::clamp(*width, 0.0, 1584.0);
  if (name == "top") {
    margins.top = value;
  } else if (name == "left" || name == "start") {
    margins.left = value;
  } else if (name == "bottom") {
    margins.bottom = value;
  } else if (name == "right" || name == "end") {
    margins.right = value;
  }
}

// The table's own borders, cell margins, width and indent, and the row heights. Whether the
// element was one of them.
bool BodyParser::table_geometry(const xml::XmlTag& tag, std::string_view name) {
  // Works on the innermost open table. A true result means the element is dealt with, even when
  // its value was ignored, and table_property then looks no further.
  if (tables_.empty()) return false;
  OpenTable& open = tables_.back();
  // Widths, borders and margins inside tcPr belong to the cell; table_property reads them after
  // this returns false.
  if (stack_.holds("tcPr")) return false;
  if (stack_.holds("tblBorders")) {
    // Borders met while a row is open are exceptions for that row, not the table's own. They are
    // consumed without being stored, so they cannot change the rows before and after.
    if (!open.row) read_border_edge(tag, name, open.table.borders);
    return true;
  }
  if (stack_.holds("tblCellMar")) {
    if (!open.row) read_cell_margin(tag, name, open.table.cell_margins);
    return true;
  }
  // Other width types, such as "auto", leave both width and width_share unset but still count as
  // handled.
  if (name == "tblW" && stack_.holds("tblPr") && !open.row) {
    const std::string type = xml::attr_local(tag, "type").value_or("dxa");
    const std::string value = xml::attr_local(tag, "w").value_or("");
    if (type == "pct") {
      // Fiftieths of a percent, or a percentage written out.
      const bool percent = !value.empty() && value.back() == '%';
      const auto number = parse_length_points(percent ? value.substr(0, value.size() - 1) : value, 1);
      // The share is a fraction of one: "2500" gives 2500 / 5000 = 0.5, and "50%" gives 50 / 100 =
      // 0.5. Zero and negative widths are ignored, and the cap of 10 bounds absurd input.
      if (number && *number > 0) open.table.width_share = std::min(*number / (percent ? 100 : 5000), 10.0);
    } else if (type == "dxa" || type.empty()) {
      const auto width = parse_length_points(value, kTwipsPerPoint);
      if (width && *width > 0) open.table.width = std::min(*width, 31680.0);
    }
    return true;
  }
  if (name == "tblInd" && stack_.holds("tblPr") && !open.row) {
    // A negative indent is kept, since a table may start left of the text margin; both directions
    // are bounded.
    open.table.indent = std::clamp(length_attr(tag, "w", kTwipsPerPoint).value_or(0), -1584.0, 1584.0);
    return true;
  }
  if (name == "trHeight" && open.row && stack_.holds("trPr")) {
    const auto height = length_attr(tag, "val", kTwipsPerPoint);
    const std::string rule = xml::attr_local(tag, "hRule").value_or("atLeast");
    // With rule "auto", or without a positive height, the row keeps no height of its own. A
    // missing hRule means a minimum height, so height_exact is set for "exact" alone.
    if (height && *height > 0 && rule != "auto") {
      open.row->height = std::min(*height, 1584.0);
      open.row->height_exact = rule == "exact";
    }
    return true;
  }
  return false;
}

// Closes a section at end_block, the number of blocks up to its end. Each header or footer
// reference it lacks is taken from the section before, which was completed the same way, so a
// reference carries on through any number of sections. The title_page switch is not inherited.
void push_docx_section(std::vector<DocxSection>& sections, std::size_t end_block, const DocxPageSetup& page,
                       DocxSectionRefs refs) {
  if (!sections.empty()) {
    const DocxSectionRefs& last = sections.back().refs;
    if (!refs.header_default) refs.header_default = last.header_default;
    if (!refs.header_first) refs.header_first = last.header_first;
    if (!refs.header_even) refs.header_even = last.header_even;
    if (!refs.footer_default) refs.footer_default = last.footer_default;
    if (!refs.footer_first) refs.footer_first = last.footer_first;
    if (!refs.footer_even) refs.footer_even = last.footer_even;
  }
  DocxSection section{std::move(refs), end_block, page};
  // Two sections ending at the same block have no content between them, so the later one replaces
  // the earlier. The references were filled in above, before the replacement, so those of the
  // replaced section still carry over.
  if (!sections.empty() && sections.back().end_block == end_block) {
    sections.back() = std::move(section);
  } else {
    sections.push_back(std::move(section));
  }
}

bool row_has_page_break(const DocxTableRow& row) {
  for (const auto& cell : row.cells) {
    for (const auto& paragraph : cell.paragraphs) {
      for (const auto& run : paragraph.runs) {
        if (run.text.find(kBreakMarker) != std::string::npos) return true;
      }
    }
  }
  return false;
}

// Looks at the innermost table only: between two cells of an inner table the result is null even
// though an outer cell is open. The pointer goes into tables_, so it must not be kept across the
// start or end of a table or cell.
DocxTableCell* BodyParser::open_cell() {
  if (tables_.empty() || !tables_.back().cell) return nullptr;
  return &*tables_.back().cell;
}

void BodyParser::table_start(std::string_view name) {
  if (name == "tbl") {
    tables_.push_back(OpenTable());
  } else if (tables_.empty()) {
    // Rows and cells outside any table have nowhere to go; their paragraphs stay in the body.
  } else if (name == "tr") {
    OpenTable& open = tables_.back();
    // A row still open when the next one starts is ended first, which also ends its cell, so no
    // content is overwritten by emplace.
    if (open.row) table_end("tr");
    open.row.emplace();
  } else if (name == "tc") {
    OpenTable& open = tables_.back();
    if (open.cell) table_end("tc");
    open.cell.emplace();
  }
}

void BodyParser::table_end(std::string_view name) {
  if (tables_.empty()) return;
  OpenTable& open = tables_.back();
  if (name == "tc") {
    if (!open.cell) return;
    // A cell that came without a row gets one here, so its paragraphs are kept.
    if (!open.row) open.row.emplace();
    open.row->cells.push_back(std::move(*open.cell));
    open.cell.reset();
  } else if (name == "tr") {
    if (open.cell) table_end("tc");
    if (!open.row) return;
    // Must be checked before the row is moved into the table, as nothing is left to search after
    // that.
    if (row_has_page_break(*open.row)) {
      body_.warnings.push_back("DOCX page break inside a table cell was hidden; table pagination may differ from Word");
    }
    open.table.rows.push_back(std::move(*open.row));
    open.row.reset();
  } else if (name == "tbl") {
    // Ends an unclosed row, and through it an unclosed cell, while the table is still the
    // innermost one.
    if (open.row) table_end("tr");
    DocxTable table = std::move(open.table);
    // The pop comes before open_cell below, so that the call finds the cell around this table and
    // not one of its own. The reference open is dead from here on, which is why the table was
    // moved out first.
    tables_.pop_back();
    // The style is applied once all rows are in and the style id and look have been read.
    apply_docx_table_style(table, ctx_.styles);
    if (DocxTableCell* outer = open_cell()) {
      // The inner paragraphs go after those the outer cell already holds, which keeps the reading
      // order. With three levels, the innermost table lands in the middle table's cell first and
      // travels outward with it.
      flatten_table_into(table, outer->paragraphs);
      body_.warnings.emplace_back(kNestedTableNotice);
    } else {
      body_.blocks.emplace_back(std::move(table));
    }
  }
}

// Ends tables from the innermost outward, so that each can still be flattened into the cell around
// it. Each call removes one table, so the loop ends.
void BodyParser::close_open_tables() {
  while (!tables_.empty()) table_end("tbl");
}

// The order of the tests matters: page elements need no table, table_geometry then takes what
// belongs to the table or row, and whatever is left applies to the open cell.
void BodyParser::table_property(const xml::XmlTag& tag, std::string_view name) {
  if (name == "pgSz") {
    // A missing dimension falls back to Letter size in points, 612 by 792.
    double width = length_attr(tag, "w", kTwipsPerPoint).value_or(612);
    double height = length_attr(tag, "h", kTwipsPerPoint).value_or(792);
    const auto orient = xml::attr_local(tag, "orient");
    // Swaps only when the stored size is upright: 612 by 792 marked landscape becomes 792 by 612,
    // while 792 by 612 stays as it is.
    if (orient && *orient == "landscape" && width < height) std::swap(width, height);
    page_setup_.width = width;
    page_setup_.height = height;
    return;
  }
  if (name == "pgMar") {
    page_setup_.margin_top = length_attr(tag, "top", kTwipsPerPoint).value_or(72);
    page_setup_.margin_right = length_attr(tag, "right", kTwipsPerPoint).value_or(72);
    page_setup_.margin_bottom = length_attr(tag, "bottom", kTwipsPerPoint).value_or(72);
    page_setup_.margin_left = length_attr(tag, "left", kTwipsPerPoint).value_or(72);
    page_setup_.header_distance = std::max(length_attr(tag, "header", kTwipsPerPoint).value_or(36), 0.0);
    page_setup_.footer_distance = std::max(length_attr(tag, "footer", kTwipsPerPoint).value_or(36), 0.0);
    return;
  }
  if (name == "gridCol") {
    if (tables_.empty()) return;
    const double w = length_attr(tag, "w", kTwipsPerPoint).value_or(0);
    // A column without a width is still added, as zero, so that the later columns keep their
    // positions in the grid.
    tables_.back().table.grid.push_back(std::max(w, 0.0));
    return;
  }
  if (table_geometry(tag, name)) return;
  if (name == "tblStyle" || name == "tblLook") {
    if (tables_.empty() || !stack_.holds("tblPr") || tables_.back().row) return;
    DocxTable& table = tables_.back().table;
    if (name == "tblStyle") {
      table.style_id = xml::attr_local(tag, "val").value_or("");
    } else {
      read_table_look(tag, table.look);
    }
    return;
  }
  if (name == "tblHeader") {
    if (!tables_.empty() && tables_.back().row && stack_.holds("trPr"))
      tables_.back().row->header = read_on_off_val(tag);
    return;
  }
  DocxTableCell* cell = open_cell();
  if (!cell) return;
  if (stack_.holds("tcBorders")) {
    read_border_edge(tag, name, cell->borders);
  } else if (stack_.holds("tcMar")) {
    read_cell_margin(tag, name, cell->margins);
  } else if (name == "tcW") {
    cell->width = std::max(length_attr(tag, "w", kTwipsPerPoint).value_or(0), 0.0);
  } else if (name == "gridSpan") {
    // The span is tested while still signed, so a negative value becomes 1 instead of a huge
    // unsigned number. The upper limit keeps a false span from blowing up the column count.
    const std::int64_t span = xml::attr_i64(xml::attr_local(tag, "val"), 1);
    cell->grid_span = span < 2 ? 1 : std::min(static_cast<std::uint64_t>(span), kMaxGridSpan);
  } else if (name == "shd") {
    // Shading of a paragraph or run inside the cell is not the cell's.
    if (!stack_.holds("tcPr")) return;
    const auto fill = xml::attr_local(tag, "fill");
    // An "auto" fill leaves the cell's fill unset, and draw_docx_cell then paints no background of
    // the cell's own.
    if (fill && *fill != "auto") cell->fill = xml::attr_hex_color(*fill, "#FFFFFF");
  } else if (name == "vMerge") {
    if (!stack_.holds("tcPr")) return;
    const auto val = xml::attr_local(tag, "val");
    // A vMerge without a value continues the merge from the cell above; only "restart" begins a
    // new one.
    cell->v_merge = val && *val == "restart" ? VerticalMerge::Restart : VerticalMerge::Continue;
  } else if (name == "vAlign") {
    if (stack_.holds("tcPr")) cell->v_align = parse_cell_v_align(xml::attr_local(tag, "val").value_or(""));
  }
}

void BodyParser::read_section_reference(const xml::XmlTag& tag, std::string_view name) {
  // Only the outermost sectPr resets these. A former sectPr kept inside a tracked change is nested
  // in the current one and must not wipe it. Page size and margins are left alone, so they carry
  // over from the section before.
  if (name == "sectPr" && !stack_.holds("sectPr")) {
    // How the section starts and its columns are its own, not the section's before.
    page_setup_.start = SectionStart::next_page;
    page_setup_.column_count = 1;
    page_setup_.column_space = 36;
    page_setup_.columns.clear();
    return;
  }
  if (!stack_.holds("sectPr") || stack_.holds("sectPrChange")) return;
  if (name == "titlePg") {
    refs_.title_page = read_on_off_val(tag);
    return;
  }
  if (name == "type" || name == "cols" || name == "col") {
    read_section_layout(tag, name);
    return;
  }
  const bool header = name == "headerReference";
  if (!header && name != "footerReference") return;
  auto id = xml::attr_rel_id(tag);
  // Without a relationship id the slot stays empty, and push_docx_section can still fill it from
  // the previous section.
  if (!id) return;
  const std::string type = xml::attr_local(tag, "type").value_or("default");
  std::optional<std::string>* slot;
  if (type == "even") {
    slot = header ? &refs_.header_even : &refs_.footer_even;
  } else if (type == "first") {
    slot = header ? &refs_.header_first : &refs_.footer_first;
  } else {
    slot = header ? &refs_.header_default : &refs_.footer_default;
  }
  *slot = std::move(*id);
}

// w:type (how the section starts), w:cols (the number of equal columns and the space between
// them) and its w:col children (each column's width and space, when w:equalWidth is off).
void BodyParser::read_section_layout(const xml::XmlTag& tag, std::string_view name) {
  if (name == "type") {
    const std::string type = xml::attr_local(tag, "val").value_or("nextPage");
    // An unknown start type counts as a new page, the same as a missing one.
    page_setup_.start = type == "continuous"   ? SectionStart::continuous
                        : type == "evenPage"   ? SectionStart::even_page
                        : type == "oddPage"    ? SectionStart::odd_page
                        : type == "nextColumn" ? SectionStart::next_column
                                               : SectionStart::next_page;
  } else if (name == "cols") {
    const std::int64_t count = xml::attr_i64(xml::attr_local(tag, "num"), 1);
    page_setup_.column_count = count < 1 ? 1 : std::min(static_cast<std::size_t>(count), kMaxSectionColumns);
    page_setup_.column_space = std::clamp(length_attr(tag, "space", kTwipsPerPoint).value_or(36), 0.0, 1584.0);
    // Drops the columns of an earlier w:cols, so the list holds the children of this one alone.
    page_setup_.columns.clear();
    const std::string equal = xml::attr_local(tag, "equalWidth").value_or("1");
    // A missing equalWidth counts as on; the w:col children that follow are then ignored and the
    // columns stay equal.
    column_widths_given_ = equal == "0" || equal == "false" || equal == "off";
  } else if (name == "col" && stack_.holds("cols") && column_widths_given_ &&
             page_setup_.columns.size() < kMaxSectionColumns) {
    const double width = std::clamp(length_attr(tag, "w", kTwipsPerPoint).value_or(0), 0.0, 1584.0);
    const double space = std::clamp(length_attr(tag, "space", kTwipsPerPoint).value_or(0), 0.0, 1584.0);
    page_setup_.columns.push_back(DocxColumn{width, space});
  }
}

void BodyParser::section_end() {
  // Takes the references and leaves an empty set, so the next section starts without any and gets
  // missing ones through push_docx_section alone. page_setup_ is copied and stays for the next
  // section to build on.
  DocxSectionRefs refs = std::move(refs_);
  refs_ = DocxSectionRefs();
  // A sectPr inside a paragraph ends the section with that paragraph, which is still open and not
  // yet among the blocks. Counting the blocks now would leave it out of its own section, so the
  // section is held back.
  if (stack_.holds("p")) {
    pending_section_ = PendingSection{page_setup_, std::move(refs)};
  } else {
    push_docx_section(body_.sections, body_.blocks.size(), page_setup_, std::move(refs));
  }
}

}  // namespace lq::docx
