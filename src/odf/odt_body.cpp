// The text document's body walk: the event loop, paragraphs, headings, lists, spans and
// text runs, and the nested paragraph contexts of notes, annotations and text boxes.
#include <algorithm>
#include <string>

#include "base/text_utf8.hpp"
#include "odf/odt_walk.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

// No attribute gives no style, which is not an error. The length is tested here, before the name
// is used for a lookup.
Result<std::optional<std::string>> read_style_name(const xml::XmlTag& tag) {
  std::optional<std::string> value = xml::attr_local(tag, "style-name");
  if (value && value->size() > kMaxOdtIdentifierBytes) {
    return ConvertError::limit(odf_limit_text("ODT style identifier exceeds ", kMaxOdtIdentifierBytes, " bytes"));
  }
  return value;
}

std::optional<std::uint8_t> parse_outline_level(std::string_view text) {
  const std::optional<std::uint64_t> value = parse_odf_u64(text);
  // Above 255 the cast would wrap, turning 256 into 0, so such a level counts as unreadable and
  // the caller keeps its default.
  if (!value || *value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

StyledRun run_of(const OdtTextProps& props, std::string_view text) {
  StyledRun run;
  run.font_size = props.font_size;
  run.font_family = props.font_family;
  run.fill = props.color;
  run.bold = props.bold;
  run.italic = props.italic;
  run.text = text;
  return run;
}

// Has to compare the same properties that run_of copies. One left out here would let append_text
// join two texts that should look different.
bool same_props(const StyledRun& run, const OdtTextProps& props) {
  return run.font_size == props.font_size && run.font_family == props.font_family && run.fill == props.color &&
         run.bold == props.bold && run.italic == props.italic;
}

// Tells flush_paragraph whether a paragraph needs rich text. A property added to run_of has to be
// added here as well, or a run that sets it alone is put out as plain text.
bool run_has_props(const StyledRun& run) {
  return run.font_size || run.font_family || run.fill || run.bold || run.italic;
}

bool is_blank(std::string_view text) { return trim_unicode_white_space(text).empty(); }

// The elements of a master page that hold its headers or its footers (all pages, left
// pages, first page).
bool is_master_part(std::string_view local, OdtWalkPart part) {
  if (part == OdtWalkPart::Headers) return local == "header" || local == "header-left" || local == "header-first";
  return local == "footer" || local == "footer-left" || local == "footer-first";
}

// Elements whose paragraphs are read in a context of their own, so that the paragraph that
// holds them keeps its text and goes on after them.
bool opens_nested_context(std::string_view local) {
  return local == "note" || local == "annotation" || local == "text-box" || local == "custom-shape";
}

}  // namespace

Result<OdtBody> walk_odt_body(std::string_view content, std::uint64_t max_events, const OpcPackage* package,
                              const OdtStyleSheet& sheet, bool legacy_body, OdtWalkPart part) {
  OdtBodyWalker walker(content, max_events, package, sheet, legacy_body, part);
  return walker.run();
}

Result<OdtBody> OdtBodyWalker::run() {
  // These two come from the style sheet as a whole, so they are given before the body is read and
  // do not depend on the styles the body uses.
  if (sheet_.has_unrendered_character_props)
    out_.warnings.emplace_back("some ODT character style properties are not rendered");
  if (sheet_.has_paragraph_layout_props) {
    out_.warnings.emplace_back("ODT paragraph spacing/alignment style properties are approximated");
  }
  xml::XmlReader reader(content_);
  std::uint64_t events = 0;
  while (true) {
    if (events >= max_events_) {
      return ConvertError::limit(odf_limit_text("ODT content.xml exceeds ", max_events_, " parser events"));
    }
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    // The bytes of the current event in the content: an event at offset 100 with 7 raw bytes runs
    // from 100 to 107. They are set before the handlers run.
    event_begin_ = event.offset;
    event_end_ = event.offset + event.raw.size();
    switch (event.kind) {
      // Start and end tags are handled outside the body too, since on_start finds the body by its
      // parent and the stack must be complete. An empty element cannot open the body, so outside
      // it is passed over.
      case xml::XmlEventKind::Start: LQ_TRY(on_start(event.tag, false)); break;
      case xml::XmlEventKind::Empty:
        if (in_body_) LQ_TRY(on_start(event.tag, true));
        break;
      case xml::XmlEventKind::End: LQ_TRY(on_end(event.tag.local_name())); break;
      case xml::XmlEventKind::Text:
      case xml::XmlEventKind::CData:
        if (in_body_) LQ_TRY(on_text(event_text(event)));
        break;
      case xml::XmlEventKind::Reference:
        // The same places that drop plain text in on_text, binary data and page fields, drop
        // references here.
        if (in_body_ && binary_data_open_ == 0 && field_depth_ == 0) {
          LQ_ASSIGN_OR_RETURN(const std::string text, xml::resolve_entity_ref(event.content, "ODT text"));
          LQ_TRY(body_text(text));
        }
        break;
      case xml::XmlEventKind::DocType:
        return ConvertError::invalid("OpenDocument content must not contain a document type declaration");
      case xml::XmlEventKind::Eof:
        if (image_) return ConvertError::invalid("incomplete OpenDocument image element");
        if (paragraph_ || cell_ || row_ || table_) {
          return ConvertError::invalid("incomplete OpenDocument content XML structure");
        }
        // Blocks of notes and text boxes still waiting for a paragraph to follow are put at the
        // end rather than lost.
        for (DocumentBlock& block : nested_blocks_) out_.blocks.push_back(std::move(block));
        return std::move(out_);
      default: break;
    }
  }
}

// First sees whether the element opens the part being read, then offers it to the object and page
// shape handlers, and then acts on its name. An element those handlers take is still pushed, so
// that its end tag finds its name on the stack.
Status OdtBodyWalker::on_start(const xml::XmlTag& tag, bool empty) {
  const std::string_view local = tag.local_name();
  if (part_ != OdtWalkPart::Body) {
    // A master page's header for every page is drawn on every page; its left-page and
    // first-page variants stand in for it only where it has none.
    const bool variant = local.ends_with("-left") || local.ends_with("-first");
    if (!empty && !master_part_done_ && !stack_.empty() && stack_.back() == "master-page" &&
        is_master_part(local, part_) && !(variant && every_page_part_seen_) &&
        xml::attr_local(tag, "display").value_or(std::string()) != "false") {
      in_body_ = true;
      // The element is not pushed yet, so the depth is one more than the stack: on_end compares it
      // with the stack while the header or footer is still on it, and stops reading there.
      master_part_depth_ = stack_.size() + 1;
      master_part_seen_ = true;
      if (!variant) every_page_part_seen_ = true;
    }
  } else if (!empty &&
             ((local == "text" && !stack_.empty() && stack_.back() == "body") || (legacy_body_ && local == "body"))) {
    in_body_ = true;
  }
  if (in_body_) {
    LQ_ASSIGN_OR_RETURN(const bool object, object_start(tag, local, empty));
    if (object) return empty ? ok_status() : push_element(local);
  }
  if (in_body_ && !forms_open_) {
    // A frame or shape anchored to a page leaves the flow; its text goes with it.
    LQ_ASSIGN_OR_RETURN(const bool page_shape, page_shape_start(tag, local, empty));
    if (page_shape) return empty ? ok_status() : push_element(local);
    page_shape_child(tag, local, empty);
  }
  if (in_body_) {
    if (forms_open_) {
      LQ_TRY(form_element_start(tag, local, empty));
    } else if (local == "forms") {
      if (!empty) {
        forms_open_ = true;
        // Taken before the push, unlike the depths with + 1 in this method, so on_end adds the
        // one: forms opened at size 3 end at size 4.
        forms_depth_ = stack_.size();
      }
    } else if (local == "control") {
      LQ_TRY(place_form_control(tag));
    } else if (local == "h" || local == "p") {
      if (!empty) LQ_TRY(begin_paragraph(tag, local == "h"));
    } else if (local == "list") {
      if (!empty) {
        if (list_depth_ < UINT64_MAX) ++list_depth_;
        LQ_TRY(list_start(tag));
      }
    } else if (local == "list-item" || local == "list-header") {
      if (!empty) LQ_TRY(list_item_start(tag, local == "list-header"));
    } else if (local == "note-citation") {
      // The citation mark stands in the citing paragraph and before the note's own text.
      if (!empty && !nested_.empty() && citation_depth_ == 0) {
        // The first citation inside a note sets the depth, and body_text then sends the text to
        // both places until the element at that depth ends.
        citation_depth_ = stack_.size() + 1;
        note_label_.clear();
      }
    } else if ((local == "page-number" || local == "page-count") && part_ != OdtWalkPart::Body && field_depth_ == 0) {
      // A header's or footer's page fields show the number of the page they are drawn on
      // (or the count of pages), not the value the file stored when it was saved.
      LQ_TRY(append_text(local == "page-number" ? kOdtPageNumberField : kOdtPageCountField));
      // Until the element at this depth ends, on_text drops the stored page number, as the field
      // mark has already taken its place.
      if (!empty) field_depth_ = stack_.size() + 1;
    } else if (local == "span") {
      if (!empty) LQ_TRY(begin_span(tag));
    } else if (local == "number") {
      // The number is already written out in the heading's text, so flush_paragraph leaves the
      // counted label off. Otherwise it would show twice.
      if (paragraph_) paragraph_->has_number = true;
    } else if (local == "s") {
      if (empty) {
        LQ_ASSIGN_OR_RETURN(const std::uint64_t count, read_repeat_count(tag, "c"));
        LQ_TRY(append_text(std::string(count, ' ')));
      }
    } else if (local == "tab") {
      if (empty) LQ_TRY(append_text("\t"));
    } else if (local == "line-break") {
      if (empty) LQ_TRY(append_text("\n"));
    } else if (local == "frame") {
      if (!empty) frame_start(tag);
    } else if (local == "image") {
      // Pictures of headers and footers are left out: they would repeat on every page.
      if (part_ == OdtWalkPart::Body) LQ_TRY(image_start(tag, empty));
    } else if (local == "binary-data") {
      if (image_) {
        image_->has_binary_data = true;
        // Starts with an empty buffer, which the text inside the element fills through
        // binary_data_text.
        image_->binary_data.emplace();
      }
    } else if (local == "table" || local == "table-row" || local == "table-cell" || local == "covered-table-cell" ||
               local == "table-header-rows" || local == "table-column") {
      LQ_TRY(table_start(tag, local, empty));
    } else if (!empty && opens_nested_context(local)) {
      // Puts the open paragraph aside before the first paragraph inside is read, as
      // begin_paragraph would otherwise replace it.
      begin_nested();
    }
  }
  if (empty) return ok_status();
  return push_element(local);
}

// Called for elements with an end tag alone, as empty ones have nothing to pop. The count of open
// binary data is kept here so that elements taken by the object or page shape handlers are counted
// too.
Status OdtBodyWalker::push_element(std::string_view local) {
  if (stack_.size() >= kMaxOdfDepth) {
    return ConvertError::limit(odf_limit_text("ODT XML nesting exceeds ", kMaxOdfDepth, " elements"));
  }
  stack_.push_back(local);
  if (local == "binary-data") ++binary_data_open_;
  return ok_status();
}

// Runs while the ending element is still on the stack, so a depth equal to the stack's size means
// this very element. The branches go from the most enclosing state to the plain elements, and the
// name is checked and popped last.
Status OdtBodyWalker::on_end(std::string_view local) {
  if (part_ != OdtWalkPart::Body) {
    if (master_part_depth_ != 0 && stack_.size() == master_part_depth_) {
      // The paragraph has to be flushed before reading stops, or text still open when the header
      // ends would be lost.
      flush_paragraph();
      in_body_ = false;
      master_part_depth_ = 0;
    } else if (local == "master-page" && master_part_seen_) {
      // The first master page that held a header or footer of the wanted kind settles it; those of
      // later master pages are not read.
      master_part_done_ = true;
    }
  }
  LQ_ASSIGN_OR_RETURN(const bool object, object_end());
  if (object) {
    // An object's own elements, or its end, read by object_end.
  } else if (page_shape_ && stack_.size() == page_shape_->depth) {
    if (local == "frame" && !frames_.empty()) {
      // A page shape that is a frame ends in this branch and does not reach the frame branch
      // below, so its entries are taken off here.
      frame_names_.pop_back();
      frames_.pop_back();
    }
    page_shape_end();
  } else if (!in_body_) {
    // Outside the body (or the headers or footers) read, elements only nest: a flat file's
    // master pages, read for its headers, hold tables of their own.
  } else if (forms_open_) {
    if (local == "forms" && stack_.size() == forms_depth_ + 1) {
      forms_open_ = false;
    } else {
      LQ_TRY(form_element_end(local));
    }
  } else if (local == "h" || local == "p") {
    flush_paragraph();
  } else if (local == "list") {
    if (list_depth_ > 0) --list_depth_;
    list_end();
  } else if (local == "list-item" || local == "list-header") {
    if (!list_items_.empty()) list_items_.pop_back();
  } else if (local == "note-citation") {
    if (citation_depth_ == stack_.size()) citation_depth_ = 0;
  } else if (local == "span") {
    end_span();
  } else if ((local == "page-number" || local == "page-count") && field_depth_ == stack_.size()) {
    field_depth_ = 0;
  } else if ((local == "text" && stack_.size() > 1 && stack_[stack_.size() - 2] == "body") ||
             (legacy_body_ && local == "body")) {
    if (in_body_) {
      // A paragraph restarted after a picture that nothing followed is not a paragraph.
      if (paragraph_ && paragraph_->reopened && paragraph_->runs.empty()) paragraph_.reset();
      in_body_ = false;
    }
  } else if (local == "frame") {
    if (!frame_names_.empty()) frame_names_.pop_back();
    if (!frames_.empty()) frames_.pop_back();
  } else if (local == "image") {
    if (part_ == OdtWalkPart::Body) LQ_TRY(image_end());
  } else if (local == "table" || local == "table-row" || local == "table-cell" || local == "covered-table-cell" ||
             local == "table-header-rows") {
    LQ_TRY(table_end(local));
  } else if (opens_nested_context(local) && !nested_.empty()) {
    end_nested();
  }
  // Checked after the handlers have run. That does no harm to the result, since a mismatch ends
  // the whole walk with an error.
  if (stack_.empty() || stack_.back() != local) {
    return ConvertError::invalid("mismatched OpenDocument XML end tag '" + utf8_lossy(local) + "'");
  }
  if (local == "binary-data" && binary_data_open_ > 0) --binary_data_open_;
  if (page_group_depth_ == stack_.size()) page_group_depth_ = 0;
  stack_.pop_back();
  return ok_status();
}

Status OdtBodyWalker::on_text(std::string_view text) {
  if (binary_data_open_ > 0) return binary_data_text(text);
  if (field_depth_ != 0) return ok_status();
  // The white space a flat file indents a frame's children with is no text of the paragraph
  // that holds the frame.
  if (!stack_.empty() && (stack_.back() == "frame" || stack_.back() == "image" || stack_.back() == "object")) {
    return ok_status();
  }
  // Line feeds, returns and tabs in character data are white space as a space is (text:tab
  // and text:line-break are the document's own tabs and breaks).
  if (text.find_first_of("\n\r\t") == std::string_view::npos) return body_text(text);
  // The text is copied just when there is something to replace. One character takes the place of
  // one, so "a\nb" becomes "a b" and the length stays the same.
  std::string spaced(text);
  for (char& c : spaced) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return body_text(spaced);
}

Status OdtBodyWalker::body_text(std::string_view text) {
  if (object_) {
    // Of the text inside an object, the description alone is kept. A piece that would pass the
    // limit is dropped whole, while a shorter one after it may still fit.
    if (object_->description && object_->text.size() + text.size() <= kMaxOdtAltTextBytes) object_->text += text;
    return ok_status();
  }
  if (citation_depth_ == 0 || nested_.empty()) return append_text(text);
  // A note's citation: its text goes to the paragraph that holds the note, and is kept as
  // the mark of the note's first paragraph.
  std::swap(paragraph_, nested_.back().paragraph);
  const Status status = append_text(text);
  // The second swap comes before the status is looked at, so that an error cannot leave the note's
  // paragraph and the citing one exchanged. During the append, paragraph_ is the citing paragraph,
  // so the mark takes the style in force there.
  std::swap(paragraph_, nested_.back().paragraph);
  LQ_TRY(status);
  if (note_label_.size() + text.size() <= kMaxOdtIdentifierBytes) note_label_ += text;
  return ok_status();
}

// Labels are put into the text without going through append_text, so they are counted here toward
// the same limit.
Status OdtBodyWalker::count_label_bytes(std::string_view label) {
  text_bytes_ = text_bytes_ > UINT64_MAX - label.size() ? UINT64_MAX : text_bytes_ + label.size();
  if (text_bytes_ > kMaxOdtTextBytes) {
    return ConvertError::limit(odf_limit_text("ODT rendered text exceeds ", kMaxOdtTextBytes, " bytes"));
  }
  return ok_status();
}

// The switch, not the text, decides whether the warning is given. begin_paragraph and begin_span
// share one switch for missing styles, so whichever meets the case first sets the wording.
void OdtBodyWalker::record_once(bool& switch_on, std::string_view text) {
  if (switch_on) return;
  switch_on = true;
  push_unique_warning(out_.warnings, text);
}

Status OdtBodyWalker::begin_paragraph(const xml::XmlTag& tag, bool heading) {
  std::uint8_t level = 1;
  std::string label;
  if (heading) {
    std::size_t outline_level = 1;
    if (const auto text = xml::attr_local(tag, "outline-level")) {
      const std::optional<std::uint8_t> parsed = parse_outline_level(*text);
      if (parsed && *parsed > 0) {
        // Two limits apply to one number. The heading block goes no deeper than 6, while the
        // numbering follows the written level down to kOdtOutlineLevels. A missing, unreadable or
        // zero level leaves both at 1.
        level = *parsed > 6 ? 6 : *parsed;
        outline_level = std::min<std::size_t>(*parsed, kOdtOutlineLevels);
      }
    }
    LQ_ASSIGN_OR_RETURN(label, count_heading(tag, outline_level));
  }
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> style, read_style_name(tag));
  if (!out_.paragraph_seen) {
    out_.paragraph_seen = true;
    out_.first_paragraph_style = style;
  }
  ResolvedProps resolved = resolve_paragraph_style(sheet_, style);
  if (resolved.fallback) {
    record_once(
        style_fallback_warned_,
        "some ODT paragraph styles were missing or had cyclic/deep inheritance; default text properties were used");
  }
  OdtParagraphBuilder builder;
  // In a note, annotation or text box, only lists opened there make list items.
  const std::uint64_t outer_lists = nested_.empty() ? 0 : nested_.back().list_depth;
  builder.kind = heading ? OdtParagraphKind::Heading
                         : (list_depth_ > outer_lists ? OdtParagraphKind::ListItem : OdtParagraphKind::Paragraph);
  if (builder.kind == OdtParagraphKind::ListItem) {
    LQ_ASSIGN_OR_RETURN(builder.marker, next_list_marker(style));
    // The bullet or number is set off from the item's text, as every other reader's is.
    if (!builder.marker.empty() && builder.marker.back() != ' ') builder.marker += ' ';
  }
  // The mark goes to the first paragraph of the note that is not a heading: a citation "1" gives
  // the label "1 ". It is cleared at once so that the note's next paragraphs go without.
  if (!heading && !nested_.empty() && !note_label_.empty()) {
    label = note_label_ + ' ';
    note_label_.clear();
    LQ_TRY(count_label_bytes(label));
  }
  builder.level = level;
  builder.label = std::move(label);
  // The base stays as the paragraph's style gives it, and end_span returns to it; the current
  // properties change with the spans. The copy has to come before the move on the next line.
  builder.base_props = resolved.props;
  builder.current_props = std::move(resolved.props);
  paragraph_ = std::move(builder);
  spans_.clear();
  return ok_status();
}

Result<std::string> OdtBodyWalker::count_heading(const xml::XmlTag& tag, std::size_t outline_level) {
  // A list header heading stands outside the numbering.
  if (xml::attr_local(tag, "is-list-header").value_or(std::string()) == "true") return std::string();
  std::uint64_t& count = outline_counts_[outline_level - 1];
  // Zero stands for a level not counted yet, which begins at its start value. With starts of 1,
  // headings of levels 1, 2, 2, 1, 2 give the counts 1, 1, 2, 2, 1.
  count = count == 0 ? sheet_.outline[outline_level - 1].start : (count < UINT64_MAX ? count + 1 : count);
  if (xml::attr_local(tag, "restart-numbering").value_or(std::string()) == "true") {
    if (const auto start = xml::attr_local(tag, "start-value")) {
      if (const std::optional<std::uint64_t> value = parse_odf_u64(*start)) count = *value;
    }
  }
  // The level counts from 1 and the array from 0, so index outline_level is the level just below
  // this one. Setting the deeper levels to zero makes them begin anew under this heading.
  for (std::size_t deeper = outline_level; deeper < kOdtOutlineLevels; ++deeper) outline_counts_[deeper] = 0;
  std::string label = outline_label(sheet_, outline_counts_, outline_level);
  LQ_TRY(count_label_bytes(label));
  return label;
}

// Opens a span by laying its style over the properties in force, so an italic span inside a bold
// one is both. The result is stacked rather than the span's own style, which lets end_span go back
// one step without resolving anything again.
Status OdtBodyWalker::begin_span(const xml::XmlTag& tag) {
  if (!paragraph_) return ok_status();
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> style, read_style_name(tag));
  const ResolvedProps resolved = resolve_text_style(sheet_, style);
  if (resolved.fallback) {
    record_once(
        style_fallback_warned_,
        "some ODT character styles were missing or had cyclic/deep inheritance; inherited text properties were used");
  }
  merge_text_props(paragraph_->current_props, resolved.props);
  spans_.push_back(paragraph_->current_props);
  return ok_status();
}

void OdtBodyWalker::end_span() {
  if (!paragraph_ || spans_.empty()) return;
  spans_.pop_back();
  // With the last span gone the paragraph's own style is in force again; otherwise that of the
  // span around it.
  paragraph_->current_props = spans_.empty() ? paragraph_->base_props : spans_.back();
}

// Adds text to the open paragraph, or to the open cell when there is no paragraph or to_paragraph
// is false. With neither open the text is dropped, though it has been counted toward the text
// limit.
Status OdtBodyWalker::append_text(std::string_view text, bool to_paragraph) {
  if (text.empty()) return ok_status();
  text_bytes_ = text_bytes_ > UINT64_MAX - text.size() ? UINT64_MAX : text_bytes_ + text.size();
  if (text_bytes_ > kMaxOdtTextBytes) {
    return ConvertError::limit(odf_limit_text("ODT rendered text exceeds ", kMaxOdtTextBytes, " bytes"));
  }
  if (!paragraph_ || !to_paragraph) {
    if (cell_) *cell_ += text;
    return ok_status();
  }
  std::vector<StyledRun>& runs = paragraph_->runs;
  // Text in the same style joins the last run, so text cut up by references or by spans that
  // change nothing makes one run. The run limit therefore counts changes of style, not events.
  if (!runs.empty() && same_props(runs.back(), paragraph_->current_props)) {
    runs.back().text += text;
    return ok_status();
  }
  if (style_runs_ < UINT64_MAX) ++style_runs_;
  if (style_runs_ > kMaxOdtStyleRuns) {
    return ConvertError::limit(odf_limit_text("ODT text exceeds ", kMaxOdtStyleRuns, " style runs"));
  }
  runs.push_back(run_of(paragraph_->current_props, text));
  return ok_status();
}

// The innermost holder takes the block: a page shape first, then the list that waits for the
// paragraph around a note, and last the document.
void OdtBodyWalker::emit_block(DocumentBlock block) {
  if (page_shape_) {
    page_shape_->shape.blocks.push_back(std::move(block));
  } else if (!nested_.empty()) {
    nested_blocks_.push_back(std::move(block));
  } else {
    out_.blocks.push_back(std::move(block));
  }
}

void OdtBodyWalker::flush_paragraph() {
  if (!paragraph_) return;
  OdtParagraphBuilder para = std::move(*paragraph_);
  // Moving out of the optional leaves it set, so this reset is what ends the paragraph. Flushing
  // again after it does nothing.
  paragraph_.reset();
  spans_.clear();
  std::vector<StyledRun>& runs = para.runs;
  std::size_t first = 0;
  while (first < runs.size() && is_blank(runs[first].text)) ++first;
  std::size_t last = runs.size();
  while (last > first && is_blank(runs[last - 1].text)) --last;
  std::vector<StyledRun> kept(std::make_move_iterator(runs.begin() + static_cast<std::ptrdiff_t>(first)),
                              std::make_move_iterator(runs.begin() + static_cast<std::ptrdiff_t>(last)));
  std::string joined;
  // The label is added after the blank runs are dropped, so an empty heading does not come out as
  // a bare number, though it has still been counted.
  if (!kept.empty() && !para.label.empty() && !para.has_number) kept.front().text.insert(0, para.label);
  if (!kept.empty()) {
    kept.front().text = std::string(trim_start_unicode_white_space(kept.front().text));
    const std::string_view back = kept.back().text;
    std::size_t keep = back.size();
    // Trailing white space of the last run: trim the whole text and keep its end position.
    const std::string_view trimmed = trim_unicode_white_space(back);
    // Finds where the trimmed text ends inside the run: for " end  " it starts at 1 and is 3 long,
    // so 4 bytes are kept. The leading space stays, as it may part this run from the one before.
    if (!trimmed.empty()) keep = static_cast<std::size_t>(trimmed.data() - back.data()) + trimmed.size();
    kept.back().text.resize(keep);
    for (const StyledRun& run : kept) joined += run.text;
  }
  // True for a paragraph outside notes and text boxes that has their blocks waiting. A paragraph
  // inside one leaves them for the paragraph around it.
  const bool has_nested = nested_.empty() && !nested_blocks_.empty();
  if (!joined.empty()) {
    bool styled = para.base_props.any_set();
    for (const StyledRun& run : kept) styled = styled || run_has_props(run);
    if (cell_) {
      // Paragraphs of one cell are joined by line feeds, and their style is dropped with a warning
      // given once.
      if (!cell_->empty()) *cell_ += '\n';
      *cell_ += joined;
      // The cell's type is its first paragraph's style (a span inside it is not the cell's).
      if (!cell_type_ && !kept.empty()) cell_type_ = run_of(para.base_props, {});
      if (styled)
        record_once(cell_styles_warned_, "ODT rich text styles inside table cells are flattened to plain text");
    } else if (!styled) {
      if (para.kind == OdtParagraphKind::Heading) {
        emit_block(DocumentBlock{DocumentBlock::Heading{std::move(joined), para.level}});
      } else if (para.kind == OdtParagraphKind::ListItem) {
        emit_block(DocumentBlock{DocumentBlock::ListItem{std::move(para.marker), std::move(joined)}});
      } else {
        emit_block(DocumentBlock{DocumentBlock::Paragraph{std::move(joined)}});
      }
    } else {
      DocumentBlock::RichText rich;
      rich.runs = std::move(kept);
      rich.face_widths = true;
      rich.space_before = para.base_props.space_before;
      rich.space_after = para.base_props.space_after;
      if (para.kind == OdtParagraphKind::Heading) {
        rich.kind.v = RichTextKind::Heading{para.level};
      } else if (para.kind == OdtParagraphKind::ListItem) {
        rich.kind.v = RichTextKind::ListItem{std::move(para.marker)};
      }
      emit_block(DocumentBlock{std::move(rich)});
    }
  }
  // The waiting blocks follow the paragraph that held the note or text box, and they are put out
  // even when that paragraph turned out empty.
  if (has_nested) {
    for (DocumentBlock& block : nested_blocks_) out_.blocks.push_back(std::move(block));
    nested_blocks_.clear();
  }
}

void OdtBodyWalker::begin_nested() {
  // Saves the paragraph, its spans and the list depth as one entry, so notes and text boxes can
  // stand inside each other. The resets below are needed because a moved-from optional stays set.
  nested_.push_back(OdtNestedContext{std::move(paragraph_), std::move(spans_), list_depth_});
  paragraph_.reset();
  spans_.clear();
}

void OdtBodyWalker::end_nested() {
  // Flushed while the context is still on nested_, so the last block joins the waiting ones rather
  // than going straight to the document ahead of the paragraph around it.
  flush_paragraph();
  // A mark that no paragraph of the note took is dropped here, or it would label the next note's
  // text.
  note_label_.clear();
  OdtNestedContext context = std::move(nested_.back());
  nested_.pop_back();
  paragraph_ = std::move(context.paragraph);
  spans_ = std::move(context.spans);
  // A note outside any paragraph shows its text where it stands.
  if (nested_.empty() && !paragraph_ && !nested_blocks_.empty()) {
    for (DocumentBlock& block : nested_blocks_) out_.blocks.push_back(std::move(block));
    nested_blocks_.clear();
  }
}

}  // namespace lq::odf
