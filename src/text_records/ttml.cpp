// The "ttml" format: its content sniffer and its converter, which streams the document's
// XML events once, resolves every element's begin from its parent (all containers are
// parallel), and shows each paragraph cue of the body as one line: its time range, its id
// and its text with white space collapsed. Styles, layout, images and data are left out
// and counted.
#include "text_records/text_records.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/read_input.hpp"
#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "text_records/record_support.hpp"
#include "text_records/ttml_time.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_tree.hpp"

namespace lq {
namespace {

using text_records::saturating_increment;

// The TTML namespace of the recommendation and the two Timed Text namespaces before it.
constexpr std::array<std::string_view, 3> kTtmlNamespaces = {
    "http://www.w3.org/ns/ttml", "http://www.w3.org/2006/04/ttaf1", "http://www.w3.org/2006/10/ttaf1"};

// Whether a start tag is a TTML root: local name "tt" and an xmlns declaration, under any
// prefix, naming a TTML namespace. A malformed attribute or a value that does not unescape
// answers no.
bool is_ttml_root_tag(const xml::XmlTag& tag) {
  // A prefixed root such as "tt:tt" is cut after its last colon, so it compares as "tt", the same
  // as an unprefixed root.
  std::string_view local = tag.name;
  if (const std::size_t colon = local.rfind(':'); colon != std::string_view::npos) local.remove_prefix(colon + 1);
  if (!is_valid_utf8(local) || local != "tt") return false;
  xml::XmlAttrIter it = tag.attrs();
  while (std::optional<xml::XmlAttrItem> item = it.next()) {
    if (!item->ok()) return false;
    const std::string_view key = item->attr.key;
    // Ordinary attributes are passed over before their values are unescaped, so a bad value in one
    // of them does not change the answer; only namespace declarations are read.
    if (key != "xmlns" && !key.starts_with("xmlns:")) continue;
    Result<std::string> value = item->attr.value();
    if (!value.ok()) return false;
    for (std::string_view ns : kTtmlNamespaces)
      if (value.value() == ns) return true;
  }
  return false;
}

// Upper bound on the bytes read from a file, 64 MiB; convert_ttml takes the smaller of this and
// the caller's own limit.
constexpr std::uint64_t kTtmlMaxInput = 67108864;
// Limits on a single tag, on open elements and on the raw text of a single cue. Going past one of
// them ends the conversion with a limit error; nothing is truncated to fit.
constexpr std::size_t kTtmlMaxTag = 1048576;
constexpr std::size_t kTtmlMaxDepth = 256;
constexpr std::size_t kTtmlMaxCueText = 2097152;
// Limits on the whole output: cues shown (skipped ones are not counted) and the summed bytes of
// their finished lines, time ranges and ids included.
constexpr std::uint64_t kTtmlMaxCues = 100000;
constexpr std::uint64_t kTtmlMaxRendered = 33554432;
// An id longer than this many bytes does not stop the conversion; it makes its cue invalid, and
// the cue is then skipped and counted.
constexpr std::size_t kTtmlMaxId = 1024;
// Stands in for a br element inside a cue, because the whole cue becomes one line and a real
// newline would be collapsed to a space.
constexpr std::string_view kLineBreak = " \u00B7 ";

// What an open element hands down to its children: its absolute begin in milliseconds, whether it
// lies in the body, and whether its timing can be relied on. The name is kept so that the matching
// end tag can be checked.
struct TtmlElementFrame {
  std::string name;
  std::uint64_t begin = 0;
  bool in_body = false;
  // False once this element or an ancestor has a begin that could not be resolved. It passes down
  // the stack, so every cue below such an element is skipped.
  bool timing_valid = true;
};

// The paragraph being collected. The text is raw until finish_ttml_cue collapses it, and an absent
// end means the cue is open-ended, shown as "?".
struct TtmlCue {
  std::uint64_t begin = 0;
  std::optional<std::uint64_t> end;
  std::string text;
  std::optional<std::string> id;
  bool valid = true;
};

// Tallies of what was left out, filled while events stream by and turned into warnings at the end.
// Styling is a flag because its warning carries no number.
struct TtmlCounters {
  std::uint64_t skipped_cues = 0;
  std::uint64_t unsupported_times = 0;
  std::uint64_t span_timings = 0;
  std::uint64_t container_end_dur = 0;
  std::uint64_t images_data = 0;
  std::uint64_t controls_removed = 0;
  bool styling = false;
};

// C0 controls other than tab, line feed and carriage return, and DEL with the C1 range. Those
// three stay because whitespace collapsing deals with them later, and dropping them here could
// join two words.
bool is_ttml_control(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
}

// Element names are compared without their prefix, so "tt:p" and "p" are treated alike. The name
// is returned as an owned string because the frame on the stack keeps it until the end tag
// arrives.
Result<std::string> ttml_local_name(std::string_view name) {
  const std::string_view local = xml::local_name(name);
  if (std::optional<std::string> fault = utf8_error_text(local))
    return ConvertError::invalid("TTML element name is not UTF-8: " + *fault);
  return std::string(local);
}

// The same test as is_ttml_root_tag, but a malformed attribute or value becomes an error with its
// reason, where the sniffer can only answer no. False means a well-formed tag that is not a TTML
// root.
Result<bool> is_ttml_root(const xml::XmlTag& tag) {
  if (xml::local_name(tag.name) != "tt") return false;
  xml::XmlAttrIter it = tag.attrs();
  while (std::optional<xml::XmlAttrItem> item = it.next()) {
    if (!item->ok()) return ConvertError::invalid("invalid TTML root attribute: " + xml::xml_attr_fault_text(*item));
    const std::string_view key = item->attr.key;
    if (key != "xmlns" && !key.starts_with("xmlns:")) continue;
    Result<std::string> value = item->attr.value();
    if (!value.ok()) return ConvertError::invalid("invalid TTML namespace: " + value.error().message);
    for (std::string_view ns : kTtmlNamespaces)
      if (*value == ns) return true;
  }
  return false;
}

// Turns the plain "no" of is_ttml_root into an error, so on_tag has a single failure path for the
// first element.
Status check_ttml_root(const xml::XmlTag& tag) {
  LQ_ASSIGN_OR_RETURN(const bool root, is_ttml_root(tag));
  if (!root) return ConvertError::invalid("XML root is not a recognized TTML <tt> document");
  return ok_status();
}

// Finds the first attribute with this local name under any prefix, so "xml:id" answers for "id"
// and "ttp:timeBase" for "timeBase". An absent attribute gives an empty optional and a present but
// empty one gives an empty string; the timing code tells these apart. Attributes after the match
// are not examined by this call.
Result<std::optional<std::string>> ttml_attr_value(const xml::XmlTag& tag, std::string_view name) {
  xml::XmlAttrIter it = tag.attrs();
  while (std::optional<xml::XmlAttrItem> item = it.next()) {
    if (!item->ok()) return ConvertError::invalid("invalid TTML XML attribute: " + xml::xml_attr_fault_text(*item));
    if (item->attr.local_name() != name) continue;
    Result<std::string> value = item->attr.value();
    if (!value.ok()) return ConvertError::invalid("invalid TTML attribute value: " + value.error().message);
    return std::optional<std::string>(std::move(*value));
  }
  return std::optional<std::string>();
}

// Walks every attribute of the tag without stopping at the first style. A malformed attribute
// anywhere in the tag is therefore reported here, even if the lookups by name returned before
// reaching it.
Status scan_ttml_style_attributes(const xml::XmlTag& tag, TtmlCounters& counters) {
  static constexpr std::string_view kStyleNames[] = {"style",     "color",      "region",       "fontSize",
                                                     "textAlign", "fontFamily", "displayAlign", "backgroundColor"};
  xml::XmlAttrIter it = tag.attrs();
  while (std::optional<xml::XmlAttrItem> item = it.next()) {
    if (!item->ok()) return ConvertError::invalid("invalid TTML attribute: " + xml::xml_attr_fault_text(*item));
    const std::string_view key = item->attr.key;
    if (key.starts_with("tts:") || key.starts_with("itts:")) counters.styling = true;
    // Catches style attributes written without one of the two prefixes above, and references such
    // as style="s1" or region="r1".
    for (std::string_view style : kStyleNames)
      if (item->attr.local_name() == style) counters.styling = true;
  }
  return ok_status();
}

// Reads a paragraph's id and end. Both begins are needed: an end value counts from the parent's
// begin, a dur from the cue's own. Bad timing or an overlong id does not fail here; it only clears
// valid, so that the cue's text is still consumed and finish_ttml_cue can count the skip.
Result<TtmlCue> build_ttml_cue(const xml::XmlTag& tag, std::uint64_t parent_begin, std::uint64_t cue_begin,
                               bool timing_valid, TtmlCounters& counters) {
  TtmlCue cue;
  LQ_ASSIGN_OR_RETURN(cue.id, ttml_attr_value(tag, "id"));
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> end, ttml_attr_value(tag, "end"));
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> dur, ttml_attr_value(tag, "dur"));
  cue.begin = cue_begin;
  const TtmlCueEnd cue_end = ttml_cue_end(parent_begin, cue_begin, end, dur);
  cue.end = cue_end.end;
  if (cue_end.unsupported) saturating_increment(counters.unsupported_times);
  // timing_valid already covers the begins of this element and its ancestors, so a cue is kept
  // only if its own end resolves as well.
  cue.valid = timing_valid && !cue_end.unsupported && !(cue.id && cue.id->size() > kTtmlMaxId);
  return cue;
}

// Appends one piece of cue text without its control characters. A cue usually arrives in several
// pieces, split by references and child elements, so the size limit is tested against the
// accumulated text and not against the piece.
Status append_ttml_cue_text(TtmlCue& cue, std::string_view text, TtmlCounters& counters) {
  std::size_t at = 0;
  while (at < text.size()) {
    // Stepping by decoded characters matters for the C1 controls, which take two bytes in UTF-8:
    // U+0085 is C2 85, and removing only one of the bytes would leave broken text.
    const Utf8Step step = decode_utf8_at(text, at);
    if (step.valid && is_ttml_control(step.scalar)) {
      saturating_increment(counters.controls_removed);
    } else {
      cue.text.append(text.substr(at, step.length));
      if (cue.text.size() > kTtmlMaxCueText)
        return ConvertError::limit("TTML cue text exceeds " + std::to_string(kTtmlMaxCueText) + " bytes");
    }
    at += step.length;
  }
  return ok_status();
}

// Decides whether a finished cue is shown, then builds its line. With begin 1000, end 2500, id
// "c1" and text "Hi" the line is "00:00:01.000–00:00:02.500 [c1]  Hi".
Status finish_ttml_cue(TtmlCue cue, std::vector<DocumentBlock>& blocks, TtmlCounters& counters, std::uint64_t& emitted,
                       std::uint64_t& rendered) {
  const std::string text = collapse_whitespace(cue.text);
  // An end equal to the begin is kept; only an end before the begin is dropped. The text is tested
  // after collapsing, so a cue holding nothing but white space counts as empty.
  if (!cue.valid || text.empty() || (cue.end && *cue.end < cue.begin)) {
    saturating_increment(counters.skipped_cues);
    return ok_status();
  }
  // Counted after the skip test, so emitted is the number of cues that passed it. run() relies on
  // this to reject a document in which no cue was readable.
  if (++emitted > kTtmlMaxCues) return ConvertError::limit("TTML exceeds " + std::to_string(kTtmlMaxCues) + " cues");
  std::string line = format_ttml_range(cue.begin, cue.end);
  if (cue.id && !cue.id->empty()) {
    line += " [";
    std::size_t at = 0;
    while (at < cue.id->size()) {
      const Utf8Step step = decode_utf8_at(*cue.id, at);
      // Controls in the id are left out of the line but not added to controls_removed, which
      // covers cue text.
      if (!(step.valid && is_ttml_control(step.scalar))) line.append(*cue.id, at, step.length);
      at += step.length;
    }
    line += ']';
  }
  line += "  ";
  line += text;
  // The total runs across all cues, so many moderate lines reach the limit just as one huge line
  // would.
  rendered += line.size();
  if (rendered > kTtmlMaxRendered)
    return ConvertError::limit("TTML rendered text exceeds " + std::to_string(kTtmlMaxRendered) + " bytes");
  blocks.push_back({DocumentBlock::Paragraph{std::move(line)}});
  return ok_status();
}

// Builds the warnings in a fixed order and leaves out any whose count is zero, so a document with
// nothing omitted yields an empty list.
Warnings ttml_warnings(const TtmlCounters& c) {
  Warnings warnings;
  const auto add = [&](std::uint64_t n, std::string_view text) {
    if (n != 0) warnings.push_back(std::to_string(n) + std::string(text));
  };
  add(c.skipped_cues, " malformed or empty TTML cues were skipped");
  add(c.unsupported_times, " TTML time expression(s) were unsupported; affected cues were skipped");
  add(c.span_timings, " TTML span timing value(s) were flattened into their paragraph cue");
  add(c.container_end_dur,
      " TTML container end/dur boundary value(s) were ignored; paragraph cue end/dur values are applied");
  if (c.styling) warnings.emplace_back("TTML styles, regions, and visual layout were not reproduced");
  add(c.images_data, " TTML image/data element(s) were omitted; only text-profile content is rendered");
  add(c.controls_removed, " TTML control character(s) were removed");
  return warnings;
}

// Holds the state of one pass over a document. Call run() first: warnings() reports the counters
// it filled, and take_blocks() moves the blocks out, so it is meant to be called once, after a
// successful run.
class TtmlConverter {
 public:
  TtmlConverter(std::string_view text, const ConvertOptions& options)
      : reader_(text), max_events_(options.max_xml_events) {
    // The title is added before any event is read, so blocks_ is never empty after run(). That is
    // why the check for a document without cues uses emitted_ instead.
    blocks_.push_back({DocumentBlock::Heading{"TTML subtitles", 1}});
  }

  Status run();
  Warnings warnings() const { return ttml_warnings(counters_); }
  std::vector<DocumentBlock> take_blocks() { return std::move(blocks_); }

 private:
  Status on_tag(const xml::XmlEvent& event);
  Status on_end(const xml::XmlEvent& event);
  Status on_cue_text(std::string_view text) { return append_ttml_cue_text(*cue_, text, counters_); }
  // The cue is moved out and cue_ reset before finishing, because an engaged cue_ means "inside a
  // paragraph": it would make the next paragraph look nested and later text look like cue text.
  // Callers must make sure that cue_ is set.
  Status finish_cue() {
    TtmlCue cue = std::move(*cue_);
    cue_.reset();
    return finish_ttml_cue(std::move(cue), blocks_, counters_, emitted_, rendered_);
  }

  xml::XmlReader reader_;
  std::uint64_t max_events_;
  std::vector<DocumentBlock> blocks_;
  // The open elements, root first. Empty elements never enter it, and it becomes empty again only
  // when the root closes.
  std::vector<TtmlElementFrame> stack_;
  std::optional<TtmlCue> cue_;
  TtmlCounters counters_;
  std::uint64_t emitted_ = 0;
  std::uint64_t rendered_ = 0;
  // Root state. root_seen_ is set once the first element has been accepted, root_closed_ when its
  // end tag is processed, and an empty root such as "<tt/>" sets all three at once.
  bool root_seen_ = false;
  bool root_closed_ = false;
  bool root_empty_ = false;
};

// Handles start and empty tags: checks the tag, resolves its begin from the parent frame, opens a
// cue or counts what is left out, and pushes a frame for a start tag. An empty tag goes through
// the same steps but must finish its work here, since it leaves no frame for on_end.
Status TtmlConverter::on_tag(const xml::XmlEvent& event) {
  const xml::XmlTag& tag = event.tag;
  const bool empty = event.kind == xml::XmlEventKind::Empty;
  if (root_closed_) return ConvertError::invalid("TTML XML contains content after its root element");
  // Tested before the attributes are walked, as the lookups below go through the tag's attributes
  // again and again.
  if (event.content.size() > kTtmlMaxTag)
    return ConvertError::limit("TTML XML tag exceeds " + std::to_string(kTtmlMaxTag) + " bytes");
  LQ_ASSIGN_OR_RETURN(std::string name, ttml_local_name(tag.name));
  // Remembered now because root_seen_ changes further down. Only the first element has to be a
  // TTML root and is asked for its time base.
  const bool is_root = !root_seen_;
  if (is_root) {
    LQ_TRY(check_ttml_root(tag));
    LQ_ASSIGN_OR_RETURN(const std::optional<std::string> time_base, ttml_attr_value(tag, "timeBase"));
    LQ_TRY(check_ttml_time_base(time_base));
    // An empty root is not an error yet. It is marked closed, so a second element is rejected, and
    // run() reports the missing body at the end of input.
    if (empty) {
      root_seen_ = true;
      root_closed_ = true;
      root_empty_ = true;
    }
  }
  // The root has no parent, so it starts at 0 with valid timing and outside the body.
  const std::uint64_t parent_begin = stack_.empty() ? 0 : stack_.back().begin;
  const bool parent_valid = stack_.empty() ? true : stack_.back().timing_valid;
  const bool parent_in_body = stack_.empty() ? false : stack_.back().in_body;
  TtmlElementFrame frame;
  // Membership is inherited: anything below body is in the body however deep, and a "p" in the
  // head is not.
  frame.in_body = name == "body" || parent_in_body;
  // Only a paragraph's end and dur are applied. On any other element they are ignored and counted
  // once, even when both are present; dur is read only if end is absent.
  if (name != "p") {
    LQ_ASSIGN_OR_RETURN(const std::optional<std::string> end, ttml_attr_value(tag, "end"));
    bool counted = end.has_value();
    if (!counted) {
      LQ_ASSIGN_OR_RETURN(const std::optional<std::string> dur, ttml_attr_value(tag, "dur"));
      counted = dur.has_value();
    }
    if (counted) saturating_increment(counters_.container_end_dur);
  }
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> begin_value, ttml_attr_value(tag, "begin"));
  // Begins add up along the nesting: a div at "10s" holding a p at "2s" puts the cue at 12000 ms.
  // A begin that cannot be read keeps the parent's time and marks this element and its descendants
  // invalid.
  const TtmlBegin begin = resolve_ttml_begin(parent_begin, parent_valid, begin_value);
  if (begin.unsupported) saturating_increment(counters_.unsupported_times);
  frame.begin = begin.begin;
  frame.timing_valid = begin.timing_valid;
  LQ_TRY(scan_ttml_style_attributes(tag, counters_));
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> container, ttml_attr_value(tag, "timeContainer"));
  // In a sequential container a child starts when its previous sibling ends, which the
  // parent-based begins here cannot express. Failing is preferred to showing wrong times, and it
  // applies to elements outside the body as well.
  if (container && container->size() == 3 && ascii_lower(*container) == "seq")
    return ConvertError::unsupported("TTML sequential time containers are not supported");

  if (name == "p" && frame.in_body) {
    // There is room for a single open cue, so a paragraph inside another would overwrite the text
    // collected so far.
    if (cue_) return ConvertError::invalid("TTML paragraph cues may not be nested");
    LQ_ASSIGN_OR_RETURN(TtmlCue cue, build_ttml_cue(tag, parent_begin, frame.begin, frame.timing_valid, counters_));
    cue_ = std::move(cue);
    // No end event follows an empty paragraph, so it is closed at once. Having no text, it ends up
    // among the skipped cues.
    if (empty) LQ_TRY(finish_cue());
  } else if ((name == "span" || name == "br") && cue_) {
    if (!empty) {
      xml::XmlAttrIter it = tag.attrs();
      bool timed = false;
      while (std::optional<xml::XmlAttrItem> item = it.next()) {
        if (!item->ok()) return ConvertError::invalid("invalid TTML cue attribute: " + xml::xml_attr_fault_text(*item));
        const std::string_view local = item->attr.local_name();
        if (local == "begin" || local == "end" || local == "dur") timed = true;
      }
      if (timed) saturating_increment(counters_.span_timings);
    }
    if (name == "br") cue_->text += kLineBreak;
  } else if (name == "image" || name == "data") {
    saturating_increment(counters_.images_data);
  } else if (name == "style" || name == "region" || name == "layout" || name == "styling") {
    counters_.styling = true;
  }
  if (empty) return ok_status();
  // The test comes before the push, so 256 elements may be open at once and opening one more
  // fails. Empty elements return above and do not add depth.
  if (stack_.size() >= kTtmlMaxDepth)
    return ConvertError::limit("TTML nesting exceeds " + std::to_string(kTtmlMaxDepth) + " elements");
  frame.name = std::move(name);
  stack_.push_back(std::move(frame));
  root_seen_ = true;
  return ok_status();
}

// Closes the innermost element. Its name must match the end tag, since the stack is what gives
// each element its parent's timing.
Status TtmlConverter::on_end(const xml::XmlEvent& event) {
  LQ_ASSIGN_OR_RETURN(const std::string name, ttml_local_name(event.tag.name));
  if (stack_.empty()) return ConvertError::invalid("TTML XML has an unmatched end tag");
  const TtmlElementFrame frame = std::move(stack_.back());
  stack_.pop_back();
  if (frame.name != name) return ConvertError::invalid("TTML XML element nesting is malformed");
  // Uses the same conditions as the opening in on_tag, so a "p" outside the body, which opened no
  // cue, closes none.
  if (name == "p" && frame.in_body && cue_) LQ_TRY(finish_cue());
  // From here on only white space and the events that run() ignores may follow; a further element
  // or other text is an error.
  if (stack_.empty()) root_closed_ = true;
  return ok_status();
}

// Reads events until the end of input or the first error. Whether the document as a whole is
// acceptable is decided at Eof, where the root state, the open cue and the number of cues shown
// are known.
Status TtmlConverter::run() {
  std::uint64_t number = 1;
  while (true) {
    // Checked before the next event is read, and the end of input counts as an event: with a limit
    // of 5, a document of four events passes, while one of five fails on the sixth round.
    if (number > max_events_)
      return ConvertError::limit("TTML input exceeds " + std::to_string(max_events_) + " XML events");
    ++number;
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader_.next());
    switch (event.kind) {
      case xml::XmlEventKind::Eof:
        if (!root_seen_ || root_empty_) return ConvertError::invalid("TTML document has no subtitle body");
        if (!root_closed_ || cue_) return ConvertError::invalid("TTML document ended before all elements closed");
        if (emitted_ == 0) return ConvertError::invalid("TTML document contains no readable text cues");
        return ok_status();
      case xml::XmlEventKind::Start:
      case xml::XmlEventKind::Empty: LQ_TRY(on_tag(event)); break;
      case xml::XmlEventKind::End: LQ_TRY(on_end(event)); break;
      case xml::XmlEventKind::Text: {
        if (std::optional<std::string> fault = utf8_error_text(event.content))
          return ConvertError::invalid("invalid TTML text encoding: " + *fault);
        // Text counts only inside a cue. Elsewhere within the root it is dropped, while outside
        // the root anything but white space is an error.
        if (cue_) {
          LQ_TRY(on_cue_text(event.content));
        } else if (!root_seen_ || root_closed_) {
          if (!trim_unicode_white_space(event.content).empty())
            return ConvertError::invalid("TTML XML has text outside its root element");
        }
        break;
      }
      case xml::XmlEventKind::CData:
        if (!cue_) return ConvertError::invalid("TTML CDATA appears outside a text cue");
        if (std::optional<std::string> fault = utf8_error_text(event.content))
          return ConvertError::invalid("invalid TTML CDATA encoding: " + *fault);
        LQ_TRY(on_cue_text(event.content));
        break;
      // References arrive apart from the surrounding text, so they are resolved here and appended
      // in order. The result goes through the same control filter and size limit as plain text.
      // Outside a cue they are ignored without being resolved.
      case xml::XmlEventKind::Reference:
        if (cue_) {
          LQ_ASSIGN_OR_RETURN(const std::string resolved, xml::resolve_entity_ref(event.content, "TTML cue text"));
          LQ_TRY(on_cue_text(resolved));
        }
        break;
      case xml::XmlEventKind::DocType:
        return ConvertError::invalid("TTML document type declarations are not supported");
      case xml::XmlEventKind::Comment:
      case xml::XmlEventKind::Declaration:
      case xml::XmlEventKind::ProcessingInstruction: break;
    }
  }
}

}  // namespace

// Answers from the first element alone, so the beginning of a file is enough. A reader error, a
// document type declaration or the end of the data before any element means no.
bool sniff_ttml(std::span<const std::uint8_t> head) {
  xml::XmlReaderOptions options;
  options.trim_text = true;
  xml::XmlReader reader(head_view(head), options);
  // At most 127 events other than tags may come before the root element.
  int skips = 0;
  while (true) {
    Result<xml::XmlEvent> event = reader.next();
    if (!event.ok()) return false;
    switch (event->kind) {
      case xml::XmlEventKind::Eof:
      case xml::XmlEventKind::DocType: return false;
      case xml::XmlEventKind::Start:
      case xml::XmlEventKind::Empty: return is_ttml_root_tag(event->tag);
      default:
        // Counts comments, declarations, text and the like, so a long prologue cannot keep the
        // sniffer reading; the 128th such event gives up.
        if (++skips == 128) return false;
        break;
    }
  }
}

ConvertResult convert_ttml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kTtmlMaxInput), "TTML input"));
  return convert_ttml_bytes(bytes, options, sink);
}

// Runs the whole conversion before the notice is made, because the notice takes the finished
// warnings. A document that fails in run() therefore fails before this function has passed
// anything to the sink.
ConvertResult convert_ttml_bytes(std::span<const std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::optional<std::string> fault = utf8_error_text(text))
    return ConvertError::invalid("TTML input must be UTF-8: " + *fault);
  TtmlConverter converter(text, options);
  LQ_TRY(converter.run());
  const Warnings warnings = converter.warnings();
  FormatNotice notice(sink, std::string("ttml"), std::string("TTML subtitles"), LabelRule::WhenTitleEmpty, std::nullopt,
                      warnings);
  LQ_TRY(render_document_blocks(converter.take_blocks(), notice, options));
  return warnings;
}

}  // namespace lq
