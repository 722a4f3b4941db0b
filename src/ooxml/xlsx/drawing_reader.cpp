// A worksheet's drawing part: anchored pictures, shapes with text, and chart frames.
// Nothing is fetched: an external picture becomes a notice, an internal one is embedded as
// a data URI, read once per part however many anchors show it.
#include <algorithm>
#include <cmath>

#include "base/base64.hpp"
#include "base/char_advance.hpp"
#include "base/image_mime.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/png/png_metadata.hpp"
#include "ooxml/xlsx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::xlsx {
namespace {

using xml::XmlEvent;
using xml::XmlEventKind;

// An inch is 914400 EMU and 72 points, and 914400 / 72 = 12700.
constexpr double kEmuPerPoint = 12700.0;

// What is gathered between an anchor's start and end tags, with lengths in points. One anchor may
// carry a picture, a chart and a shape at once, and finish_drawing_anchor turns each into its own
// object.
struct AnchorState {
  // Set together by the off element of a shape's own transform; without them the anchor has no
  // explicit position.
  std::optional<double> offset_x;
  std::optional<double> offset_y;
  Paint fill = PaintNone{};
  Stroke stroke;
  Paint text_fill = PaintSolid{"#000000", 1};
  // Relationship ids, not part names. An empty one means the anchor has no picture, and likewise
  // for the chart below.
  std::string picture_rel;
  std::string chart_rel;
  std::string name;
  std::string description;
  std::string preset;
  std::string text;
  std::string font_family = "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";
  double font_size = 11;
  DrawingMarker from;
  DrawingMarker to;
  double extent_w = 0;
  double extent_h = 0;
  // Set by the first field read inside the to marker. It tells an absent marker from one that
  // stands at column 0, row 0.
  bool has_to = false;
  bool hidden = false;
  bool is_shape = false;
  bool absolute = false;
};

AnchorState default_anchor_state() {
  AnchorState s;
  s.stroke.paint = PaintNone{};
  s.stroke.width = 0.75;
  s.stroke.miter_limit = 10;
  s.stroke.line_cap = LineCap::Butt;
  s.stroke.line_join = LineJoin::Miter;
  return s;
}

// Looks at every depth, not just the parent. The element being handled is not on the stack yet, so
// only its ancestors are found.
bool open_in(const std::vector<std::string_view>& stack, std::string_view name) {
  return std::find(stack.begin(), stack.end(), name) != stack.end();
}

// Lengths ask for the clamp and get 0 for a negative value, while offsets keep their sign. 9525
// EMU gives 0.75 points.
double emu(const XmlEvent& ev, std::string_view name, std::int64_t fallback, bool clamp_negative) {
  std::int64_t v = xml::attr_i64(xml::attr_local(ev, name), fallback);
  if (clamp_negative && v < 1) v = 0;
  return static_cast<double>(v) / kEmuPerPoint;
}

// The elements around a colour decide what it paints: the outline inside ln, the text inside rPr,
// the fill elsewhere. ln is tested first, so a colour in an ln nested in rPr goes to the outline.
void place_color(AnchorState& s, const std::vector<std::string_view>& stack, Paint paint) {
  if (open_in(stack, "ln")) {
    s.stroke.paint = std::move(paint);
  } else if (open_in(stack, "rPr")) {
    s.text_fill = std::move(paint);
  } else {
    s.fill = std::move(paint);
  }
}

// Handles one start or empty tag, telling elements of the same name apart by their ancestors. The
// state is null outside an anchor, and the tag is then ignored. Later tags overwrite earlier ones,
// so one font size, typeface and text colour, the last read, applies to the anchor's whole text.
void read_drawing_element(const XmlEvent& ev, std::string_view local, const std::vector<std::string_view>& stack,
                          AnchorState* s) {
  if (s == nullptr) return;
  const std::string_view parent = stack.empty() ? std::string_view() : stack.back();
  // Groups and graphic frames have an xfrm too; only the one inside spPr describes the shape
  // itself.
  const bool in_sppr_xfrm = parent == "xfrm" && open_in(stack, "spPr");
  if (local == "sp") {
    s->is_shape = true;
  } else if (local == "ln") {
    s->stroke.width = emu(ev, "w", 9525, true);
  } else if (local == "latin" || local == "ea") {
    if (auto face = xml::attr_local(ev, "typeface"); face && !face->empty()) s->font_family = std::move(*face);
  } else if (local == "pos" && parent == "absoluteAnchor") {
    // An absolute anchor has no cell, so its position is kept as offsets from column 0, row 0.
    s->from = DrawingMarker{0, 0, emu(ev, "x", 0, false), emu(ev, "y", 0, false)};
  } else if (local == "ext" && (parent == "oneCellAnchor" || parent == "absoluteAnchor" || in_sppr_xfrm)) {
    // Entries of an extension list are called ext as well, which is why the parent is tested
    // above.
    s->extent_w = emu(ev, "cx", 0, true);
    s->extent_h = emu(ev, "cy", 0, true);
  } else if (local == "off" && in_sppr_xfrm) {
    s->offset_x = emu(ev, "x", 0, false);
    s->offset_y = emu(ev, "y", 0, false);
  } else if (local == "rPr") {
    if (auto sz = xml::attr_local(ev, "sz")) {
      // The size is given in hundredths of a point, so 1100 becomes 11. Text that is not a finite
      // number gives 11, the same as the default.
      auto v = xml::parse_decimal_f64(*sz);
      s->font_size = v && std::isfinite(*v) ? std::clamp(*v / 100, 0.0, 4000.0) : 11;
    }
  } else if (local == "blip") {
    s->picture_rel = xml::attr_local(ev, "embed").value_or("");
  } else if (local == "chart") {
    s->chart_rel = xml::attr_local(ev, "id").value_or("");
  } else if (local == "cNvPr") {
    s->name = xml::attr_local(ev, "name").value_or("");
    s->description = xml::attr_local(ev, "descr").value_or("");
    auto hidden = xml::attr_local(ev, "hidden");
    s->hidden = hidden && parse_bool_text(*hidden);
  } else if (local == "noFill") {
    if (open_in(stack, "ln")) {
      s->stroke.paint = PaintNone{};
    } else {
      s->fill = PaintNone{};
    }
  } else if (local == "srgbClr") {
    place_color(*s, stack, solid_paint(xml::attr_hex_color(xml::attr_local(ev, "val").value_or(""), "#000000"), 1.0));
  } else if (local == "schemeClr") {
    // Scheme colours map to fixed values and the workbook's theme is not consulted; a name other
    // than these three gives black.
    const std::string val = xml::attr_local(ev, "val").value_or("");
    const char* color = val == "accent1"   ? "#4472C4"
                        : val == "accent2" ? "#ED7D31"
                        : val == "lt1"     ? "#FFFFFF"
                                           : "#000000";
    place_color(*s, stack, solid_paint(color, 1.0));
  } else if (local == "prstGeom") {
    s->preset = xml::attr_local(ev, "prst").value_or("rect");
  }
}

// The from and to markers use the same field names, so into_to picks the one to write. Columns and
// rows are plain counts, offsets are EMU turned into points, and unreadable text gives 0.
void apply_marker_field(AnchorState& s, std::string_view field, bool into_to, const std::string& text) {
  DrawingMarker& m = into_to ? s.to : s.from;
  if (into_to) s.has_to = true;
  if (field == "col" || field == "row") {
    const std::uint64_t v = parse_u64_text(text).value_or(0);
    (field == "col" ? m.column : m.row) = v;
  } else {
    auto v = xml::parse_decimal_f64(text);
    const double points = v && std::isfinite(*v) ? *v / kEmuPerPoint : 0.0;
    (field == "colOff" ? m.column_offset : m.row_offset) = points;
  }
}

// Returns at least one line: an empty text gives one empty line, and a final newline adds an empty
// last one. "a\r\nb" gives "a" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// What one drawing part's anchors resolve against, and where their objects go.
struct DrawingPartContext {
  // Apart from the event limit the members are references or views, so the context must not
  // outlive the call that builds it.
  const RelationshipMap& rels;
  std::string_view part_name;
  const OpcPackage& package;
  std::uint64_t max_events;
  ImageCache& images;
  DrawingRead& out;
};

// A text shape with no extent gets one from its text: the widest line by estimated
// advances, and its line count.
void size_shape_to_text(AnchorState& s) {
  // Written as a negated comparison so that NaN counts as a missing extent too.
  if (!(s.extent_w > 0)) {
    double widest = 0;
    for (std::string_view line : split_lines(s.text)) {
      double sum = 0;
      for (std::size_t i = 0; i < line.size();) {
        const Utf8Step step = decode_utf8_at(line, i);
        // Bytes that are not valid UTF-8 are measured as U+FFFD. The loop depends on the step's
        // length being at least 1 for those as well.
        sum += estimate_char_advance(step.valid ? step.scalar : U'\uFFFD') * s.font_size;
        i += step.length;
      }
      widest = std::max(widest, sum);
    }
    s.extent_w = widest + 6;
  }
  if (!(s.extent_h > 0)) {
    // Two lines at 11 points give 2 * 11 * 1.2 + 6 = 32.4 points.
    const double lines = static_cast<double>(std::max<std::size_t>(split_lines(s.text).size(), 1));
    s.extent_h = lines * s.font_size * 1.2 + 6;
  }
}

// Optional parts are passed on only when they were read: the second marker needs has_to, and the
// position needs both offsets.
DrawingAnchor drawing_anchor_of(const AnchorState& s) {
  DrawingAnchor a;
  a.from = s.from;
  if (s.has_to) a.to = s.to;
  if (s.offset_x && s.offset_y) a.position = std::make_pair(*s.offset_x, *s.offset_y);
  a.extent_width = s.extent_w;
  a.extent_height = s.extent_h;
  a.absolute = s.absolute;
  return a;
}

void push_drawing_picture(DrawingRead& out, const AnchorState& s, const DrawingAnchor& a, CachedPicture picture) {
  SheetDrawingObject object;
  object.kind = DrawingKind::Picture;
  object.anchor = a;
  // The URI sits behind a shared pointer, so objects that show the same part share one string.
  object.href = std::move(picture.uri);
  object.orientation = picture.orientation;
  object.name = s.name;
  object.description = s.description;
  out.objects.push_back(std::move(object));
}

// The anchor's picture as a data URI, read once per image part (later anchors share it)
// while the conversion's image budget lasts; a missing, external or unaffordable picture
// is a warning.
Status add_anchor_picture(DrawingPartContext& ctx, const AnchorState& s, const DrawingAnchor& a) {
  // An id that resolves to no internal part adds no object and is not an error; an external target
  // also leaves a warning.
  auto target = resolve_rel_id(ctx.rels, s.picture_rel, ctx.part_name);
  if (!target) {
    if (auto ext = external_rel_target(ctx.rels, s.picture_rel)) {
      add_warning_to_list(ctx.out.warnings, "external drawing image " + std::string(*ext) + " was not fetched");
    }
    return ok_status();
  }
  // Looked up before the budget is consulted: a picture already embedded costs nothing more, so
  // repeats are still drawn once the budget is spent.
  if (auto cached = ctx.images.uris.find(*target); cached != ctx.images.uris.end()) {
    push_drawing_picture(ctx.out, s, a, cached->second);
    return ok_status();
  }
  // Image parts are read while the conversion's image budget lasts (a data URI is a
  // third larger than its bytes); beyond it a picture is reported, not read.
  const std::uint64_t room =
      ctx.images.bytes >= kMaxDocumentImageBytes ? 0 : (kMaxDocumentImageBytes - ctx.images.bytes) / 4 * 3;
  // The tighter of the two limits applies. With 4000 characters of budget left, room is 4000 / 4 *
  // 3 = 3000 bytes, which base64 turns back into 4000 characters.
  const std::uint64_t cap = std::min(room, ctx.package.max_entry_bytes());
  // With no room left the part is not opened. The empty result would look like a missing part, so
  // over_budget has to be tested before has_value.
  auto read = cap == 0 ? Result<std::optional<std::vector<std::uint8_t>>>(std::nullopt)
                       : read_package_entry_opt(ctx.package, *target, cap);
  // A limit error is put down to the budget only when the budget was the tighter cap. If the
  // package's own entry limit was hit, the error is returned and fails the drawing.
  const bool over_budget =
      cap == 0 || (!read.ok() && read.error().kind == ErrorKind::LimitExceeded && room < ctx.package.max_entry_bytes());
  if (over_budget) {
    add_warning_to_list(ctx.out.warnings, "XLSX picture " + s.name + " was not embedded: the image budget is spent");
  } else if (!read.ok()) {
    return std::move(read).error();
  } else if (!read->has_value()) {
    add_warning_to_list(ctx.out.warnings, "drawing image part " + *target + " is missing");
  } else {
    const std::vector<std::uint8_t>& data = **read;
    // The extension gives a first guess, and the type recognised from the bytes replaces it.
    std::string_view mime = image_mime_from_extension(*target);
    if (auto sniffed = sniff_image_mime(data)) mime = *sniffed;
    std::string uri = "data:";
    uri += mime;
    uri += ";base64,";
    CachedPicture picture;
    if (mime == "image/jpeg") {
      // Carried as the shared JPEG path keeps it: without its metadata when it decodes in
      // full, what decoded encoded again (with a notice) otherwise; turned by its orientation.
      Result<jpeg::PageJpeg> kept = jpeg::jpeg_for_page(data, "XLSX picture " + s.name, jpeg::kMaxPagePicturePixels);
      if (!kept.ok()) {
        add_warning_to_list(ctx.out.warnings, "XLSX picture " + s.name + " could not be decoded (" +
                                                  kept.error().message + "); it was not drawn");
        return ok_status();
      }
      if (kept->notice) add_warning_to_list(ctx.out.warnings, *kept->notice);
      append_base64(uri, kept->bytes);
      picture.orientation = kept->orientation;
    } else {
      png::append_picture_base64(uri, data);
    }
    picture.uri = std::make_shared<const std::string>(std::move(uri));
    // The budget is charged with the length of the whole URI, not the size of the part. The cache
    // then takes a copy that shares the string, before the picture itself is moved into the
    // object.
    ctx.images.bytes += picture.uri->size();
    ctx.images.uris.emplace(*target, picture);
    push_drawing_picture(ctx.out, s, a, std::move(picture));
  }
  return ok_status();
}

// The anchor's chart part, read into its model.
Status add_anchor_chart(DrawingPartContext& ctx, const AnchorState& s, const DrawingAnchor& a) {
  auto target = resolve_rel_id(ctx.rels, s.chart_rel, ctx.part_name);
  if (!target) {
    add_warning_to_list(ctx.out.warnings, "chart relationship " + s.chart_rel + " is missing");
    return ok_status();
  }
  auto read = read_package_entry_opt(ctx.package, *target, ctx.package.max_entry_bytes());
  if (!read.ok()) return std::move(read).error();
  if (!read->has_value()) {
    add_warning_to_list(ctx.out.warnings, "chart part " + *target + " is missing");
    return ok_status();
  }
  const std::vector<std::uint8_t>& data = **read;
  auto model =
      parse_chart_part(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), ctx.max_events);
  if (!model.ok()) {
    // chart_fails_alone separates errors that concern this chart, which become a warning while the
    // drawing goes on, from those that must fail the whole read.
    if (!chart_fails_alone(model.error())) return std::move(model).error();
    add_warning_to_list(ctx.out.warnings, chart_not_drawn_warning(*target, model.error()));
    return ok_status();
  }
  // The chart is still drawn when something was left out of it. This has to come before the model
  // is moved into the object.
  if (auto left_out = chart_left_out_warning(*target, *model)) add_warning_to_list(ctx.out.warnings, *left_out);
  SheetDrawingObject object;
  object.kind = DrawingKind::Chart;
  object.anchor = a;
  object.name = s.name;
  object.chart_part = *target;
  object.chart = std::make_shared<const ChartPartModel>(std::move(*model));
  ctx.out.objects.push_back(std::move(object));
  return ok_status();
}

// Moves the text out of the state, so this must be the last use of it. Newlines at the end are
// removed first, since on_drawing_end closes paragraphs with one.
void add_anchor_shape(DrawingRead& out, AnchorState& s, const DrawingAnchor& a) {
  SheetDrawingObject object;
  object.kind = DrawingKind::Shape;
  object.anchor = a;
  object.name = s.name;
  object.description = s.description;
  object.preset = s.preset;
  object.fill = s.fill;
  object.stroke = s.stroke;
  while (!s.text.empty() && s.text.back() == '\n') s.text.pop_back();
  object.text = std::move(s.text);
  object.font_family = s.font_family;
  object.font_size = s.font_size;
  object.text_fill = s.text_fill;
  out.objects.push_back(std::move(object));
}

// A closed anchor becomes its picture, chart and shape objects (a hidden one none).
Status finish_drawing_anchor(DrawingPartContext& ctx, AnchorState s) {
  if (s.hidden) return ok_status();
  // Has to come before drawing_anchor_of, which copies the extent. A shape whose text is blank
  // keeps the extent it was given.
  if (s.is_shape && !trim_unicode_white_space(s.text).empty()) size_shape_to_text(s);
  const DrawingAnchor a = drawing_anchor_of(s);
  // Picture, chart and shape are appended in this order, and an error in one stops the ones after
  // it.
  if (!s.picture_rel.empty()) LQ_TRY(add_anchor_picture(ctx, s, a));
  if (!s.chart_rel.empty()) LQ_TRY(add_anchor_chart(ctx, s, a));
  if (s.is_shape) add_anchor_shape(ctx.out, s, a);
  return ok_status();
}

bool is_anchor_element(std::string_view local) {
  return local == "oneCellAnchor" || local == "twoCellAnchor" || local == "absoluteAnchor";
}

// The walk's place in the part: the open elements, the open anchor, the marker field
// whose digits are being collected and the shape text run being read.
struct DrawingWalk {
  // These names are views kept from one event to the next, so they must point into memory that
  // outlives the event.
  std::vector<std::string_view> stack;
  std::optional<AnchorState> anchor;
  // Empty while no marker field is open. Otherwise it holds the field's name, and text goes to
  // marker_text until the matching end tag.
  std::string_view pending_field;
  bool pending_to = false;
  std::string marker_text;
  std::string run_text;
};

// The tag is handled before its name is pushed, so the stack shows its ancestors only. An Empty
// tag is not pushed, because on_drawing_end pops once for each End event.
void on_drawing_tag(DrawingWalk& walk, const XmlEvent& ev) {
  const std::string_view local = ev.tag.local_name();
  const bool start = ev.kind == XmlEventKind::Start;
  if (start && is_anchor_element(local)) {
    // Starts from the defaults, so nothing carries over from the anchor before.
    walk.anchor = default_anchor_state();
    walk.anchor->absolute = local == "absoluteAnchor";
  } else if (start && walk.anchor && (local == "col" || local == "row" || local == "colOff" || local == "rowOff")) {
    // The number may arrive in several text events, so it is only collected here and converted at
    // the field's end tag.
    walk.pending_field = local;
    walk.pending_to = open_in(walk.stack, "to");
    walk.marker_text.clear();
  } else if (start && local == "t" && walk.anchor && walk.anchor->is_shape) {
    walk.run_text.clear();
  } else {
    read_drawing_element(ev, local, walk.stack, walk.anchor ? &*walk.anchor : nullptr);
  }
  if (start) walk.stack.push_back(local);
}

// Does the work that needs an element's complete content: converting a marker number, appending a
// text run, closing a paragraph and finishing an anchor.
Status on_drawing_end(DrawingPartContext& ctx, DrawingWalk& walk, const XmlEvent& ev) {
  const std::string_view local = ev.tag.local_name();
  auto& anchor = walk.anchor;
  if (!walk.pending_field.empty() && local == walk.pending_field) {
    if (anchor) apply_marker_field(*anchor, walk.pending_field, walk.pending_to, walk.marker_text);
    walk.pending_field = {};
  } else if (local == "t" && anchor && anchor->is_shape) {
    anchor->text += walk.run_text;
    walk.run_text.clear();
  } else if (local == "p" && anchor && anchor->is_shape) {
    // Ends the paragraph with a newline unless the text already ends in one, so an empty paragraph
    // between two others adds no line.
    if (anchor->text.empty() || anchor->text.back() != '\n') anchor->text += '\n';
  } else if (is_anchor_element(local) && anchor) {
    // Moved out and reset before finishing, so tags after this one find no open anchor.
    AnchorState done = std::move(*anchor);
    anchor.reset();
    LQ_TRY(finish_drawing_anchor(ctx, std::move(done)));
  }
  // Popped last, so the stack still holds the element while its end is handled.
  if (!walk.stack.empty()) walk.stack.pop_back();
  return ok_status();
}

// Plain text and references come as separate events and go into the same buffer, so a run with an
// entity in its middle is put together from three. An open marker field takes precedence; text
// outside both places is ignored.
Status on_drawing_text(DrawingWalk& walk, const XmlEvent& ev) {
  const bool text = ev.kind == XmlEventKind::Text;
  if (!walk.pending_field.empty()) {
    return text ? append_xml_text(ev.content, "drawing marker", walk.marker_text)
                : append_xml_reference(ev.content, "drawing marker", walk.marker_text);
  }
  if (!walk.stack.empty() && walk.stack.back() == "t" && walk.anchor && walk.anchor->is_shape) {
    return text ? append_xml_text(ev.content, "drawing text", walk.run_text)
                : append_xml_reference(ev.content, "drawing text", walk.run_text);
  }
  return ok_status();
}

}  // namespace

// Makes one pass over the part and adds objects in the order their anchors close. The image cache
// belongs to the caller, so pictures embedded and budget spent here carry over to a later call
// given the same cache.
Result<DrawingRead> read_sheet_drawing(std::string_view bytes, const RelationshipMap& rels, std::string_view part_name,
                                       const OpcPackage& package, std::uint64_t max_events, ImageCache& images) {
  DrawingRead out;
  DrawingPartContext ctx{rels, part_name, package, max_events, images, out};
  DrawingWalk walk;
  const std::string limit_message =
      "drawing " + std::string(part_name) + " exceeds " + std::to_string(max_events) + " XML events";
  LQ_TRY(run_xml_pass(
      bytes, max_events, limit_message,
      [&](const XmlEvent& ev) -> Status {
        switch (ev.kind) {
          case XmlEventKind::Start:
          case XmlEventKind::Empty: on_drawing_tag(walk, ev); break;
          case XmlEventKind::End: return on_drawing_end(ctx, walk, ev);
          case XmlEventKind::Text:
          case XmlEventKind::Reference: return on_drawing_text(walk, ev);
          default: break;
        }
        return ok_status();
      },
      true));
  // Several anchors can report the same problem, such as one missing image part, and each text is
  // kept once.
  out.warnings = dedup_strings(std::move(out.warnings));
  return out;
}

}  // namespace lq::xlsx
