// The WordprocessingML body reader: one forward pass over the pull parser's events that
// builds paragraphs, runs, fields, breaks, note references, AlternateContent choices and
// linear Office Math. Page numbers, page breaks and note references are left in the run
// text as marker sequences for the layout.

#include <algorithm>
#include <array>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/docx/body_state.hpp"
#include "xml/xml_attr.hpp"

namespace lq::docx {

namespace {

// Turns the pull reader's events into a DocxBody, with run() feeding each event to the handler for
// its kind. The handlers keep a stack of open element names, which tells apart elements that share
// a name in different contexts. Text gathers in buffers, then in the open run, then in the open
// paragraph, and a finished paragraph goes to the innermost text box, else the open table cell,
// else the body's blocks. Order matters throughout: a run is closed before its paragraph is
// finished, and a section is recorded after the paragraph that ends it, because sections are
// measured by the number of blocks so far.
constexpr std::array<std::string_view, 10> kLinearMathNames = {"m",    "acc",   "bar",    "box",    "func",
                                                               "nary", "eqArr", "limLow", "limUpp", "groupChr"};

// Whether one of the instruction's white-space separated words is exactly `word`.
bool names_field(std::string_view instruction, std::string_view word) {
  std::size_t i = 0;
  // The comparison is by whole word and case-sensitive: " NUMPAGES \* MERGEFORMAT " yields
  // "NUMPAGES", "\*" and "MERGEFORMAT", so a search for "PAGE" fails. Trailing white space leaves
  // an empty last word, which equals no non-empty `word`.
  while (i < instruction.size()) {
    while (i < instruction.size() && is_c_white_space(instruction[i])) ++i;
    std::size_t j = i;
    while (j < instruction.size() && !is_c_white_space(instruction[j])) ++j;
    if (instruction.substr(i, j - i) == word) return true;
    i = j;
  }
  return false;
}

// A choice of word-processing shapes, groups or drawings is read in full, so its fallback
// (a VML copy of the same shape or picture) is skipped.
bool requires_drawing(std::string_view required) {
  std::size_t i = 0;
  // One matching token is enough, so "w14 wps" gives true. Doubled separators produce an empty
  // token, which matches nothing and is stepped over.
  while (i < required.size()) {
    const auto end = required.find_first_of(" \t\r\n", i);
    const auto token = required.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    if (token == "wps" || token == "wpg" || token == "wp14") return true;
    if (end == std::string_view::npos) break;
    i = end + 1;
  }
  return false;
}

// The edges of "tblBorders", "tcBorders" and the cell margin lists.
bool is_table_edge_name(std::string_view name) {
  return name == "top" || name == "left" || name == "start" || name == "bottom" || name == "right" || name == "end" ||
         name == "insideH" || name == "insideV";
}

// VML elements that place or hold a picture (a v:shape is read with the text-box rules too).
bool is_vml_picture_name(std::string_view name) {
  return name == "imagedata" || name == "rect" || name == "roundrect" || name == "oval" || name == "group" ||
         name == "image";
}

// Neighbouring paragraphs of one style that set contextual spacing drop the spacing
// between them.
void link_contextual_spacing(DocxParagraph& previous, DocxParagraph& next) {
  // Each side drops only its own spacing, so if just the earlier paragraph sets the property, the
  // later one keeps its space before.
  if (previous.style_id != next.style_id) return;
  if (previous.props.contextual_spacing.value_or(false)) previous.drop_space_after = true;
  if (next.props.contextual_spacing.value_or(false)) next.drop_space_before = true;
}

// A w:br of a type: a page break, a column break, else a line break.
std::string_view break_text(std::string_view type) {
  if (type == "page") return kBreakMarker;
  if (type == "column") return kColumnMarker;
  return "\n";
}

}  // namespace

// The marker a field's result gives way to: the page number (PAGE), the document's page count
// (NUMPAGES) or the section's (SECTIONPAGES); nothing for a field whose cached result stands
// (hyperlink text, cross-references, dates).
std::string_view BodyParser::field_marker(std::string_view instruction) {
  // The order of these tests does not confuse the names, since names_field() matches whole words.
  // PAGE returns before counts_pages is touched; only the two totals set that flag.
  if (names_field(instruction, "PAGE")) return kPageMarker;
  const bool total = names_field(instruction, "NUMPAGES");
  if (!total && !names_field(instruction, "SECTIONPAGES")) return {};
  body_.counts_pages = true;
  return total ? kPageCountMarker : kSectionPagesMarker;
}

// Unlike start_paragraph(), this leaves pending_ and style_id_ as they are, and it finishes
// nothing. It gives text that arrives outside a paragraph somewhere to go.
DocxParagraph& BodyParser::ensure_paragraph() {
  if (!paragraph_) paragraph_ = DocxParagraph();
  return *paragraph_;
}

// A run opened here, for content that arrives with no run open, takes the document defaults alone.
// Its property bits are 0, as no style or direct property has set anything yet.
TextRun& BodyParser::open_run() {
  if (!run_) {
    run_ = run_from_defaults(ctx_.styles);
    run_set_ = 0;
  }
  return *run_;
}

// A run that ends early (a new run starts before it closed) keeps its text.
void BodyParser::close_run_into_paragraph() {
  if (!run_) return;
  // Hiddenness is judged only now, because a vanish property may come from a style or from the
  // run's own properties. The highlight, decoration and bits are reset along with the run so that
  // they cannot reach the next one.
  if (run_decoration_.hidden.value_or(false)) {
    // Hidden text is on no page.
    run_highlight_.reset();
    run_decoration_ = StyleProps();
    run_set_ = 0;
    run_.reset();
    return;
  }
  // Symbol mapping comes before the font family is replaced by a font list, while the run still
  // carries the family it was given.
  map_symbol_run(*run_);
  run_->font_family = docx_font_list(run_->font_family, &ctx_.styles);
  std::vector<TextRun> pieces;
  apply_docx_caps(run_decoration_, *run_, pieces);
  // Capitals can split one run into several pieces. Each piece gets its own decoration and
  // highlight wrapping, with the highlight outermost, and all of them share the run's property
  // bits.
  for (TextRun& piece : pieces) {
    wrap_decoration(piece.text, run_decoration_.underline.value_or(kUnderlineNone),
                    run_decoration_.strike.value_or(kStrikeNone));
    if (run_highlight_) wrap_highlight(piece.text, *run_highlight_);
    if (paragraph_) {
      paragraph_->runs.push_back(std::move(piece));
      // Keeps run_set parallel to runs. A run added elsewhere without an entry gets 0: with three
      // runs now and one entry, the resize makes two entries and the push below makes three.
      paragraph_->run_set.resize(paragraph_->runs.size() - 1, 0);
      paragraph_->run_set.push_back(run_set_);
    }
  }
  run_highlight_.reset();
  run_decoration_ = StyleProps();
  run_set_ = 0;
  run_.reset();
}

// Does nothing with the paragraph when none is open, but still records a pending section. The
// paragraph is moved out and paragraph_ cleared before it is placed, so a second call cannot add
// it twice.
void BodyParser::finish_paragraph() {
  if (paragraph_) {
    // The open run has to close first, since it is appended to paragraph_, which the next line
    // empties.
    close_run_into_paragraph();
    DocxParagraph paragraph = std::move(*paragraph_);
    paragraph_.reset();
    // A hidden paragraph mark removes the paragraph only if nothing else is in it. Hidden runs
    // have already been dropped, so a paragraph of hidden text alone also counts as empty here.
    const bool vanished = mark_hidden_ && paragraph.runs.empty() && paragraph.images.empty() &&
                          paragraph.charts.empty() && paragraph.text_boxes.empty();
    mark_hidden_ = false;
    if (vanished) {
      // The paragraph vanishes but the section it ends does not. The section closes at the present
      // block count, without a block for this paragraph.
      if (pending_section_) {
        push_docx_section(body_.sections, body_.blocks.size(), pending_section_->page,
                          std::move(pending_section_->refs));
        pending_section_.reset();
      }
      return;
    }
    // Properties are layered: the style's resolved values first, then the paragraph's own from
    // pending_. The bits below come from the style chain and pending_ alone, so document defaults
    // do not count as set.
    paragraph.props = resolve_style_props(ctx_.styles, style_id_);
    merge_style_props(paragraph.props, pending_);
    paragraph.paragraph_set =
        paragraph_property_bits(style_chain_props(ctx_.styles, style_id_)) | paragraph_property_bits(pending_);
    // The numbering level fills only the indents that neither the style nor the paragraph has set.
    // A hanging indent is a negative first-line indent, so a hanging value of 18 becomes -18.
    if (const NumberingLevel* level = lookup_numbering_level(ctx_.numbering, paragraph.num_id, paragraph.ilvl)) {
      if (!paragraph.props.indent_left) paragraph.props.indent_left = level->indent_left;
      if (!paragraph.props.indent_first_line && level->hanging) paragraph.props.indent_first_line = -*level->hanging;
    }
    paragraph.style_id = style_id_;
    if (!text_boxes_.empty()) {
      auto& paragraphs = text_boxes_.back().box.paragraphs;
      // Spacing is linked before the move, while both paragraphs can still be changed, and only
      // within one container.
      if (!paragraphs.empty()) link_contextual_spacing(paragraphs.back(), paragraph);
      paragraphs.push_back(std::move(paragraph));
    } else if (DocxTableCell* cell = open_cell()) {
      if (!cell->paragraphs.empty()) link_contextual_spacing(cell->paragraphs.back(), paragraph);
      cell->paragraphs.push_back(std::move(paragraph));
    } else {
      if (!body_.blocks.empty()) {
        // A block that is not a paragraph, such as a table, stands between its neighbours, so
        // their spacing is not linked across it.
        if (auto* previous = std::get_if<DocxParagraph>(&body_.blocks.back())) {
          link_contextual_spacing(*previous, paragraph);
        }
      }
      body_.blocks.emplace_back(std::move(paragraph));
    }
  }
  // This comes after the paragraph is stored so that the section's block count includes it: if the
  // paragraph became the fifth block, the section ends at 5.
  if (pending_section_) {
    push_docx_section(body_.sections, body_.blocks.size(), pending_section_->page, std::move(pending_section_->refs));
    pending_section_.reset();
  }
}

// A symbol character: the "char" attribute in hexadecimal, in the font that "font" names.
void BodyParser::append_symbol_char(const xml::XmlTag& tag) {
  const auto code = xml::attr_local(tag, "char");
  // Six hexadecimal digits at most keep the value within 0xFFFFFF, so the multiplication below
  // cannot overflow. "F0B7" runs through 15, 240 and 3851 to 61623.
  if (!code || code->empty() || code->size() > 6) return;
  char32_t value = 0;
  for (const char c : *code) {
    if (!is_ascii_hex_digit(c)) return;
    value = value * 16 + static_cast<char32_t>(ascii_hex_value(c));
  }
  // Control characters, values past the end of Unicode and surrogate halves add no text, since
  // they are unprintable or have no valid UTF-8 form.
  if (value < 0x20 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return;
  std::string text;
  append_utf8(text, value);
  const std::string font = xml::attr_local(tag, "font").value_or("Symbol");
  // A font that is not a symbol font is passed on as an empty name, while a missing "font"
  // attribute counts as Symbol.
  open_run().text += map_symbol_font_text(text, is_symbol_font(font) ? std::string_view(font) : std::string_view());
}

// Needs an open run, as run_ is dereferenced unchecked; style_run() creates it first. The run, its
// decoration and its property bits are updated together and must stay in step.
void BodyParser::apply_character_style(std::string_view style_id) {
  // Only what the character style and its ancestors set: the document defaults are already
  // under the paragraph style's properties.
  apply_run_style(*run_, style_chain_props(ctx_.styles, style_id));
  merge_style_props(run_decoration_, style_chain_props(ctx_.styles, style_id));
  run_set_ |= run_property_bits(style_chain_props(ctx_.styles, style_id));
}

// The marker joins the run that is open, or a new one with the document defaults, and the run is
// closed so that text that follows starts another.
void BodyParser::append_page_run_and_close(std::string_view marker) {
  open_run().text += marker;
  close_run_into_paragraph();
}

void BodyParser::start_paragraph() {
  // The previous paragraph must be finished before the resets below, because finishing reads its
  // pending_, style_id_ and mark_hidden_.
  finish_paragraph();
  paragraph_ = DocxParagraph();
  pending_ = StyleProps();
  // A paragraph that names no style takes the default paragraph style.
  style_id_ = ctx_.styles.default_paragraph_style;
  mark_hidden_ = false;
}

void BodyParser::start_run() {
  close_run_into_paragraph();
  style_run(ctx_.styles.default_character_style);
}

// The open run from its paragraph's style and the character style (none when empty).
void BodyParser::style_run(std::string_view character_style) {
  // Called when a run starts and again when its character style is named, so text already gathered
  // is carried over. Everything else restarts, including highlight and direct properties, so
  // direct properties have to follow rStyle to take effect.
  std::string text = run_ ? std::move(run_->text) : std::string();
  run_highlight_.reset();
  run_decoration_ = resolve_style_props(ctx_.styles, style_id_);
  run_ = resolve_run_style(ctx_.styles, style_id_, pending_);
  run_set_ = run_property_bits(style_chain_props(ctx_.styles, style_id_));
  run_->text = std::move(text);
  if (!character_style.empty()) apply_character_style(character_style);
  // Scripts are worked out from the unscaled size. At size 12 a "sub" run becomes 9 with its
  // baseline shifted by -2.4, and a "sup" run becomes 9 shifted by 4.2. When both names are open,
  // "sub" wins.
  const double size = run_->font_size;
  if (stack_.holds("sub")) {
    run_->font_size = size * 0.75;
    run_->baseline_shift += size * -0.2;
  } else if (stack_.holds("sup")) {
    run_->font_size = size * 0.75;
    run_->baseline_shift += size * 0.35;
  }
}

// Follows a field through begin, separate and end, which may sit in different runs, so its state
// lives in members and not in the run. The instruction is collected between begin and separate,
// and the cached result lies between separate and end.
void BodyParser::handle_fld_char(const xml::XmlTag& tag) {
  auto type = xml::attr_local(tag, "fldCharType");
  if (!type) type = xml::attr_local(tag, "type");
  if (!type) return;
  if (*type == "begin") {
    in_field_ = true;
    result_seen_ = false;
    instr_buffer_.clear();
  } else if (*type == "separate") {
    const std::string_view marker = in_field_ ? field_marker(instr_buffer_) : std::string_view();
    // An empty marker leaves page_field_ false, so the cached result of a field such as a
    // hyperlink is kept as text.
    page_field_ = !marker.empty();
    if (page_field_) open_run().text += marker;
    result_seen_ = true;
  } else if (*type == "end") {
    // A field with no separate mark has no cached result, so its marker is written at the end.
    // result_seen_ stops a field that had one from getting the marker twice.
    if (in_field_ && !result_seen_) open_run().text += field_marker(instr_buffer_);
    in_field_ = false;
    result_seen_ = false;
    page_field_ = false;
    instr_buffer_.clear();
  }
}

// Adds a finished run straight to the paragraph, past run_ and its decoration, styled by the
// paragraph alone. A run still open would land after this text, so it is meant for places between
// runs.
void BodyParser::append_literal_run(std::string_view text) {
  TextRun run = resolve_run_style(ctx_.styles, style_id_, pending_);
  run.text = std::string(text);
  run.font_family = docx_font_list(run.font_family, &ctx_.styles);
  DocxParagraph& paragraph = ensure_paragraph();
  paragraph.runs.push_back(std::move(run));
  paragraph.run_set.resize(paragraph.runs.size() - 1, 0);
  paragraph.run_set.push_back(run_property_bits(style_chain_props(ctx_.styles, style_id_)));
}

// Called with start true before the element is pushed and with false before it is popped. A
// fraction of a over b becomes "(a)/(b)": the numerator's end also opens the denominator's
// bracket, so the denominator's start adds nothing.
void BodyParser::math_punctuation(std::string_view name, bool start) {
  if (name == "d" && stack_.holds("oMath")) {
    append_literal_run(start ? "(" : ")");
  } else if (name == "rad" && stack_.holds("oMath")) {
    // The bytes are the UTF-8 form of the square root sign, so a radical over x reads as that sign
    // followed by "(x)".
    append_literal_run(start ? "\xE2\x88\x9A(" : ")");
  } else if (name == "num" && stack_.holds("f")) {
    append_literal_run(start ? "(" : ")/(");
  } else if (name == "den" && stack_.holds("f")) {
    if (!start) append_literal_run(")");
  }
}

void BodyParser::apply_docx_property_element(const xml::XmlTag& tag, std::string_view name) {
  const bool under_rpr = stack_.holds("rPr");
  if (name == "b" || name == "i" || name == "sz" || name == "color" || name == "vertAlign") {
    // Run properties also occur under a paragraph's pPr, where they describe the paragraph mark.
    // With no run open at that point, they are passed over here.
    if (!under_rpr || !run_) return;
    // The bits record that the run names a property, whatever its value: a "color" of "auto" sets
    // its bit but leaves the fill unchanged. vertAlign has no bit.
    run_set_ |= name == "b"       ? kRunSetBold
                : name == "i"     ? kRunSetItalic
                : name == "sz"    ? kRunSetSize
                : name == "color" ? kRunSetColor
                                  : 0;
    if (name == "b") {
      run_->bold = read_on_off_val(tag);
    } else if (name == "i") {
      run_->italic = read_on_off_val(tag);
    } else if (name == "sz") {
      run_->font_size = font_size_attr(tag).value_or(11);
    } else if (name == "color") {
      const auto val = xml::attr_local(tag, "val");
      if (val && *val != "auto") run_->fill = solid_paint(xml::attr_hex_color(*val, "#000000"), 1);
    } else {
      apply_vert_align(*run_, xml::attr_local(tag, "val").value_or(""));
    }
  } else if (name == "u" || name == "strike" || name == "dstrike" || name == "caps" || name == "smallCaps" ||
             name == "vanish") {
    // The same element means different things by place: under a run it decorates the run, while
    // vanish under pPr hides the paragraph mark and is used by finish_paragraph().
    if (under_rpr && run_ && !stack_.holds("pPr")) {
      read_run_decoration(tag, name, run_decoration_);
    } else if (name == "vanish" && under_rpr && stack_.holds("pPr")) {
      mark_hidden_ = read_on_off_val(tag);
    }
  } else if (name == "highlight") {
    if (under_rpr && run_ && !stack_.holds("pPr")) run_highlight_ = highlight_color_index(xml::attr_local(tag, "val").value_or(""));
  } else if (name == "rFonts") {
    if (run_) {
      apply_run_fonts(*run_, tag, &ctx_.styles.theme_fonts);
      run_set_ |= kRunSetFont;
    }
  } else if (name == "jc") {
    const auto val = xml::attr_local(tag, "val");
    if (val && (*val == "end" || *val == "right")) {
      pending_.alignment = ParaAlign::Right;
    } else if (val && *val == "center") {
      pending_.alignment = ParaAlign::Center;
    } else {
      // Every other value, including "both", "start" and a missing attribute, gives left
      // alignment.
      pending_.alignment = ParaAlign::Left;
    }
  } else if (name == "ind" || name == "spacing" || name == "contextualSpacing") {
    read_style_property(tag, name, stack_, pending_);
  } else if (name == "pStyle") {
    style_id_ = xml::attr_local(tag, "val").value_or("");
  } else if (name == "numId") {
    if (stack_.holds("numPr") && paragraph_) paragraph_->num_id = xml::attr_local(tag, "val").value_or("");
  } else if (name == "ilvl") {
    if (stack_.holds("numPr") && paragraph_) {
      const std::int64_t level = xml::attr_i64(xml::attr_local(tag, "val"), 0);
      // A missing, negative or zero level is the first one, 0, which also keeps a negative number
      // from turning into a huge unsigned value.
      paragraph_->ilvl = level < 1 ? 0 : static_cast<std::uint64_t>(level);
    }
  } else if (name == "numFmt" || name == "defaultTabStop") {
    if (stack_.holds("sectPr")) read_docx_setting(tag, name, stack_, body_.settings);
  } else if (name == "pageBreakBefore") {
    if (paragraph_) paragraph_->page_break_before = read_on_off_val(tag);
  } else if (name == "tcW" || name == "shd" || name == "gridSpan" || name == "gridCol" || name == "pgSz" ||
             name == "pgMar" || name == "vMerge" || name == "vAlign" || name == "tblStyle" || name == "tblLook" ||
             name == "tblHeader" || name == "tblW" || name == "tblInd" || name == "trHeight" ||
             is_table_edge_name(name)) {
    table_property(tag, name);
  } else if (name == "blip" || name == "docPr" || name == "extent" || name == "chart") {
    drawing_property(tag, name);
  }
}

void BodyParser::insert_note_marker(const xml::XmlTag& tag, std::string_view name) {
  const auto id = xml::attr_local(tag, "id");
  if (!id) return;
  const auto value = xml::parse_decimal_i64(*id);
  // The number is parsed only as a check; the marker carries the attribute's own text. Negative
  // and non-numeric ids leave no marker.
  if (!value || *value < 0) return;
  // Comments are a reviewer's notes beside the text, not part of the printed page.
  if (name == "commentReference") {
    // The notice is given once for the whole part, however many comments it refers to.
    if (!comments_noted_) body_.warnings.emplace_back(kCommentsNotice);
    comments_noted_ = true;
    return;
  }
  const char kind = name == "endnoteReference" ? 'E' : 'F';
  std::string& text = open_run().text;
  // The letter tells the two kinds of note apart: a footnote reference with id 3 puts "F3" between
  // the open and close markers, an endnote reference "E3".
  text += kNoteOpen;
  text += kind;
  text += *id;
  text += kNoteClose;
}

bool BodyParser::fallback_skipped() const {
  // Only the innermost AlternateContent is asked, since each nesting level keeps its own flag for
  // whether its drawing choice was taken.
  return !alternate_content_.empty() && alternate_content_.back() && stack_.holds("Fallback");
}

Status BodyParser::on_start(const xml::XmlTag& tag, std::string_view name) {
  // The new element is not on the stack yet, so holds() asks about its ancestors here and in the
  // handlers called below.
  if ((stack_.holds("oMathPara") || stack_.holds("oMath")) &&
      std::find(kLinearMathNames.begin(), kLinearMathNames.end(), name) != kLinearMathNames.end()) {
    body_.warnings.push_back("DOCX OMML element " + std::string(name) + " is rendered as linear text");
  }
  read_section_reference(tag, name);
  if (name == "Choice") {
    const auto required = xml::attr_local(tag, "Requires");
    // The flag is set while the Choice is being entered, before its sibling Fallback arrives, so
    // the order of the two in the document matters.
    if (required && requires_drawing(*required) && !alternate_content_.empty()) alternate_content_.back() = true;
  } else if (name == "AlternateContent") {
    alternate_content_.push_back(false);
  }
  // Fallback is tested by name as well because it is not on the stack when it starts. It is pushed
  // even though it is skipped, so that on_end() has a name to pop.
  if (!alternate_content_.empty() && alternate_content_.back() && (name == "Fallback" || stack_.holds("Fallback"))) {
    stack_.push(name);
    return ok_status();
  }
  if (name == "p") {
    start_paragraph();
  } else if (name == "r") {
    start_run();
  } else if (name == "t") {
    // Clearing at the start also discards text from a skipped Fallback, which on_text() gathers
    // but on_end() does not flush.
    t_buffer_.clear();
  } else if (name == "br") {
    const auto type = xml::attr_local(tag, "type");
    open_run().text += break_text(type ? std::string_view(*type) : std::string_view());
  } else if (name == "footnoteReference" || name == "endnoteReference" || name == "commentReference") {
    insert_note_marker(tag, name);
  } else if (name == "fldChar") {
    handle_fld_char(tag);
  } else if (name == "instrText") {
    instr_buffer_.clear();
  } else if (name == "fldSimple") {
    const auto instr = xml::attr_local(tag, "instr");
    if (const std::string_view marker = instr ? field_marker(*instr) : std::string_view(); !marker.empty()) {
      // The marker is written before the child runs arrive. The flags set after it mark the field
      // as showing its result, so the cached text in those runs can be held back until on_end()
      // clears them.
      append_page_run_and_close(marker);
      in_field_ = true;
      result_seen_ = true;
      page_field_ = true;
    }
  } else if (name == "rStyle") {
    // A run that names no character style takes the default one; one that names its own
    // is styled again from its paragraph's style.
    if (run_) {
      if (const auto val = xml::attr_local(tag, "val")) style_run(*val);
    }
  } else if (name == "d" || name == "num" || name == "rad" || name == "den") {
    math_punctuation(name, true);
  } else if (name == "AlternateContent" || name == "Choice" || name == "Fallback") {
  } else if (name == "tbl" || name == "tr" || name == "tc") {
    table_start(name);
  } else if (name == "drawing" || name == "pict" || name == "inline" || name == "anchor" || name == "positionH" ||
             name == "positionV" || name == "posOffset" || name == "wsp" || name == "shape" || name == "ln" ||
             name == "noFill" || name == "srgbClr" || name == "prstClr" || name == "schemeClr" || name == "lnRef" ||
             name == "txbxContent" || name == "align" || name == "wrapTopAndBottom" || name == "bodyPr" ||
             name == "spAutoFit" || name == "textbox" || name == "sizeRelH" || name == "pctWidth") {
    drawing_start(tag, name);
    // A VML shape may be both a text box and a picture holder, so it goes through both readers.
    if (name == "shape") vml_picture_start(tag, name);
  } else if (is_vml_picture_name(name) && (stack_.holds("pict") || stack_.holds("object"))) {
    vml_picture_start(tag, name);
  } else {
    apply_docx_property_element(tag, name);
  }
  // Pushed after handling, while on_end() pops after handling. A start handler therefore sees only
  // ancestors, and an end handler still sees its own element.
  stack_.push(name);
  return ok_status();
}

Status BodyParser::on_empty(const xml::XmlTag& tag, std::string_view name) {
  read_section_reference(tag, name);
  // A self-closing element gets no end event and is not pushed, so this method must do the work of
  // both start and end, and the stack is left alone.
  if (fallback_skipped()) return ok_status();
  if (name == "p") {
    // An empty paragraph written as one tag is a paragraph all the same: one empty line.
    start_paragraph();
    finish_paragraph();
    return ok_status();
  }
  if (name == "sym") {
    append_symbol_char(tag);
  } else if (name == "tab") {
    // Tab stop definitions (pPr/tabs/tab) are not text.
    if (!stack_.holds("tabs")) {
      // A tab in a run is a character; one inside a "tabs" list is a stop definition, kept only
      // when it belongs to the paragraph's own properties.
      open_run().text += '\t';
    } else if (stack_.holds("pPr") && !stack_.holds("rPr")) {
      read_style_property(tag, name, stack_, pending_);
    }
  } else if (name == "ptab") {
    const std::string alignment = xml::attr_local(tag, "alignment").value_or("left");
    const std::string leader = xml::attr_local(tag, "leader").value_or("none");
    // Alignment and leader are passed as small codes, with unknown words falling back to 0:
    // "right" with "dot" gives 2 and 1.
    append_positional_tab(open_run().text, alignment == "center" ? 1 : alignment == "right" ? 2 : 0,
                          leader == "dot"          ? 1
                          : leader == "hyphen"     ? 2
                          : leader == "underscore" ? 3
                          : leader == "middleDot"  ? 4
                                                   : 0);
  } else if (name == "br") {
    const auto type = xml::attr_local(tag, "type");
    open_run().text += break_text(type ? std::string_view(*type) : std::string_view());
  } else if (name == "footnoteReference" || name == "endnoteReference" || name == "commentReference") {
    insert_note_marker(tag, name);
  } else if (name == "fldChar") {
    handle_fld_char(tag);
  } else if (name == "fldSimple") {
    const auto instr = xml::attr_local(tag, "instr");
    if (const std::string_view marker = instr ? field_marker(*instr) : std::string_view(); !marker.empty()) {
      // No child runs can follow, so the field flags that on_start() sets to hide a cached result
      // are not needed.
      append_page_run_and_close(marker);
    }
  } else if (name == "rStyle") {
    // A run that names no character style takes the default one; one that names its own
    // is styled again from its paragraph's style.
    if (run_) {
      if (const auto val = xml::attr_local(tag, "val")) style_run(*val);
    }
  } else if (name == "extent" || name == "docPr" || name == "blip" || name == "ln" || name == "noFill" ||
             name == "srgbClr" || name == "prstClr" || name == "schemeClr" || name == "lnRef" || name == "chart" ||
             name == "wrapTopAndBottom" || name == "bodyPr" || name == "spAutoFit") {
    drawing_start(tag, name);
  } else if ((is_vml_picture_name(name) || name == "shape") && (stack_.holds("pict") || stack_.holds("object"))) {
    vml_picture_start(tag, name);
  } else {
    apply_docx_property_element(tag, name);
  }
  return ok_status();
}

Status BodyParser::on_end(std::string_view name) {
  // A skipped element did nothing at its start, so only its name is popped. For the Fallback
  // itself this still holds, because its name stays on the stack until this pop.
  if (fallback_skipped()) {
    stack_.pop();
    return ok_status();
  }
  if (name == "p") {
    finish_paragraph();
  } else if (name == "r") {
    close_run_into_paragraph();
  } else if (name == "t") {
    // Text reaches the run only here, once the whole element has been read. With no run open,
    // open_run() supplies one.
    if (!hiding_field_result()) open_run().text += t_buffer_;
    t_buffer_.clear();
  } else if (name == "fldSimple") {
    in_field_ = false;
    result_seen_ = false;
    page_field_ = false;
  } else if (name == "d" || name == "num" || name == "rad" || name == "den") {
    math_punctuation(name, false);
  } else if (name == "tbl" || name == "tr" || name == "tc") {
    table_end(name);
  } else if (name == "sectPr") {
    section_end();
  } else if (name == "posOffset") {
    end_pos_offset();
  } else if (name == "align" && (stack_.holds("positionH") || stack_.holds("positionV"))) {
    end_align();
  } else if (name == "pctWidth" && stack_.holds("sizeRelH")) {
    end_width_share();
  } else if (name == "txbxContent") {
    end_text_box();
  } else if (name == "drawing" || name == "pict" || name == "object") {
    LQ_TRY(finish_drawing());
  }
  // Drops the flag pushed at the matching start, so an enclosing AlternateContent becomes the
  // innermost again.
  if (name == "AlternateContent" && !alternate_content_.empty()) alternate_content_.pop_back();
  stack_.pop();
  return ok_status();
}

Status BodyParser::on_text(std::string_view text) {
  // Only the direct parent decides where text goes, so white space between other elements is
  // ignored.
  const std::string_view top = stack_.top();
  std::string* target = nullptr;
  std::string_view label;
  if (top == "t") {
    if (hiding_field_result()) return ok_status();
    target = &t_buffer_;
    label = "invalid DOCX text: ";
  } else if (top == "instrText") {
    target = &instr_buffer_;
    label = "invalid DOCX field instruction: ";
  } else if (top == "posOffset" || (top == "align" && (stack_.holds("positionH") || stack_.holds("positionV"))) ||
             (top == "pctWidth" && stack_.holds("sizeRelH"))) {
    target = &pos_buffer_;
    label = "invalid DOCX drawing position: ";
  } else {
    return ok_status();
  }
  // Invalid UTF-8 ends the whole parse with an error. Valid text is appended, not assigned,
  // because one element's text can arrive in several events.
  if (auto fault = utf8_error_text(text)) return ConvertError::invalid(std::string(label) + *fault);
  *target += text;
  return ok_status();
}

Status BodyParser::on_reference(std::string_view name) {
  const std::string_view top = stack_.top();
  if (top == "t") {
    // The reference is resolved before the field check, so one that cannot be resolved is an error
    // even in a hidden result. "AT&amp;T" is built up in the buffer as "AT", "&" and "T".
    LQ_ASSIGN_OR_RETURN(const std::string text, xml::resolve_entity_ref(name, "DOCX text"));
    if (!hiding_field_result()) t_buffer_ += text;
  } else if (top == "instrText") {
    LQ_ASSIGN_OR_RETURN(const std::string text, xml::resolve_entity_ref(name, "DOCX field instruction"));
    instr_buffer_ += text;
  }
  return ok_status();
}

// Records still open at the end of the part keep what they hold: text boxes go to their
// paragraph, the paragraph to its container, open tables to the body.
void BodyParser::finish_at_end_of_input() {
  while (!text_boxes_.empty()) end_text_box();
  if (paragraph_ || run_) {
    // close_run_into_paragraph() stores text only when a paragraph is open, so a lone run gets one
    // here to keep its text.
    if (run_ && !paragraph_) paragraph_ = DocxParagraph();
    finish_paragraph();
  }
  // Open tables are closed before the sections below are measured, so that their blocks are
  // counted.
  close_open_tables();
  // finish_paragraph() records a pending section itself; this covers input that ends with no
  // paragraph or run open.
  if (pending_section_) {
    push_docx_section(body_.sections, body_.blocks.size(), pending_section_->page, std::move(pending_section_->refs));
    pending_section_.reset();
  }
  // Blocks past the last section get a closing one with the current page setup: with six blocks
  // and a last section ending at 4, another is added ending at 6. An empty document also gets one,
  // which the access to back() below relies on.
  if (body_.sections.empty() || body_.sections.back().end_block < body_.blocks.size()) {
    push_docx_section(body_.sections, body_.blocks.size(), page_setup_, DocxSectionRefs());
  }
  body_.page = body_.sections.back().page;
}

Result<DocxBody> BodyParser::run(std::string_view input) {
  xml::XmlReader reader(input);
  std::uint64_t events = 0;
  for (;;) {
    // The budget bounds the work on a huge part. The end-of-input event counts too, so a part
    // needs one more than its other events.
    if (++events > ctx_.max_events) {
      return ConvertError::limit("document.xml exceeds " + std::to_string(ctx_.max_events) + " XML events");
    }
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Start: LQ_TRY(on_start(event.tag, event.tag.local_name())); break;
      case xml::XmlEventKind::End: LQ_TRY(on_end(xml::local_name(event.tag.name))); break;
      case xml::XmlEventKind::Empty: LQ_TRY(on_empty(event.tag, event.tag.local_name())); break;
      case xml::XmlEventKind::Text: LQ_TRY(on_text(event.content)); break;
      case xml::XmlEventKind::Reference: LQ_TRY(on_reference(event.content)); break;
      case xml::XmlEventKind::Eof:
        // A part cut short is laid out as far as it was read, with a notice naming it.
        if (reader.depth() > 0) body_.warnings.push_back(xml::cut_xml_notice("part " + std::string(ctx_.part_name)));
        finish_at_end_of_input();
        // The body is moved out, so a parser serves for one input only.
        return std::move(body_);
      default: break;
    }
  }
}

Result<DocxBody> parse_docx_body(std::span<const std::uint8_t> xml, const DocxPartContext& context) {
  // A fresh parser for each part keeps field, style and table state from passing from one part to
  // another. The bytes are viewed in place, so `xml` must outlive the call to run().
  BodyParser parser(context);
  return parser.run(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()));
}

}  // namespace lq::docx
