// The model parse: one diagram's model text (an mxGraphModel document) read into cells with
// their parsed styles and geometry, in one pass of the pull parser under the event budget.
#include <algorithm>
#include <cmath>

#include "drawio/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::drawio {

namespace {

constexpr std::string_view kNoModel = "input is XML but not a drawio document; no mxGraphModel element was found";

// The id and label of an open UserObject or object element, held until the mxCell inside it takes
// them over.
struct Wrapper {
  std::string id;
  std::string label;
};

// Fills the record from the attributes of the mxCell tag alone; the geometry arrives later, from
// child elements handled in parse_drawio_model. A waiting wrapper is used up here, so a second
// cell inside the same wrapper keeps its own id and value.
void read_cell(const xml::XmlEvent& event, DrawioCell& cell, std::optional<Wrapper>& wrapper) {
  cell.id = xml::attr_local(event, "id").value_or("");
  cell.parent = xml::attr_local(event, "parent").value_or("");
  cell.style = parse_drawio_style(xml::attr_local(event, "style").value_or(""));
  cell.value = xml::attr_local(event, "value").value_or("");
  cell.vertex = xml::attr_local(event, "vertex") == "1";
  cell.edge = xml::attr_local(event, "edge") == "1";
  // The defaults differ: vertex and edge need exactly "1", while a cell is visible unless the
  // attribute is exactly "0".
  cell.visible = xml::attr_local(event, "visible") != "0";
  cell.source = xml::attr_local(event, "source").value_or("");
  cell.target = xml::attr_local(event, "target").value_or("");
  if (wrapper) {
    // The label replaces the value even when it is empty, but the id is replaced only by a
    // non-empty one: a wrapper with id "u1" around cell "2" gives a cell with id "u1".
    cell.value = std::move(wrapper->label);
    if (!wrapper->id.empty()) cell.id = std::move(wrapper->id);
    cell.from_wrapper = true;
    wrapper.reset();
  }
}

}  // namespace

// A missing, unreadable or non-finite attribute reads as 0, so callers cannot tell it from a
// written 0. Other values are clamped to the coordinate range on both sides.
double attr_coordinate(const xml::XmlEvent& event, std::string_view name) {
  const auto text = xml::attr_local(event, name);
  if (!text) return 0;
  const auto value = parse_float_text(*text);
  if (!value || !std::isfinite(*value)) return 0;
  return std::clamp(*value, -kMaxCoordinate, kMaxCoordinate);
}

// Unlike attr_coordinate, this reports a missing or unusable value as nothing, and zero and
// negative numbers count as unusable. Only the upper bound is then left to enforce.
std::optional<double> attr_positive_number(const xml::XmlEvent& event, std::string_view name) {
  const auto text = xml::attr_local(event, name);
  if (!text) return std::nullopt;
  const auto value = parse_float_text(*text);
  if (!value || !std::isfinite(*value) || *value <= 0) return std::nullopt;
  return std::min(*value, kMaxCoordinate);
}

std::optional<std::string> drop_none_value(std::optional<std::string> text) {
  if (text && ascii_equal_ci(*text, "none")) return std::nullopt;
  return text;
}

namespace {

// What a read cell holds besides its record: its texts, its style entries (each a hash node
// with its key and value) and its points.
std::uint64_t model_cell_bytes(const DrawioCell& cell) {
  std::uint64_t bytes = string_heap_bytes(cell.id) + string_heap_bytes(cell.parent) + string_heap_bytes(cell.value) +
                        string_heap_bytes(cell.source) + string_heap_bytes(cell.target) +
                        cell.geometry.points.capacity() * sizeof(Point);
  for (const std::string& name : cell.style.names) bytes += sizeof(std::string) + string_heap_bytes(name);
  for (const auto& [key, value] : cell.style.values) {
    bytes += 2 * sizeof(std::string) + 4 * sizeof(void*) + string_heap_bytes(key) + string_heap_bytes(value);
  }
  return bytes;
}

// Keeps a read cell in the model, charging its texts and, when the list must grow, the
// records the grown list will hold, before it grows.
Status keep_cell(DrawioModel& model, DrawioCell&& cell, ConversionBudget& budget) {
  // The heap bytes are charged for every cell; the record itself is charged only in the step
  // below, when the list is about to grow.
  std::uint64_t bytes = model_cell_bytes(cell);
  if (model.cells.size() == model.cells.capacity()) {
    // A full list is charged for as many records as it already holds, at least one. With a vector
    // that doubles, the charges at sizes 0, 1, 2 and 4 are 1, 1, 2 and 4 records, which add up to
    // the capacity of 8.
    bytes += std::max<std::uint64_t>(model.cells.size(), 1) * sizeof(DrawioCell);
  }
  // The charge comes before push_back, so a refusal leaves the list as it was and allocates
  // nothing for it.
  if (!charge_page_model(budget, bytes)) return drawio_page_memory_error();
  model.cells.push_back(std::move(cell));
  return ok_status();
}

}  // namespace

ConvertError drawio_page_memory_error() {
  return ConvertError::limit("drawio page holds more than " + std::to_string(kMaxPageModelBytes) +
                             " bytes of cells and drawn nodes");
}

Result<DrawioModel> parse_drawio_model(std::string_view text, std::uint64_t max_xml_events) {
  // A fresh budget means that this parse is charged on its own and shares nothing with other work
  // of the conversion.
  ConversionBudget budget;
  return parse_drawio_model(text, max_xml_events, budget);
}

// Works as a flat state machine. An mxCell start tag fills open_cell, mxGeometry and mxPoint add
// to it, and the end tag moves it into the model; an empty mxCell goes there at once. Nesting is
// tracked only by the few variables below, so unknown elements are passed over and cells keep
// their document order.
Result<DrawioModel> parse_drawio_model(std::string_view text, std::uint64_t max_xml_events, ConversionBudget& budget) {
  xml::XmlReaderOptions reader_options;
  reader_options.check_end_names = true;
  reader_options.trim_text = true;
  xml::XmlReader reader(text, reader_options);
  DrawioModel model;
  bool model_seen = false;
  std::optional<DrawioCell> open_cell;
  std::optional<Wrapper> wrapper;
  bool in_geometry = false;
  bool collecting_points = false;
  std::uint64_t events = 0;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    // The count is taken before the Eof test, so Eof uses up one event: a limit of 10 admits nine
    // others.
    if (++events > max_xml_events) {
      return ConvertError::limit("drawio model XML exceeds " + std::to_string(max_xml_events) + " events");
    }
    if (event.kind == xml::XmlEventKind::Eof) break;
    const std::string_view name = event.tag.local_name();
    if (event.is_tag()) {
      if (name == "mxGraphModel") {
        model_seen = true;
        model.background = drop_none_value(xml::attr_local(event, "background"));
        const auto w = attr_positive_number(event, "pageWidth");
        const auto h = attr_positive_number(event, "pageHeight");
        // A later mxGraphModel replaces the page size of an earlier one even when it has none
        // itself. A size needs both attributes, so a width alone is ignored.
        model.page_size.reset();
        if (w && h) model.page_size = std::make_pair(*w, *h);
      } else if (name == "UserObject" || name == "object") {
        wrapper = Wrapper{xml::attr_local(event, "id").value_or(""), xml::attr_local(event, "label").value_or("")};
        if (event.kind == xml::XmlEventKind::Empty) {
          // An empty wrapper holds no cell; its end is its own tag.
          wrapper.reset();
        }
      } else if (name == "mxCell") {
        DrawioCell cell;
        read_cell(event, cell, wrapper);
        if (event.kind == xml::XmlEventKind::Empty) {
          LQ_TRY(keep_cell(model, std::move(cell), budget));
        } else {
          open_cell = std::move(cell);
          in_geometry = false;
        }
      } else if (name == "mxGeometry") {
        if (open_cell) {
          DrawioGeometry& g = open_cell->geometry;
          // Starts from a blank geometry, so a second mxGeometry in the same cell inherits no
          // points or offset from the first.
          g = DrawioGeometry{};
          g.x = attr_coordinate(event, "x");
          g.y = attr_coordinate(event, "y");
          g.width = attr_coordinate(event, "width");
          g.height = attr_coordinate(event, "height");
          g.relative = xml::attr_local(event, "relative") == "1";
          // An empty mxGeometry has no children and no end event, so it must not open the state
          // that admits points.
          if (event.kind == xml::XmlEventKind::Start) in_geometry = true;
        }
      } else if (name == "Array") {
        collecting_points = xml::attr_local(event, "as") == "points";
        if (event.kind == xml::XmlEventKind::Empty) collecting_points = false;
      } else if (name == "mxPoint") {
        if (open_cell && in_geometry) {
          const Point p{attr_coordinate(event, "x"), attr_coordinate(event, "y")};
          const auto as = xml::attr_local(event, "as");
          DrawioGeometry& g = open_cell->geometry;
          // A named role is tested before the array state, so a point marked as offset,
          // sourcePoint or targetPoint never lands in the list, even inside the points array. Any
          // other point is kept only while that array is open.
          if (as == "offset") {
            g.offset = p;
          } else if (as == "sourcePoint") {
            g.source_point = p;
          } else if (as == "targetPoint") {
            g.target_point = p;
          } else if (collecting_points) {
            g.points.push_back(p);
          }
        }
      }
    } else if (event.kind == xml::XmlEventKind::End) {
      if (name == "UserObject" || name == "object") {
        // Drops a wrapper that no cell took, so its label cannot attach to the next cell in the
        // document.
        wrapper.reset();
      } else if (name == "mxCell") {
        if (open_cell) LQ_TRY(keep_cell(model, std::move(*open_cell), budget));
        // Moving the cell out leaves the optional engaged; without the reset the emptied cell
        // would be kept a second time after the loop.
        open_cell.reset();
        in_geometry = false;
      } else if (name == "mxGeometry") {
        in_geometry = false;
      } else if (name == "Array") {
        collecting_points = false;
      }
    }
  }
  if (open_cell) LQ_TRY(keep_cell(model, std::move(*open_cell), budget));
  // Tested only after the whole text is read, so a reader error is reported first. An mxGraphModel
  // without cells is not an error and gives an empty list.
  if (!model_seen) return ConvertError::invalid(std::string(kNoModel));
  return model;
}

}  // namespace lq::drawio
