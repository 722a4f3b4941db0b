// The table pass, reading side: one streaming pass over a slide collects every graphic
// frame that holds a DrawingML table (grid, rows, cells, paragraphs and runs with their
// fills and effects) and hands the finished tables to the layout at the end of the
// document. Table style parts and cell borders are not read; the look is the built-in style
// of the layout.
#include <algorithm>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/pptx/graphic_frames.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq::pptx {

namespace {

// DrawingML lengths are English Metric Units, 12700 to a point, so 91440 becomes 7.2. The sign is
// kept: callers clamp sizes and margins at 0 before converting, while offsets may stay negative.
double emu(std::int64_t value) { return static_cast<double>(value) / 12700.0; }

std::int64_t int_attr(const xml::XmlTag& tag, std::string_view name) {
  return xml::attr_i64(xml::attr_local(tag, name), 0);
}

// A span count: the integer attribute, at least 1 (1 when absent or unreadable).
std::uint64_t span_attr(const xml::XmlTag& tag, std::string_view name) {
  // The clamp comes before the cast because a negative count turned unsigned would become an
  // enormous span; "-1" and "0" both give 1.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(xml::attr_i64(xml::attr_local(tag, name), 1), 1));
}

// A merge flag written as an element: true without `val`, else its on/off value.
bool merge_flag(const xml::XmlTag& tag) {
  const auto val = xml::attr_local(tag, "val");
  // The absence test has to come first, since parse_on_off reads a missing value as false: a bare
  // hMerge element merges, one with val="0" does not.
  return !val || parse_on_off(val);
}

// DrawingML writes spans and merges as attributes of tc, margins and the anchor as
// attributes of tcPr; the element forms inside the cell are read as well.
void read_cell_attributes(const xml::XmlTag& tag, TableCell& cell) {
  if (xml::attr_local(tag, "gridSpan")) cell.grid_span = span_attr(tag, "gridSpan");
  if (xml::attr_local(tag, "rowSpan")) cell.row_span = span_attr(tag, "rowSpan");
  if (const auto h = xml::attr_local(tag, "hMerge")) cell.h_merge = parse_on_off(h);
  if (const auto v = xml::attr_local(tag, "vMerge")) cell.v_merge = parse_on_off(v);
}

void read_cell_properties(const xml::XmlTag& tag, TableCell& cell) {
  auto margin = [&](std::string_view name, double& field) {
    // An absent attribute leaves the field as it was, so the cell's default margin or one read
    // earlier stands. A present but negative value becomes 0.
    if (const auto text = xml::attr_local(tag, name)) field = emu(std::max<std::int64_t>(xml::attr_i64(text, 0), 0));
  };
  margin("marL", cell.marL);
  margin("marR", cell.marR);
  margin("marT", cell.marT);
  margin("marB", cell.marB);
  if (auto anchor = xml::attr_local(tag, "anchor")) cell.anchor = std::move(*anchor);
}

// The cell-content elements that carry spans, merges and margins as elements.
bool read_cell_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& ancestors,
                       TableCell& cell) {
  if (name == "gridSpan") {
    cell.grid_span = span_attr(tag, "val");
  } else if (name == "rowSpan") {
    cell.row_span = span_attr(tag, "val");
  } else if (name == "hMerge") {
    cell.h_merge = merge_flag(tag);
  } else if (name == "vMerge") {
    cell.v_merge = merge_flag(tag);
  } else if (name == "marL" || name == "marR" || name == "marT" || name == "marB") {
    // Unlike the attribute form, a margin element without `w` sets the margin to 0 instead of
    // leaving it alone.
    const double w = emu(std::max<std::int64_t>(int_attr(tag, "w"), 0));
    (name == "marL" ? cell.marL : name == "marR" ? cell.marR : name == "marT" ? cell.marT : cell.marB) = w;
  } else if (name == "tcPr") {
    read_cell_properties(tag, cell);
  } else if (name == "bodyPr" && ancestors.has("txBody")) {
    // This writes the same field as the anchor of tcPr, so whichever of the two elements comes
    // later in the cell decides.
    if (auto anchor = xml::attr_local(tag, "anchor")) cell.anchor = std::move(*anchor);
  } else {
    return false;
  }
  return true;
}

void set_color(const dml::ElementStack& ancestors, TableCell* cell, TextRun* run, std::string color) {
  // Effects are tested before the fill because an effect list can sit inside tcPr, where
  // in_cell_fill_context is true as well; with the tests swapped, a shadow's colour would paint
  // the cell. set_alpha and modify_color keep the same order so that all three reach the same
  // target.
  if (ancestors.has("outerShdw")) {
    if (cell && cell->outer_shadow) cell->outer_shadow->color = std::move(color);
  } else if (ancestors.has("glow")) {
    if (cell && cell->glow) cell->glow->color = std::move(color);
  } else if (in_cell_fill_context(ancestors)) {
    // The paint starts opaque. An alpha child is read after its colour element and lowers the
    // opacity then, so a new colour also drops the opacity of the one before it.
    if (cell) cell->fill = solid_paint(std::move(color), 1);
  } else if (run && is_run_text_color_context(ancestors)) {
    run->fill = solid_paint(std::move(color), 1);
  }
}

void set_alpha(const dml::ElementStack& ancestors, TableCell* cell, TextRun* run, double v) {
  if (ancestors.has("outerShdw")) {
    if (cell && cell->outer_shadow) cell->outer_shadow->opacity = dml::clamp_opacity(v);
  } else if (ancestors.has("glow")) {
    if (cell && cell->glow) cell->glow->opacity = dml::clamp_opacity(v);
  } else if (in_cell_fill_context(ancestors)) {
    if (cell && cell->fill) set_paint_opacity(*cell->fill, v);
  } else if (run && is_run_text_color_context(ancestors)) {
    set_paint_opacity(run->fill, v);
  }
}

// Colour transforms apply to the colour that the same context last set, as they do in
// shape fills (a lumMod under a cell's schemeClr darkens the cell).
void modify_color(const dml::ElementStack& ancestors, TableCell* cell, TextRun* run, std::string_view name,
                  std::int64_t val) {
  auto on_paint = [&](Paint& paint) {
    // Only a solid paint has a single colour to transform; any other kind, PaintNone included, is
    // left unchanged.
    if (auto* solid = std::get_if<PaintSolid>(&paint))
      dml::apply_color_modifier({&solid->color, &solid->opacity}, name, val);
  };
  if (ancestors.has("outerShdw")) {
    if (cell && cell->outer_shadow)
      dml::apply_color_modifier({&cell->outer_shadow->color, &cell->outer_shadow->opacity}, name, val);
  } else if (ancestors.has("glow")) {
    if (cell && cell->glow) dml::apply_color_modifier({&cell->glow->color, &cell->glow->opacity}, name, val);
  } else if (in_cell_fill_context(ancestors)) {
    if (cell && cell->fill) on_paint(*cell->fill);
  } else if (run && is_run_text_color_context(ancestors)) {
    on_paint(run->fill);
  }
}

// The state of one table pass.
class TableReader {
 public:
  TableReader(std::uint64_t slide_number, const PresentationTheme& theme)
      : slide_number_(slide_number), theme_(theme) {}
  // Reads one whole document. The tables and the element stack are not cleared between calls, so a
  // reader serves a single run.
  Result<FramePassOutput> run(std::string_view xml, std::uint64_t budget);

 private:
  void start_tag(const xml::XmlTag& tag, std::string_view name);
  void empty_tag(const xml::XmlTag& tag, std::string_view name);
  void end_tag(std::string_view name);
  void line_break();
  void property(const xml::XmlTag& tag, std::string_view name) {
    // Parts that are not open go in as null, which is how the shared property reader knows what an
    // element may apply to.
    read_table_property_element(tag, name, stack_, theme_, frame_ ? &*frame_ : nullptr, cell_ ? &*cell_ : nullptr,
                                paragraph_ ? &*paragraph_ : nullptr, run_ ? &*run_ : nullptr);
  }

  std::uint64_t slide_number_;
  const PresentationTheme& theme_;
  // Names of the open elements. A start tag is handled before its own name is pushed, so lookups
  // made there see ancestors only.
  dml::ElementStack stack_;
  // This and the four optionals below hold a value while their part is being built. Each end tag
  // moves its part into the enclosing one, which keeps document order, and then resets it.
  std::optional<SlideTable> frame_;
  std::optional<TableRow> row_;
  std::optional<TableCell> cell_;
  std::optional<TableParagraph> paragraph_;
  std::optional<TextRun> run_;
  // Characters of the open text element, gathered over several events because an entity reference
  // splits the text.
  std::string pending_;
  std::vector<SlideTable> tables_;
};

void TableReader::start_tag(const xml::XmlTag& tag, std::string_view name) {
  if (name == "graphicFrame") {
    frame_ = SlideTable{};
  } else if (name == "tbl") {
    // Marks the frame as worth keeping: rows are accepted only after this, and a frame that ends
    // without the mark is dropped.
    if (frame_) frame_->has_table = true;
  } else if (name == "tr") {
    if (frame_ && frame_->has_table) {
      row_ = TableRow{};
      row_->height = emu(std::max<std::int64_t>(int_attr(tag, "h"), 0));
    }
  } else if (name == "tc") {
    if (row_) {
      cell_ = TableCell{};
      read_cell_attributes(tag, *cell_);
    }
  } else if (name == "p") {
    // The new paragraph is built only inside a cell's text body, so a `p` elsewhere on the slide,
    // as in an ordinary shape, is ignored.
    if (cell_ && stack_.has("txBody")) paragraph_ = TableParagraph{};
  } else if (name == "r" || name == "fld") {
    if (paragraph_ && stack_.has("txBody")) {
      // A run still open here holds the line feed of a br between two runs; replacing it
      // would lose the break.
      if (run_) paragraph_->runs.push_back(std::move(*run_));
      run_ = new_table_text_run(theme_.minor_font);
    }
  } else if (name == "t") {
    if (paragraph_) pending_.clear();
  } else if (name == "br" && paragraph_) {
    // Presentation editors write a break with its run properties inside, as
    // <a:br><a:rPr/></a:br>; it breaks the line as the empty form does.
    line_break();
  } else {
    property(tag, name);
  }
}

void TableReader::line_break() {
  // The end of a run resets run_, so a break after it opens a run of its own: A, br, B gives the
  // runs "A", "\n" and "B". Consecutive breaks share one run, and properties inside the break
  // style it.
  if (!run_) run_ = new_table_text_run(theme_.minor_font);
  run_->text += '\n';
}

void TableReader::empty_tag(const xml::XmlTag& tag, std::string_view name) {
  // An empty element is never pushed on the stack, as no end event will come to pop it.
  if (name == "br" && paragraph_) {
    line_break();
    return;
  }
  property(tag, name);
}

void TableReader::end_tag(std::string_view name) {
  if (name == "graphicFrame") {
    if (frame_ && frame_->has_table) tables_.push_back(std::move(*frame_));
    frame_.reset();
  } else if (name == "tr") {
    if (row_ && frame_) frame_->rows.push_back(std::move(*row_));
    row_.reset();
  } else if (name == "tc") {
    if (cell_ && row_) row_->cells.push_back(std::move(*cell_));
    cell_.reset();
  } else if (name == "p") {
    // A run can still be open here, after a closing break or after text that had no run element
    // around it. It must be stored before the paragraph is moved into the cell.
    if (run_ && paragraph_) paragraph_->runs.push_back(std::move(*run_));
    run_.reset();
    if (paragraph_ && cell_) cell_->paragraphs.push_back(std::move(*paragraph_));
    paragraph_.reset();
  } else if (name == "r" || name == "fld") {
    if (run_ && paragraph_) paragraph_->runs.push_back(std::move(*run_));
    run_.reset();
  } else if (name == "t") {
    // Text outside a paragraph has no place to go; a run opened for it would carry it into
    // the next paragraph.
    if (paragraph_) {
      if (!run_) run_ = new_table_text_run(theme_.minor_font);
      // Text is appended, not assigned, so several text elements in one run join up.
      run_->text += pending_;
    }
    pending_.clear();
  }
}

Result<FramePassOutput> TableReader::run(std::string_view xml, std::uint64_t budget) {
  xml::XmlReader reader(xml);
  for (std::uint64_t events = 0;;) {
    // The check comes before each read and the end of the document counts as an event, so ten
    // events and the end need a budget of 11. A budget of 0 fails at once.
    if (events >= budget) {
      return ConvertError::limit("slide table frames exceed " + std::to_string(budget) + " XML events");
    }
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    switch (event.kind) {
      case xml::XmlEventKind::Start: {
        const std::string_view name = event.tag.local_name();
        // The handler runs before the push so that the element is not taken for its own ancestor.
        // Its children then find it on the stack, as a shadow's colour must.
        start_tag(event.tag, name);
        stack_.push(name);
        break;
      }
      case xml::XmlEventKind::Empty: empty_tag(event.tag, event.tag.local_name()); break;
      case xml::XmlEventKind::End:
        end_tag(event.tag.local_name());
        stack_.pop();
        break;
      case xml::XmlEventKind::Text:
        // Only characters directly inside a text element count; the white space between other
        // elements is skipped.
        if (stack_.top() == "t") {
          if (auto fault = utf8_error_text(event.content))
            return ConvertError::invalid("invalid PPTX table text: " + *fault);
          pending_.append(event.content);
        }
        break;
      case xml::XmlEventKind::Reference:
        if (stack_.top() == "t") {
          LQ_ASSIGN_OR_RETURN(const std::string text, xml::resolve_entity_ref(event.content, "PPTX table text"));
          pending_ += text;
        }
        break;
      case xml::XmlEventKind::Eof: {
        FramePassOutput out;
        draw_slide_tables(tables_, slide_number_, theme_, out);
        out.warnings = dedup_strings(std::move(out.warnings));
        return out;
      }
      default: break;
    }
  }
}

}  // namespace

bool parse_on_off(const std::optional<std::string>& text) {
  // The comparison is exact and case-sensitive: "True" or "yes" is false, and so is an absent
  // attribute.
  return text && (*text == "true" || *text == "on" || *text == "1");
}

bool in_cell_fill_context(const dml::ElementStack& a) {
  // The border lines inside tcPr carry fills of their own; without these exclusions a border's
  // colour would become the cell's fill.
  return a.has("tcPr") && !a.has("lnL") && !a.has("lnR") && !a.has("lnT") && !a.has("lnB") && !a.has("lnTlToBr") &&
         !a.has("lnBlToTr");
}

TextRun new_table_text_run(std::string family) {
  TextRun run;
  run.font_family = std::move(family);
  run.font_size = 12;
  // PaintNone stands until a colour is read inside the run's properties, so colour modifiers have
  // nothing to change before that.
  run.fill = PaintNone{};
  return run;
}

void read_table_property_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& ancestors,
                                 const PresentationTheme& theme, SlideTable* frame, TableCell* cell,
                                 TableParagraph* paragraph, TextRun* run) {
  // Anything beneath these elements is skipped, so a colour or effect stored there cannot replace
  // the visible one.
  if (ancestors.has("hiddenEffects") || ancestors.has("hiddenFill") || ancestors.has("hiddenLine")) return;
  if (name == "srgbClr" || name == "schemeClr") {
    const std::string val = xml::attr_local(tag, "val").value_or("");
    set_color(ancestors, cell, run,
              name == "srgbClr" ? xml::attr_hex_color(val, "#000000") : dml::resolve_scheme_color(theme.colors, val));
    return;
  }
  if (name == "alpha") {
    // Opacity is in thousandths of a percent: 40000 gives 0.4, and an absent value gives 1.
    const double v = static_cast<double>(xml::attr_i64(xml::attr_local(tag, "val"), 100000)) / 100000.0;
    set_alpha(ancestors, cell, run, v);
    return;
  }
  if (dml::is_color_modifier_name(name)) {
    modify_color(ancestors, cell, run, name, int_attr(tag, "val"));
    return;
  }
  if (frame) {
    // A picture inside the frame has its own cNvPr, whose name must not replace the frame's.
    if (name == "cNvPr" && !ancestors.has("pic")) {
      frame->name = xml::attr_local(tag, "name").value_or("");
      return;
    }
    if (name == "xfrm") {
      // Rotation is in 60000ths of a degree, so 5400000 is 90.
      frame->rotation = static_cast<double>(int_attr(tag, "rot")) / 60000.0;
      return;
    }
    if (name == "off" && ancestors.has("xfrm")) {
      frame->x = emu(int_attr(tag, "x"));
      frame->y = emu(int_attr(tag, "y"));
      return;
    }
    // Extension-list entries are named `ext` too; without the xfrm test they would reset the
    // frame's size to 0.
    if (name == "ext" && ancestors.has("xfrm")) {
      frame->cx = emu(std::max<std::int64_t>(int_attr(tag, "cx"), 0));
      frame->cy = emu(std::max<std::int64_t>(int_attr(tag, "cy"), 0));
      return;
    }
    if (name == "tblPr") {
      frame->first_row = parse_on_off(xml::attr_local(tag, "firstRow"));
      frame->band_row = parse_on_off(xml::attr_local(tag, "bandRow"));
      return;
    }
    if (name == "gridCol") {
      // A column with no width still adds an entry of 0, so positions in the list keep matching
      // the grid.
      frame->grid_column_widths.push_back(emu(std::max<std::int64_t>(int_attr(tag, "w"), 0)));
      return;
    }
  }
  if (cell) {
    if (name == "noFill" && in_cell_fill_context(ancestors)) {
      // An explicit noFill stores a paint of no colour, which keeps it distinct from a cell whose
      // fill was never given.
      cell->fill = Paint(PaintNone{});
      return;
    }
    if (name == "outerShdw" && ancestors.has("effectLst")) {
      // The shadow has to exist before its children are read, because set_color and set_alpha only
      // change one that is already there. The same holds for the glow.
      cell->outer_shadow = dml::read_outer_shadow(tag).shadow;
      return;
    }
    if (name == "glow" && ancestors.has("effectLst")) {
      cell->glow = dml::read_glow(tag);
      return;
    }
    if (!paragraph && read_cell_element(tag, name, ancestors, *cell)) return;
  }
  if (paragraph && name == "pPr") {
    const auto algn = xml::attr_local(tag, "algn");
    // Absent and unlisted values, such as justified text, fall to left.
    paragraph->alignment = algn == "r"     ? CellAlignment::Right
                           : algn == "ctr" ? CellAlignment::Centre
                                           : CellAlignment::Left;
    paragraph->level = static_cast<std::uint64_t>(std::max<std::int64_t>(int_attr(tag, "lvl"), 0));
    return;
  }
  if (run) {
    // endParaRPr normally finds no open run and does nothing; after a closing break it styles the
    // run that holds the line feed.
    if (name == "rPr" || name == "endParaRPr") {
      if (const auto sz = xml::attr_local(tag, "sz")) {
        const auto v = parse_f64_text(*sz);
        // Sizes are in hundredths of a point: 1800 gives 18. Unreadable text gives 12, the size a
        // new run starts with.
        run->font_size = v ? *v / 100.0 : 12.0;
      }
      if (const auto b = xml::attr_local(tag, "b")) run->bold = parse_on_off(b);
      if (const auto i = xml::attr_local(tag, "i")) run->italic = parse_on_off(i);
    } else if (name == "latin" || name == "ea" || name == "cs") {
      // The Latin typeface names the font; an East Asian or complex-script one stands in only
      // while the run still has the body font it started with.
      const auto typeface = xml::attr_local(tag, "typeface");
      if (typeface && !typeface->empty() && (name == "latin" || run->font_family == theme.minor_font))
        run->font_family = typeface_font_family(tag, *typeface, theme);
    }
  }
}

Result<FramePassOutput> render_slide_tables(std::string_view slide_xml, std::uint64_t slide_number,
                                            const PresentationTheme& theme, std::uint64_t event_budget) {
  // A slide that never mentions a table returns empty output without being parsed, so neither the
  // event budget nor an XML error can fail it here.
  if (!xml_mentions_element(slide_xml, "tbl")) return FramePassOutput{};
  TableReader reader(slide_number, theme);
  return reader.run(slide_xml, event_budget);
}

}  // namespace lq::pptx
