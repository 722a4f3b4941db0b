#include "svg/svg_sanitizer.hpp"

#include <algorithm>
#include <array>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/text_utf8.hpp"
#include "svg/reader/value_text.hpp"
#include "svg/svg_entities.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_names.hpp"

namespace lq {

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::size_t kShownReferenceChars = 80;
constexpr std::string_view kNestedSvgPrefix = "data:image/svg+xml;base64,";

constexpr std::array<std::string_view, 10> kActiveElements = {
    "set",     "embed",   "script",        "iframe",        "object",
    "animate", "discard", "foreignobject", "animatemotion", "animatetransform",
};

// Elements whose `href` is fetched or drawn by a renderer: the reference rule holds there.
// On `a` an href is a link, on every other element (metadata in other vocabularies, editor
// data) it is inert: those are dropped with a warning instead.
constexpr std::array<std::string_view, 16> kFetchingElements = {
    "image", "use",   "feimage", "lineargradient", "radialgradient", "pattern",  "filter",        "textpath",
    "tref",  "mpath", "cursor",  "font-face-uri",  "altglyph",       "glyphref", "color-profile", "script",
};

// Presentation attributes: their values are CSS values, so the CSS rule holds for them
// (and for `style`). Every other attribute is plain text, where a backslash is a backslash.
// clang-format off
constexpr std::array<std::string_view, 62> kPresentationAttributes = {
    "alignment-baseline", "baseline-shift", "clip", "clip-path", "clip-rule", "color", "color-interpolation",
    "color-interpolation-filters", "color-profile", "color-rendering", "cursor", "direction", "display",
    "dominant-baseline", "enable-background", "fill", "fill-opacity", "fill-rule", "filter", "flood-color",
    "flood-opacity", "font", "font-family", "font-size", "font-size-adjust", "font-stretch", "font-style",
    "font-variant", "font-weight", "glyph-orientation-horizontal", "glyph-orientation-vertical", "image-rendering",
    "kerning", "letter-spacing", "lighting-color", "marker", "marker-end", "marker-mid", "marker-start", "mask",
    "opacity", "overflow", "pointer-events", "shape-rendering", "stop-color", "stop-opacity", "stroke",
    "stroke-dasharray", "stroke-dashoffset", "stroke-linecap", "stroke-linejoin", "stroke-miterlimit",
    "stroke-opacity", "stroke-width", "text-anchor", "text-decoration", "text-rendering", "unicode-bidi",
    "visibility", "word-spacing", "writing-mode", "style",
};
// clang-format on

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
  for (std::string_view entry : list) {
    if (entry == name) return true;
  }
  return false;
}

constexpr std::array<std::string_view, 4> kPassedImageDataPrefixes = {
    "data:image/png;",
    "data:image/gif;",
    "data:image/jpeg;",
    "data:image/webp;",
};

ConvertError invalid(std::string message) { return ConvertError::invalid(std::move(message)); }

// Local names as text: the part after the last colon, invalid UTF-8 replaced.
std::string local_text(std::string_view qname) { return utf8_lossy(xml::local_name(qname)); }

// The first `count` scalar values of valid UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) next_utf8_scalar(text, pos);
  return text.substr(0, pos);
}

std::string attribute_fault(const xml::XmlAttrItem& item, const xml::XmlReader& reader) {
  return xml::xml_attr_fault_text(item) + reader.location_text(item.attr.offset);
}

// The attribute value as XML 1.0 normalises it: literal tab, line feed and carriage return
// become blanks, then the predefined entities and character references are replaced.
Result<std::string> normalized_value(const xml::XmlAttribute& attr, const xml::XmlReader& reader) {
  if (auto fault = find_utf8_fault(attr.raw_value)) {
    return ConvertError::xml(utf8_fault_text(*fault) + reader.location_text(attr.offset));
  }
  std::string blanked(attr.raw_value);
  for (char& c : blanked) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  std::string value;
  value.reserve(blanked.size());
  if (auto fault = xml::unescape_xml_into(blanked, value)) {
    return ConvertError::xml(*fault + reader.location_text(attr.offset));
  }
  return value;
}

ConvertError refused_reference(std::string_view trimmed) {
  return invalid("external or active SVG reference is not allowed: " +
                 std::string(first_chars(trimmed, kShownReferenceChars)));
}

// A javascript: URL, however its scheme is broken up by blanks or line ends.
bool is_script_url(std::string_view trimmed) {
  return ascii_lower(strip_ascii_whitespace(trimmed)).starts_with("javascript:");
}

// What the reference rule makes of an href that a renderer fetches or draws: allowed as it
// stands, or a resource outside the document (a file, a web address), which a check refuses
// and the input path leaves out. Scripts and data of any other kind are refused either way.
enum class FetchedReference { Allowed, External };

Result<FetchedReference> check_reference(std::string_view value, std::uint64_t depth) {
  const std::string_view trimmed = trim_unicode_white_space(value);
  if (trimmed.empty() || trimmed[0] == '#') return FetchedReference::Allowed;
  for (std::string_view prefix : kPassedImageDataPrefixes) {
    if (starts_with_ascii_ci(trimmed, prefix)) return FetchedReference::Allowed;
  }
  if (starts_with_ascii_ci(trimmed, kNestedSvgPrefix)) {
    const std::string_view payload = trim_unicode_white_space(trimmed.substr(trimmed.find(',') + 1));
    auto decoded = decode_base64_strict(strip_ascii_whitespace(payload));
    if (auto* fault = std::get_if<Base64Fault>(&decoded)) {
      return invalid("invalid nested SVG data URI: " + fault->description);
    }
    LQ_TRY(sanitize_svg_document(std::get<std::string>(decoded), depth + 1));
    return FetchedReference::Allowed;
  }
  if (is_script_url(trimmed) || starts_with_ascii_ci(strip_ascii_whitespace(trimmed), "data:")) {
    return refused_reference(trimmed);
  }
  return FetchedReference::External;
}

// What the scan does with an href that nothing fetches: keep it (empty, or inside the
// document), drop it, or refuse the document (a script URL).
enum class InertReference { Keep, Drop };

Result<InertReference> check_inert_reference(std::string_view value) {
  const std::string_view trimmed = trim_unicode_white_space(value);
  if (trimmed.empty() || trimmed[0] == '#') return InertReference::Keep;
  if (is_script_url(trimmed)) return refused_reference(trimmed);
  return InertReference::Drop;
}

// The `@font-face` rules of a style sheet that name a font file (any url() that is not a
// reference inside the document), as byte ranges of the lower-cased text. A rule runs from
// its at-keyword to the first closing brace after its opening brace (font rules hold no
// nested blocks); one without a closing brace runs to the end.
std::vector<std::pair<std::size_t, std::size_t>> font_rules_to_drop(std::string_view lower) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t at = lower.find("@font-face", pos);
    if (at == std::string_view::npos) return ranges;
    const std::size_t open = lower.find('{', at);
    const std::size_t close = open == std::string_view::npos ? std::string_view::npos : lower.find('}', open);
    const std::size_t end = close == std::string_view::npos ? lower.size() : close + 1;
    const std::string_view rule = lower.substr(at, end - at);
    bool fetches = false;
    for (std::size_t u = rule.find("url("); u != std::string_view::npos; u = rule.find("url(", u + 4)) {
      std::string_view target = trim_unicode_white_space(rule.substr(u + 4));
      while (!target.empty() && (target.front() == '\'' || target.front() == '"')) target.remove_prefix(1);
      if (target.empty() || target.front() != '#') fetches = true;
    }
    if (fetches) ranges.emplace_back(at, end);
    pos = end;
  }
}

// The `@import` rules of a style sheet, as byte ranges of the lower-cased text: from the
// at-keyword to its semicolon (or the end).
std::vector<std::pair<std::size_t, std::size_t>> import_rules_to_drop(std::string_view lower) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t at = lower.find("@import"); at != std::string_view::npos; at = lower.find("@import", at)) {
    const std::size_t semicolon = lower.find(';', at);
    const std::size_t end = semicolon == std::string_view::npos ? lower.size() : semicolon + 1;
    ranges.emplace_back(at, end);
    at = end;
  }
  return ranges;
}

// What an import rule names, as the notice shows it: its url() or string without the
// quotes, the first 80 characters.
std::string import_target(std::string_view css, std::size_t start, std::size_t end) {
  std::string_view target = trim_unicode_white_space(css.substr(start + 7, end - start - 7));
  if (target.ends_with(';')) target = trim_unicode_white_space(target.substr(0, target.size() - 1));
  if (starts_with_ascii_ci(target, "url(")) {
    target.remove_prefix(4);
    if (const std::size_t close = target.find(')'); close != std::string_view::npos) target = target.substr(0, close);
  }
  target = trim_unicode_white_space(target);
  const std::size_t quote = target.find_first_of("'\"", 1);
  if (!target.empty() && (target.front() == '\'' || target.front() == '"')) {
    target = target.substr(1, quote == std::string_view::npos ? std::string_view::npos : quote - 1);
  }
  return utf8_lossy(first_chars(utf8_lossy(target), kShownReferenceChars));
}

// Two lists of ranges as one, in order; a range inside or across an earlier one is merged
// with it.
std::vector<std::pair<std::size_t, std::size_t>> merged_ranges(
    std::vector<std::pair<std::size_t, std::size_t>> a, const std::vector<std::pair<std::size_t, std::size_t>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (const auto& range : a) {
    if (!out.empty() && range.first < out.back().second) {
      out.back().second = std::max(out.back().second, range.second);
    } else {
      out.push_back(range);
    }
  }
  return out;
}

// The text with the given ranges (in order, not overlapping) left out.
std::string without_ranges(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
  std::string out;
  std::size_t pos = 0;
  for (const auto& [start, end] : ranges) {
    out += text.substr(pos, start - pos);
    pos = end;
  }
  out += text.substr(pos);
  return out;
}

// Style sheet text as element content: the characters XML gives a meaning to, escaped.
std::string escaped_style_text(std::string_view css) {
  std::string out;
  for (char c : css) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// Scan state of one document.
class SvgSanitizer {
 public:
  SvgSanitizer(std::string_view svg, std::uint64_t depth, SvgSanitizeDrops* drops)
      : reader_(svg), depth_(depth), drops_(drops) {}

  Status run() {
    for (;;) {
      auto next = reader_.next();
      if (!next.ok()) return std::move(next).error();
      const xml::XmlEvent& ev = *next;
      switch (ev.kind) {
        case xml::XmlEventKind::Start:
        case xml::XmlEventKind::Empty:
          LQ_TRY(on_tag(ev.tag, ev.kind == xml::XmlEventKind::Empty));
          if (in_style_ && ev.kind == xml::XmlEventKind::Start) style_start_ = ev.offset + ev.raw.size();
          break;
        case xml::XmlEventKind::End: LQ_TRY(on_end(ev.tag, ev.offset)); break;
        case xml::XmlEventKind::Text: LQ_TRY(on_text(ev.content)); break;
        case xml::XmlEventKind::CData:
          if (!inside_root()) return invalid("input contains CDATA outside the SVG root");
          if (in_style_) LQ_TRY(append_style(utf8_lossy(ev.content)));
          break;
        case xml::XmlEventKind::Reference: LQ_TRY(on_reference(ev.content)); break;
        case xml::XmlEventKind::Comment:
        case xml::XmlEventKind::Declaration: break;
        case xml::XmlEventKind::ProcessingInstruction: return invalid("SVG processing instructions are not allowed");
        case xml::XmlEventKind::DocType: LQ_TRY(on_doctype(ev.content)); break;
        case xml::XmlEventKind::Eof:
          if (!style_text_.empty()) LQ_TRY(sanitize_svg_css(style_text_));
          if (root_seen_ && root_closed_) return ok_status();
          return invalid("input does not contain an SVG root");
      }
    }
  }

 private:
  bool inside_root() const { return root_seen_ && !root_closed_; }

  Status check_root(const xml::XmlTag& tag) {
    if (local_text(tag.name) != "svg") return invalid("input must have an <svg> root element");
    return check_svg_namespace(tag, reader_);
  }

  Status on_tag(const xml::XmlTag& tag, bool empty) {
    if (root_closed_) return invalid("input contains content after the SVG root");
    if (!root_seen_) {
      LQ_TRY(check_root(tag));
      if (empty) root_closed_ = true;
    }
    LQ_TRY(sanitize_svg_node(tag, reader_, depth_, drops_));
    if (!empty) {
      if (equals_ascii_ci(local_text(tag.name), "style")) in_style_ = true;
      ++open_elements_;
      root_closed_ = false;
    }
    root_seen_ = true;
    return ok_status();
  }

  Status on_end(const xml::XmlTag& tag, std::size_t offset) {
    if (open_elements_ > 0) --open_elements_;
    if (open_elements_ == 0) root_closed_ = true;
    if (equals_ascii_ci(local_text(tag.name), "style")) {
      LQ_TRY(check_style_sheet(offset));
      style_text_.clear();
      in_style_ = false;
    }
    return ok_status();
  }

  // A style sheet that loads fonts loses those rules (its content is written anew without
  // them); what remains must pass the CSS rule.
  // Where the input path leaves out what a sheet imports, those rules go too.
  Status check_style_sheet(std::size_t content_end) {
    const std::string lower = ascii_lower(style_text_);
    // Scripts are refused wherever they stand, in a rule that would be dropped too.
    if (lower.find("javascript:") != std::string::npos) return sanitize_svg_css(style_text_);
    const auto fonts = font_rules_to_drop(lower);
    const auto imports = drops_ != nullptr ? import_rules_to_drop(lower) : decltype(fonts){};
    if (fonts.empty() && imports.empty()) return sanitize_svg_css(style_text_);
    LQ_TRY(sanitize_svg_css(without_ranges(style_text_, merged_ranges(fonts, imports))));
    const auto written = merged_ranges(drops_ != nullptr && drops_->inert_too ? fonts : decltype(fonts){}, imports);
    if (!written.empty() && in_style_ && style_start_ <= content_end) {
      // The new content replaces everything inside the element, dropped attributes of
      // elements nested there included.
      while (!drops_->edits.empty() && drops_->edits.back().start >= style_start_) drops_->edits.pop_back();
      drops_->edits.push_back({style_start_, content_end, escaped_style_text(without_ranges(style_text_, written))});
      if (drops_->inert_too) drops_->fonts += fonts.size();
      for (const auto& [start, end] : imports) drops_->external.push_back(import_target(style_text_, start, end));
    }
    return ok_status();
  }

  Status on_text(std::string_view text) {
    if (auto fault = find_utf8_fault(text)) {
      return invalid("invalid SVG text encoding: " + utf8_fault_text(*fault));
    }
    if (!inside_root() && !trim_unicode_white_space(text).empty())
      return invalid("input contains text outside the SVG root");
    if (in_style_) LQ_TRY(append_style(text));
    return ok_status();
  }

  // Every reference must resolve: no document may use an entity that only a DTD from
  // elsewhere could define. Inside style elements the resolved text joins the CSS.
  Status on_reference(std::string_view name) {
    LQ_ASSIGN_OR_RETURN(std::string text, xml::resolve_entity_ref(name, in_style_ ? "SVG CSS" : "SVG"));
    if (in_style_) LQ_TRY(append_style(text));
    return ok_status();
  }

  Status on_doctype(std::string_view content) {
    if (auto fault = find_utf8_fault(content)) {
      return invalid("invalid SVG document type: " + utf8_fault_text(*fault));
    }
    for (char c : content) {
      if (c == '[') return invalid("SVG document type entities are not allowed");
    }
    // "ENTITY" in any letter case, anywhere in the declaration.
    const std::string upper = [&] {
      std::string u(content);
      for (char& c : u) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      return u;
    }();
    if (upper.find("ENTITY") != std::string::npos) return invalid("SVG document type entities are not allowed");
    return ok_status();
  }

  Status append_style(std::string_view piece) {
    if (piece.size() > kMaxSvgStyleBytes - style_text_.size()) {
      return ConvertError::limit("SVG style content exceeds " + std::to_string(kMaxSvgStyleBytes) + " bytes");
    }
    style_text_.append(piece);
    return ok_status();
  }

  xml::XmlReader reader_;
  std::uint64_t depth_;
  SvgSanitizeDrops* drops_;
  std::size_t style_start_ = 0;  // where the content of the open style element begins
  bool root_seen_ = false;
  bool root_closed_ = false;
  std::uint64_t open_elements_ = 0;
  bool in_style_ = false;
  std::string style_text_;
};

// Event handlers are "on" followed by letters (onload, onclick, onfocusin, onbegin); names
// such as only_selected or on-x are plain attributes. The name comes lower-cased.
bool is_event_handler_name(std::string_view name) {
  return name.size() > 2 && name.starts_with("on") && std::ranges::all_of(name.substr(2), is_ascii_letter);
}

}  // namespace

Status sanitize_svg_document(std::string_view svg, std::uint64_t depth) {
  if (depth > kMaxNestedSvgDepth) {
    return ConvertError::limit("nested SVG depth exceeds " + std::to_string(kMaxNestedSvgDepth));
  }
  return SvgSanitizer(svg, depth, nullptr).run();
}

bool is_svg_active_content_refusal(const ConvertError& error) {
  if (error.kind != ErrorKind::InvalidInput) return false;
  const std::string_view message = error.message;
  if (message.starts_with("active SVG element <") || message.starts_with("SVG event attribute ")) return true;
  constexpr std::string_view kReference = "external or active SVG reference is not allowed: ";
  return message.starts_with(kReference) && is_script_url(message.substr(kReference.size()));
}

std::vector<std::string> svg_drop_warnings(std::uint64_t links, std::uint64_t inert, std::uint64_t fonts) {
  std::vector<std::string> warnings;
  if (links > 0) warnings.push_back(std::to_string(links) + " SVG link(s) were dropped; links are not followed");
  if (inert > 0) {
    warnings.push_back(std::to_string(inert) + " SVG metadata reference(s) were dropped; nothing they name is fetched");
  }
  if (fonts > 0) {
    warnings.push_back(std::to_string(fonts) +
                       " SVG font rule(s) that load font files were dropped; fonts are not fetched");
  }
  return warnings;
}

std::optional<std::string> svg_external_resources_warning(const std::vector<std::string>& external) {
  if (external.empty()) return std::nullopt;
  constexpr std::size_t kNamed = 5;
  std::vector<std::string_view> distinct;
  for (const std::string& name : external) {
    if (std::find(distinct.begin(), distinct.end(), name) == distinct.end()) distinct.push_back(name);
  }
  std::string text = std::to_string(external.size()) + " external SVG reference(s) were left out; nothing is fetched: ";
  for (std::size_t i = 0; i < distinct.size() && i < kNamed; ++i) {
    if (i > 0) text += ", ";
    text += distinct[i];
  }
  if (distinct.size() > kNamed) text += " and " + std::to_string(distinct.size() - kNamed) + " more";
  return text;
}

Result<SanitizedSvg> sanitize_svg_input(std::string_view input, SvgDropScope scope) {
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> expanded, expand_svg_entities(input));
  const std::string_view svg = expanded ? std::string_view(*expanded) : input;
  SvgSanitizeDrops drops;
  drops.inert_too = scope == SvgDropScope::Everything;
  LQ_TRY(SvgSanitizer(svg, 0, &drops).run());
  SanitizedSvg out;
  if (drops.edits.empty()) {
    out.svg = expanded ? std::move(*expanded) : std::string(svg);
  } else {
    std::size_t pos = 0;
    for (const SvgSanitizeDrops::Edit& edit : drops.edits) {
      if (edit.start < pos) continue;  // inside a range already replaced
      out.svg += svg.substr(pos, edit.start - pos);
      out.svg += edit.replacement;
      pos = edit.end;
    }
    out.svg += svg.substr(pos);
  }
  out.external = std::move(drops.external);
  out.links = drops.links;
  out.inert = drops.inert;
  out.fonts = drops.fonts;
  return out;
}

Status check_svg_namespace(const xml::XmlTag& root, const xml::XmlReader& reader) {
  const std::size_t colon = root.name.find(':');
  const bool prefixed = colon != std::string_view::npos;
  const std::string sought = prefixed ? "xmlns:" + std::string(root.name.substr(0, colon)) : std::string("xmlns");
  std::optional<std::string> value;
  xml::XmlAttrIter it = root.attrs(true);
  while (auto item = it.next()) {
    if (!item->ok()) return invalid("invalid SVG root attribute: " + attribute_fault(*item, reader));
    if (item->attr.key == sought) value = utf8_lossy(item->attr.raw_value);
  }
  if (!prefixed) {
    if (value && *value != kSvgNamespace) return invalid("SVG root uses an unsupported namespace");
    return ok_status();
  }
  if (!value || *value != kSvgNamespace) return invalid("prefixed SVG root must use the SVG namespace");
  return ok_status();
}

Status sanitize_svg_node(const xml::XmlTag& tag, const xml::XmlReader& reader, std::uint64_t depth,
                         SvgSanitizeDrops* drops) {
  const std::string element = ascii_lower(local_text(tag.name));
  for (std::string_view active : kActiveElements) {
    if (element == active) return invalid("active SVG element <" + element + "> is not allowed");
  }
  xml::XmlAttrIter it = tag.attrs(true);
  while (auto item = it.next()) {
    if (!item->ok()) return invalid("invalid SVG attribute: " + attribute_fault(*item, reader));
    LQ_ASSIGN_OR_RETURN(const std::string value, normalized_value(item->attr, reader));
    const std::string name = ascii_lower(local_text(item->attr.key));
    if (is_event_handler_name(name) || name == "base") {
      return invalid("SVG event attribute " + name + " is not allowed");
    }
    // This system's own pages carry their embedded source document here.
    if (name == "content") continue;
    if (name == "href") {
      // An SVG font that loads a font file is dropped as a style sheet's font rule is: the
      // text is drawn in the family's other faces. Where the bytes are used as they stand
      // (no drops), the reference rule holds.
      if (element == "font-face-uri" && drops != nullptr && drops->inert_too) {
        const std::string_view trimmed = trim_unicode_white_space(value);
        if (!trimmed.empty() && trimmed[0] != '#' && !is_script_url(trimmed)) {
          drops->edits.push_back({item->attr.offset - 1, item->attr.offset + item->attr.raw.size(), {}});
          ++drops->fonts;
          continue;
        }
      }
      if (listed(kFetchingElements, element)) {
        LQ_ASSIGN_OR_RETURN(const FetchedReference fetched, check_reference(value, depth));
        if (fetched == FetchedReference::External) {
          // The page is drawn without the resource: the attribute goes as an inert one does.
          const std::string_view trimmed = trim_unicode_white_space(value);
          if (drops == nullptr) return refused_reference(trimmed);
          drops->edits.push_back({item->attr.offset - 1, item->attr.offset + item->attr.raw.size(), {}});
          drops->external.emplace_back(first_chars(trimmed, kShownReferenceChars));
        }
      } else {
        LQ_ASSIGN_OR_RETURN(const InertReference inert, check_inert_reference(value));
        if (inert == InertReference::Drop && drops != nullptr && drops->inert_too) {
          // The attribute goes with the one blank before it, so the tag stays well formed.
          const std::size_t start = item->attr.offset - 1;
          drops->edits.push_back({start, item->attr.offset + item->attr.raw.size(), {}});
          ++(element == "a" ? drops->links : drops->inert);
        }
      }
      continue;
    }
    if (listed(kPresentationAttributes, name)) LQ_TRY(sanitize_svg_css(value));
  }
  return ok_status();
}

Status sanitize_svg_css(std::string_view css) {
  const std::string lower = ascii_lower(css);
  if (lower.find('\\') != std::string::npos || lower.find("/*") != std::string::npos) {
    return invalid("SVG CSS escapes and comments are not allowed");
  }
  if (lower.find("@import") != std::string::npos || lower.find("javascript:") != std::string::npos) {
    return invalid("external or active SVG CSS is not allowed");
  }
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = lower.find("url(", pos);
    if (open == std::string::npos) return ok_status();
    const std::size_t inner = open + 4;
    const std::size_t close = lower.find(')', inner);
    if (close == std::string::npos) return invalid("unterminated SVG CSS url()");
    std::string_view target = trim_unicode_white_space(std::string_view(lower).substr(inner, close - inner));
    while (!target.empty() && (target.front() == '\'' || target.front() == '"')) target.remove_prefix(1);
    while (!target.empty() && (target.back() == '\'' || target.back() == '"')) target.remove_suffix(1);
    if (target.empty() || target.front() != '#') return invalid("external SVG CSS url() reference is not allowed");
    pos = close + 1;
  }
}

std::string strip_ascii_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!is_ascii_white_space(c)) out += c;
  }
  return out;
}

}  // namespace lq
