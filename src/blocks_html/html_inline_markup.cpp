// Inline SVG and MathML in HTML: markup of other vocabularies that a page holds in its own
// text. An `svg` element's markup is taken whole and read by the SVG input's reader, under
// its sanitizer and budgets, into a drawing that stands where the element was written; a
// `math` element is built into a small tree and written as the MathML reader writes a
// formula, each row of a table on a line of its own, where it stands in the text.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/html_entities.hpp"
#include "base/text_numbers.hpp"
#include "blocks_html/internal.hpp"
#include "math/mathml_formula.hpp"
#include "svg/color/svg_color.hpp"
#include "svg/svg_entries.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_escape.hpp"

namespace lq::html {
namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
// What a shape or text holds beside its own strings, as the drawing budget counts it.
constexpr std::uint64_t kNodeOverhead = sizeof(Node);
// The size of a replaced element that has none of its own, in CSS pixels.
constexpr double kDefaultReplacedWidth = 300;
constexpr double kDefaultReplacedHeight = 150;

// The bytes a drawing's nodes hold: their outlines, texts and pictures and a node's size
// each.
std::uint64_t drawing_bytes(const Page& page) {
  std::uint64_t bytes = 0;
  for (const Node& node : page.nodes) {
    bytes += kNodeOverhead;
    if (const auto* path = std::get_if<PathNode>(&node.v)) bytes += path->d.size();
    if (const auto* image = std::get_if<ImageNode>(&node.v)) bytes += image->href.size();
    if (const auto* text = std::get_if<TextNode>(&node.v)) {
      for (const TextRun& run : text->runs) bytes += run.text.size() + run.font_family.size();
    }
  }
  for (const ClipPath& clip : page.clips) bytes += kNodeOverhead + clip.d.size();
  return bytes;
}

// The texts of a drawing, in order, joined by single spaces: what a table cell shows of it.
std::string drawing_text(const Page& page) {
  std::string out;
  for (const Node& node : page.nodes) {
    const auto* text = std::get_if<TextNode>(&node.v);
    if (text == nullptr) continue;
    std::string line;
    for (const TextRun& run : text->runs) line += run.text;
    const std::string_view trimmed = trim_unicode_white_space(line);
    if (trimmed.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out += trimmed;
  }
  return out;
}

// A reference as the SVG's markup keeps it: the XML's own as written, one of HTML's named
// references as the text it stands for (escaped where it is markup), any other as written
// (the sanitizer then refuses it).
void append_svg_reference(std::string& out, const xml::XmlEvent& event) {
  const std::string_view name = event.content;
  if (name.starts_with('#') || xml::is_predefined_entity(name)) {
    out += event.raw;
    return;
  }
  const std::optional<std::string> replacement = html_reference_text(name);
  if (!replacement) {
    out += event.raw;
    return;
  }
  for (const char c : *replacement) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else {
      out.push_back(c);
    }
  }
}

// A tag's markup as the SVG reader is given it: a name that begins with the drawing's prefix
// is written without it (an XHTML page may write its SVG as "svg:svg", which the page's own
// root declares), other markup as it stands.
void append_svg_tag(std::string& out, const xml::XmlEvent& event, std::string_view prefix) {
  const std::string_view name = event.tag.name;
  const std::size_t opening = event.kind == xml::XmlEventKind::End ? 2 : 1;
  if (prefix.empty() || !name.starts_with(prefix) || event.raw.substr(opening, name.size()) != name) {
    out += event.raw;
    return;
  }
  out += event.raw.substr(0, opening);
  out += name.substr(prefix.size());
  out += event.raw.substr(opening + name.size());
}

xml::XmlElement math_element(const xml::XmlTag& tag) {
  xml::XmlElement element;
  element.name = std::string(local_name(tag.name));
  xml::XmlAttrIter it = tag.attrs();
  while (auto item = it.next()) {
    if (item->ok()) element.attributes.emplace(std::string(item->attr.key), xml::attr_value_text(item->attr));
  }
  return element;
}

// The share of its containing block a root's width of "N%" asks for, at most the whole; 0
// for any other width.
double width_share(const xml::XmlTag& tag) {
  const std::optional<std::string> width = html_attr_value(tag, "width");
  if (!width) return 0;
  std::string_view text = trim_ascii_white_space(*width);
  if (!text.ends_with('%')) return 0;
  text.remove_suffix(1);
  const std::optional<double> percent = parse_decimal_f64(text);
  if (!percent || !std::isfinite(*percent) || !(*percent > 0)) return 0;
  return std::min(*percent / 100, 1.0);
}

bool is_display_block(const xml::XmlTag& tag) {
  const std::optional<std::string> display = html_attr_value(tag, "display");
  const std::optional<std::string> mode = html_attr_value(tag, "mode");
  return (display && equals_ascii_ci(trim_ascii_white_space(*display), "block")) ||
         (mode && equals_ascii_ci(trim_ascii_white_space(*mode), "display"));
}

// Whether a drawing's own markup draws nothing but what it uses: `<use>` elements, no shape,
// text or picture of its own.
bool is_lone_use(std::string_view inner) {
  if (inner.find("<use") == std::string_view::npos) return false;
  for (const std::string_view shape :
       {"<path", "<rect", "<circle", "<ellipse", "<line", "<poly", "<text", "<image", "<svg", "<foreignObject"}) {
    if (inner.find(shape) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

// Whether an element is hidden: display none by its attribute, its style or a rule of the
// page's style sheets, or the hidden attribute. A hidden drawing, or one inside a hidden
// element, takes no room.
bool is_hidden_element(const xml::XmlTag& tag, std::string_view name, const SvgStyleSheet& sheet) {
  if (html_attr_value(tag, "hidden")) return true;
  // HTML's boolean form, a name without a value.
  xml::XmlAttrIter it = tag.attrs(false);
  while (auto item = it.next()) {
    if (item->fault == xml::XmlAttrFault::MissingValue && equals_ascii_ci(item->attr.key, "hidden")) return true;
  }
  if (const std::optional<std::string> display = html_attr_value(tag, "display")) {
    if (parse_svg_display_none(*display).value_or(false)) return true;
  }
  if (const std::optional<std::string> style = html_attr_value(tag, "style")) {
    if (const std::optional<bool> none = parse_svg_style(*style).display_none) return *none;
  }
  if (sheet.empty() || !sheet.has_display()) return false;
  const SvgStyle ruled = sheet.style_for(name, html_attr_value(tag, "id").value_or(std::string()),
                                         html_attr_value(tag, "class").value_or(std::string()));
  return ruled.display_none.value_or(false);
}

bool HtmlReaderState::take_inline_markup(const xml::XmlEvent& event) {
  if (!inline_markup_) {
    if (event.kind != xml::XmlEventKind::Start || skip_depth_ != 0) return false;
    const std::string_view name = local_name(event.tag.name);
    if (name == "svg") {
      begin_inline_markup(InlineMarkup::Kind::Svg, event);
    } else if (name == "math") {
      begin_inline_markup(InlineMarkup::Kind::Math, event);
    } else {
      return false;
    }
    return true;
  }
  if (event.kind == xml::XmlEventKind::Eof) return false;
  InlineMarkup& markup = *inline_markup_;
  if (event.kind == xml::XmlEventKind::Start) ++markup.depth;
  if (markup.kind == InlineMarkup::Kind::Svg) {
    add_svg_event(event);
  } else {
    add_math_event(event);
  }
  if (event.kind == xml::XmlEventKind::End && --markup.depth == 0) {
    if (markup.kind == InlineMarkup::Kind::Svg) {
      finish_svg();
    } else {
      finish_math();
    }
    inline_markup_.reset();
  }
  return true;
}

void HtmlReaderState::begin_inline_markup(InlineMarkup::Kind kind, const xml::XmlEvent& event) {
  InlineMarkup& markup = inline_markup_.emplace();
  markup.kind = kind;
  markup.depth = 1;
  if (kind == InlineMarkup::Kind::Math) {
    markup.display_block = is_display_block(event.tag);
    markup.math.push_back(math_element(event.tag));
    return;
  }
  xml::XmlAttrIter it = event.tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok()) continue;
    markup.declares_svg = markup.declares_svg || item->attr.key == "xmlns";
    markup.declares_xlink = markup.declares_xlink || item->attr.key == "xmlns:xlink";
  }
  markup.width_share = width_share(event.tag);
  markup.hidden = hidden_from_ != kNotHidden || is_hidden_element(event.tag, "svg", page_sheet_);
  markup.sized = html_attr_value(event.tag, "width").has_value() || html_attr_value(event.tag, "height").has_value();
  markup.has_view_box = html_attr_value(event.tag, "viewBox").has_value();
  const std::size_t colon = event.tag.name.rfind(':');
  if (colon != std::string_view::npos) markup.prefix = std::string(event.tag.name.substr(0, colon + 1));
  append_svg_tag(markup.svg, event, markup.prefix);
  markup.root_name_end = 1 + event.tag.name.size() - markup.prefix.size();
  markup.root_tag_end = markup.svg.size();
}

// The tag with the value of its href (or xlink:href) attribute written as `value`: the
// attribute's bytes as read stand between the quotes in the tag's raw text.
std::string with_href(const xml::XmlEvent& event, std::string_view value) {
  xml::XmlAttrIter it = event.tag.attrs(false);
  while (auto item = it.next()) {
    if (!item->ok() || local_name(item->attr.key) != "href") continue;
    const std::string_view raw = event.raw;
    const std::string_view old = item->attr.raw_value;
    if (old.data() < raw.data() || old.data() + old.size() > raw.data() + raw.size()) break;
    const auto at = static_cast<std::size_t>(old.data() - raw.data());
    return std::string(raw.substr(0, at)) + std::string(value) + std::string(raw.substr(at + old.size()));
  }
  return std::string(event.raw);
}

void HtmlReaderState::add_svg_event(const xml::XmlEvent& event) {
  if (event.kind == xml::XmlEventKind::Reference) {
    append_svg_reference(inline_markup_->svg, event);
  } else if ((event.kind == xml::XmlEventKind::Start || event.kind == xml::XmlEventKind::Empty) &&
             local_name(event.tag.name) == "image") {
    // A picture of the document's own (a package resource, a mail's cid: part) is drawn as
    // an <img> of the page is; only a reference that leaves the document stays external.
    const std::optional<std::string> href = html_attr_value(event.tag, "href");
    const auto* found = href ? find_image(*href) : nullptr;
    if (found != nullptr && (!charge_images_ || charge_embedded_image(found->second, budget_, warnings_))) {
      used_image_keys_.insert(found->first);
      xml::XmlEvent rewritten = event;
      const std::string tag = with_href(event, found->second.data_uri.str());
      rewritten.raw = tag;
      append_svg_tag(inline_markup_->svg, rewritten, inline_markup_->prefix);
    } else {
      append_svg_tag(inline_markup_->svg, event, inline_markup_->prefix);
    }
  } else if (event.kind == xml::XmlEventKind::Start || event.kind == xml::XmlEventKind::Empty ||
             event.kind == xml::XmlEventKind::End) {
    append_svg_tag(inline_markup_->svg, event, inline_markup_->prefix);
  } else {
    inline_markup_->svg += event.raw;
  }
}

void HtmlReaderState::add_math_event(const xml::XmlEvent& event) {
  InlineMarkup& markup = *inline_markup_;
  std::vector<xml::XmlElement>& open = markup.math;
  // Below the deepest level kept, the text of the elements goes into one text token of the
  // deepest element, a space between elements.
  const auto text = [&]() -> std::string& {
    return markup.flattened > 0 ? open.back().children.back().text : open.back().text;
  };
  switch (event.kind) {
    case xml::XmlEventKind::Start:
      if (markup.flattened > 0) {
        ++markup.flattened;
        if (!text().empty()) text().push_back(' ');
      } else if (open.size() >= kMaxInlineMathDepth) {
        markup.flattened = 1;
        xml::XmlElement token;
        token.name = "mtext";
        open.back().children.push_back(std::move(token));
      } else {
        open.push_back(math_element(event.tag));
      }
      break;
    case xml::XmlEventKind::Empty:
      if (markup.flattened == 0) open.back().children.push_back(math_element(event.tag));
      break;
    case xml::XmlEventKind::End:
      if (markup.flattened > 0) {
        --markup.flattened;
      } else if (open.size() > 1) {
        xml::XmlElement done = std::move(open.back());
        open.pop_back();
        open.back().children.push_back(std::move(done));
      }
      break;
    case xml::XmlEventKind::Text: text() += decode_text_references(event.content); break;
    case xml::XmlEventKind::CData: text() += event.content; break;
    case xml::XmlEventKind::Reference:
      if (std::optional<std::string> replacement = html_reference_text(event.content)) {
        text() += *replacement;
      } else {
        text() += event.raw;
      }
      break;
    default: break;  // comments, declarations, processing instructions
  }
}

void HtmlReaderState::finish_math() {
  InlineMarkup& markup = *inline_markup_;
  const std::string formula = mathml::render_mathml_formula(markup.math.front(), {"\n"});
  if (trim_unicode_white_space(formula).empty()) return;
  std::string* target = text_target();
  if (target == nullptr) return;
  if (markup.display_block && !in_cell()) {
    // A display formula is a paragraph of its own.
    flush_paragraph();
    paragraph_text_ = formula;
    flush_paragraph();
    return;
  }
  target->append(formula);
}

void HtmlReaderState::finish_svg() {
  InlineMarkup& markup = *inline_markup_;
  if (drawings_spent_ || drawings_ >= kMaxInlineSvgs) {
    add_notice(kInlineSvgLimitNotice);
    return;
  }
  ++drawings_;
  // Ids resolve across the page's drawings: the definitions this one uses from earlier ones
  // are read with it (after its own, so that its own ids come first), and its own are kept
  // for later ones.
  const std::string inner(inline_svg_inner(markup.svg, markup.root_tag_end));
  if (std::string shared = shared_defs_.missing_definitions(markup.svg); !shared.empty()) {
    const std::size_t close = markup.svg.rfind("</");
    if (close != std::string::npos && close >= markup.root_tag_end) {
      markup.svg.insert(close, "<defs>" + shared + "</defs>");
    }
  }
  shared_defs_.keep(inner);
  if (markup.hidden) return;
  // An SVG in HTML is in the SVG namespace whether it says so or not, and so are the
  // xlink attributes; the document the SVG reader is given says so.
  std::string declarations;
  if (!markup.declares_svg) declarations += " xmlns=\"" + std::string(kSvgNamespace) + "\"";
  if (!markup.declares_xlink && markup.svg.find("xlink:") != std::string::npos) {
    declarations += " xmlns:xlink=\"" + std::string(kXlinkNamespace) + "\"";
  }
  markup.svg.insert(markup.root_name_end, declarations);
  const std::uint64_t room = kMaxInlineSvgBytes - drawing_bytes_;
  SvgReadLimits limits;
  limits.max_events = max_events_;
  // A point of an outline is written in some sixteen bytes, so the points read are bounded
  // by what the document's drawings may still hold.
  limits.max_points = std::clamp<std::uint64_t>(room / 16, 1, kMaxSvgGeometryPoints);
  Result<Page> drawing = read_svg_input_page(std::move(markup.svg), limits);
  if (!drawing.ok()) {
    if (drawing.error().kind == ErrorKind::LimitExceeded) drawings_spent_ = true;
    add_notice(std::string(kInlineSvgRefusedNotice) + drawing.error().message);
    return;
  }
  // The reader may keep room for a node a subpath while drawing fewer; what a drawing holds
  // until the pages are written is what it draws.
  drawing->nodes.shrink_to_fit();
  drawing->clips.shrink_to_fit();
  const std::uint64_t bytes = drawing_bytes(*drawing);
  if (bytes > room) {
    drawings_spent_ = true;
    add_notice(kInlineSvgLimitNotice);
    return;
  }
  drawing_bytes_ += bytes;
  // A drawing whose root gives no size is a replaced element of no intrinsic size: with a
  // viewBox it stands at the height of a line, its width following the box's ratio; without
  // one, at the default 300 by 150 of such an element (what lies outside is clipped away).
  // A drawing of a lone `<use>` of an icon (a sprite's symbol) is that icon, whose box is
  // the one it stands at.
  bool line_height = false;
  if (!markup.sized && markup.width_share == 0) {
    const std::optional<std::array<double, 4>> icon =
        markup.has_view_box || !is_lone_use(inner) ? std::nullopt : shared_defs_.used_view_box(inner);
    if (markup.has_view_box) {
      // In a line of text it is an icon; standing on its own it fills its block's width
      // (within the page) as a browser draws a picture of no size but a ratio.
      line_height = in_text_line();
    } else if (icon && (*icon)[0] == 0 && (*icon)[1] == 0) {
      line_height = true;
      drawing->width = (*icon)[2];
      drawing->height = (*icon)[3];
    } else {
      drawing->width = kDefaultReplacedWidth;
      drawing->height = kDefaultReplacedHeight;
    }
  }
  place_drawing(std::move(drawing).value(), markup.width_share, line_height);
}

bool HtmlReaderState::in_text_line() const {
  return open_list_items_ > 0 || open_phrases_ > 0 || !trim_unicode_white_space(paragraph_text_).empty();
}

void HtmlReaderState::place_drawing(Page drawing, double width_share, bool line_height) {
  for (const std::string& warning : drawing.warnings) add_notice(warning);
  // What draws nothing takes no room.
  if (drawing.nodes.empty()) return;
  if (in_cell()) {
    const std::string text = drawing_text(drawing);
    if (!text.empty()) {
      if (!cell_text_.empty()) cell_text_.push_back(' ');
      cell_text_ += text;
    }
    return;
  }
  if (in_table_) {
    add_notice(kTableSvgNotice);
    return;
  }
  flush_paragraph();
  // The page's copy of the markup and its notices are not drawn.
  drawing.embedded_source.reset();
  drawing.warnings.clear();
  drawing.warning_index.clear();
  blocks_.push_back(DocumentBlock{
      DocumentBlock::Drawing{std::make_shared<const Page>(std::move(drawing)), width_share, line_height}});
}

}  // namespace lq::html
