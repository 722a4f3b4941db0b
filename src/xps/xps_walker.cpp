// The fixed page walker: one pass over a FixedPage part, a stack of open Canvas groups and
// of open element names, and the hand-off of each marking element to its reader.
#include <cmath>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "xml/xml_attr.hpp"
#include "xps/internal.hpp"

namespace lq::xps {
namespace {

// Walks the XML events of a page and builds its node tree with two stacks in XpsPageState. The
// element stack holds open names for matching end tags; the canvas stack holds the groups being
// filled. Start tags are dispatched by local name, and finished nodes go to the innermost canvas.
// Closing a canvas wraps its nodes in a group and hands that to its parent, until the bottom
// canvas is left and becomes the page's scale group. Resource dictionaries are skipped whole by a
// depth counter that bypasses both stacks.
constexpr std::string_view kResourceWarning =
    "XPS resource dictionaries and indirect brush references are not resolved; affected markings may be omitted";
// XPS units are 1/96 inch, and 0.75 turns them into 1/72 inch. The page size is multiplied by the
// same factor, and the two must agree or the content will not fit the page.
constexpr Transform kPageScale = {0.75, 0, 0, 0.75, 0, 0};

ConvertError nesting_error() {
  return ConvertError::limit("XPS XML nesting exceeds " + std::to_string(kMaxElementDepth) + " levels");
}

// Keeps a pointer to the image map, so the map must outlive the state. The bottom canvas is pushed
// here because push_xps_node needs a canvas to add to even before a Canvas element opens. An 816
// by 1056 page comes out as 612 by 792.
XpsPageState init_xps_page_state(double width, double height, std::uint64_t number, const XpsImageMap& images) {
  XpsPageState state;
  state.page = new_page(number, "xps", width * 0.75, height * 0.75);
  state.image_map = &images;
  state.canvas_stack.push_back(XpsCanvas{"xps-page-scale", {}, kPageScale, 1, std::nullopt});
  return state;
}

// The attribute wins over the fallback, but an error in reading it is returned without trying the
// fallback.
Result<double> page_dimension(const xml::XmlTag& tag, std::string_view name, std::optional<double> fallback) {
  LQ_ASSIGN_OR_RETURN(std::optional<double> value,
                      parse_xps_number(xml::attr_local(tag, name), "FixedPage " + std::string(name)));
  if (!value) value = fallback;
  if (!value) return ConvertError::invalid("XPS FixedPage is missing " + std::string(name));
  return *value;
}

Status check_dimension(std::string_view name, double value) {
  // Written as a test for the good range so that NaN, which fails both comparisons, ends in the
  // error along with zero and negative sizes.
  if (value > 0 && value <= kMaxCoordinate) return ok_status();
  return ConvertError::invalid("XPS FixedPage " + std::string(name) + " " + xps_number_text(value) +
                               " is outside the supported positive range");
}

// Matches property elements such as "Canvas.Resources" as well as a bare dictionary.
bool is_resource_name(std::string_view name) {
  return (name.size() >= 10 && name.ends_with(".Resources")) || name == "ResourceDictionary";
}

// The canvas is pushed once all its attributes have parsed. The transform is read before the clip,
// which needs it.
Status start_canvas(XpsPageState& state, const xml::XmlTag& tag) {
  if (xml::attr_local(tag, "OpacityMask")) {
    add_xps_page_warning(state, "XPS Canvas OpacityMask properties are not applied");
  }
  state.canvas_count += 1;
  XpsCanvas canvas;
  canvas.id = "xps-canvas-" + std::to_string(state.canvas_count);
  LQ_ASSIGN_OR_RETURN(canvas.transform, parse_xps_render_transform(xml::attr_local(tag, "RenderTransform")));
  LQ_ASSIGN_OR_RETURN(canvas.opacity, parse_xps_opacity(xml::attr_local(tag, "Opacity")));
  LQ_ASSIGN_OR_RETURN(canvas.clip_id, add_xps_clip(state, xml::attr_local(tag, "Clip"), canvas.transform));
  state.canvas_stack.push_back(std::move(canvas));
  return ok_status();
}

Status start_xps_element(XpsPageState& state, const xml::XmlTag& tag, std::string_view name, bool is_empty) {
  // Inside a skipped element just the depth is tracked. For Canvas.Resources holding A, which
  // holds an empty B, the depth goes 1, 2, stays 2 at B, then falls to 1 and 0 at the two end
  // tags.
  if (state.skip_depth > 0) {
    if (!is_empty) {
      state.skip_depth += 1;
      if (state.skip_depth > kMaxElementDepth) return nesting_error();
    }
    return ok_status();
  }
  if (is_resource_name(name)) {
    add_xps_page_warning(state, kResourceWarning);
    // An empty resource element has no end tag to bring the depth back to 0, so it must not start
    // a skip.
    if (!is_empty) state.skip_depth = 1;
    return ok_status();
  }
  if (state.element_stack.size() >= kMaxElementDepth) return nesting_error();
  if (name == "Canvas") {
    // An empty Canvas draws nothing and has no end tag that would pop it, so none is opened.
    if (is_empty) return ok_status();
    LQ_TRY(start_canvas(state, tag));
  } else if (name == "Path") {
    LQ_TRY(start_xps_path(state, tag, is_empty));
  } else if (name == "Glyphs") {
    LQ_TRY(start_xps_glyphs(state, tag, is_empty));
  } else if (name == "Path.Clip" || name == "Canvas.Clip" || name == "Glyphs.Clip" || name == "Path.OpacityMask" ||
             name == "Canvas.OpacityMask" || name == "Glyphs.OpacityMask") {
    add_xps_page_warning(state, "XPS Clip and OpacityMask property elements are not applied");
  } else if (name == "LinearGradientBrush" || name == "RadialGradientBrush") {
    LQ_TRY(start_xps_gradient_brush(state, tag, name == "RadialGradientBrush", is_empty));
  } else if (name == "GradientStop") {
    LQ_TRY(start_xps_gradient_stop(state, tag));
  } else if (name == "VisualBrush" || name == "Visual") {
    add_xps_page_warning(state, kUnrenderedBrushWarning);
  } else if (name == "SolidColorBrush") {
    start_xps_solid_brush(state, tag);
  } else if (name == "ImageBrush") {
    LQ_TRY(start_xps_image_brush(state, tag));
  } else if (name == "MatrixTransform") {
    LQ_TRY(start_xps_matrix_transform(state, tag));
  } else if (name == "PathGeometry") {
    LQ_TRY(start_xps_path_geometry(state, tag));
  } else if (name == "PathFigure" || name == "ArcSegment" || name == "LineSegment" || name == "BezierSegment" ||
             name == "PolyLineSegment" || name == "PolyBezierSegment" || name == "PolyQuadraticBezierSegment") {
    // The flag makes close_xps_path omit the whole Path rather than draw part of it. Outside a
    // Path these elements have no effect.
    if (state.path) state.path->unsupported_segments = true;
  }
  // An empty Path or Glyphs was closed by its reader and leaves no name behind.
  if (!is_empty) state.element_stack.emplace_back(name);
  return ok_status();
}

// The canvas is popped before its group is pushed, because push_xps_node adds to the top of the
// stack, which must by then be the parent. A canvas without nodes leaves no group.
Status close_xps_canvas(XpsPageState& state) {
  XpsCanvas canvas = std::move(state.canvas_stack.back());
  state.canvas_stack.pop_back();
  if (canvas.nodes.empty()) return ok_status();
  GroupNode group;
  group.id = std::move(canvas.id);
  group.nodes = std::move(canvas.nodes);
  group.transform = canvas.transform;
  group.opacity = canvas.opacity;
  group.clip_id = std::move(canvas.clip_id);
  group.meta.kind = "xps:canvas";
  return push_xps_node(state, Node(std::move(group)));
}

constexpr std::string_view kEndedEarlyWarning =
    "XPS FixedPage ended before its closing tags; the elements still open were closed";

Status end_xps_element(XpsPageState& state, std::string_view name) {
  // End tags in a skipped part are counted, not compared by name. The resource element's own end
  // tag takes the depth from 1 to 0 and was not put on the element stack.
  if (state.skip_depth > 0) {
    state.skip_depth -= 1;
    return ok_status();
  }
  if (state.element_stack.empty() || state.element_stack.back() != name) {
    return ConvertError::invalid("mismatched XPS XML end tag '" + std::string(name) + "'");
  }
  state.element_stack.pop_back();
  // The name match above is what makes these calls valid: "Path" is on the stack only after
  // start_xps_path filled state.path, and each "Canvas" there has a canvas of its own, so the
  // bottom canvas is not popped.
  if (name == "Path") return close_xps_path(state);
  if (name == "Glyphs") return close_xps_glyphs(state);
  if (name == "Canvas") return close_xps_canvas(state);
  if (name == "LinearGradientBrush" || name == "RadialGradientBrush") close_xps_gradient_brush(state);
  return ok_status();
}

}  // namespace

// Splits at white space and commas and drops empty pieces, so "1, 0,,5" gives "1", "0" and "5".
// The pieces are views into the text, which must outlive them.
std::vector<std::string_view> split_xps_list(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Runs one step past the last character so that a piece reaching the end of the text is also
  // stored.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !(is_ascii_white_space(text[i]) || text[i] == ',')) continue;
    if (i > start) pieces.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return pieces;
}

// The view points into the stack's own string, so it must not be kept across a push or pop. It is
// empty when no element is open.
std::string_view top_element(const XpsPageState& state) {
  return state.element_stack.empty() ? std::string_view() : std::string_view(state.element_stack.back());
}

void add_xps_page_warning(XpsPageState& state, std::string_view text) { add_warning_to_list(state.warnings, text); }

// Groups count as shapes as well: a Canvas holding two pushed paths adds three in all.
Status push_xps_node(XpsPageState& state, Node node) {
  state.shape_count = sat_add(state.shape_count, 1);
  if (state.shape_count > kMaxShapes) {
    return ConvertError::limit("XPS page exceeds " + std::to_string(kMaxShapes) + " rendered shapes");
  }
  state.canvas_stack.back().nodes.push_back(std::move(node));
  return ok_status();
}

Transform compose_xps_transform(const Transform& o, const Transform& i) { return compose_transforms(o, i); }

// A missing attribute means the identity, while one that is present but holds no values is an
// error.
Result<Transform> parse_xps_render_transform(const std::optional<std::string>& text) {
  if (!text) return kIdentity;
  Transform matrix = kIdentity;
  std::size_t count = 0;
  for (const std::string_view piece : split_xps_list(*text)) {
    const auto value = xml::parse_decimal_f64(piece);
    if (!value) return ConvertError::invalid("invalid XPS RenderTransform value '" + std::string(piece) + "'");
    if (!std::isfinite(*value)) return ConvertError::invalid("XPS RenderTransform is not finite");
    // Counting goes on past six while storing stops, so a seventh value is reported as an error
    // without being written outside the matrix.
    if (count < 6) matrix[count] = *value;
    ++count;
  }
  if (count != 6) return ConvertError::invalid("XPS RenderTransform must contain six values");
  for (double value : matrix) {
    if (std::fabs(value) > kMaxCoordinate) {
      return ConvertError::invalid("XPS RenderTransform is outside the supported finite range");
    }
  }
  return matrix;
}

Result<double> parse_xps_opacity(const std::optional<std::string>& text) {
  LQ_ASSIGN_OR_RETURN(std::optional<double> value, parse_xps_number(text, "Opacity"));
  if (!value) return 1.0;
  if (*value < 0 || *value > 1) {
    return ConvertError::invalid("XPS Opacity " + xps_number_text(*value) + " is outside the range 0..1");
  }
  return *value;
}

// The state does not exist until a FixedPage start tag is read; other tags before it are passed
// over. Dimensions given by the caller serve as fallbacks for missing attributes.
Result<WalkedPage> walk_xps_fixed_page(std::string_view text, std::uint64_t page_number, std::optional<double> width,
                                       std::optional<double> height, const XpsImageMap& images,
                                       std::uint64_t max_xml_events, const XpsFontMap* fonts) {
  XpsEventCounter counter(max_xml_events, "XPS FixedPage exceeds " + std::to_string(max_xml_events) + " parser events");
  LQ_TRY(counter.start());
  // End tags are matched here, so that a mismatch gets the walker's own message.
  xml::XmlReaderOptions reader_options;
  reader_options.check_end_names = false;
  xml::XmlReader reader(text, reader_options);
  std::optional<XpsPageState> state;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, next_xps_event(reader));
    if (event.kind == xml::XmlEventKind::Eof) break;
    if (event.is_tag()) {
      const std::string_view name = event.tag.local_name();
      const bool is_empty = event.kind == xml::XmlEventKind::Empty;
      if (name == "FixedPage") {
        // The state is kept after the root closes, so this refuses a second FixedPage whether it
        // is nested in the first or follows it.
        if (state) return ConvertError::invalid("XPS part contains multiple FixedPage roots");
        LQ_ASSIGN_OR_RETURN(double w, page_dimension(event.tag, "Width", width));
        LQ_ASSIGN_OR_RETURN(double h, page_dimension(event.tag, "Height", height));
        LQ_TRY(check_dimension("Width", w));
        LQ_TRY(check_dimension("Height", h));
        state = init_xps_page_state(w, h, page_number, images);
        state->font_map = fonts;
        // An empty root leaves no name behind, so it does not raise the warning about a page that
        // ended early.
        if (!is_empty) state->element_stack.emplace_back("FixedPage");
      } else if (state) {
        LQ_TRY(start_xps_element(*state, event.tag, name, is_empty));
      }
    } else if (event.kind == xml::XmlEventKind::End) {
      const std::string_view name = event.tag.local_name();
      if (name == "FixedPage" && state) {
        // FixedPage must be the one name left. A stack of FixedPage and Canvas at this point means
        // the Canvas was not closed, which is an error here, unlike a page whose text simply
        // stops.
        const bool closed = !state->element_stack.empty() && state->element_stack.back() == "FixedPage" &&
                            state->element_stack.size() == 1;
        if (!state->element_stack.empty()) state->element_stack.pop_back();
        if (!closed) return ConvertError::invalid("XPS FixedPage ended with unclosed Canvas or marking elements");
      } else if (name == "FixedPage" && !state) {
        return ConvertError::invalid("XPS FixedPage end has no start");
      } else if (state) {
        LQ_TRY(end_xps_element(*state, name));
      }
    }
    LQ_TRY(counter.step());
  }
  if (!state) return ConvertError::invalid("XPS part is not a FixedPage");
  // A page part that ends before its closing tags (as real files cut short do): what is
  // still open is closed, innermost first, and what was read is drawn.
  if (!state->element_stack.empty()) add_warning_to_list(state->warnings, kEndedEarlyWarning);
  // With a skip still active, end_xps_element would count the depth down instead of closing the
  // element it was given.
  state->skip_depth = 0;
  while (!state->element_stack.empty()) {
    // A copy is needed, because end_xps_element pops the string from the stack and goes on using
    // the name.
    const std::string name = state->element_stack.back();
    if (name == "FixedPage") {
      state->element_stack.pop_back();
      continue;
    }
    LQ_TRY(end_xps_element(*state, name));
  }
  // By now each Canvas should have been folded into its parent. Anything above the bottom canvas
  // would otherwise be taken for the page root below.
  if (state->canvas_stack.size() > 1) return ConvertError::invalid("incomplete XPS FixedPage");
  XpsCanvas root = std::move(state->canvas_stack.back());
  state->canvas_stack.clear();
  if (!root.nodes.empty()) {
    GroupNode group;
    group.id = "xps-page-scale";
    group.meta.kind = "xps:page";
    group.transform = kPageScale;
    group.nodes = std::move(root.nodes);
    state->page.nodes.emplace_back(std::move(group));
  }
  state->text_layer.place(state->page.nodes);
  // Copied before the return moves the list out, as both the page and the result carry the
  // warnings.
  state->page.warnings = state->warnings;
  return WalkedPage{std::move(state->page), std::move(state->warnings)};
}

}  // namespace lq::xps
