// Widget annotations without a normal appearance: a static picture of the field's current
// value, gathered from the widget and its field ancestors. Text and choice fields become
// text boxes, check boxes and radio buttons an outline with a mark when they are on;
// password values are masked. Nothing here fails the page: malformed entries count as
// missing and values over their budgets are dropped with a warning.
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

// All values here are ceilings that a result may reach but not pass, since the tests use
// greater-than. The 2097152 bytes bound a single string, a decoded stream, the sum of a selection
// list, the sum of all Opt strings and the joined choice text, each counted separately.
constexpr std::size_t kMaxValueBytes = 2097152;
constexpr std::size_t kMaxItems = 10000;
constexpr std::size_t kMaxDaBytes = 65536;
constexpr std::size_t kMaxMaskChars = 100000;
constexpr int kMaxFieldChain = 64;  // the widget and 63 ancestors

// Single-bit masks tested against the Ff integer: 1 << 13, 1 << 15, 1 << 16 and 1 << 25. Their
// meaning depends on the field type, so the password and rich-text bits are tested for text fields
// and the radio and pushbutton bits for buttons.
constexpr std::int64_t kFlagPassword = 8192;
constexpr std::int64_t kFlagRadio = 32768;
constexpr std::int64_t kFlagPushbutton = 65536;
constexpr std::int64_t kFlagRichText = 33554432;

constexpr const char* kButtonColor = "#334155";

// Collects what the walk from the widget up its ancestors has found so far. An empty optional
// means not found yet, and once filled it is not replaced, so the entry nearest to the widget
// wins. Strings hold the raw PDF bytes; decoding to UTF-8 waits until a field is rendered.
struct WidgetField {
  std::optional<std::string> field_type;
  std::optional<std::string> text_value;
  std::optional<std::vector<std::string>> selected_values;
  std::optional<std::string> state_name;
  std::optional<std::string> da;
  std::optional<std::int64_t> flags;
  std::optional<std::int64_t> quadding;
  std::optional<std::vector<std::pair<std::string, std::string>>> options;  // (export, display)
  // Kept apart from options so that an Opt that was present but unusable (seen, no options) can be
  // told from one that was absent (not seen). The first earns a warning, the second does not.
  bool options_seen = false;
  bool rich_text_seen = false;
  // Sticky once set. It also covers a stream that failed to decode and a selection array with an
  // item that is not a string, and it stops a text or choice field from being drawn at all.
  bool value_over_budget = false;
  bool da_over_budget = false;
  // Comes from the widget itself and is not looked up in the ancestors, since each widget of a
  // field has its own state.
  std::optional<std::string> appearance_state;
};

// An integer, or a real rounded half away from zero (saturating).
std::optional<std::int64_t> integer_entry(const PdfObject& value) {
  if (value.is_int()) return value.as_int();
  if (value.is_real()) return round_to_i64(*value.as_real());
  return std::nullopt;
}

// V as a text or a selection: true when it gave a value (or was a kind that carries none).
void read_value(const PdfObject& v, WidgetField& field) {
  if (v.is_string()) {
    std::string bytes = *v.as_string();
    if (bytes.size() > kMaxValueBytes) {
      field.value_over_budget = true;
    } else {
      field.text_value = std::move(bytes);
    }
  } else if (v.is_stream()) {
    DecodeResult decoded = decode_stream(v, kMaxValueBytes);
    if (decoded.ok()) {
      field.text_value = std::string(decoded.bytes().begin(), decoded.bytes().end());
    } else {
      field.value_over_budget = true;
    }
  } else if (v.is_array()) {
    if (v.size() > kMaxItems) {
      field.value_over_budget = true;
      return;
    }
    std::vector<std::string> items;
    std::size_t total = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      // One item of the wrong kind rejects the whole selection, because showing only part of it
      // would misstate the field's value.
      PdfObject item = v.at(i);
      if (!item.is_string()) {
        field.value_over_budget = true;
        return;
      }
      std::string bytes = *item.as_string();
      total += bytes.size();
      if (total > kMaxValueBytes) {
        field.value_over_budget = true;
        return;
      }
      items.push_back(std::move(bytes));
    }
    // An empty array still fills the optional. That ends the search for V in the ancestors, and
    // the choice renderer then draws nothing.
    field.selected_values = std::move(items);
  }
}

// Opt: strings give (s, s), two-string arrays (export, display); other entries are skipped.
std::optional<std::vector<std::pair<std::string, std::string>>> read_options(const PdfObject& opt) {
  // An empty optional tells the caller that the list as a whole was unusable, while an empty
  // vector means an array without usable entries. Only the first leads to the warning about Opt.
  if (!opt.is_array() || opt.size() > kMaxItems) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t total = 0;
  for (std::size_t i = 0; i < opt.size(); ++i) {
    PdfObject entry = opt.at(i);
    std::string export_bytes, display_bytes;
    if (entry.is_string()) {
      export_bytes = *entry.as_string();
      display_bytes = export_bytes;
    } else if (entry.is_array() && entry.size() == 2 && entry.at(0).is_string() && entry.at(1).is_string()) {
      export_bytes = *entry.at(0).as_string();
      display_bytes = *entry.at(1).as_string();
    } else {
      continue;
    }
    // Both halves count, so a plain string is charged twice: 1.5 MiB of plain strings adds up to 3
    // MiB and drops the list.
    total += export_bytes.size() + display_bytes.size();
    if (total > kMaxValueBytes) return std::nullopt;
    pairs.emplace_back(std::move(export_bytes), std::move(display_bytes));
  }
  return pairs;
}

// Reads one dictionary of the chain and fills only what is still missing. It must therefore be
// called from the widget upwards; the reverse order would let ancestors override the widget.
void read_field_entries(const PdfObject& dict, WidgetField& field) {
  if (!field.field_type) field.field_type = dict.get("FT").as_name();
  if (!field.text_value && !field.selected_values) {
    PdfObject v = dict.get("V");
    read_value(v, field);
  }
  // V is read a second time as a name, because read_value ignores names. A button state thus lands
  // in state_name and leaves the text members empty.
  if (!field.state_name) field.state_name = dict.get("V").as_name();
  if (!field.da) {
    PdfObject da = dict.get("DA");
    if (da.is_string()) {
      std::string bytes = *da.as_string();
      if (bytes.size() > kMaxDaBytes) {
        field.da_over_budget = true;
      } else {
        field.da = std::move(bytes);
      }
    }
  }
  if (!field.flags) field.flags = integer_entry(dict.get("Ff"));
  if (!field.quadding) field.quadding = integer_entry(dict.get("Q"));
  // The nearest Opt settles the matter even when it is malformed, so an ancestor's list never
  // replaces a broken one lower down.
  if (!field.options_seen && dict.has_key("Opt")) {
    field.options_seen = true;
    field.options = read_options(dict.get("Opt"));
  }
  // Not a nearest-wins entry: an RV anywhere in the chain is enough for the warning that its
  // styling was not applied.
  if (dict.has_key("RV")) field.rich_text_seen = true;
}

// Walks from the widget through Parent. It stops at a parent that is a direct object, is not a
// dictionary or was already visited, or after 64 dictionaries, so a cycle such as widget, A, B, A
// ends after B has been read.
WidgetField gather_widget_field(const PdfObject& annotation) {
  WidgetField field;
  field.appearance_state = annotation.get("AS").as_name();
  ObjectIdSet visited;
  // The widget's own id goes in first, so a Parent that points back to the widget ends the walk at
  // once.
  if (auto id = annotation.object_id()) visited.insert(*id);
  PdfObject dict = annotation;
  for (int read = 0; read < kMaxFieldChain; ++read) {
    read_field_entries(dict, field);
    PdfObject parent = dict.get("Parent");
    auto id = parent.object_id();
    if (!parent.is_indirect() || !id || !visited.insert(*id).second || !parent.is_dict()) break;
    dict = std::move(parent);
  }
  return field;
}

bool has_flag(const WidgetField& field, std::int64_t bit) { return field.flags && (*field.flags & bit) != 0; }

// Counts code points rather than bytes, so the mask has one bullet per character: a two-byte
// letter followed by an ASCII letter gives 2, not 3.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += decode_utf8_at(text, at).length) ++count;
  return count;
}

// Masking comes before anything is drawn, so the clear text of a password field never reaches the
// text box. The masking and DA warnings are added before the rectangle is read and so appear even
// when a missing rectangle prevents drawing.
void render_text_field(PdfRenderContext& ctx, const PdfObject& annotation, const WidgetField& field) {
  if (!field.text_value) return;
  std::string text = decode_pdf_text_string(*field.text_value);
  if (has_flag(field, kFlagPassword)) {
    const std::size_t count = std::min(scalar_count(text), kMaxMaskChars);
    std::string masked;
    // Each bullet takes three bytes in UTF-8, so five characters need 15 bytes.
    masked.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) masked += "\xE2\x80\xA2";
    text = std::move(masked);
    add_warning_str(*ctx.page, "PDF password Widget value was masked in the preview");
  }
  WidgetDa da = resolve_widget_da(field.da, *ctx.document);
  if (field.da_over_budget || da.acroform_over_budget) {
    add_warning_str(*ctx.page, "PDF text Widget DA exceeds " + std::to_string(kMaxDaBytes) +
                                   " bytes; default text styling was used");
  }
  auto rect = read_annotation_rect(annotation);
  if (!rect) return;
  render_annotation_text_box(
      ctx, *rect, text, da.da, field.quadding.value_or(0), "widget-text",
      "PDF text Widget without a normal appearance was rendered from V/DA with approximate layout");
  if (has_flag(field, kFlagRichText) || field.rich_text_seen) {
    add_warning_str(*ctx.page, "PDF rich-text Widget RV styling was not applied");
  }
}

// Joins the selected items with line breaks, after replacing each export value by its display
// text. A single string V is treated as a list of one, and an item without a match in Opt is shown
// as it stands.
void render_choice_field(PdfRenderContext& ctx, const PdfObject& annotation, const WidgetField& field) {
  std::vector<std::string> one;
  const std::vector<std::string>* items = nullptr;
  if (field.selected_values) {
    items = &*field.selected_values;
  } else if (field.text_value) {
    one.push_back(*field.text_value);
    items = &one;
  }
  if (items == nullptr || items->empty()) return;
  // Export bytes to the display bytes of their first pair, so that many selected items
  // against many options stay linear.
  std::unordered_map<std::string_view, std::string_view> display_of;
  // The map holds views into field.options, which must stay unchanged while the map is in use.
  // emplace does not overwrite, so the first of several pairs with the same export bytes wins. The
  // match is on raw bytes, before decoding.
  if (field.options) {
    display_of.reserve(field.options->size());
    for (const auto& [export_bytes, display_bytes] : *field.options) display_of.emplace(export_bytes, display_bytes);
  }
  std::string text;
  for (std::size_t i = 0; i < items->size(); ++i) {
    std::string_view bytes = (*items)[i];
    if (auto it = display_of.find(bytes); it != display_of.end()) bytes = it->second;
    if (i > 0) text.push_back('\n');
    text += decode_pdf_text_string(bytes);
    // The limit is tested again on the output because short export values can stand for long
    // display texts: 10000 items of a few bytes that all map to a 1 KiB text would give about 10
    // MB. Going over it drops the whole text rather than cutting it off.
    if (text.size() > kMaxValueBytes) {
      add_warning_str(*ctx.page, "PDF choice Widget selected text exceeds " + std::to_string(kMaxValueBytes) +
                                     " bytes and was omitted");
      return;
    }
  }
  WidgetDa da = resolve_widget_da(field.da, *ctx.document);
  if (field.da_over_budget || da.acroform_over_budget) {
    add_warning_str(*ctx.page, "PDF choice Widget DA exceeds " + std::to_string(kMaxDaBytes) +
                                   " bytes; default text styling was used");
  }
  auto rect = read_annotation_rect(annotation);
  if (!rect) return;
  render_annotation_text_box(
      ctx, *rect, text, da.da, field.quadding.value_or(0), "widget-choice",
      "PDF choice Widget without a normal appearance was rendered from V/Opt/DA with approximate layout");
  if (field.options_seen && !field.options) {
    add_warning_str(*ctx.page, "PDF choice Widget Opt entries were invalid or over the resource limit");
  }
}

// Three decimals, not trimmed: the fixed form of the button shapes.
std::string fixed3(double v) {
  return format_fixed_number(v, {3, false, NegativeZero::kKeep, NonFiniteText::kCLibrary});
}

// Starts at the leftmost point and draws two half circles, since one SVG arc whose ends coincide
// draws nothing. For centre (10, 10) and radius 5 the path starts at 5.000 10.000, moves 10.000 to
// the right and then 10.000 back.
std::string circle_path(double cx, double cy, double r) {
  const std::string rs = fixed3(r), d = fixed3(2 * r);
  return "M " + fixed3(cx - r) + " " + fixed3(cy) + " a" + rs + " " + rs + " 0 1 0 " + d + " 0 a" + rs + " " + rs +
         " 0 1 0 -" + d + " 0 Z";
}

// Compares without regard to ASCII case, so Off, OFF and off all mean unchecked.
bool equals_off(std::string_view name) {
  if (name.size() != 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(name[0]) == 'o' && lower(name[1]) == 'f' && lower(name[2]) == 'f';
}

// The id takes its last number from content_node_count, so the caller must raise the count before
// each call. If page 2 already has 4 nodes, the ids end in 2-5 for the outline and 2-6 for the
// mark.
PathNode button_node(const PdfRenderContext& ctx, std::string_view role, std::string d, std::string_view kind) {
  PathNode node;
  node.id = "pdf-widget-" + std::string(role) + "-" + std::to_string(ctx.page->number) + "-" +
            std::to_string(ctx.content_node_count);
  node.d = std::move(d);
  node.fill_rule = "nonzero";
  node.transform = ctx.page_matrix;
  node.meta.kind = std::string(kind);
  node.meta.source_id = "page:" + std::to_string(ctx.page->number) + ":annotation:widget-button";
  return node;
}

Stroke button_stroke(double width) {
  Stroke stroke;
  stroke.paint = PaintSolid{kButtonColor, 1};
  stroke.width = width;
  stroke.line_cap = LineCap::Round;
  stroke.line_join = LineJoin::Round;
  stroke.miter_limit = 0;
  return stroke;
}

// Draws the outline first and the mark after it, so the mark lies on top. Each is one node of the
// page's annotation budget. Pushbuttons are skipped because they hold no on or off state.
void render_button_field(PdfRenderContext& ctx, const PdfObject& annotation, const WidgetField& field) {
  const std::int64_t flags = field.flags.value_or(0);
  if ((flags & kFlagPushbutton) != 0) return;
  if (ctx.content_node_count > kAnnotationNodeBudget - 1) return;
  auto rect = read_annotation_rect(annotation);
  if (!rect) return;
  // The rectangle may name any two opposite corners: [30 40 10 20] gives x0 = 10, y0 = 20 and a
  // size of 20 by 20.
  const double x0 = std::min((*rect)[0], (*rect)[2]), y0 = std::min((*rect)[1], (*rect)[3]);
  const double w = std::abs((*rect)[2] - (*rect)[0]), h = std::abs((*rect)[3] - (*rect)[1]);
  // Written as a negation so that a NaN size is rejected along with zero.
  if (!(w > 0) || !(h > 0)) return;

  const bool radio = (flags & kFlagRadio) != 0;
  std::optional<std::string> state = field.appearance_state;
  // A radio button relies on AS alone. Its V may be inherited from the parent that the whole group
  // shares, and would then mark every button of the group as on. A check box may fall back to V,
  // and with no state at all either kind counts as off.
  if (!state && !radio) state = field.state_name;
  const bool on = state && !equals_off(*state);

  const double cx = x0 + w / 2, cy = y0 + h / 2, small = std::min(w, h);
  ++ctx.content_node_count;
  PathNode outline = button_node(ctx, "border", radio ? circle_path(cx, cy, small / 2) : rect_path_data(x0, y0, w, h),
                                 "annotation-widget-button");
  outline.fill = PaintNone{};
  outline.stroke = button_stroke(1);
  ctx.page->nodes.push_back(Node(std::move(outline)));

  const char* kButtonWarning =
      "PDF button Widget without a normal appearance was rendered as a simple checkbox/radio marker";
  if (!on) {
    add_warning_str(*ctx.page, kButtonWarning);
    return;
  }
  // The outline may have used the last free node. It then stays on the page without its mark, and
  // the warning says so.
  if (ctx.content_node_count >= kAnnotationNodeBudget) {
    add_warning_str(*ctx.page, "PDF page output reached the " + std::to_string(kAnnotationNodeBudget) +
                                   "-node annotation limit; widget state mark was omitted");
    return;
  }
  ++ctx.content_node_count;
  if (radio) {
    // The dot has a radius of 0.23 of the shorter side: a 10 by 10 button gets an outline of
    // radius 5 and a dot of radius 2.3.
    PathNode mark = button_node(ctx, "mark", circle_path(cx, cy, small * 0.23), "annotation-widget-button-mark");
    mark.fill = PaintSolid{kButtonColor, 1};
    mark.stroke = Stroke{};
    mark.stroke.paint = PaintNone{};
    mark.stroke.width = 0;
    ctx.page->nodes.push_back(Node(std::move(mark)));
  } else {
    std::string d = "M " + fixed3(x0 + 0.2 * w) + " " + fixed3(y0 + 0.52 * h) + " L " + fixed3(x0 + 0.43 * w) + " " +
                    fixed3(y0 + 0.25 * h) + " L " + fixed3(x0 + 0.82 * w) + " " + fixed3(y0 + 0.78 * h);
    PathNode mark = button_node(ctx, "mark", std::move(d), "annotation-widget-button-mark");
    mark.fill = PaintNone{};
    mark.stroke = button_stroke(0.8 + 0.04 * small);
    ctx.page->nodes.push_back(Node(std::move(mark)));
  }
  add_warning_str(*ctx.page, kButtonWarning);
}

}  // namespace

// A DA found in the field chain takes precedence over the form-wide one in the catalog's AcroForm.
// Missing or malformed entries give a default WidgetDa; only an oversized AcroForm DA sets the
// flag, so that the caller can warn.
WidgetDa resolve_widget_da(const std::optional<std::string>& field_da, PdfDocument& document) {
  if (field_da) return WidgetDa{*field_da, false};
  PdfObject acroform = document.catalog().get("AcroForm");
  if (!acroform.is_dict()) return WidgetDa{};
  PdfObject da = acroform.get("DA");
  if (!da.is_string()) return WidgetDa{};
  std::string bytes = *da.as_string();
  if (bytes.size() > kMaxDaBytes) return WidgetDa{std::string(), true};
  return WidgetDa{std::move(bytes), false};
}

// Gathers the field first and then picks a renderer by FT, which may be inherited. A widget
// without FT, or with a type other than the three handled here, draws nothing, and the status is
// ok in every case.
Status render_widget_annotation(PdfRenderContext& ctx, const PdfObject& annotation) {
  WidgetField field = gather_widget_field(annotation);
  if (!field.field_type) return ok_status();
  const std::string& type = *field.field_type;
  const bool textual = type == "Tx" || type == "Ch";
  // Buttons pass this check, since they are drawn from names and flags and do not use the text
  // value.
  if (field.value_over_budget && textual) {
    add_warning_str(*ctx.page, "PDF form field value or selection list exceeds the " + std::to_string(kMaxValueBytes) +
                                   "-byte budget and was omitted");
    return ok_status();
  }
  if (type == "Tx") {
    render_text_field(ctx, annotation, field);
  } else if (type == "Ch") {
    render_choice_field(ctx, annotation, field);
  } else if (type == "Btn") {
    render_button_field(ctx, annotation, field);
  }
  return ok_status();
}

}  // namespace lq::pdf
