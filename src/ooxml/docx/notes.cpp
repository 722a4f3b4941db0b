// word/footnotes.xml, word/endnotes.xml and word/comments.xml: note id -> paragraphs. Note
// paragraphs take their paragraph style (the default one when they name none); their runs
// take their character styles (the default one likewise), lines and capitals and a few
// direct properties. Hidden runs are left out.

#include "base/text_utf8.hpp"
#include "ooxml/docx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::docx {

namespace {

// Turns the XML of a notes part into a map from note id to paragraphs of styled runs, and reads a
// few document settings with a similar event loop. parse_docx_notes feeds reader events to
// NoteParser, which holds the half-built note, paragraph, run and text between events. Closing a
// run moves it into the paragraph, closing a paragraph moves it into the note, and the note's end
// tag stores the list under its id. Element names go on the stack after their start is handled, so
// a handler sees the ancestors, not the element itself.
struct NoteParser {
  const DocxStyles& styles;
  std::optional<std::string> note_id;
  std::vector<DocxParagraph> paragraphs;
  std::optional<DocxParagraph> paragraph;
  std::optional<TextRun> run;
  std::string text;
  NameStack stack;
  NoteMap result;
  // The open run's lines and capitals, from its character style and its own properties.
  StyleProps decoration;
  // The open paragraph's style.
  std::string style_id;

  // Serves text, breaks and tabs that arrive with no run open: they get a run from the document
  // defaults, not from the paragraph's style.
  TextRun& open_run() {
    if (!run) run = run_from_defaults(styles);
    return *run;
  }

  // Unclosed runs and paragraphs are kept, not dropped: what was read stays in the note.
  void close_run() {
    if (!run) return;
    // The styles or the run's own vanish can hide it. The whole run is then thrown away, and the
    // decoration is reset so that it does not carry over to the next run.
    if (decoration.hidden.value_or(false)) {
      decoration = StyleProps();
      run.reset();
      return;
    }
    map_symbol_run(*run);
    run->font_family = docx_font_list(run->font_family, &styles);
    std::vector<TextRun> pieces;
    // The run may come back as several pieces, and underline and strike are put on each of them.
    // With no paragraph open the pieces have nowhere to go and are dropped.
    apply_docx_caps(decoration, *run, pieces);
    for (TextRun& piece : pieces) {
      wrap_decoration(piece.text, decoration.underline.value_or(kUnderlineNone),
                      decoration.strike.value_or(kStrikeNone));
      if (paragraph) paragraph->runs.push_back(std::move(piece));
    }
    decoration = StyleProps();
    run.reset();
  }

  // A note run starts from its paragraph's style; its character style (a link's, say, else
  // the default one) applies as it does in the body, and its own properties over that.
  void start_run(std::string_view character_style) {
    close_run();
    // Run and decoration are both rebuilt from style_id, so pStyle has to be read before the
    // paragraph's first run; a later change does not reach runs already started.
    run = resolve_run_style(styles, style_id, StyleProps());
    decoration = resolve_style_props(styles, style_id);
    if (!character_style.empty()) {
      apply_run_style(*run, style_chain_props(styles, character_style));
      merge_style_props(decoration, style_chain_props(styles, character_style));
    }
  }

  void start_paragraph() {
    close_paragraph();
    paragraph = DocxParagraph();
    style_id = styles.default_paragraph_style;
  }

  // With no paragraph open this does nothing, so the paragraph's end, the next paragraph's start
  // and the note's end can all call it. The run is closed while the paragraph still exists,
  // because its pieces are appended there.
  void close_paragraph() {
    if (!paragraph) return;
    close_run();
    paragraph->props = resolve_style_props(styles, style_id);
    paragraph->style_id = style_id;
    paragraphs.push_back(std::move(*paragraph));
    paragraph.reset();
  }

  // Takes a property element that came as a start tag or as an empty one. Properties other than
  // pStyle need an open run, so those of the paragraph mark, which sit in pPr ahead of the runs,
  // change nothing.
  void apply_note_run_property(const xml::XmlTag& tag, std::string_view name) {
    if (name == "pStyle" && paragraph && stack.holds("pPr")) {
      style_id = xml::attr_local(tag, "val").value_or("");
      return;
    }
    if (!run) return;
    if (name == "b") {
      run->bold = read_on_off_val(tag);
    } else if (name == "i") {
      run->italic = read_on_off_val(tag);
    } else if (name == "sz") {
      // Plain values count half-points: 18 gives 9 points. A value that cannot be read gives 9
      // points as well.
      if (stack.holds("rPr"))
        run->font_size = font_size_attr(tag).value_or(9);
    } else if (name == "color") {
      const auto val = xml::attr_local(tag, "val");
      // With "auto" the colour that came from the styles stays.
      if (val && *val != "auto") run->fill = solid_paint(xml::attr_hex_color(*val, "#000000"), 1);
    } else if (name == "rStyle") {
      if (const auto id = xml::attr_local(tag, "val")) {
        // start_run closes the current run, so the text is taken out first and put back
        // afterwards; otherwise it would become a run of its own. The new run is built from the
        // paragraph's style and the named one, which replaces the default character style instead
        // of adding to it.
        std::string text = std::move(run->text);
        start_run(*id);
        run->text = std::move(text);
      }
    } else if (name == "u" || name == "strike" || name == "dstrike" || name == "caps" || name == "smallCaps" ||
               name == "vanish") {
      if (stack.holds("rPr")) read_run_decoration(tag, name, decoration);
    } else if (name == "rFonts") {
      apply_run_fonts(*run, tag, &styles.theme_fonts);
    } else if (name == "vertAlign") {
      apply_vert_align(*run, xml::attr_local(tag, "val").value_or(""));
    }
  }
};

// "0" passes, "-1" and text that is no whole number do not. A refused id leaves note_id unset, and
// the content of that note is then skipped.
bool note_id_ok(const std::string& id) {
  const auto value = xml::parse_decimal_i64(id);
  return value && *value >= 0;
}

}  // namespace

Result<NoteMap> parse_docx_notes(std::span<const std::uint8_t> bytes, std::string_view element,
                                 const DocxStyles& styles, std::uint64_t max_events) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  xml::XmlReader reader(input);
  NoteParser p{styles, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  std::uint64_t events = 0;
  for (;;) {
    // The end-of-file event counts too: a part that yields ten events in all passes with a limit
    // of 10 and fails with 9.
    if (++events > max_events) {
      return ConvertError::limit("DOCX " + std::string(element) + "s.xml event limit exceeded");
    }
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Start: {
        const std::string_view name = event.tag.local_name();
        if (name == element) {
          auto id = xml::attr_local(event, "id");
          if (id && note_id_ok(*id)) {
            p.note_id = std::move(*id);
            p.paragraphs.clear();
            p.paragraph.reset();
            p.run.reset();
          }
        } else if (p.note_id) {
          if (name == "t") {
            p.text.clear();
          } else if (name == "r") {
            p.start_run(styles.default_character_style);
          } else if (name == "p") {
            p.start_paragraph();
          } else {
            p.apply_note_run_property(event.tag, name);
          }
        }
        p.stack.push(name);
        break;
      }
      case xml::XmlEventKind::End: {
        const std::string_view name = xml::local_name(event.tag.name);
        if (p.note_id) {
          if (name == "p") {
            p.close_paragraph();
          } else if (name == "r") {
            p.close_run();
          } else if (name == "t") {
            // Text and entity references arrive as separate events, so they are gathered in p.text
            // and joined to the run once the element ends.
            p.open_run().text += p.text;
            p.text.clear();
          } else if (name == element) {
            // A paragraph still open is closed first, so that its runs are in the list when the
            // list is stored. A repeated id replaces the earlier note.
            p.close_paragraph();
            p.result.insert_or_assign(*p.note_id, std::move(p.paragraphs));
            p.paragraphs.clear();
            p.note_id.reset();
            p.run.reset();
          }
        }
        p.stack.pop();
        break;
      }
      // Empty elements are not pushed on the stack, as no end event follows to pop them.
      case xml::XmlEventKind::Empty: {
        if (!p.note_id) break;
        const std::string_view name = event.tag.local_name();
        if (name == "br") {
          p.open_run().text += '\n';
        } else if (name == "tab") {
          p.open_run().text += '\t';
        } else {
          p.apply_note_run_property(event.tag, name);
        }
        break;
      }
      case xml::XmlEventKind::Text:
        if (p.note_id && p.stack.top() == "t") {
          if (auto fault = utf8_error_text(event.content)) {
            return ConvertError::invalid("invalid DOCX note text: " + *fault);
          }
          p.text += event.content;
        }
        break;
      case xml::XmlEventKind::Reference:
        if (p.note_id && p.stack.top() == "t") {
          LQ_ASSIGN_OR_RETURN(const std::string resolved, xml::resolve_entity_ref(event.content, "DOCX note text"));
          p.text += resolved;
        }
        break;
      case xml::XmlEventKind::Eof: return std::move(p.result);
      default: break;
    }
  }
}

// numFmt occurs under both kinds of note properties, so the ancestors on the stack decide which
// format it sets; elsewhere it is ignored.
void read_docx_setting(const xml::XmlTag& tag, std::string_view name, const NameStack& stack, DocxSettings& settings) {
  if (name == "numFmt") {
    const auto value = xml::attr_local(tag, "val");
    if (!value || value->empty()) return;
    if (stack.holds("endnotePr")) {
      settings.endnote_format = *value;
    } else if (stack.holds("footnotePr")) {
      settings.footnote_format = *value;
    }
  } else if (name == "doNotUseHTMLParagraphAutoSpacing") {
    // The setting is worded as a refusal, so its value is inverted: switched on, it turns off the
    // collapsing that parse_docx_settings starts with.
    settings.collapse_spacing = !read_on_off_val(tag);
  } else if (name == "defaultTabStop") {
    // A bare number is in twentieths of a point, so "720" and "36pt" both give 36 points. Zero,
    // negative and unreadable stops leave the default in place.
    const auto stop = length_attr(tag, "val", kTwipsPerPoint);
    if (stop && *stop > 0) settings.default_tab_stop = *stop;
  }
}

Result<DocxSettings> parse_docx_settings(std::span<const std::uint8_t> bytes, std::uint64_t max_events) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  xml::XmlReader reader(input);
  DocxSettings settings;
  settings.collapse_spacing = true;
  NameStack stack;
  std::uint64_t events = 0;
  for (;;) {
    if (++events > max_events) return ConvertError::limit("DOCX settings.xml event limit exceeded");
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Start:
        read_docx_setting(event.tag, event.tag.local_name(), stack, settings);
        stack.push(event.tag.local_name());
        break;
      case xml::XmlEventKind::Empty: read_docx_setting(event.tag, event.tag.local_name(), stack, settings); break;
      case xml::XmlEventKind::End: stack.pop(); break;
      case xml::XmlEventKind::Eof: return settings;
      default: break;
    }
  }
}

Result<NoteMap> parse_docx_footnotes(std::vector<std::uint8_t> xml, const DocxStyles& styles,
                                     std::uint64_t max_events) {
  return parse_docx_notes(xml, "footnote", styles, max_events);
}

Result<NoteMap> parse_docx_endnotes(std::vector<std::uint8_t> xml, const DocxStyles& styles, std::uint64_t max_events) {
  return parse_docx_notes(xml, "endnote", styles, max_events);
}

}  // namespace lq::docx
