// The styles part: number formats, fonts, fills, borders and cell formats in one pass,
// the differential formats of conditional formatting in a second.
#include <algorithm>

#include "base/text_numbers.hpp"
#include "ooxml/xlsx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::xlsx {
namespace {

using xml::XmlEvent;
using xml::XmlEventKind;

// Only element names are compared, at any depth. The element being read is not on the stack yet
// when the callers ask, so it never counts as its own ancestor.
bool has_ancestor(const std::vector<std::string_view>& stack, std::string_view name) {
  return std::find(stack.begin(), stack.end(), name) != stack.end();
}

// The result is the slot in CellBorder::edges. Names such as "diagonal" give -1, which callers
// must rule out before they use it as an index.
int edge_index(std::string_view name) {
  if (name == "left") return 0;
  if (name == "right") return 1;
  if (name == "top") return 2;
  if (name == "bottom") return 3;
  return -1;
}

// No value means no line at all. A style that is not listed, such as "dashed" or an empty string,
// still draws, at 0.75.
std::optional<double> edge_width(std::string_view style) {
  if (style == "none") return std::nullopt;
  if (style == "thin" || style == "hair") return 0.5;
  if (style == "medium" || style == "mediumDashed" || style == "mediumDashDot" || style == "mediumDashDotDot") {
    return 1.5;
  }
  if (style == "thick" || style == "double") return 2.25;
  return 0.75;
}

// Used for ids that later serve as list positions. A missing attribute gives 0, and a negative one
// is clamped before the cast, since -1 would otherwise turn into 18446744073709551615.
std::uint64_t non_negative(std::optional<std::string> text) {
  const std::int64_t v = xml::attr_i64(std::move(text), 0);
  return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

// A boolean font property: on unless `val` says "0" or "false".
bool font_flag(const XmlEvent& ev) {
  auto val = xml::attr_local(ev, "val");
  return !(val && (*val == "0" || *val == "false"));
}

// State of the first pass, holding at most one open record of each kind. The caller has to run
// start before pushing an element's name and end after popping it, so that stack.back() is the
// parent in both.
struct FirstPass {
  XlsxStyles& styles;
  // Names of the open elements, outermost first. These are views, so the text behind them has to
  // stay alive for the whole pass.
  std::vector<std::string_view> stack;
  std::optional<CellFont> font;
  bool fill_started = false;
  std::optional<std::string> fill_color;
  bool border_started = false;
  CellBorder border;
  // The border side whose children are being read, or -1 between sides. It tells a color element
  // which slot to fill.
  int edge = -1;
  std::optional<CellFormat> format;

  void start(const XmlEvent& ev, std::string_view local) {
    // No parent is tested here, so a numFmt counts wherever it stands, and a repeated id replaces
    // the earlier code.
    if (local == "numFmt") {
      const std::int64_t id = xml::attr_i64(xml::attr_local(ev, "numFmtId"), -1);
      auto code = xml::attr_local(ev, "formatCode");
      // The fallback of -1 drops a record without an id, and the upper bound keeps the cast from
      // folding a large id onto a small one.
      if (id >= 0 && id <= std::numeric_limits<std::uint32_t>::max() && code) {
        styles.number_formats[static_cast<std::uint32_t>(id)] = std::move(*code);
      }
      return;
    }
    // Claims everything below fonts, including names it does not use. A font inside a dxf has no
    // fonts ancestor, so it passes by and is left to the second pass.
    if (has_ancestor(stack, "fonts") || (local == "font" && stack.size() > 0 && stack.back() == "fonts")) {
      if (local == "font") {
        font = default_cell_font();
      } else if (font && local == "b") {
        font->bold = font_flag(ev);
      } else if (font && local == "i") {
        font->italic = font_flag(ev);
      } else if (font && local == "sz") {
        font->size = xml::attr_f64(xml::attr_local(ev, "val"), 11.0);
      } else if (font && local == "name") {
        if (auto val = xml::attr_local(ev, "val")) font->family = std::move(*val);
      } else if (font && local == "color") {
        // Only a literal rgb value is taken. A color element without one leaves the default font's
        // color in place.
        if (auto rgb = xml::attr_local(ev, "rgb")) font->color = parse_argb_color(*rgb);
      }
      return;
    }
    if (has_ancestor(stack, "fills") || (local == "fill" && !stack.empty() && stack.back() == "fills")) {
      if (local == "fill") {
        fill_started = true;
        // A fill without a usable fgColor keeps no color, so the previous fill's value must not
        // linger here.
        fill_color.reset();
      } else if (fill_started && local == "fgColor") {
        if (auto rgb = xml::attr_local(ev, "rgb")) fill_color = parse_argb_color(*rgb);
      }
      return;
    }
    if (has_ancestor(stack, "borders") || (local == "border" && !stack.empty() && stack.back() == "borders")) {
      if (local == "border") {
        border_started = true;
        border = CellBorder{};
      } else if (const int index = edge_index(local); index >= 0 && border_started) {
        edge = index;
        // A side with no style, or with "none", leaves its slot empty. Otherwise black is set at
        // once, because the color arrives later as a child element, if at all.
        if (auto style = xml::attr_local(ev, "style")) {
          if (auto width = edge_width(*style))
            border.edges[static_cast<std::size_t>(index)] = BorderEdge{"#000000", *width};
        }
      } else if (local == "color" && border_started && edge >= 0) {
        if (auto rgb = xml::attr_local(ev, "rgb")) {
          // The slot is replaced whole, so the width has to be read out first: a thin left side
          // with an rgb color keeps its 0.5 and loses only the black.
          auto& slot = border.edges[static_cast<std::size_t>(edge)];
          const double width = slot ? slot->width : 0.75;
          slot = BorderEdge{parse_argb_color(*rgb), width};
        }
      }
      return;
    }
    // The cellXfs test keeps out the xf records of other lists, such as cellStyleXfs, which would
    // shift the positions in cell_formats.
    if (has_ancestor(stack, "cellXfs") || (local == "xf" && !stack.empty() && stack.back() == "cellXfs")) {
      if (local == "xf") {
        CellFormat f;
        f.font_id = non_negative(xml::attr_local(ev, "fontId"));
        f.fill_id = non_negative(xml::attr_local(ev, "fillId"));
        f.border_id = non_negative(xml::attr_local(ev, "borderId"));
        // Clamped before narrowing: 4294967296 becomes 4294967295, where a bare cast would give 0,
        // the id of another format.
        f.num_fmt_id = static_cast<std::uint32_t>(std::min<std::uint64_t>(non_negative(xml::attr_local(ev, "numFmtId")),
                                                                          std::numeric_limits<std::uint32_t>::max()));
        // The format stays open until its xf closes, so that an alignment child can still change
        // it.
        format = f;
      } else if (format && local == "alignment") {
        auto h = xml::attr_local(ev, "horizontal").value_or("");
        format->horizontal = h == "right"                                 ? HorizontalAlign::Right
                             : (h == "center" || h == "centerContinuous") ? HorizontalAlign::Center
                                                                          : HorizontalAlign::General;
        auto wrap = xml::attr_local(ev, "wrapText");
        format->wrap_text = wrap && parse_bool_text(*wrap);
      }
    }
  }

  // under_list says that the closing element sits directly in its own list. Each such record
  // appends exactly one entry, even a default one, because other records refer to it by position.
  // Sides have no list and only need an open border.
  void end(std::string_view local, bool under_list) {
    if (edge_index(local) >= 0 && border_started) {
      edge = -1;
    } else if (local == "font" && under_list) {
      styles.fonts.push_back(font ? *font : default_cell_font());
      font.reset();
    } else if (local == "fill" && under_list) {
      styles.fills.push_back(CellFill{fill_started ? fill_color : std::nullopt});
      fill_started = false;
      fill_color.reset();
    } else if (local == "border" && under_list) {
      styles.borders.push_back(border_started ? border : CellBorder{});
      border_started = false;
      border = CellBorder{};
    } else if (local == "xf" && under_list) {
      styles.cell_formats.push_back(format ? *format : CellFormat{});
      format.reset();
    }
  }
};

// The list element a record closes into.
std::string_view list_of(std::string_view local) {
  if (local == "font") return "fonts";
  if (local == "fill") return "fills";
  if (local == "border") return "borders";
  if (local == "xf") return "cellXfs";
  return {};
}

}  // namespace

CellFont default_cell_font() { return CellFont{}; }

// An index past the end gets the first format: with three formats, index 7 yields entry 0. The
// list must not be empty, which default_styles and read_styles_xml both ensure. The reference
// lasts only as long as this object and its list stay unchanged.
const CellFormat& XlsxStyles::format_of(std::uint64_t style_index) const {
  return style_index < cell_formats.size() ? cell_formats[style_index] : cell_formats.front();
}

// One default entry in each list, so that the ids of 0 in a default CellFormat find something.
XlsxStyles default_styles() {
  XlsxStyles styles;
  styles.fonts.push_back(default_cell_font());
  styles.fills.emplace_back();
  styles.borders.emplace_back();
  styles.cell_formats.emplace_back();
  return styles;
}

Result<XlsxStyles> read_styles_xml(std::string_view bytes, std::uint64_t max_events) {
  XlsxStyles styles;
  // The pass holds a reference to styles and appends to it directly. The initializers follow the
  // order of the fields.
  FirstPass pass{styles, {}, {}, false, {}, false, {}, -1, {}};
  LQ_TRY(run_xml_pass(bytes, max_events, "styles.xml event limit exceeded", [&](const XmlEvent& ev) -> Status {
    if (ev.is_tag()) {
      const std::string_view local = ev.tag.local_name();
      pass.start(ev, local);
      // An empty tag is never pushed and gets no End event, so it is closed right here, while the
      // stack still ends with its parent.
      if (ev.kind == XmlEventKind::Start) {
        pass.stack.push_back(local);
      } else {
        const std::string_view list = list_of(local);
        const bool under = !list.empty() && !pass.stack.empty() && pass.stack.back() == list;
        // Sides are let through as well, so that a self-closed left element resets edge and a
        // later color cannot land on it.
        if (under || edge_index(local) >= 0) pass.end(local, under);
      }
    } else if (ev.kind == XmlEventKind::End) {
      // Popping comes first: when a font closes, the stack then ends with "fonts", which is what
      // the test below compares.
      if (!pass.stack.empty()) pass.stack.pop_back();
      const std::string_view local = ev.tag.local_name();
      const std::string_view list = list_of(local);
      const bool under = !list.empty() && !pass.stack.empty() && pass.stack.back() == list;
      pass.end(local, under);
    }
    return ok_status();
  }));
  // A part without these lists still ends up with an entry 0 in each, which format_of relies on.
  if (styles.fonts.empty()) styles.fonts.push_back(default_cell_font());
  if (styles.fills.empty()) styles.fills.emplace_back();
  if (styles.borders.empty()) styles.borders.emplace_back();
  if (styles.cell_formats.empty()) styles.cell_formats.emplace_back();

  // Differential formats.
  std::vector<std::string_view> stack;
  // Set only between the start and end of a dxf directly under dxfs, so colors elsewhere in the
  // part are ignored.
  std::optional<DifferentialFormat> current;
  LQ_TRY(run_xml_pass(bytes, max_events, "XLSX differential-style event limit exceeded",
                      [&](const XmlEvent& ev) -> Status {
                        if (ev.is_tag()) {
                          const std::string_view local = ev.tag.local_name();
                          const bool under_dxfs = !stack.empty() && stack.back() == "dxfs";
                          if (local == "dxf" && under_dxfs) {
                            current = DifferentialFormat{};
                            // An empty dxf still takes a place, so that the positions of the
                            // following ones do not move.
                            if (ev.kind == XmlEventKind::Empty) {
                              styles.differential_formats.push_back(*current);
                              current.reset();
                            }
                          } else if (current && local == "fgColor" && has_ancestor(stack, "fill")) {
                            if (auto rgb = xml::attr_local(ev, "rgb")) current->fill_color = parse_argb_color(*rgb);
                          } else if (current && local == "color" && has_ancestor(stack, "font")) {
                            if (auto rgb = xml::attr_local(ev, "rgb")) current->font_color = parse_argb_color(*rgb);
                          }
                          if (ev.kind == XmlEventKind::Start) stack.push_back(local);
                        } else if (ev.kind == XmlEventKind::End) {
                          if (!stack.empty()) stack.pop_back();
                          if (ev.tag.local_name() == "dxf" && current) {
                            styles.differential_formats.push_back(*current);
                            current.reset();
                          }
                        }
                        return ok_status();
                      }));
  return styles;
}

}  // namespace lq::xlsx
