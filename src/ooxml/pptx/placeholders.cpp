// Placeholder geometry: the map of what the placeholders of a master or layout offer to the
// level below, and the rule by which a placeholder shape takes what it lacks from it.
#include "ooxml/pptx/internal.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq::pptx {

namespace {

// Turns EMU into points, at 12700 to the point: 457200 becomes 36. An absent attribute counts as
// 0.
double emu_attr(const xml::XmlTag& tag, std::string_view name) {
  return static_cast<double>(xml::attr_i64(xml::attr_local(tag, name), 0)) / 12700.0;
}

// Called before the tag is pushed, so `stack` holds its ancestors alone. `shape` is null for tags
// outside a shape, and those are ignored.
void read_placeholder_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& stack,
                              SlideShape* shape) {
  if (!shape) return;
  if (name == "ph") {
    shape->placeholder_key = placeholder_key(tag);
    // The "body" default matters later: such a shape is entered under "type:body" as well as under
    // its key.
    shape->placeholder_type = xml::attr_local(tag, "type").value_or("body");
  } else if (name == "off" && stack.has("xfrm")) {
    shape->x = emu_attr(tag, "x");
    shape->y = emu_attr(tag, "y");
    shape->has_transform = true;
  } else if (name == "ext" && stack.has("xfrm")) {
    // The xfrm condition is needed because "ext" is also the name of extension list entries, which
    // have no size.
    shape->width = emu_attr(tag, "cx");
    shape->height = emu_attr(tag, "cy");
    shape->has_transform = true;
  } else if (name == "xfrm") {
    // Angles come in 60000ths of a degree, so 5400000 is 90.
    shape->rotation = static_cast<double>(xml::attr_i64(xml::attr_local(tag, "rot"), 0)) / 60000.0;
  } else if (name == "bodyPr") {
    shape->text_anchor = xml::attr_local(tag, "anchor").value_or("");
  } else if (name == "prstGeom") {
    // A prstGeom without a name means "rect", while a shape without the element keeps an empty
    // string and inherits its parent's geometry.
    shape->preset_geometry = xml::attr_local(tag, "prst").value_or("rect");
  }
}

}  // namespace

// "body" is left out on purpose of this list: callers that want it test for it themselves or fall
// back to it.
bool is_typed_placeholder(std::string_view type) {
  return type == "dt" || type == "ftr" || type == "title" || type == "sldNum" || type == "ctrTitle" ||
         type == "subTitle";
}

Result<PlaceholderMap> read_placeholder_map(std::span<const std::uint8_t> bytes, const PlaceholderMap& parent,
                                            std::uint64_t event_budget, const PresentationTheme* theme) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  static const PresentationTheme kBuiltIn = dml::default_theme();
  const PresentationTheme& colours = theme ? *theme : kBuiltIn;
  // Starting from a copy lets whatever this level does not redefine pass through to the level
  // below.
  PlaceholderMap map = parent;
  xml::XmlReader reader(input);
  dml::ElementStack stack;
  std::optional<SlideShape> shape;
  std::optional<std::pair<std::uint64_t, LevelOverride>> level;
  std::uint64_t events = 0;
  for (;;) {
    // Tested before each read, and the end of the document counts too: a budget of 3 suffices for
    // two events and the Eof.
    if (events >= event_budget) return ConvertError::limit("PPTX placeholder geometry event limit exceeded");
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    switch (event.kind) {
      case xml::XmlEventKind::Eof: return map;
      case xml::XmlEventKind::Start:
      case xml::XmlEventKind::Empty: {
        const std::string_view name = event.tag.local_name();
        if (event.kind == xml::XmlEventKind::Start && name == "sp") {
          shape = SlideShape{};
          level.reset();
        } else if (shape && stack.has("lstStyle") && stack.has("txBody")) {
          read_list_level_element(event.tag, name, stack, colours, level);
          // An empty element brings no End event, so its level is stored at once.
          if (event.kind == xml::XmlEventKind::Empty && level && parse_list_level_name(name)) {
            store_list_level(shape->list_style, std::move(*level));
            level.reset();
          }
        } else {
          read_placeholder_element(event.tag, name, stack, shape ? &*shape : nullptr);
        }
        // Pushed after the handlers ran, and for Start alone, to match the pop at End.
        if (event.kind == xml::XmlEventKind::Start) stack.push(name);
        break;
      }
      case xml::XmlEventKind::End: {
        if (level && shape && parse_list_level_name(event.tag.local_name())) {
          store_list_level(shape->list_style, std::move(*level));
          level.reset();
        }
        if (event.tag.local_name() == "sp" && shape) {
          SlideShape s = std::move(*shape);
          shape.reset();
          if (!s.placeholder_key.empty()) {
            // Looks in `parent`, not in the map being filled, so placeholders of the same level do
            // not inherit from each other.
            inherit_placeholder_geometry(s, parent, true);
            PlaceholderGeometry g{
                s.preset_geometry, s.text_anchor, s.x,        s.y,
                s.width,           s.height,      s.rotation, overlay_list_style(s.inherited_list_style, s.list_style)};
            // The type entry needs a real size, and try_emplace keeps one that is already there,
            // from the parent or an earlier shape. The entry by key below is replaced instead.
            if ((is_typed_placeholder(s.placeholder_type) || s.placeholder_type == "body") && g.cx > 0 && g.cy > 0) {
              map.try_emplace("type:" + s.placeholder_type, g);
            }
            map.insert_or_assign(s.placeholder_key, std::move(g));
          }
        }
        stack.pop();
        break;
      }
      default: break;
    }
  }
}

void inherit_placeholder_geometry(SlideShape& shape, const PlaceholderMap& parent, bool by_type) {
  if (shape.placeholder_key.empty()) return;
  auto it = parent.end();
  if (by_type) {
    // A layout's placeholder stands on the master's of its type, whatever its index: a
    // layout's second body text (idx 2) is no kin of the master's date (idx 2). Content
    // placeholders (objects, pictures, tables, charts) stand on the master's body.
    const std::string_view type = shape.placeholder_type;
    it = parent.find("type:" + std::string(is_typed_placeholder(type) ? type : "body"));
    if (it == parent.end() && type == "ctrTitle") it = parent.find("type:title");
  }
  if (it == parent.end()) it = parent.find(shape.placeholder_key);
  if (it == parent.end() && is_typed_placeholder(shape.placeholder_type)) {
    it = parent.find("type:" + shape.placeholder_type);
  }
  // A centred title (or a subtitle) that finds no placeholder of its own type above it takes
  // the title's (the body's), as a title slide's layout takes them from the master.
  if (it == parent.end() && shape.placeholder_type == "ctrTitle") it = parent.find("type:title");
  if (it == parent.end() && shape.placeholder_type == "subTitle") it = parent.find("type:body");
  if (it == parent.end()) return;
  const PlaceholderGeometry& p = it->second;
  // Taken whether or not the shape has its own position; the caller decides how its own levels are
  // laid over it.
  shape.inherited_list_style = p.list_style;
  if (!shape.has_transform) {
    shape.x = p.x;
    shape.y = p.y;
    shape.width = p.cx;
    shape.height = p.cy;
    shape.rotation = p.rot;
    shape.text_anchor = p.anchor;
  } else {
    // A shape with its own transform keeps its position and borrows just the extents it lacks.
    if (shape.width <= 0) shape.width = p.cx;
    if (shape.height <= 0) shape.height = p.cy;
  }
  if (shape.preset_geometry.empty()) shape.preset_geometry = p.prst;
  if (shape.text_anchor.empty()) shape.text_anchor = p.anchor;
}

}  // namespace lq::pptx
