// The drawing of one PowerPoint binary slide: a page of the presentation's slide size with
// the slide's background fill, then its shapes in drawing order at their anchors (groups
// mapped into their own frames): rectangles, rounded rectangles, ellipses and text boxes
// filled and outlined by their drawing properties, lines, and the text of every text box
// wrapped inside its frame. Colours given as colour-scheme indexes take the slide's scheme.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "base/byte_cursor.hpp"
#include "base/hex_text.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "blocks_html/document_blocks.hpp"
#include "codec/jpeg/picture_orientation.hpp"
#include "legacy_office/internal.hpp"

namespace lq::legacy_office {
namespace {

constexpr std::uint16_t kPpDrawing = 0x040C;
constexpr std::uint16_t kDgContainer = 0xF002;
constexpr std::uint16_t kSpgrContainer = 0xF003;
constexpr std::uint16_t kSpContainer = 0xF004;
constexpr std::uint16_t kFspgr = 0xF009;
constexpr std::uint16_t kFsp = 0xF00A;
constexpr std::uint16_t kFopt = 0xF00B;
constexpr std::uint16_t kChildAnchor = 0xF00F;
constexpr std::uint16_t kClientAnchor = 0xF010;
constexpr std::uint16_t kColorScheme = 0x07F0;
constexpr std::uint16_t kClientData = 0xF011;
constexpr std::uint16_t kPlaceholderAtom = 0x0BC3;
constexpr std::uint16_t kStyleTextPropAtom = 0x0FA1;
constexpr std::uint16_t kTxMasterStyleAtom = 0x0FA3;

// The text types of text headers and master styles.
constexpr std::uint32_t kTextTitle = 0;
constexpr std::uint32_t kTextBody = 1;
constexpr std::uint32_t kTextNotes = 2;
constexpr std::uint32_t kTextOther = 4;
constexpr std::uint32_t kTextCentreBody = 5;
constexpr std::uint32_t kTextCentreTitle = 6;
constexpr std::size_t kTextTypes = 9;

// The text type of a placeholder, by its placeholder id: titles, centred titles, subtitles
// (centred body text), bodies and notes; the rest (dates, numbers, footers) are other text.
std::uint32_t placeholder_text_type(std::uint8_t id) {
  switch (id) {
    case 0x01:
    case 0x0D:
    case 0x11: return kTextTitle;
    case 0x03:
    case 0x0F: return kTextCentreTitle;
    case 0x04:
    case 0x10: return kTextCentreBody;
    case 0x02:
    case 0x0E:
    case 0x12:
    case 0x13: return kTextBody;
    case 0x06:
    case 0x0C: return kTextNotes;
    default: return kTextOther;
  }
}

// The text type whose master style one inherits from: a centred title the title's, centred,
// half and quarter body text the body's.
std::optional<std::uint32_t> base_text_type(std::uint32_t type) {
  if (type == kTextCentreTitle) return kTextTitle;
  if (type == kTextCentreBody || type == 7 || type == 8) return kTextBody;
  return std::nullopt;
}

// The characters a text style counts in a text: UTF-16 code units.
std::uint64_t utf16_units(std::string_view text) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_at(text, i);
    n += step.valid && step.scalar > 0xFFFF ? 2 : 1;
    i += step.length;
  }
  return n;
}

// The slide flags of the SlideAtom: what a slide takes from its master.
constexpr std::uint16_t kFollowObjects = 0x1;
constexpr std::uint16_t kFollowScheme = 0x2;
constexpr std::uint16_t kFollowBackground = 0x4;

constexpr std::uint32_t kFlagGroup = 0x1;
constexpr std::uint32_t kFlagDeleted = 0x8;
constexpr std::uint32_t kFlagFlipH = 0x40;
constexpr std::uint32_t kFlagFlipV = 0x80;
constexpr std::uint32_t kFlagBackground = 0x400;

constexpr std::uint16_t kShapeRectangle = 1;
constexpr std::uint16_t kShapeRoundRectangle = 2;
constexpr std::uint16_t kShapeEllipse = 3;
constexpr std::uint16_t kShapeLine = 20;
constexpr std::uint16_t kShapeTextBox = 202;

constexpr std::uint16_t kPropPicture = 0x0104;
constexpr std::uint16_t kPropFillType = 0x0180;
constexpr std::uint16_t kPropFillBlip = 0x0186;
constexpr std::uint16_t kPropFillColor = 0x0181;
constexpr std::uint16_t kPropFillOpacity = 0x0182;
constexpr std::uint16_t kPropFillBackColor = 0x0183;
constexpr std::uint16_t kPropFillBackOpacity = 0x0184;
constexpr std::uint16_t kPropFillAngle = 0x018B;
constexpr std::uint16_t kPropFillFocus = 0x018C;
constexpr std::uint16_t kPropGeoLeft = 0x0140;
constexpr std::uint16_t kPropGeoTop = 0x0141;
constexpr std::uint16_t kPropGeoRight = 0x0142;
constexpr std::uint16_t kPropGeoBottom = 0x0143;
constexpr std::uint16_t kPropShapePath = 0x0144;
constexpr std::uint16_t kPropVertices = 0x0145;
constexpr std::uint16_t kPropSegmentInfo = 0x0146;
constexpr std::uint16_t kPropFillBooleans = 0x01BF;
constexpr std::uint16_t kPropLineColor = 0x01C0;
constexpr std::uint16_t kPropLineWidth = 0x01CB;
constexpr std::uint16_t kPropLineBooleans = 0x01FF;

constexpr std::uint64_t kMaxGroupDepth = 32;
constexpr std::uint64_t kMaxFreeformVertices = 65536;
constexpr std::uint64_t kMaxFreeformSegments = 262144;
constexpr double kEmuPerPoint = 12700;
constexpr double kTextInsetX = 7.2;
constexpr double kTextInsetY = 3.6;
constexpr std::string_view kFontFamily = "Arial, sans-serif";

// The scheme a slide without its own uses: background, text, shadow, title text, fill,
// accent, accent and hyperlink, accent and followed hyperlink.
constexpr std::array<std::string_view, 8> kDefaultScheme = {"#FFFFFF", "#000000", "#808080", "#000000",
                                                            "#BBE0E3", "#333399", "#009999", "#99CC00"};

std::string hex_color(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return "#" + upper_hex_digits((static_cast<unsigned long long>(r) << 16) | (g << 8) | b, 6);
}

// A mapping from a frame's coordinates to page points.
struct Frame {
  double sx = 1.0 / 8;  // master units are 1/576 inch
  double sy = 1.0 / 8;
  double tx = 0;
  double ty = 0;
};

struct Rect {
  double left = 0, top = 0, right = 0, bottom = 0;
};

Rect map_rect(const Frame& f, const Rect& r) {
  Rect out{r.left * f.sx + f.tx, r.top * f.sy + f.ty, r.right * f.sx + f.tx, r.bottom * f.sy + f.ty};
  if (out.right < out.left) std::swap(out.left, out.right);
  if (out.bottom < out.top) std::swap(out.top, out.bottom);
  return out;
}

void append_number(std::string& d, double v) {
  FixedForm form;
  form.decimals = 2;
  append_fixed_number(d, std::isfinite(v) ? v : 0, form);
}

void append_point(std::string& d, double x, double y) {
  append_number(d, x);
  d += ',';
  append_number(d, y);
}

// The properties of one shape that its drawing needs.
struct ShapeRecords {
  std::uint16_t type = 0;
  std::uint32_t flags = 0;
  std::optional<Rect> client_anchor;
  std::optional<Rect> child_anchor;
  std::optional<Rect> group_frame;
  std::vector<std::pair<std::uint16_t, std::uint32_t>> properties;
  // The complex data of the properties that carry it (vertices, segment info...).
  std::vector<std::pair<std::uint16_t, Bytes>> complex;
  std::optional<PptRecordHeader> textbox;
  bool placeholder = false;
  std::optional<std::uint8_t> placeholder_id;

  std::optional<Bytes> complex_data(std::uint16_t id) const {
    for (const auto& [pid, data] : complex) {
      if (pid == id) return data;
    }
    return std::nullopt;
  }

  std::optional<std::uint32_t> property(std::uint16_t id) const {
    for (const auto& [pid, value] : properties) {
      if (pid == id) return value;
    }
    return std::nullopt;
  }
};

class SlideDrawer {
 public:
  SlideDrawer(Bytes doc, const PptSlideEntry& slide, std::uint64_t& budget, std::uint64_t& text_total,
              const PptPictures& pictures, ConversionBudget& image_budget, std::vector<std::string>& warnings)
      : doc_(doc),
        slide_(slide),
        budget_(budget),
        text_total_(text_total),
        pictures_(pictures),
        image_budget_(image_budget),
        warnings_(warnings) {}

  Result<Page> draw(const PptRecordHeader& container, std::optional<PptRecordHeader> master, std::uint64_t number,
                    double width, double height) {
    page_ = new_page(number, "ppt", width, height);
    body_area_ = Rect{0.08 * width, 0.08 * height, 0.92 * width, 0.92 * height};
    body_cursor_ = body_area_.top;
    LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> children,
                        list_ppt_child_records(doc_, container.body, container.end, budget_));
    // What the slide takes from its master: its objects, its colour scheme, its background.
    std::uint16_t follow = 0;
    for (const PptRecordHeader& child : children) {
      if (child.type == kPptSlideAtom && child.end - child.body >= 22) follow = load_u16le(doc_, child.body + 20);
    }
    if (!master) follow = 0;
    DrawingParts from_master;
    if (master) {
      LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> master_children,
                          list_ppt_child_records(doc_, master->body, master->end, budget_));
      if (follow & kFollowScheme) read_scheme(master_children);
      for (const PptRecordHeader& child : master_children) {
        if (child.type == kTxMasterStyleAtom && child.instance < kTextTypes)
          master_styles_[child.instance] = parse_ppt_master_style(doc_, child);
      }
      LQ_ASSIGN_OR_RETURN(from_master, drawing_parts(master_children));
    }
    if (!(follow & kFollowScheme)) read_scheme(children);
    background_ = scheme_[0];
    LQ_ASSIGN_OR_RETURN(const DrawingParts own, drawing_parts(children));
    const DrawingParts& background_parts = (follow & kFollowBackground) ? from_master : own;
    std::optional<std::uint32_t> background_picture;
    for (const PptRecordHeader& sp : background_parts.loose) {
      LQ_ASSIGN_OR_RETURN(const ShapeRecords s, read_shape(sp));
      if ((s.flags & kFlagBackground) == 0) continue;
      if (fill_on(s, true)) background_ = color(s.property(kPropFillColor), "#FFFFFF");
      background_picture = fill_picture(s);
    }
    PathNode back;
    back.id = "ppt_background";
    back.d = rect_d(Rect{0, 0, width, height});
    back.fill = PaintSolid{background_, 1};
    back.stroke = no_stroke();
    back.meta.semantic_role = "slide-background";
    page_.nodes.emplace_back(std::move(back));
    if (background_picture) draw_picture(*background_picture, Rect{0, 0, width, height}, "slide-background");
    if (follow & kFollowObjects) {
      // The master's own shapes; its placeholders only stand for the slide's.
      skip_placeholders_ = true;
      for (const PptRecordHeader& group : from_master.groups) LQ_TRY(draw_group(group, Frame{}, 0));
      skip_placeholders_ = false;
    }
    const std::vector<PptRecordHeader>& top_groups = own.groups;
    // Every text box of the slide, wherever it stands (the walk refuses nesting past its
    // depth): those the drawing tree does not place are shown in the body area.
    std::vector<PptRecordHeader> boxes;
    LQ_TRY(walk_ppt_slide_records(doc_, container.body, container.end, budget_, kPptClientTextbox, boxes));
    for (const PptRecordHeader& group : top_groups) LQ_TRY(draw_group(group, Frame{}, 0));
    // The boxes without a place, of shapes without an anchor or outside the drawing tree, are
    // stacked in the body area in the order they are written.
    for (const PptRecordHeader& box : boxes) {
      if (std::find(placed_boxes_.begin(), placed_boxes_.end(), box.offset) != placed_boxes_.end()) continue;
      unplaced_boxes_.push_back(box);
    }
    std::stable_sort(unplaced_boxes_.begin(), unplaced_boxes_.end(),
                     [](const PptRecordHeader& a, const PptRecordHeader& b) { return a.offset < b.offset; });
    for (const PptRecordHeader& box : unplaced_boxes_) {
      LQ_TRY(draw_box_text(box, Rect{body_area_.left, body_cursor_, body_area_.right, body_area_.bottom}, true));
    }
    if (!any_text_ && !slide_.outline_texts.empty()) LQ_TRY(draw_outline_texts());
    return std::move(page_);
  }

  bool drew_text() const { return any_text_; }

 private:
  struct DrawingParts {
    std::vector<PptRecordHeader> groups;  // the drawing's shape groups
    std::vector<PptRecordHeader> loose;   // its shapes outside them (the background among them)
  };

  // The parts of the drawings among a slide's (or master's) records.
  Result<DrawingParts> drawing_parts(const std::vector<PptRecordHeader>& children) {
    DrawingParts out;
    for (const PptRecordHeader& child : children) {
      if (child.type != kPpDrawing) continue;
      LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> drawing,
                          list_ppt_child_records(doc_, child.body, child.end, budget_));
      for (const PptRecordHeader& dg : drawing) {
        if (dg.type != kDgContainer) continue;
        LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> parts,
                            list_ppt_child_records(doc_, dg.body, dg.end, budget_));
        for (const PptRecordHeader& part : parts) {
          if (part.type == kSpgrContainer) out.groups.push_back(part);
          if (part.type == kSpContainer) out.loose.push_back(part);
        }
      }
    }
    return out;
  }

  void read_scheme(const std::vector<PptRecordHeader>& children) {
    for (const PptRecordHeader& child : children) {
      if (child.type != kColorScheme || child.end - child.body < 32) continue;
      for (std::size_t k = 0; k < 8; ++k) {
        const std::uint64_t at = child.body + 4 * k;
        scheme_[k] = hex_color(doc_[at], doc_[at + 1], doc_[at + 2]);
      }
    }
  }

  Result<ShapeRecords> read_shape(const PptRecordHeader& sp) {
    ShapeRecords s;
    LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> parts,
                        list_ppt_child_records(doc_, sp.body, sp.end, budget_));
    for (const PptRecordHeader& p : parts) {
      const std::uint64_t len = p.end - p.body;
      if (p.type == kFsp && len >= 8) {
        s.type = p.instance;
        s.flags = load_u32le(doc_, p.body + 4);
      } else if (p.type == kFspgr && len >= 16) {
        s.group_frame = rect_ltrb(p.body);
      } else if (p.type == kChildAnchor && len >= 16) {
        s.child_anchor = rect_ltrb(p.body);
      } else if (p.type == kClientAnchor && len >= 16) {
        // top, left, right, bottom
        s.client_anchor = Rect{static_cast<double>(static_cast<std::int32_t>(load_u32le(doc_, p.body + 4))),
                               static_cast<double>(static_cast<std::int32_t>(load_u32le(doc_, p.body))),
                               static_cast<double>(static_cast<std::int32_t>(load_u32le(doc_, p.body + 8))),
                               static_cast<double>(static_cast<std::int32_t>(load_u32le(doc_, p.body + 12)))};
      } else if (p.type == kClientAnchor && len >= 8) {
        s.client_anchor = Rect{static_cast<double>(static_cast<std::int16_t>(load_u16le(doc_, p.body + 2))),
                               static_cast<double>(static_cast<std::int16_t>(load_u16le(doc_, p.body))),
                               static_cast<double>(static_cast<std::int16_t>(load_u16le(doc_, p.body + 4))),
                               static_cast<double>(static_cast<std::int16_t>(load_u16le(doc_, p.body + 6)))};
      } else if (p.type == kFopt) {
        // recInstance properties of 6 bytes each, then the complex data of those flagged
        // complex, in their order, each as long as its value says.
        const std::uint64_t count = std::min<std::uint64_t>(p.instance, len / 6);
        std::uint64_t data_at = p.body + 6 * count;
        for (std::uint64_t k = 0; k < count; ++k) {
          const std::uint16_t opid = load_u16le(doc_, p.body + 6 * k);
          const std::uint16_t id = opid & 0x3FFF;
          const std::uint32_t value = load_u32le(doc_, p.body + 6 * k + 2);
          s.properties.emplace_back(id, value);
          if ((opid & 0x8000) == 0) continue;
          const std::uint64_t length = complex_length(id, value, data_at, p.end);
          if (length > p.end - data_at) break;  // complex data past the record: the rest is unread
          s.complex.emplace_back(id, doc_.subspan(data_at, length));
          data_at += length;
        }
      } else if (p.type == kPptClientTextbox) {
        s.textbox = p;
      } else if (p.type == kClientData) {
        LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> data,
                            list_ppt_child_records(doc_, p.body, p.end, budget_));
        for (const PptRecordHeader& d : data) {
          if (d.type != kPlaceholderAtom) continue;
          s.placeholder = true;
          if (d.end - d.body >= 8) s.placeholder_id = doc_[d.body + 4];
        }
      }
    }
    return s;
  }

  // The length of a complex property's data. The arrays of the geometry properties
  // (vertices, segment info...) start with a 6-byte header that some writers leave out of
  // the length: an array whose elements alone fill the length is that much longer.
  std::uint64_t complex_length(std::uint16_t id, std::uint32_t value, std::uint64_t at, std::uint64_t end) const {
    if (id < kPropGeoLeft || id >= kPropFillType || value == 0 || end - at < 6) return value;
    const std::uint64_t count = load_u16le(doc_, at);
    const std::uint16_t size = load_u16le(doc_, at + 4);
    const std::uint64_t element = size == 0xFFF0 ? 4 : size;
    if (count * element == value && value <= end - at - 6) return std::uint64_t{value} + 6;
    return value;
  }

  Rect rect_ltrb(std::uint64_t at) const {
    return Rect{static_cast<double>(static_cast<std::int32_t>(load_u32le(doc_, at))),
                static_cast<double>(static_cast<std::int32_t>(load_u32le(doc_, at + 4))),
                static_cast<double>(static_cast<std::int32_t>(load_u32le(doc_, at + 8))),
                static_cast<double>(static_cast<std::int32_t>(load_u32le(doc_, at + 12)))};
  }

  // A drawing colour: red, green, blue and a flags byte, whose scheme flag makes the red
  // byte an index into the slide's colour scheme.
  std::string color(std::optional<std::uint32_t> value, std::string_view fallback) const {
    if (!value) return std::string(fallback);
    const std::uint8_t r = *value & 0xFF, g = (*value >> 8) & 0xFF, b = (*value >> 16) & 0xFF;
    const std::uint8_t flags = (*value >> 24) & 0xFF;
    if (flags & 0x08) return r < 8 ? scheme_[r] : std::string(fallback);
    if (flags & 0x10) return std::string(fallback);  // a system colour
    return hex_color(r, g, b);
  }

  // An opacity property (16.16 fixed point, 1.0 opaque) from 0 to 1; opaque when unset.
  static double opacity(std::optional<std::uint32_t> value) {
    return value ? std::clamp(*value / 65536.0, 0.0, 1.0) : 1.0;
  }

  // The paint of a shape's fill over its frame: its colour at its opacity, or for a shade
  // fill a linear gradient from the fill colour to the back colour across the frame, at the
  // fill angle (0: top to bottom, turning counter-clockwise; a focus of 100 or more reverses it).
  Paint fill_paint(const ShapeRecords& s, const Rect& r) const {
    const std::string front = color(s.property(kPropFillColor), "#FFFFFF");
    const double front_opacity = opacity(s.property(kPropFillOpacity));
    const std::optional<std::uint32_t> type = s.property(kPropFillType);
    if (!type || (*type != 4 && *type != 7)) return PaintSolid{front, front_opacity};
    const double degrees =
        s.property(kPropFillAngle) ? static_cast<std::int32_t>(*s.property(kPropFillAngle)) / 65536.0 : 0;
    const double radians = degrees * std::numbers::pi / 180;
    const double dx = -std::sin(radians), dy = std::cos(radians);
    const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const double half =
        std::fabs(dx) * std::fabs(r.right - r.left) / 2 + std::fabs(dy) * std::fabs(r.bottom - r.top) / 2;
    PaintLinearGradient gradient{cx - dx * half, cy - dy * half, cx + dx * half, cy + dy * half, {}};
    gradient.stops.push_back(GradientStop{0, front, front_opacity});
    gradient.stops.push_back(
        GradientStop{1, color(s.property(kPropFillBackColor), "#FFFFFF"), opacity(s.property(kPropFillBackOpacity))});
    const std::optional<std::uint32_t> focus = s.property(kPropFillFocus);
    if (focus && static_cast<std::int32_t>(*focus) >= 100) {
      std::swap(gradient.stops[0].color, gradient.stops[1].color);
      std::swap(gradient.stops[0].opacity, gradient.stops[1].opacity);
    }
    return gradient;
  }

  // Whether the shape is filled (or outlined): the property where it is set, else the
  // default, which text boxes do not have.
  static bool switch_on(const ShapeRecords& s, std::uint16_t id, std::uint32_t bit, std::uint32_t use_bit,
                        bool fallback) {
    const std::optional<std::uint32_t> v = s.property(id);
    if (v && (*v & use_bit)) return (*v & bit) != 0;
    return fallback;
  }
  static bool fill_on(const ShapeRecords& s, bool fallback) {
    return switch_on(s, kPropFillBooleans, 0x10, 0x100000, fallback);
  }
  static bool line_on(const ShapeRecords& s, bool fallback) {
    return switch_on(s, kPropLineBooleans, 0x08, 0x80000, fallback);
  }

  // The picture a shape is filled with (a picture or texture fill).
  static std::optional<std::uint32_t> fill_picture(const ShapeRecords& s) {
    const std::optional<std::uint32_t> type = s.property(kPropFillType);
    const std::optional<std::uint32_t> blip = s.property(kPropFillBlip);
    if (!blip || !type || (*type != 2 && *type != 3) || !fill_on(s, true)) return std::nullopt;
    return blip;
  }

  // A picture of the store stretched over a frame; one that cannot be drawn is a notice.
  void draw_picture(std::uint32_t index, const Rect& r, std::string_view role) {
    PptPictureOutcome picture = ppt_picture_href(pictures_, index, image_budget_);
    if (!picture.href) {
      add_warning_to_list(warnings_, "legacy PowerPoint picture " + std::string(picture.reason) + "; it was not drawn");
      return;
    }
    if (picture.notice) add_warning_to_list(warnings_, *picture.notice);
    ImageNode image;
    image.id = "ppt_picture_" + std::to_string(page_.nodes.size());
    image.href = std::move(*picture.href);
    image.x = r.left;
    image.y = r.top;
    image.width = r.right - r.left;
    image.height = r.bottom - r.top;
    image.meta.semantic_role = std::string(role);
    orient_image_node(image, picture.orientation);
    page_.nodes.emplace_back(std::move(image));
  }

  static std::string rect_d(const Rect& r) {
    std::string d = "M ";
    append_point(d, r.left, r.top);
    d += " L ";
    append_point(d, r.right, r.top);
    d += " L ";
    append_point(d, r.right, r.bottom);
    d += " L ";
    append_point(d, r.left, r.bottom);
    d += " Z";
    return d;
  }

  static std::string ellipse_d(const Rect& r) {
    const double rx = (r.right - r.left) / 2, ry = (r.bottom - r.top) / 2;
    std::string radii;
    append_number(radii, rx);
    radii += ' ';
    append_number(radii, ry);
    std::string d = "M ";
    append_point(d, r.left, r.top + ry);
    d += " A " + radii + " 0 1 0 ";
    append_point(d, r.right, r.top + ry);
    d += " A " + radii + " 0 1 0 ";
    append_point(d, r.left, r.top + ry);
    d += " Z";
    return d;
  }

  // The outline of a freeform shape: its vertices, in the coordinate space of its geometry
  // box (0..21600 unless set), mapped into its frame and joined as its segment info says
  // (without segment info, one line through them all, closed where the path kind says so).
  std::string freeform_d(const ShapeRecords& s, Bytes data, const Rect& r) {
    std::vector<std::pair<double, double>> points;
    if (data.size() >= 6) {
      const std::uint16_t size = load_u16le(data, 4);
      const std::uint64_t step = size == 0xFFF0 ? 4 : size;
      if (step == 4 || step == 8) {
        std::uint64_t n = std::min<std::uint64_t>(load_u16le(data, 0), (data.size() - 6) / step);
        if (n > kMaxFreeformVertices) {
          add_warning_to_list(warnings_, "legacy PowerPoint freeform shapes with more than " +
                                             std::to_string(kMaxFreeformVertices) + " vertices were cut short");
          n = kMaxFreeformVertices;
        }
        for (std::uint64_t k = 0; k < n; ++k) {
          const std::uint64_t at = 6 + k * step;
          if (step == 4) {
            points.emplace_back(static_cast<std::int16_t>(load_u16le(data, at)),
                                static_cast<std::int16_t>(load_u16le(data, at + 2)));
          } else {
            points.emplace_back(static_cast<std::int32_t>(load_u32le(data, at)),
                                static_cast<std::int32_t>(load_u32le(data, at + 4)));
          }
        }
      }
    }
    if (points.empty()) return {};
    const auto geo = [&](std::uint16_t id, double fallback) {
      const std::optional<std::uint32_t> v = s.property(id);
      return v ? static_cast<double>(static_cast<std::int32_t>(*v)) : fallback;
    };
    const double gl = geo(kPropGeoLeft, 0), gt = geo(kPropGeoTop, 0);
    const double gw = geo(kPropGeoRight, 21600) - gl, gh = geo(kPropGeoBottom, 21600) - gt;
    const bool fh = s.flags & kFlagFlipH, fv = s.flags & kFlagFlipV;
    std::size_t next = 0;
    std::string d;
    // Appends the next `count` vertices, a command letter before each point (each three
    // points of a curve); false when they run out.
    const auto take = [&](char command, std::uint64_t count) {
      if (count == 0 || count > points.size() - next) return false;
      const std::uint64_t per_command = command == 'C' ? 3 : 1;
      for (std::uint64_t k = 0; k < count; ++k, ++next) {
        if (k % per_command == 0) {
          if (!d.empty()) d += ' ';
          d += command;
        }
        const double ux = gw != 0 ? (points[next].first - gl) / gw : 0;
        const double uy = gh != 0 ? (points[next].second - gt) / gh : 0;
        d += ' ';
        append_point(d, fh ? r.right - ux * (r.right - r.left) : r.left + ux * (r.right - r.left),
                     fv ? r.bottom - uy * (r.bottom - r.top) : r.top + uy * (r.bottom - r.top));
      }
      return true;
    };
    const std::optional<Bytes> segments = s.complex_data(kPropSegmentInfo);
    std::uint64_t segment_count = 0;
    if (segments && segments->size() >= 6 && load_u16le(*segments, 4) == 2) {
      segment_count =
          std::min<std::uint64_t>({load_u16le(*segments, 0), (segments->size() - 6) / 2, kMaxFreeformSegments});
    }
    if (segment_count == 0) {
      take('M', 1);
      take('L', points.size() - 1);
      const std::optional<std::uint32_t> kind = s.property(kPropShapePath);
      if (kind && (*kind == 1 || *kind == 3)) d += " Z";
      return d;
    }
    for (std::uint64_t k = 0; k < segment_count; ++k) {
      const std::uint16_t info = load_u16le(*segments, 6 + 2 * k);
      const std::uint16_t kind = info >> 13;
      const std::uint64_t count = std::max<std::uint64_t>(info & 0x1FFF, 1);
      bool more = true;
      if (kind == 0) {
        more = take(next == 0 ? 'M' : 'L', count);
      } else if (kind == 1) {
        more = next != 0 && take('C', 3 * count);
      } else if (kind == 2) {
        more = take('M', 1);
      } else if (kind == 3) {
        if (!d.empty()) d += " Z";
      } else if (kind == 4) {
        break;
      } else {
        // Escapes (arcs, curves of other kinds...) consume their vertices as lines.
        const std::uint64_t used = info & 0xFF;
        more = used == 0 || take(next == 0 ? 'M' : 'L', used);
      }
      if (!more) break;
    }
    return d;
  }

  Status draw_group(const PptRecordHeader& group, const Frame& frame, std::uint64_t depth) {
    if (depth > kMaxGroupDepth) {
      add_warning_to_list(warnings_, "legacy PowerPoint groups nested deeper than 32 levels were not drawn");
      return ok_status();
    }
    LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> parts,
                        list_ppt_child_records(doc_, group.body, group.end, budget_));
    Frame inner = frame;
    bool first = true;
    for (const PptRecordHeader& part : parts) {
      if (part.type == kSpContainer && first) {
        // The group's own shape (it holds the group frame or is flagged a group): its frame
        // maps the children into its anchor.
        first = false;
        LQ_ASSIGN_OR_RETURN(const ShapeRecords own, read_shape(part));
        if (!own.group_frame && (own.flags & kFlagGroup) == 0) {
          LQ_TRY(draw_shape(own, inner));
          continue;
        }
        const std::optional<Rect> anchor = own.child_anchor ? own.child_anchor : own.client_anchor;
        if (anchor && own.group_frame && depth > 0) {
          const Rect placed = map_rect(frame, *anchor);
          const Rect& g = *own.group_frame;
          const double gw = g.right - g.left, gh = g.bottom - g.top;
          inner.sx = gw != 0 ? (placed.right - placed.left) / gw : frame.sx;
          inner.sy = gh != 0 ? (placed.bottom - placed.top) / gh : frame.sy;
          inner.tx = placed.left - g.left * inner.sx;
          inner.ty = placed.top - g.top * inner.sy;
        }
        continue;
      }
      first = false;
      if (part.type == kSpgrContainer) {
        LQ_TRY(draw_group(part, inner, depth + 1));
      } else if (part.type == kSpContainer) {
        LQ_ASSIGN_OR_RETURN(const ShapeRecords s, read_shape(part));
        LQ_TRY(draw_shape(s, inner));
      }
    }
    return ok_status();
  }

  Status draw_shape(const ShapeRecords& s, const Frame& frame) {
    if (s.flags & (kFlagDeleted | kFlagBackground)) return ok_status();
    if (skip_placeholders_ && s.placeholder) return ok_status();
    const std::optional<Rect> anchor = s.client_anchor ? s.client_anchor : s.child_anchor;
    // A shape without an anchor shows only its text, in the body area.
    const Rect r = anchor ? map_rect(frame, *anchor) : body_area_;
    if (!anchor) {
      if (s.textbox) {
        placed_boxes_.push_back(s.textbox->offset);
        unplaced_boxes_.push_back(*s.textbox);
      }
      return ok_status();
    }
    const std::optional<Bytes> vertices = s.complex_data(kPropVertices);
    // A shape with vertices of its own is drawn through them, whatever preset it names
    // (rectangles, ellipses and lines keep their own outlines).
    const bool freeform = vertices && s.type != kShapeRectangle && s.type != kShapeRoundRectangle &&
                          s.type != kShapeEllipse && s.type != kShapeLine;
    const bool primitive =
        s.type == kShapeRectangle || s.type == kShapeRoundRectangle || s.type == kShapeEllipse || freeform;
    const std::optional<std::uint32_t> filled_with = fill_picture(s);
    const bool filled = !filled_with && fill_on(s, primitive);
    const bool lined = line_on(s, primitive || s.type == kShapeLine);
    PathNode p;
    p.id = "ppt_shape_" + std::to_string(page_.nodes.size());
    p.stroke = no_stroke();
    if (lined) {
      p.stroke.paint = PaintSolid{color(s.property(kPropLineColor), scheme_[1]), 1};
      const std::optional<std::uint32_t> w = s.property(kPropLineWidth);
      p.stroke.width = w ? std::clamp(*w / kEmuPerPoint, 0.0, 100.0) : 0.75;
    }
    if (filled) p.fill = fill_paint(s, r);
    if (s.type == kShapeLine) {
      const bool fh = s.flags & kFlagFlipH, fv = s.flags & kFlagFlipV;
      p.d = "M ";
      append_point(p.d, fh ? r.right : r.left, fv ? r.bottom : r.top);
      p.d += " L ";
      append_point(p.d, fh ? r.left : r.right, fv ? r.top : r.bottom);
      p.fill = PaintNone{};
    } else if (freeform) {
      p.d = freeform_d(s, *vertices, r);
    } else if (s.type == kShapeEllipse) {
      p.d = ellipse_d(r);
    } else if (primitive || s.type == kShapeTextBox || filled || lined) {
      p.d = rect_d(r);
    }
    if (filled_with) draw_picture(*filled_with, r, "slide-picture");
    if (const std::optional<std::uint32_t> pib = s.property(kPropPicture); pib && *pib != 0) {
      draw_picture(*pib, r, "slide-picture");
    }
    if (!p.d.empty() && (filled || lined)) page_.nodes.emplace_back(std::move(p));
    if (s.textbox) LQ_TRY(draw_box_text(*s.textbox, r, false, s.placeholder_id));
    return ok_status();
  }

  // The text of a box in its frame; `in_body` stacks it in the body area below the text put
  // there before.
  Status draw_box_text(const PptRecordHeader& box, const Rect& r, bool in_body = false,
                       std::optional<std::uint8_t> placeholder_id = std::nullopt) {
    placed_boxes_.push_back(box.offset);
    LQ_ASSIGN_OR_RETURN(std::optional<std::string> text, ppt_textbox_text(doc_, box, slide_.outline_texts, warnings_));
    if (!text || !ppt_text_is_visible(*text)) return ok_status();
    const BoxText kind = box_text(box, placeholder_id, utf16_units(*text));
    LQ_ASSIGN_OR_RETURN(const double bottom, draw_text(*text, in_body ? kTextBody : kind.type, r, &kind.styles));
    if (in_body) body_cursor_ = bottom;
    return ok_status();
  }

  // What a text box says of its text: its text type (title, body, centred title...) from its
  // header atom, or from the placeholder it fills where the header says only "other"; and its
  // own styles.
  struct BoxText {
    std::uint32_t type = kTextOther;
    PptTextStyles styles;
  };
  BoxText box_text(const PptRecordHeader& box, std::optional<std::uint8_t> placeholder_id, std::uint64_t chars) {
    BoxText out;
    Result<std::vector<PptRecordHeader>> parts = list_ppt_child_records(doc_, box.body, box.end, budget_);
    if (parts.ok()) {
      for (const PptRecordHeader& p : *parts) {
        if (p.type == kPptTextHeaderAtom && p.end - p.body >= 4) out.type = load_u32le(doc_, p.body);
        if (p.type == kStyleTextPropAtom) out.styles = parse_ppt_style_text_props(doc_, p, chars);
      }
    }
    if (out.type == kTextOther && placeholder_id) out.type = placeholder_text_type(*placeholder_id);
    return out;
  }

  // The look of a paragraph at indent `level` of a text of `type`: the box's own paragraph
  // and character styles, then the master's style of the type's level (and of the type it
  // inherits from), then the defaults: titles 32 points and centred, centred body text
  // centred, other text 20 points at the left.
  PptTextLook paragraph_look(std::uint32_t type, std::uint16_t level, const PptTextLook& own) const {
    PptTextLook look = own;
    for (std::optional<std::uint32_t> t = type; t; t = base_text_type(*t)) {
      if (*t >= kTextTypes) break;
      const std::vector<PptTextLook>& levels = master_styles_[*t];
      if (!levels.empty()) merge_ppt_text_look(look, levels[std::min<std::size_t>(level, levels.size() - 1)]);
    }
    const bool title = type == kTextTitle || type == kTextCentreTitle;
    PptTextLook fallback;
    fallback.align = static_cast<std::uint16_t>(title || type == kTextCentreBody ? 1 : 0);
    fallback.size = title ? 32 : 20;
    merge_ppt_text_look(look, fallback);
    return look;
  }

  // The paragraphs of a text wrapped inside the frame, each at the size, alignment, weight
  // and slant its look gives. Gives the bottom of the last line.
  Result<double> draw_text(std::string_view text, std::uint32_t type, const Rect& r,
                           const PptTextStyles* styles = nullptr) {
    LQ_TRY(charge_ppt_text(text_total_, text.size()));
    any_text_ = true;
    const bool title = type == kTextTitle || type == kTextCentreTitle;
    double top = r.top + kTextInsetY;
    std::uint64_t start = 0;  // the paragraph's first character, in the units the styles count
    std::size_t pf = 0, cf = 0;
    std::uint64_t pf_end = 0, cf_end = 0;
    const auto run_at = [](const std::vector<PptStyleRun>& runs, std::size_t& i, std::uint64_t& end,
                           std::uint64_t at) -> const PptStyleRun* {
      if (runs.empty()) return nullptr;
      if (i == 0 && end == 0) end = runs[0].count;
      while (at >= end && i + 1 < runs.size()) end += runs[++i].count;
      return &runs[i];
    };
    for (std::size_t begin = 0; begin <= text.size();) {
      std::size_t stop = text.find_first_of("\r\n\v", begin);
      if (stop == std::string_view::npos) stop = text.size();
      const std::string_view raw = text.substr(begin, stop - begin);
      PptTextLook own;
      std::uint16_t level = 0;
      if (styles != nullptr) {
        if (const PptStyleRun* p = run_at(styles->paragraphs, pf, pf_end, start)) {
          own = p->look;
          level = p->level;
        }
        if (const PptStyleRun* c = run_at(styles->characters, cf, cf_end, start)) {
          own.size = c->look.size;
          own.bold = c->look.bold;
          own.italic = c->look.italic;
        }
      }
      start += utf16_units(raw) + 1;
      begin = stop + 1;
      std::vector<DocumentBlock> paragraphs;
      LQ_TRY(ppt_text_to_paragraphs(raw, paragraphs));
      if (paragraphs.empty()) continue;
      const auto* p = std::get_if<DocumentBlock::Paragraph>(&paragraphs.front().v);
      if (!p) continue;
      const PptTextLook look = paragraph_look(type, level, own);
      const double size = *look.size;
      const std::uint16_t align = *look.align;
      const double width = std::max(r.right - r.left - 2 * kTextInsetX, size);
      for (std::string& line : wrap_text_breaking_words(p->text, width, 0.5 * size)) {
        TextNode t;
        t.id = "ppt_text_" + std::to_string(page_.nodes.size());
        t.x = align == 1 ? (r.left + r.right) / 2 : align == 2 ? r.right - kTextInsetX : r.left + kTextInsetX;
        t.y = top + 0.9 * size;
        t.anchor = align == 1 ? TextAnchor::Middle : align == 2 ? TextAnchor::End : TextAnchor::Start;
        t.stroke = no_stroke();
        TextRun run;
        run.text = std::move(line);
        run.font_family = std::string(kFontFamily);
        run.font_size = size;
        run.bold = look.bold.value_or(false);
        run.italic = look.italic.value_or(false);
        run.fill = PaintSolid{title ? scheme_[3] : scheme_[1], 1};
        t.runs.push_back(std::move(run));
        t.meta.semantic_role = title ? "slide-title" : "slide-text";
        page_.nodes.emplace_back(std::move(t));
        top += 1.2 * size;
      }
    }
    return top + kTextInsetY;
  }

  // A slide whose drawing holds no text shows its outline texts in the body area.
  Status draw_outline_texts() {
    for (const std::string& text : slide_.outline_texts) {
      if (!ppt_text_is_visible(text)) continue;
      LQ_ASSIGN_OR_RETURN(
          body_cursor_,
          draw_text(text, kTextBody, Rect{body_area_.left, body_cursor_, body_area_.right, body_area_.bottom}));
    }
    return ok_status();
  }

  Bytes doc_;
  const PptSlideEntry& slide_;
  std::uint64_t& budget_;
  std::uint64_t& text_total_;
  const PptPictures& pictures_;
  ConversionBudget& image_budget_;
  std::vector<std::string>& warnings_;
  std::array<std::string, 8> scheme_{std::string(kDefaultScheme[0]), std::string(kDefaultScheme[1]),
                                     std::string(kDefaultScheme[2]), std::string(kDefaultScheme[3]),
                                     std::string(kDefaultScheme[4]), std::string(kDefaultScheme[5]),
                                     std::string(kDefaultScheme[6]), std::string(kDefaultScheme[7])};
  std::string background_;
  Rect body_area_;
  double body_cursor_ = 0;
  std::vector<std::uint64_t> placed_boxes_;
  // Text boxes the drawing gives no place, shown stacked in the body area at the end.
  std::vector<PptRecordHeader> unplaced_boxes_;
  Page page_;
  bool any_text_ = false;
  bool skip_placeholders_ = false;
  // The master's text styles by text type, level by level.
  std::array<std::vector<PptTextLook>, kTextTypes> master_styles_;
};

}  // namespace

Status charge_ppt_text(std::uint64_t& total, std::uint64_t bytes) {
  total = bytes > UINT64_MAX - total ? UINT64_MAX : total + bytes;
  if (total > kMaxPptTextBytes) {
    return ConvertError::limit("legacy PowerPoint extracted text exceeds " + std::to_string(kMaxPptTextBytes) +
                               " bytes");
  }
  return ok_status();
}

Result<Page> draw_ppt_slide(Bytes doc, const PptRecordHeader& container, std::optional<PptRecordHeader> master,
                            const PptSlideEntry& slide, std::uint64_t number, double width, double height,
                            std::uint64_t& budget, std::uint64_t& text_total, const PptPictures& pictures,
                            ConversionBudget& image_budget, std::vector<std::string>& warnings) {
  SlideDrawer drawer(doc, slide, budget, text_total, pictures, image_budget, warnings);
  return drawer.draw(container, master, number, width, height);
}

}  // namespace lq::legacy_office
