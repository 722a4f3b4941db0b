// Drawings inside a body part: pictures become data-URI images of their paragraph, and
// DrawingML word-processing shapes and VML shapes that hold text-box content become text
// boxes. Picture bytes come only from the package; nothing outside it is read.

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/image_mime.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/png/png_metadata.hpp"
#include "metafile/metafile_svg.hpp"
#include "ooxml/docx/body_state.hpp"
#include "ooxml/drawingml/theme.hpp"
#include "xml/xml_attr.hpp"

namespace lq::docx {

namespace {

// Drawing lengths that are not finite count as 0, so that no position becomes one.
double finite_or_zero(double value) { return std::isfinite(value) ? value : 0; }

double emu_attr(const xml::XmlTag& tag, std::string_view name) {
  return finite_or_zero(length_attr(tag, name, kEmuPerPoint).value_or(0));
}

// A picture or chart placed as its drawing says: size, anchor, offsets and alternative text.
template <class Placed>
Placed placed(Placed target, const DrawingState& drawing) {
  target.alt_text = drawing.alt_text;
  target.relative_from_h = drawing.relative_from_h;
  target.relative_from_v = drawing.relative_from_v;
  target.width = std::max(drawing.extent_width, 1.0);
  target.height = std::max(drawing.extent_height, 1.0);
  target.offset_x = drawing.offset_x;
  target.offset_y = drawing.offset_y;
  target.anchored = drawing.anchored;
  return target;
}

// The sixteen VML colour names and the preset names DrawingML shapes use most.
constexpr std::pair<std::string_view, std::string_view> kNamedColors[] = {
    {"black", "#000000"},     {"white", "#FFFFFF"},     {"red", "#FF0000"},      {"lime", "#00FF00"},
    {"green", "#008000"},     {"blue", "#0000FF"},      {"yellow", "#FFFF00"},   {"aqua", "#00FFFF"},
    {"cyan", "#00FFFF"},      {"fuchsia", "#FF00FF"},   {"magenta", "#FF00FF"},  {"maroon", "#800000"},
    {"navy", "#000080"},      {"olive", "#808000"},     {"purple", "#800080"},   {"teal", "#008080"},
    {"gray", "#808080"},      {"grey", "#808080"},      {"silver", "#C0C0C0"},   {"orange", "#FFA500"},
    {"darkGray", "#A9A9A9"},  {"lightGray", "#D3D3D3"}, {"darkBlue", "#00008B"}, {"darkRed", "#8B0000"},
    {"darkGreen", "#006400"}, {"brown", "#A52A2A"},     {"pink", "#FFC0CB"},
};

// Reads bodyPr insets ("lIns", "tIns", "rIns", "bIns" in EMU) over the defaults.
std::array<double, 4> body_insets(const xml::XmlTag& tag) {
  std::array<double, 4> insets = {7.2, 3.6, 7.2, 3.6};
  constexpr std::string_view kNames[] = {"lIns", "tIns", "rIns", "bIns"};
  for (std::size_t k = 0; k < 4; ++k) {
    if (const auto value = length_attr(tag, kNames[k], kEmuPerPoint)) insets[k] = std::clamp(*value, 0.0, 720.0);
  }
  return insets;
}

// VML "inset": up to four comma-separated lengths, left, top, right, bottom.
std::array<double, 4> vml_insets(std::string_view text) {
  std::array<double, 4> insets = {7.2, 3.6, 7.2, 3.6};
  for (std::size_t k = 0; k < 4 && !text.empty(); ++k) {
    const auto comma = text.find(',');
    if (const auto value = parse_vml_length(trim_unicode_white_space(text.substr(0, comma)))) {
      insets[k] = std::clamp(*value, 0.0, 720.0);
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return insets;
}

// The data URI of a picture part. Windows metafiles, which no SVG viewer draws, are converted
// to SVG; a JPEG is carried as the shared JPEG path keeps it (its metadata left out; encoded
// again, with a notice, when it does not decode in full) and turned by its orientation;
// other pictures keep their bytes, typed by content, else by name. No URI, with a warning,
// when a metafile cannot be converted or a JPEG cannot be read.
DocxPictureUri picture_uri(const std::string& part, std::span<const std::uint8_t> bytes,
                           std::vector<std::string>& warnings) {
  auto text = std::make_shared<std::string>("data:");
  if (const auto kind = metafile_kind_of(bytes, part)) {
    auto svg = metafile_to_svg(bytes, *kind);
    if (!svg.ok()) {
      warnings.push_back("picture " + part + " uses " + std::string(metafile_label(*kind)) +
                         " but conversion failed (" + svg.error().message + "); it was not drawn");
      return {};
    }
    *text += "image/svg+xml;base64,";
    append_base64(*text, std::span(reinterpret_cast<const std::uint8_t*>(svg->data()), svg->size()));
    return {std::move(text)};
  }
  const std::string_view mime = sniff_image_mime(bytes).value_or(image_mime_from_extension(part));
  *text += mime;
  *text += ";base64,";
  if (mime == "image/jpeg") {
    Result<jpeg::PageJpeg> kept = jpeg::jpeg_for_page(bytes, "picture " + part, jpeg::kMaxPagePicturePixels);
    if (!kept.ok()) {
      warnings.push_back("picture " + part + " could not be decoded (" + kept.error().message + "); it was not drawn");
      return {};
    }
    if (kept->notice) warnings.push_back(*kept->notice);
    append_base64(*text, kept->bytes);
    return {std::move(text), kept->orientation};
  }
  png::append_picture_base64(*text, bytes);
  return {std::move(text)};
}

}  // namespace

std::optional<std::string> vml_color(std::string_view text) {
  text = trim_unicode_white_space(text);
  // "white [3212]": the colour, then its index in the host's palette.
  if (const auto bracket = text.find('['); bracket != std::string_view::npos) {
    text = trim_unicode_white_space(text.substr(0, bracket));
  }
  const bool hash = !text.empty() && text.front() == '#';
  if (hash) text.remove_prefix(1);
  const bool hex = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_hex_digit(c); });
  if (hex && text.size() == 6) return xml::attr_hex_color(std::string(text), "#000000");
  if (hex && text.size() == 3) {
    const std::string doubled{text[0], text[0], text[1], text[1], text[2], text[2]};
    return xml::attr_hex_color(doubled, "#000000");
  }
  if (hash) return std::nullopt;
  for (const auto& [name, color] : kNamedColors) {
    if (equals_ascii_ci(name, text)) return std::string(color);
  }
  return std::nullopt;
}

DocxTextBox new_text_box_shape() {
  DocxTextBox box;
  box.stroke = solid_stroke("#808080", 0.75);
  box.stroke.miter_limit = 10;
  return box;
}

std::optional<double> parse_vml_length(std::string_view text) {
  std::size_t split = 0;
  while (split < text.size() &&
         (is_ascii_digit(text[split]) || text[split] == '+' || text[split] == '-' || text[split] == '.')) {
    ++split;
  }
  const std::string_view number = trim_unicode_white_space(text.substr(0, split));
  const std::string unit = ascii_lower(trim_unicode_white_space(text.substr(split)));
  if (number.empty()) return std::nullopt;
  const auto value = parse_f64_text(std::string(number));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  if (unit == "in") return *value * 72;
  if (unit == "cm") return *value * 72 / 2.54;
  if (unit == "mm") return *value * 72 / 25.4;
  if (unit == "px") return *value * 0.75;
  return *value;
}

// VML text boxes keep their own position: "left"/"margin-left" and "top"/"margin-top" give
// the offsets, and an absolutely positioned shape floats (anchored) like a DrawingML anchor.
void read_vml_shape(const xml::XmlTag& tag, DocxTextBox& shape) {
  const std::string style = xml::attr_local(tag, "style").value_or("");
  std::string_view rest = style;
  bool absolute = false;
  for (;;) {
    const auto semi = rest.find(';');
    const std::string_view decl = rest.substr(0, semi);
    const auto colon = decl.find(':');
    if (colon != std::string_view::npos) {
      const std::string_view name = trim_unicode_white_space(decl.substr(0, colon));
      const std::string_view value = trim_unicode_white_space(decl.substr(colon + 1));
      const auto length = parse_vml_length(value);
      if (name == "width" && length) {
        shape.width = std::max(*length, 1.0);
      } else if (name == "height" && length) {
        shape.height = std::max(*length, 1.0);
      } else if ((name == "left" || name == "margin-left") && length) {
        shape.x = *length;
      } else if ((name == "top" || name == "margin-top") && length) {
        shape.y = *length;
      } else if (name == "position") {
        absolute = value == "absolute";
      } else if (name == "mso-position-horizontal-relative" && value == "page") {
        shape.relative_from_h = "page";
      } else if (name == "mso-position-vertical-relative" && (value == "page" || value == "margin")) {
        shape.relative_from_v = std::string(value);
      }
    }
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  shape.anchored = absolute;
  const auto filled = xml::attr_local(tag, "filled");
  if (filled && *filled == "f") {
    shape.fill = PaintNone{};
  } else if (const auto color = xml::attr_local(tag, "fillcolor")) {
    shape.fill = solid_paint(vml_color(*color).value_or("#FFFFFF"), 1);
  }
  const auto stroked = xml::attr_local(tag, "stroked");
  if (stroked && *stroked == "f") {
    shape.stroke.paint = PaintNone{};
  } else if (const auto color = xml::attr_local(tag, "strokecolor")) {
    shape.stroke.paint = solid_paint(vml_color(*color).value_or("#000000"), 1);
  }
  if (const auto weight = xml::attr_local(tag, "strokeweight")) {
    if (const auto length = parse_vml_length(*weight)) shape.stroke.width = *length;
  }
}

void BodyParser::drawing_property(const xml::XmlTag& tag, std::string_view name) {
  if (name == "extent") {
    drawing_.extent_width = emu_attr(tag, "cx");
    drawing_.extent_height = emu_attr(tag, "cy");
  } else if (name == "docPr") {
    auto alt = xml::attr_local(tag, "descr");
    if (!alt) alt = xml::attr_local(tag, "name");
    drawing_.alt_text = alt.value_or("");
  } else if (name == "blip") {
    drawing_.blip_id = xml::attr_local(tag, "embed").value_or("");
  } else if (name == "chart") {
    if (stack_.holds("graphicData")) drawing_.chart_id = xml::attr_rel_id(tag).value_or("");
  }
}

// The outline and fill of a word-processing shape: its spPr's (a:ln, its fill, the shape's
// fill), else the line its wps:style refers to (a:lnRef: the theme's line of that index in
// the colour given), else none. Scheme colours are the default theme's.
void BodyParser::apply_shape_line_fill(const xml::XmlTag& tag, std::string_view name) {
  if (!shape_ || stack_.holds("extLst")) return;
  if (name == "lnRef") {
    if (!stack_.holds("style") || shape_from_vml_ || shape_line_given_) return;
    // The default theme's three lines: 0.5, 1 and 1.5 pt.
    const std::int64_t index = xml::attr_i64(xml::attr_local(tag, "idx"), 0);
    if (index <= 0) return;
    shape_->stroke.width = index == 1 ? 0.5 : index == 2 ? 1.0 : 1.5;
    shape_->stroke.paint = solid_paint("#000000", 1);
    line_from_style_ = true;
    return;
  }
  const bool in_style = stack_.holds("lnRef");
  if (in_style) {
    if (!line_from_style_ || name == "noFill") return;
  } else if (!stack_.holds("spPr")) {
    return;
  }
  const bool under_ln = in_style || stack_.holds("ln");
  if (name == "ln") {
    shape_->stroke.width = finite_or_zero(length_attr(tag, "w", kEmuPerPoint).value_or(0.75));
  } else if (name == "noFill") {
    if (under_ln) {
      shape_->stroke.paint = PaintNone{};
      shape_line_given_ = true;
    } else {
      shape_->fill = PaintNone{};
    }
  } else if (name == "srgbClr" || name == "prstClr" || name == "schemeClr") {
    const std::string val = xml::attr_local(tag, "val").value_or("");
    const std::string color = name == "srgbClr"   ? xml::attr_hex_color(val, "#000000")
                              : name == "prstClr" ? vml_color(val).value_or("#000000")
                                                  : dml::resolve_scheme_color(dml::default_theme().colors, val);
    if (under_ln) {
      shape_->stroke.paint = solid_paint(color, 1);
      if (!in_style) shape_line_given_ = true;
    } else {
      shape_->fill = solid_paint(color, 1);
    }
  }
}

void BodyParser::drawing_start(const xml::XmlTag& tag, std::string_view name) {
  if (name == "anchor") {
    drawing_.anchored = true;
  } else if (name == "inline") {
    drawing_.anchored = false;
  } else if (name == "positionH") {
    drawing_.relative_from_h = xml::attr_local(tag, "relativeFrom").value_or("");
  } else if (name == "positionV") {
    drawing_.relative_from_v = xml::attr_local(tag, "relativeFrom").value_or("");
  } else if (name == "posOffset") {
    pos_buffer_.clear();
    pos_horizontal_ = stack_.holds("positionH");
  } else if (name == "wsp") {
    if (!shape_) {
      // A DrawingML shape has the outline it is given, none otherwise (a VML one keeps the
      // default frame).
      shape_ = new_text_box_shape();
      shape_->stroke.paint = PaintNone{};
      shape_from_vml_ = false;
      shape_line_given_ = false;
      line_from_style_ = false;
    }
  } else if (name == "shape") {
    if (!stack_.holds("pict")) return;
    if (!shape_) shape_ = new_text_box_shape();
    read_vml_shape(tag, *shape_);
    shape_from_vml_ = true;
  } else if (name == "ln" || name == "noFill" || name == "srgbClr" || name == "prstClr" || name == "schemeClr" ||
             name == "lnRef") {
    apply_shape_line_fill(tag, name);
  } else if (name == "align" || name == "pctWidth") {
    pos_buffer_.clear();
    pos_horizontal_ = stack_.holds("positionH");
  } else if (name == "sizeRelH") {
    drawing_.width_of_page = xml::attr_local(tag, "relativeFrom").value_or("page") == "page";
  } else if (name == "wrapTopAndBottom") {
    drawing_.placement.wrap_block = true;
  } else if (name == "bodyPr") {
    if (stack_.holds("wsp")) drawing_.insets = body_insets(tag);
  } else if (name == "spAutoFit") {
    if (stack_.holds("bodyPr")) drawing_.auto_fit = true;
  } else if (name == "textbox") {
    if (!stack_.holds("pict")) return;
    if (const auto inset = xml::attr_local(tag, "inset")) drawing_.insets = vml_insets(*inset);
    const std::string style = xml::attr_local(tag, "style").value_or("");
    if (style.find("mso-fit-shape-to-text:t") != std::string::npos) drawing_.auto_fit = true;
  } else if (name == "txbxContent") {
    start_text_box();
  } else if (name == "extent" || name == "docPr" || name == "blip" || name == "chart") {
    drawing_property(tag, name);
  }
}

// VML pictures: the first shape of a w:pict or w:object gives the frame, and v:imagedata
// the picture part. A shape under w:pict may also hold a text box (drawing_start).
void BodyParser::vml_picture_start(const xml::XmlTag& tag, std::string_view name) {
  if (!stack_.holds("pict") && !stack_.holds("object")) return;
  if (name == "imagedata") {
    if (const auto id = xml::attr_rel_id(tag)) drawing_.vml_image_id = *id;
    if (drawing_.alt_text.empty()) drawing_.alt_text = xml::attr_local(tag, "title").value_or("");
  } else if (!drawing_.vml_frame_read) {
    // The drawing takes the shape's size and place, as a DrawingML extent and anchor give them.
    DocxTextBox frame = new_text_box_shape();
    read_vml_shape(tag, frame);
    drawing_.extent_width = frame.width;
    drawing_.extent_height = frame.height;
    drawing_.offset_x = frame.x;
    drawing_.offset_y = frame.y;
    drawing_.relative_from_h = frame.relative_from_h;
    drawing_.relative_from_v = frame.relative_from_v;
    drawing_.anchored = frame.anchored;
    drawing_.alt_text = xml::attr_local(tag, "alt").value_or("");
    drawing_.vml_frame_read = true;
  }
}

void BodyParser::end_width_share() {
  // Thousandths of a percent.
  const auto share = parse_length_points(pos_buffer_, 100000);
  if (share && *share > 0) drawing_.width_share = std::min(*share, 10.0);
  pos_buffer_.clear();
}

void BodyParser::end_align() {
  std::string value(trim_unicode_white_space(pos_buffer_));
  (pos_horizontal_ ? drawing_.placement.align_h : drawing_.placement.align_v) = std::move(value);
  pos_buffer_.clear();
}

void BodyParser::end_pos_offset() {
  const double value = finite_or_zero(parse_length_points(pos_buffer_, kEmuPerPoint).value_or(0));
  if (pos_horizontal_) {
    drawing_.offset_x = value;
  } else {
    drawing_.offset_y = value;
  }
}

void BodyParser::start_text_box() {
  DocxTextBox box = shape_ ? std::move(*shape_) : new_text_box_shape();
  const bool from_vml = shape_ && shape_from_vml_;
  shape_.reset();
  shape_from_vml_ = false;
  if (!from_vml) {
    if (drawing_.extent_width > 0) box.width = drawing_.extent_width;
    if (drawing_.extent_height > 0) box.height = drawing_.extent_height;
    box.x = drawing_.offset_x;
    box.y = drawing_.offset_y;
    if (!drawing_.relative_from_h.empty()) box.relative_from_h = drawing_.relative_from_h;
    if (!drawing_.relative_from_v.empty()) box.relative_from_v = drawing_.relative_from_v;
    box.anchored = drawing_.anchored;
    box.placement = drawing_.placement;
  }
  box.alt_text = drawing_.alt_text;
  text_boxes_.push_back(TextBoxContext{std::move(paragraph_), std::move(run_), run_set_, std::move(pending_),
                                       std::move(style_id_), std::move(box)});
  run_set_ = 0;
  paragraph_.reset();
  run_.reset();
  pending_ = StyleProps();
  style_id_.clear();
}

// The text box's unfinished paragraph is kept. A text box inside a text box gives its
// paragraphs to the outer one, so no text is lost and boxes never nest in the model.
void BodyParser::end_text_box() {
  if (text_boxes_.empty()) return;
  if (paragraph_ || run_) {
    if (!paragraph_) paragraph_ = DocxParagraph();
    finish_paragraph();
  }
  TextBoxContext context = std::move(text_boxes_.back());
  text_boxes_.pop_back();
  paragraph_ = std::move(context.paragraph);
  run_ = std::move(context.run);
  run_set_ = context.run_set;
  pending_ = std::move(context.pending);
  style_id_ = std::move(context.style_id);
  if (!text_boxes_.empty()) {
    auto& outer = text_boxes_.back().box.paragraphs;
    for (auto& inner : context.box.paragraphs) outer.push_back(std::move(inner));
    return;
  }
  ensure_paragraph().text_boxes.push_back(std::move(context.box));
  drawing_.text_box_added = true;
}

Status BodyParser::finish_drawing() {
  if (drawing_.text_box_added && paragraph_ && !paragraph_->text_boxes.empty()) {
    // The shape's text body follows its text: its insets and fitting apply now.
    DocxTextBox& box = paragraph_->text_boxes.back();
    if (drawing_.insets) box.insets = *drawing_.insets;
    box.auto_fit = box.auto_fit || drawing_.auto_fit;
    if (drawing_.width_share) {
      box.width_share = drawing_.width_share;
      box.width_of_page = drawing_.width_of_page;
    }
  }
  DocxImage image = placed(DocxImage{}, drawing_);
  image.placement = drawing_.placement;
  if (!drawing_.blip_id.empty()) {
    LQ_TRY(add_picture(drawing_.blip_id, std::move(image)));
  } else if (!drawing_.vml_image_id.empty()) {
    LQ_TRY(add_picture(drawing_.vml_image_id, std::move(image)));
  }
  if (!drawing_.chart_id.empty()) LQ_TRY(finish_chart());
  if (text_boxes_.empty()) shape_.reset();
  drawing_ = DrawingState();
  return ok_status();
}

// Pictures of one part share one data URI; a part that cannot be drawn is warned about once.
Status BodyParser::add_picture(const std::string& rel_id, DocxImage image) {
  const auto part = resolve_rel_id(ctx_.relationships, rel_id, ctx_.part_name);
  if (!part) {
    body_.warnings.push_back("image relationship " + rel_id + " is missing");
    return ok_status();
  }
  DocxPictureUri uri;
  if (ctx_.image_cache) {
    const auto cached = ctx_.image_cache->find(*part);
    if (cached != ctx_.image_cache->end()) {
      if (!cached->second.data_uri) return ok_status();
      uri = cached->second;
    }
  }
  if (!uri.data_uri) {
    LQ_ASSIGN_OR_RETURN(const auto bytes, read_package_entry_opt(ctx_.package, *part, ctx_.package.max_entry_bytes()));
    if (!bytes) return ok_status();
    uri = picture_uri(*part, *bytes, body_.warnings);
    if (ctx_.image_cache) ctx_.image_cache->insert_or_assign(*part, uri);
    if (!uri.data_uri) return ok_status();
  }
  image.data_uri = std::move(uri.data_uri);
  image.orientation = uri.orientation;
  ensure_paragraph().images.push_back(std::move(image));
  return ok_status();
}

Status BodyParser::finish_chart() {
  const auto part = resolve_rel_id(ctx_.relationships, drawing_.chart_id, ctx_.part_name);
  if (!part) {
    body_.warnings.push_back("chart relationship " + drawing_.chart_id + " is missing");
    return ok_status();
  }
  std::shared_ptr<const ChartPartModel> model;
  if (ctx_.chart_cache) {
    const auto cached = ctx_.chart_cache->find(*part);
    if (cached != ctx_.chart_cache->end()) model = cached->second;
  }
  if (!model) {
    LQ_ASSIGN_OR_RETURN(const auto bytes, read_package_entry_opt(ctx_.package, *part, ctx_.package.max_entry_bytes()));
    if (!bytes) {
      body_.warnings.push_back("chart part " + *part + " is missing");
      return ok_status();
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    Result<ChartPartModel> parsed = parse_chart_part(text, ctx_.max_events);
    if (!parsed.ok()) {
      if (!chart_fails_alone(parsed.error())) return std::move(parsed).error();
      body_.warnings.push_back(chart_not_drawn_warning(*part, parsed.error()));
      return ok_status();
    }
    if (auto left_out = chart_left_out_warning(*part, *parsed)) body_.warnings.push_back(std::move(*left_out));
    model = std::make_shared<const ChartPartModel>(std::move(*parsed));
    if (ctx_.chart_cache) ctx_.chart_cache->insert_or_assign(*part, model);
  }
  DocxChart chart = placed(DocxChart{}, drawing_);
  chart.model = std::move(model);
  ensure_paragraph().charts.push_back(std::move(chart));
  return ok_status();
}

}  // namespace lq::docx
