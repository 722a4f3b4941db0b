// The HTML reader: a safe structural subset of HTML (headings, paragraphs, line breaks,
// lists, preformatted text, tables, rules, images embedded beforehand, inline SVG drawings and
// MathML formulas) read into the blocks of the block renderer. Scripts, styles, templates and
// the head are dropped; no CSS layout is applied and nothing is fetched.
#include <algorithm>

#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "blocks_html/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq {
namespace html {
namespace {

// HtmlEventReader::next completes this with the limit and " parser events".
constexpr std::string_view kEventLimitPrefix = "HTML document exceeds ";
// Put on parser errors by normalized_html_to_blocks and looked for by is_html_syntax_refusal, so
// it decides whether a page gets a second, repaired reading as well as what the message says.
constexpr std::string_view kMalformedPrefix = "malformed HTML document: ";
// 512 MiB, applied to the output of each normalization pass.
constexpr std::uint64_t kNotebookByteLimit = 536870912;

// Inline SVG is not skipped: it is read whole as a drawing (html_inline_markup.cpp).
bool is_skipped_element(std::string_view name) {
  // These names must raise the skip depth in on_start and lower it in on_end alike; a self-closed
  // one goes to on_empty and never touches the depth.
  return name == "head" || name == "style" || name == "script" || name == "noscript" || name == "template";
}

// The elements a document's head holds; any other start tag there begins the body.
bool is_head_content(std::string_view name) {
  static constexpr std::string_view kNames[] = {"base",   "basefont", "bgsound", "link",     "meta",    "noframes",
                                                "script", "style",    "title",   "template", "noscript"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Elements of phrasing content that hold icons in a line of text.
bool is_phrase_element(std::string_view name) {
  static constexpr std::string_view kNames[] = {"a",     "abbr", "b",     "button", "code",   "em",  "i",
                                                "label", "mark", "small", "span",   "strong", "sub", "sup"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Starts that turn the pending text into a paragraph and do nothing else. Lists, items, tables and
// rules flush as well, but in branches of their own in start_action, because they have further
// state to set.
bool is_flushing_start(std::string_view n) {
  static constexpr std::string_view kNames[] = {
      "p",          "div", "nav", "pre", "main", "aside", "figure", "footer", "header", "article", "section",
      "blockquote", "h1",  "h2",  "h3",  "h4",   "h5",    "h6",     "dd",     "dl",     "dt"};
  return std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames);
}

// Ends that flush what is still pending as a plain paragraph. Names such as p, pre, dt and the
// headings are absent because end_action takes their text itself, to choose the kind of block.
bool is_flushing_end(std::string_view n) {
  static constexpr std::string_view kNames[] = {"dl",      "div",        "nav",    "main",   "aside",
                                                "figure",  "figcaption", "footer", "header", "article",
                                                "section", "details",    "summary"};
  return std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames);
}

}  // namespace

// Empties the buffer and returns its text without outer white space, reusing the buffer's
// allocation. For "  ab " the kept part runs from 2 to 4: the string is cut to "  ab", then its
// first two characters are erased.
std::string take_trimmed(std::string& buffer) {
  const std::string_view kept = trim_unicode_white_space(buffer);
  // The view points into the buffer, so its offsets are taken before the move makes it unusable.
  const auto begin = static_cast<std::size_t>(kept.data() - buffer.data());
  const std::size_t end = begin + kept.size();
  std::string out = std::move(buffer);
  buffer.clear();
  // The tail goes first, while `end` still counts from the untrimmed front.
  out.resize(end);
  out.erase(0, begin);
  // Text built from many runs may hold up to twice its length; a block keeps its text for
  // the whole conversion, so the slack is given back.
  if (out.capacity() - out.size() > out.size() / 4) out.shrink_to_fit();
  return out;
}

Result<xml::XmlEvent> HtmlEventReader::next() {
  // Checked before counting: with a limit of 10, ten calls reach the parser, the one that reports
  // the end of input included, and the eleventh is refused.
  if (events_ >= max_events_) {
    return ConvertError::limit(std::string(limit_prefix_) + std::to_string(max_events_) + " parser events");
  }
  ++events_;
  return reader_.next();
}

// Every start tag handled here leaves one record in `open_`, which on_end takes off again. The
// order matters: the skip depth is settled before start_action, so a skipped element takes no
// action of its own.
Status HtmlReaderState::on_start(const xml::XmlTag& tag) {
  const std::string_view name = local_name(tag.name);
  // A head that is never closed ends where an element that belongs in the body begins (the
  // body itself or its content), as the HTML parsing algorithm implies its end tag.
  if (in_head_ && skip_depth_ == 1 && !is_head_content(name)) {
    // The head's record stays in `open_`. If its end tag does come later, on_end finds the depth
    // already 0 and leaves it there.
    skip_depth_ = 0;
    in_head_ = false;
  }
  if (name == "head" && skip_depth_ == 0) in_head_ = true;
  if (name == "style") in_style_ = true;
  // Looked at even while skipping, since links stand mostly in the head, which is skipped.
  if (name == "link") on_link(tag);
  if (is_skipped_element(name)) ++skip_depth_;
  OpenKind kind = OpenKind::NotListed;
  if (!is_void_element(tag.name)) {
    kind = name == "li"              ? OpenKind::ListItem
           : name == "pre"           ? OpenKind::Pre
           : is_phrase_element(name) ? OpenKind::Phrase
                                     : OpenKind::Other;
  }
  if (skip_depth_ == 0) LQ_TRY(start_action(name, tag));
  // Keeps the index of the outermost hidden element, which is the size of `open_` before its
  // record is pushed. With a hidden element at index 2, a hidden child at 3 changes nothing, and
  // the mark is lifted when the size falls back to 2. begin_inline_markup reads it to hide
  // drawings further in.
  if (hidden_from_ == kNotHidden && kind != OpenKind::NotListed && is_hidden_element(tag, name, page_sheet_)) {
    hidden_from_ = open_.size();
  }
  // The open-element record changes whatever the skipping state, so the nested tags of a
  // skipped element are still tracked.
  open_.push_back(kind);
  // These counters mirror `open_`, so that asking whether an item, a pre or a phrase is open needs
  // no search; on_end must lower the same ones.
  if (kind == OpenKind::ListItem) ++open_list_items_;
  if (kind == OpenKind::Pre) ++open_pre_;
  if (kind == OpenKind::Phrase) ++open_phrases_;
  return {};
}

// A table inside a table gets no block: its text joins the outer cell. Its rows and cells are
// swallowed here, since letting them through would clear the outer row or begin a new outer cell.
bool HtmlReaderState::nested_table_start(std::string_view name) {
  if (name == "table" && in_table_) {
    ++nested_tables_;
    separate_cell_text('\n');
    return true;
  }
  return nested_tables_ > 0 && (name == "tr" || name == "td" || name == "th");
}

// Returns true when the end tag belonged to an inner table and must not close the outer cell, row
// or table. Other names return false and get their usual handling.
bool HtmlReaderState::nested_table_end(std::string_view name) {
  if (nested_tables_ == 0) return false;
  if (name == "td" || name == "th") {
    separate_cell_text(' ');
  } else if (name == "tr") {
    separate_cell_text('\n');
  } else if (name == "table") {
    --nested_tables_;
    separate_cell_text('\n');
  } else {
    return false;
  }
  return true;
}

// Puts one separator after the cell's text, replacing a space or newline already there, and none
// at the start. A cell "A" with an inner row of B and C grows to "A\n", "A\nB ", "A\nB C " and, at
// the row's end, "A\nB C\n".
void HtmlReaderState::separate_cell_text(char separator) {
  if (!in_cell() || cell_text_.empty()) return;
  if (cell_text_.back() == ' ' || cell_text_.back() == '\n') cell_text_.pop_back();
  cell_text_.push_back(separator);
}

Status HtmlReaderState::start_action(std::string_view name, const xml::XmlTag& tag) {
  if (nested_table_start(name)) return {};
  if (is_flushing_start(name)) {
    flush_paragraph();
  } else if (name == "table") {
    flush_paragraph();
    // Whatever an earlier table left behind must not run into this one.
    table_header_.clear();
    table_rows_.clear();
    current_row_.clear();
    cell_text_.clear();
    column_alignments_.clear();
    in_table_ = true;
  } else if (name == "ol" || name == "ul") {
    // The outer item's text is written before the new counter is pushed, so it gets the marker and
    // indent of its own list.
    if (open_list_items_ > 0) {
      flush_list_item();
    } else {
      flush_paragraph();
    }
    // Tested before the push, so the counters never outnumber the limit.
    if (list_counters_.size() >= kMaxListNesting) return ConvertError::limit(std::string(kListNestingExceeded));
    // A counter of 0 marks a bulleted list; an ordered one without a readable start attribute
    // begins at 1.
    std::uint64_t first = 0;
    if (name == "ol") {
      first = parse_unsigned(xml::attr_local(tag, "start")).value_or(1);
    }
    list_counters_.push_back(first);
  } else if (name == "li") {
    if (open_list_items_ > 0) {
      flush_list_item();
    } else {
      flush_paragraph();
    }
  } else if (name == "tr") {
    current_row_.clear();
    row_has_header_cell_ = false;
  } else if (name == "th") {
    in_header_cell_ = true;
    row_has_header_cell_ = true;
    begin_cell(tag);
  } else if (name == "td") {
    in_data_cell_ = true;
    begin_cell(tag);
  } else if (name == "br") {
    line_break();
  } else if (name == "hr") {
    flush_paragraph();
    blocks_.push_back(DocumentBlock{DocumentBlock::Rule{}});
  }
  return {};
}

void HtmlReaderState::line_break() { (in_cell() ? cell_text_ : paragraph_text_).push_back('\n'); }

// Undoes on_start for the innermost element. end_action runs while the element's record and
// counters are still in place.
Status HtmlReaderState::on_end(std::string_view raw_name) {
  const std::string_view name = local_name(raw_name);
  // The guard keeps the unsigned-style count from dropping below 0 for a head that on_start has
  // already ended.
  if (is_skipped_element(name) && skip_depth_ > 0) --skip_depth_;
  if (name == "head") in_head_ = false;
  if (name == "style" && in_style_) {
    // The sheet's rules are read for the drawings they hide.
    add_page_css(css_);
    css_.clear();
    in_style_ = false;
  }
  if (skip_depth_ == 0) LQ_TRY(end_action(name));
  // The parser has checked that the end tag closes the innermost open element, so its
  // record is the last one; a void-named element was never listed and removes nothing.
  if (!open_.empty()) {
    const OpenKind kind = open_.back();
    open_.pop_back();
    // Compared after the pop: the size equals the mark just when the hidden element itself has
    // closed.
    if (hidden_from_ != kNotHidden && open_.size() <= hidden_from_) hidden_from_ = kNotHidden;
    if (kind == OpenKind::ListItem) --open_list_items_;
    if (kind == OpenKind::Pre) --open_pre_;
    if (kind == OpenKind::Phrase) --open_phrases_;
  }
  return {};
}

// Text gathers in one buffer whatever element holds it; the end tag decides what kind of block it
// becomes. Inner tables are asked first, as in start_action.
Status HtmlReaderState::end_action(std::string_view name) {
  if (nested_table_end(name)) return {};
  // The pending text is trimmed only by the end tags that take it, and each of them clears
  // it, so trimming costs no more than the text appended.
  if (name == "p" || name == "blockquote" || name == "pre") {
    std::string t = take_trimmed(paragraph_text_);
    if (!t.empty()) {
      blocks_.push_back(name == "pre" ? DocumentBlock{DocumentBlock::CodeBlock{std::move(t)}}
                                      : DocumentBlock{DocumentBlock::Paragraph{std::move(t)}});
    }
  } else if (name == "h1" || name == "h2" || name == "h3" || name == "h4" || name == "h5" || name == "h6") {
    // Levels deeper than 4 are written as 4, so h2 gives 2 and h6 gives 4. The block is added even
    // when its text is empty.
    const std::uint8_t level = static_cast<std::uint8_t>(std::min(name[1] - '0', 4));
    blocks_.push_back(DocumentBlock{DocumentBlock::Heading{take_trimmed(paragraph_text_), level}});
  } else if (name == "dt" || name == "dd") {
    std::string t = take_trimmed(paragraph_text_);
    if (!t.empty()) {
      // A term becomes a level 4 heading and its description a list item with a fixed marker,
      // outside any list counter.
      if (name == "dt") {
        blocks_.push_back(DocumentBlock{DocumentBlock::Heading{std::move(t), 4}});
      } else {
        blocks_.push_back(DocumentBlock{DocumentBlock::ListItem{std::string(kDescriptionMarker), std::move(t)}});
      }
    }
  } else if (name == "li") {
    flush_list_item();
  } else if (name == "ol" || name == "ul") {
    if (!list_counters_.empty()) list_counters_.pop_back();
  } else if (name == "td" || name == "th") {
    LQ_TRY(end_cell());
  } else if (name == "tr") {
    end_row();
  } else if (name == "table") {
    end_table();
  } else if (is_flushing_end(name)) {
    flush_paragraph();
  }
  return {};
}

void HtmlReaderState::add_page_css(std::string_view css) {
  // A sheet is taken whole or not at all: with 10 bytes left, one of 12 is dropped and a later one
  // of 8 still fits. The min keeps the subtraction from wrapping.
  if (css.size() <= kMaxPageCssBytes - std::min(page_css_bytes_, kMaxPageCssBytes)) {
    page_css_bytes_ += css.size();
    page_sheet_.add_css(css);
  }
}

// Normalization closes void elements with a slash, so img, br, hr and link normally arrive here.
// No end event follows, so nothing is pushed on `open_`.
void HtmlReaderState::on_empty(const xml::XmlTag& tag) {
  const std::string_view name = local_name(tag.name);
  if (name == "link") on_link(tag);
  if (skip_depth_ != 0) return;
  if (equals_ascii_ci(name, "img")) {
    on_image(tag);
  } else if (name == "br") {
    line_break();
  } else if (name == "hr") {
    flush_paragraph();
    blocks_.push_back(DocumentBlock{DocumentBlock::Rule{}});
  }
}

// Null inside a table but outside its cells, where text has no place; callers then drop it.
std::string* HtmlReaderState::text_target() {
  if (in_cell()) return &cell_text_;
  if (!in_table_) return &paragraph_text_;
  return nullptr;
}

void HtmlReaderState::on_text(std::string_view text) {
  // Must come before the skip test, because a style element is itself skipped. A piece that would
  // pass the limit is left out.
  if (in_style_ && css_.size() + text.size() <= kMaxPageCssBytes) css_.append(text);
  if (skip_depth_ != 0) return;
  std::string* target = text_target();
  if (!target) return;
  // Text without references is appended straight from the input, not through a copy.
  if (text.find('&') == std::string_view::npos) {
    append_html_text(*target, text, open_pre_ > 0);
  } else {
    append_html_text(*target, decode_text_references(text), open_pre_ > 0);
  }
}

void HtmlReaderState::on_cdata(std::string_view text) {
  if (in_style_ && css_.size() + text.size() <= kMaxPageCssBytes) css_.append(text);
  if (skip_depth_ != 0) return;
  // CDATA is literal: no references are decoded and white space is kept as it stands.
  if (std::string* target = text_target()) target->append(text);
}

void HtmlReaderState::on_reference(std::string_view name) {
  if (skip_depth_ != 0) return;
  while (!name.empty() && name.front() == '&') name.remove_prefix(1);
  while (!name.empty() && name.back() == ';') name.remove_suffix(1);
  std::string* target = text_target();
  if (!target) return;
  // An unknown name is put back as written, so "foo" shows as "&foo;".
  if (auto replacement = lookup_html_entity(name)) {
    target->append(*replacement);
  } else {
    target->push_back('&');
    target->append(name);
    target->push_back(';');
  }
}

// White space alone makes no block, and the buffer is emptied either way, so a second flush in a
// row does nothing.
void HtmlReaderState::flush_paragraph() {
  std::string t = take_trimmed(paragraph_text_);
  if (!t.empty()) blocks_.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(t)}});
}

// Writes the pending text as an item of the innermost list. With three lists open and a counter of
// 7 the marker is four spaces and "7. ", and the counter moves to 8. Empty text uses no number, so
// an item whose text was flushed when its inner list began is not counted again at its end tag.
void HtmlReaderState::flush_list_item() {
  std::string t = take_trimmed(paragraph_text_);
  if (!t.empty()) {
    std::string marker;
    if (list_counters_.empty()) {
      marker = "\u2022 ";
    } else {
      for (std::size_t d = 1; d < list_counters_.size(); ++d) marker += "  ";
      std::uint64_t& counter = list_counters_.back();
      if (counter == 0) {
        marker += "\u2022 ";
      } else {
        marker += std::to_string(counter);
        marker += ". ";
        // Stops at the largest value; wrapping to 0 would turn the list into a bulleted one.
        if (counter < UINT64_MAX) ++counter;
      }
    }
    blocks_.push_back(DocumentBlock{DocumentBlock::ListItem{std::move(marker), std::move(t)}});
  }
}

void HtmlReaderState::add_notice(std::string_view text) { add_warning_to_list(warnings_, text); }

// Text still pending becomes the last paragraph. The results are moved out, so the state is spent
// afterwards.
HtmlBlocks HtmlReaderState::finish() {
  flush_paragraph();
  HtmlBlocks out;
  out.blocks = std::move(blocks_);
  out.warnings = std::move(warnings_);
  out.used_image_keys = std::move(used_image_keys_);
  return out;
}

}  // namespace html

namespace html {

// Tells errors worth a repaired reading from the rest. Limit errors do not count, nor does invalid
// input without the malformed prefix, such as an unterminated comment found during normalization.
bool is_html_syntax_refusal(const ConvertError& error) {
  return (error.kind == ErrorKind::InvalidInput && error.message.starts_with(kMalformedPrefix)) ||
         error.kind == ErrorKind::Xml;
}

// Each pass is held to the limit separately, so text that fits after the first can still be
// refused when the second lengthens "&" to "&amp;".
Result<std::string> normalize_html(std::string_view text, std::uint64_t limit) {
  LQ_ASSIGN_OR_RETURN(std::string tagged, normalize_html_tags(text, limit));
  return escape_stray_ampersands(tagged, limit);
}

// Pulls events one by one and hands each to the state until the end of input, the only successful
// way out. Any error drops the blocks read so far.
Result<HtmlBlocks> normalized_html_to_blocks(std::string_view normalized, std::uint64_t max_events,
                                             const std::unordered_map<std::string, EmbeddedImage>& images,
                                             bool charge_images, const std::optional<std::string>& base_url,
                                             const LinkedStyleSheets& style_sheets) {
  HtmlEventReader reader(normalized, max_events, kEventLimitPrefix);
  HtmlReaderState state(images, charge_images, base_url, max_events, style_sheets);
  while (true) {
    Result<xml::XmlEvent> event = reader.next();
    if (!event.ok()) {
      // Parser errors are reworded as invalid input with the prefix; others, such as the event
      // limit, pass unchanged.
      if (event.error().kind == ErrorKind::Xml) {
        return ConvertError::invalid(std::string(kMalformedPrefix) + event.error().message);
      }
      return std::move(event).error();
    }
    const xml::XmlEvent& e = event.value();
    // Asked first for every event: while an svg or math element is open it takes them all, so
    // their tags never reach `open_`. It declines the end of input, which lets the loop finish.
    if (state.take_inline_markup(e)) continue;
    switch (e.kind) {
      case xml::XmlEventKind::Start: LQ_TRY(state.on_start(e.tag)); break;
      case xml::XmlEventKind::End: LQ_TRY(state.on_end(e.tag.name)); break;
      case xml::XmlEventKind::Empty: state.on_empty(e.tag); break;
      case xml::XmlEventKind::Text: state.on_text(e.content); break;
      case xml::XmlEventKind::CData: state.on_cdata(e.content); break;
      case xml::XmlEventKind::Reference: state.on_reference(e.content); break;
      case xml::XmlEventKind::Eof: return state.finish();
      default: break;  // comments, declarations, processing instructions, doctype
    }
  }
}

}  // namespace html

Result<HtmlBlocks> html_to_blocks(std::string_view text, std::uint64_t max_events, std::uint64_t max_bytes,
                                  const std::unordered_map<std::string, EmbeddedImage>& images, bool charge_images,
                                  const std::optional<std::string>& base_url, const LinkedStyleSheets& style_sheets) {
  // The lambda catches the early returns of the macros, so that a failure can be examined below
  // instead of leaving the function.
  Result<HtmlBlocks> blocks = [&]() -> Result<HtmlBlocks> {
    LQ_ASSIGN_OR_RETURN(const std::string normalized, html::normalize_html(text, max_bytes));
    return html::normalized_html_to_blocks(normalized, max_events, images, charge_images, base_url, style_sheets);
  }();
  if (blocks.ok() || !html::is_html_syntax_refusal(blocks.error())) return blocks;
  // Tag soup: read again as a browser reads it.
  LQ_ASSIGN_OR_RETURN(const html::RepairedHtml repaired, html::repair_html(text, max_bytes));
  // The repaired text goes through the same passes with a fresh event count; an error now is
  // final.
  LQ_ASSIGN_OR_RETURN(const std::string normalized, html::normalize_html(repaired.text, max_bytes));
  LQ_ASSIGN_OR_RETURN(HtmlBlocks read, html::normalized_html_to_blocks(normalized, max_events, images, charge_images,
                                                                       base_url, style_sheets));
  if (repaired.flattened) add_warning_to_list(read.warnings, html::kFlattenedNotice);
  return read;
}

Result<std::vector<DocumentBlock>> notebook_html_to_blocks(std::string_view text, std::uint64_t max_events) {
  static const std::unordered_map<std::string, EmbeddedImage> kNoImages;
  LQ_ASSIGN_OR_RETURN(HtmlBlocks result,
                      html_to_blocks(text, max_events, html::kNotebookByteLimit, kNoImages, false, std::nullopt));
  // Only the blocks are handed on; the warnings are dropped here.
  return std::move(result.blocks);
}

}  // namespace lq
