// The stencil reader: `shape` elements (optionally inside a named `shapes` library) read into
// lists of drawing operations, under the caller's event limit and an operation cap per shape.
// In normal mode only the wanted shapes are kept, so a large library costs one pass.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/text_utf8.hpp"
#include "drawio/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::drawio {

namespace {

struct OpSpec {
  std::string_view element;
  StencilOpKind kind;
};

// The elements that become drawing operations, compared exactly and with case. The parser passes
// over other elements inside a shape but still reads their children, so grouping elements need no
// row.
constexpr std::array<OpSpec, 26> kOps = {{
    {"save", StencilOpKind::Save},
    {"restore", StencilOpKind::Restore},
    {"path", StencilOpKind::Path},
    {"move", StencilOpKind::Move},
    {"line", StencilOpKind::Line},
    {"quad", StencilOpKind::Quad},
    {"curve", StencilOpKind::Curve},
    {"arc", StencilOpKind::Arc},
    {"close", StencilOpKind::Close},
    {"rect", StencilOpKind::Rect},
    {"roundrect", StencilOpKind::RoundRect},
    {"ellipse", StencilOpKind::Ellipse},
    {"fill", StencilOpKind::Fill},
    {"stroke", StencilOpKind::Stroke},
    {"fillstroke", StencilOpKind::FillStroke},
    {"fillcolor", StencilOpKind::FillColor},
    {"strokecolor", StencilOpKind::StrokeColor},
    {"strokewidth", StencilOpKind::StrokeWidth},
    {"dashed", StencilOpKind::Dashed},
    {"dashpattern", StencilOpKind::DashPattern},
    {"alpha", StencilOpKind::Alpha},
    {"fillalpha", StencilOpKind::FillAlpha},
    {"strokealpha", StencilOpKind::StrokeAlpha},
    {"linecap", StencilOpKind::LineCap},
    {"linejoin", StencilOpKind::LineJoin},
    {"miterlimit", StencilOpKind::MiterLimit},
}};

// Missing, unreadable and non-finite values give the fallback, and the rest are cut to the range
// of kMaxStencilValue on either side, so each number stored in an operation through here is
// finite.
double stencil_attr_number(const xml::XmlEvent& event, std::string_view name, double fallback) {
  const auto text = xml::attr_local(event, name);
  if (!text) return fallback;
  const auto value = parse_float_text(*text);
  if (!value || !std::isfinite(*value)) return fallback;
  return std::clamp(*value, -kMaxStencilValue, kMaxStencilValue);
}

// Only the exact text "1" sets a flag; "true" or a missing attribute does not.
bool attr_flag(const xml::XmlEvent& event, std::string_view name) { return xml::attr_local(event, name) == "1"; }

// Trimmed and lower-cased with full Unicode case mapping: ASCII letters and the common
// letters of the two-byte range are mapped here; other characters keep their case.
std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_at(text, i);
    if (!step.valid) {
      // Bytes that do not decode are copied unchanged, so a damaged name still gives a stable key.
      out.append(text.substr(i, step.length));
    } else {
      char32_t c = step.scalar;
      if (c >= 'A' && c <= 'Z') {
        // In these Latin, Greek and Cyrillic blocks the small letter lies 32 above the capital:
        // U+00C9 becomes U+00E9 and U+0410 becomes U+0430. U+00D7 is the multiplication sign and
        // U+03A2 is unassigned, so both are left out.
        c += 32;
      } else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
                 (c >= 0x410 && c <= 0x42F)) {
        c += 32;
      } else if (c >= 0x400 && c <= 0x40F) {
        // This Cyrillic row lies 80 below its small letters: U+0401 becomes U+0451.
        c += 80;
      } else if (c >= 0x100 && c <= 0x17F && c % 2 == 0 && c != 0x130 && c != 0x138) {
        c += 1;
      }
      append_utf8(out, c);
    }
    i += step.length;
  }
  return out;
}

// Builds the key under which a shape is wanted and stored: " Web Server " in the library "net"
// becomes "net.web_server". The library part is added as given, so the caller must have trimmed
// and lower-cased it.
std::string shape_key(std::string_view name, const std::optional<std::string>& library) {
  std::string key = unicode_lower(trim_unicode_white_space(name));
  std::string out;
  out.reserve(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] == ' ') {
      // A no-break space is two bytes in UTF-8. Both give way to a single underscore, and the
      // extra step skips the second byte, which would otherwise be copied alone as broken text.
      out.push_back('_');
    } else if (key.compare(i, 2, "\xC2\xA0") == 0) {
      out.push_back('_');
      ++i;
    } else {
      out.push_back(key[i]);
    }
  }
  return library ? *library + "." + out : out;
}

// The slots of v are a contract with the painter, which reads them by position: changing an index
// or a meaning here means changing path_op or state_op too.
StencilOp read_op(const xml::XmlEvent& event, StencilOpKind kind) {
  StencilOp op;
  op.kind = kind;
  auto num = [&](int i, std::string_view name, double fallback) {
    op.v[i] = stencil_attr_number(event, name, fallback);
  };
  switch (kind) {
    case StencilOpKind::Move:
    case StencilOpKind::Line: num(0, "x", 0), num(1, "y", 0); break;
    case StencilOpKind::Quad: num(0, "x1", 0), num(1, "y1", 0), num(2, "x2", 0), num(3, "y2", 0); break;
    case StencilOpKind::Curve:
      num(0, "x1", 0), num(1, "y1", 0), num(2, "x2", 0), num(3, "y2", 0), num(4, "x3", 0), num(5, "y3", 0);
      break;
    case StencilOpKind::Arc:
      // The radii come first, then the rotation, and the end point sits in slots 3 and 4.
      num(0, "rx", 0), num(1, "ry", 0), num(2, "x-axis-rotation", 0), num(3, "x", 0), num(4, "y", 0);
      op.flag_a = attr_flag(event, "large-arc-flag");
      op.flag_b = attr_flag(event, "sweep-flag");
      break;
    case StencilOpKind::Rect:
    case StencilOpKind::Ellipse: num(0, "x", 0), num(1, "y", 0), num(2, "w", 0), num(3, "h", 0); break;
    case StencilOpKind::RoundRect:
      num(0, "x", 0), num(1, "y", 0), num(2, "w", 0), num(3, "h", 0), num(4, "arcsize", 0);
      break;
    case StencilOpKind::FillColor:
    // A missing colour stays empty rather than becoming an empty string, and the painter takes
    // that as no paint.
    case StencilOpKind::StrokeColor: op.text = xml::attr_local(event, "color"); break;
    case StencilOpKind::StrokeWidth:
      num(0, "width", 1);
      op.flag_a = attr_flag(event, "fixed");
      break;
    case StencilOpKind::Dashed: op.flag_a = attr_flag(event, "dashed"); break;
    case StencilOpKind::DashPattern:
      op.list = parse_dash_pattern_list(xml::attr_local(event, "pattern").value_or(""));
      break;
    case StencilOpKind::Alpha:
    case StencilOpKind::FillAlpha:
    case StencilOpKind::StrokeAlpha: num(0, "alpha", 1); break;
    case StencilOpKind::LineCap: op.text = xml::attr_local(event, "cap").value_or(""); break;
    case StencilOpKind::LineJoin: op.text = xml::attr_local(event, "join").value_or(""); break;
    case StencilOpKind::MiterLimit: num(0, "limit", 4); break;
    // The remaining kinds, such as save, close and fill, have no attributes to read; the kind says
    // it all.
    default: break;
  }
  return op;
}

}  // namespace

// The entries of wanted must have the form that shape_key gives, library prefix included. With
// first_only the set is not consulted and reading stops at the first closing shape tag. Shapes
// come back in document order, and two with the same key are both kept.
Result<std::vector<StencilShape>> parse_stencil_library(std::string_view text,
                                                        const std::unordered_set<std::string>& wanted,
                                                        std::uint64_t event_limit, bool first_only) {
  xml::XmlReader reader(text);
  std::vector<StencilShape> result;
  std::optional<std::string> library;
  std::optional<StencilShape> open;
  std::size_t skip_depth = 0;  // > 0 while inside a shape that is not wanted
  std::uint64_t events = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    if (event.kind == xml::XmlEventKind::Eof) break;
    // Events inside skipped shapes count too, so the limit bounds the whole reading and not just
    // the part kept. With a limit of 10 the eleventh event fails.
    if (++events > event_limit) {
      return ConvertError::limit("stencil XML exceeds " + std::to_string(event_limit) + " events");
    }
    const bool is_tag = event.is_tag();
    if (skip_depth > 0) {
      // The depth counts open elements, starting at 1 for the shape itself. A nested element
      // raises it to 2 and its end lowers it again; the shape's own end brings it to 0.
      // Self-closing elements leave it alone.
      if (event.kind == xml::XmlEventKind::Start) ++skip_depth;
      if (event.kind == xml::XmlEventKind::End) --skip_depth;
      continue;
    }
    if (!is_tag && event.kind != xml::XmlEventKind::End) continue;
    const std::string_view name = event.tag.local_name();
    if (is_tag && name == "shapes") {
      const auto lib = xml::attr_local(event, "name");
      // The name holds for the shapes that follow until another non-empty library name replaces
      // it.
      if (lib && !lib->empty()) library = unicode_lower(trim_unicode_white_space(*lib));
      continue;
    }
    if (is_tag && name == "shape") {
      std::string key = shape_key(xml::attr_local(event, "name").value_or(""), library);
      if (!first_only && wanted.count(key) == 0) {
        // A self-closing shape has no end event. Setting the depth for it would swallow the
        // elements after it.
        if (event.kind == xml::XmlEventKind::Start) skip_depth = 1;
        continue;
      }
      StencilShape shape;
      shape.name = std::move(key);
      // A size of at least 1 keeps the painter's scale division away from zero and negative
      // values.
      shape.w = std::max(stencil_attr_number(event, "w", 100), 1.0);
      shape.h = std::max(stencil_attr_number(event, "h", 100), 1.0);
      shape.aspect_fixed = xml::attr_local(event, "aspect") == "fixed";
      // With "inherit", no attribute or an unreadable number the width stays unset, and the
      // painter then takes the cell's own width.
      if (const auto sw = xml::attr_local(event, "strokewidth"); sw && *sw != "inherit") {
        const auto value = parse_float_text(*sw);
        if (value && std::isfinite(*value)) shape.stroke_width = *value;
      }
      // A self-closing shape is stored at once, without operations, as no end event will follow to
      // do it.
      if (event.kind == xml::XmlEventKind::Empty) {
        result.push_back(std::move(shape));
        open.reset();
      } else {
        open = std::move(shape);
      }
      continue;
    }
    if (event.kind == xml::XmlEventKind::End && name == "shape") {
      if (open) {
        result.push_back(std::move(*open));
        open.reset();
      }
      if (first_only) return result;
      continue;
    }
    // Drawing elements outside an open shape are ignored.
    if (!is_tag || !open) continue;
    for (const OpSpec& spec : kOps) {
      if (spec.element != name) continue;
      // The test comes before the push, so a shape may hold exactly the maximum. One operation
      // more fails the whole call, not just this shape.
      if (open->operations.size() >= kMaxStencilOps) {
        return ConvertError::limit("stencil shape exceeds " + std::to_string(kMaxStencilOps) + " drawing operations");
      }
      open->operations.push_back(read_op(event, spec.kind));
      break;
    }
  }
  return result;
}

}  // namespace lq::drawio
