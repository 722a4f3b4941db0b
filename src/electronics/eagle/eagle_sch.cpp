#include "electronics/eagle/eagle_sch.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "base/read_input.hpp"
#include "base/text_utf8.hpp"
#include "electronics/schematic_paths.hpp"
#include "electronics/schematic_scene.hpp"
#include "electronics/schematic_text.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kEagleMaxEvents = 2000000;
constexpr std::size_t kEagleMaxDepth = 256;
constexpr std::size_t kEagleMaxInstances = 250000;
constexpr std::size_t kEagleMaxParts = 250000;
constexpr std::size_t kEagleMaxWires = 1000000;
constexpr std::size_t kEagleMaxLabels = 250000;
constexpr std::uint64_t kEagleMaxTextBytes = 16777216;

struct EaglePoint {
  double x = 0, y = 0;
};
struct EagleInstance {
  std::string name, value;
  double x = 0, y = 0;
};
struct EagleWire {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct EagleLabel {
  std::string text;
  double x = 0, y = 0, size = 1.5;
};
struct EagleItems {
  std::vector<EagleInstance> instances;
  std::vector<EagleWire> wires;
  std::vector<EagleLabel> labels;
  Warnings warnings;
  std::uint64_t text_bytes = 0;
};

std::optional<double> parse_eagle_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc() && end == text.data() + text.size()) return value;
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  return std::nullopt;
}

// EAGLE's y axis points up; the point is returned with y turned down, as the page reads.
Result<EaglePoint> parse_eagle_point(std::string_view xs, std::string_view ys) {
  const std::optional<double> x = parse_eagle_number(xs), y = parse_eagle_number(ys);
  if (!x || !y) return ConvertError::invalid("EAGLE coordinate is invalid");
  if (!std::isfinite(*x) || !std::isfinite(*y) || std::fabs(*x) > 100000000 || std::fabs(*y) > 100000000) {
    return ConvertError::limit("EAGLE coordinate exceeds configured range");
  }
  return EaglePoint{*x, *y == 0 ? 0.0 : -*y};
}

struct PendingText {
  std::string text;
  double x = 0, y = 0, size = 1.5;
};

struct EagleWalk {
  EagleItems items;
  std::unordered_map<std::string, std::string> part_values;
  std::vector<std::string> element_stack;
  std::optional<PendingText> pending;

  bool in_drawing() const {
    return std::any_of(element_stack.begin(), element_stack.end(),
                       [](const std::string& n) { return n == "net" || n == "segment" || n == "plain"; });
  }
};

std::string eagle_element_name(std::string_view raw) { return ascii_lower(utf8_lossy(xml::local_name(raw))); }

Status eagle_element(EagleWalk& walk, const xml::XmlEvent& event, const std::string& name, bool empty) {
  if (name == "part") {
    const std::optional<std::string> part = xml::attr_local(event, "name");
    if (!part) return ok_status();
    std::optional<std::string> value = xml::attr_local(event, "value");
    if (!value) value = xml::attr_local(event, "deviceset");
    if (walk.part_values.size() >= kEagleMaxParts && !walk.part_values.contains(*part)) {
      return ConvertError::limit("EAGLE schematic exceeds " + std::to_string(kEagleMaxParts) + " parts");
    }
    walk.part_values[*part] = value.value_or("");
  } else if (name == "instance") {
    const std::optional<std::string> part = xml::attr_local(event, "part");
    const std::optional<std::string> x = xml::attr_local(event, "x"), y = xml::attr_local(event, "y");
    if (!part || !x || !y) return ok_status();
    const auto limit = [&]() -> Status {
      if (walk.items.instances.size() >= kEagleMaxInstances) {
        return ConvertError::limit("EAGLE schematic exceeds " + std::to_string(kEagleMaxInstances) + " instances");
      }
      return ok_status();
    };
    if (empty) LQ_TRY(limit());
    LQ_ASSIGN_OR_RETURN(const EaglePoint p, parse_eagle_point(*x, *y));
    if (!empty) LQ_TRY(limit());
    const auto value = walk.part_values.find(*part);
    walk.items.instances.push_back({*part, value == walk.part_values.end() ? "" : value->second, p.x, p.y});
  } else if (name == "wire") {
    if (!walk.in_drawing()) return ok_status();
    const std::optional<std::string> x1 = xml::attr_local(event, "x1"), y1 = xml::attr_local(event, "y1");
    const std::optional<std::string> x2 = xml::attr_local(event, "x2"), y2 = xml::attr_local(event, "y2");
    if (!x1 || !y1 || !x2 || !y2) return ok_status();
    if (walk.items.wires.size() >= kEagleMaxWires) {
      return ConvertError::limit("EAGLE schematic exceeds " + std::to_string(kEagleMaxWires) + " wires");
    }
    LQ_ASSIGN_OR_RETURN(const EaglePoint a, parse_eagle_point(*x1, *y1));
    LQ_ASSIGN_OR_RETURN(const EaglePoint b, parse_eagle_point(*x2, *y2));
    walk.items.wires.push_back({a.x, a.y, b.x, b.y});
  } else if (!empty && (name == "text" || name == "label")) {
    if (!walk.in_drawing()) return ok_status();
    const std::string x = xml::attr_local(event, "x").value_or("0"), y = xml::attr_local(event, "y").value_or("0");
    double size = 1.5;
    if (const std::optional<std::string> s = xml::attr_local(event, "size")) {
      const std::optional<double> v = parse_eagle_number(*s);
      if (v && std::isfinite(*v) && *v > 0) size = *v;
    }
    LQ_ASSIGN_OR_RETURN(const EaglePoint p, parse_eagle_point(x, y));
    walk.pending = PendingText{"", p.x, p.y, size};
  }
  return ok_status();
}

Status finish_pending(EagleWalk& walk) {
  if (!walk.pending) return ok_status();
  PendingText text = std::move(*walk.pending);
  walk.pending.reset();
  if (text.text.empty()) return ok_status();
  if (walk.items.labels.size() >= kEagleMaxLabels) {
    return ConvertError::limit("EAGLE schematic exceeds " + std::to_string(kEagleMaxLabels) + " labels");
  }
  if (walk.items.text_bytes > UINT64_MAX - text.text.size()) {
    return ConvertError::limit("EAGLE text byte count overflowed");
  }
  walk.items.text_bytes += text.text.size();
  if (walk.items.text_bytes > kEagleMaxTextBytes) {
    return ConvertError::limit("EAGLE text exceeds " + std::to_string(kEagleMaxTextBytes) + " bytes");
  }
  walk.items.labels.push_back({std::move(text.text), text.x, text.y, text.size});
  return ok_status();
}

Result<EagleItems> walk_eagle_xml(std::string_view text, std::uint64_t max_xml_events) {
  const std::uint64_t budget = std::min(max_xml_events, kEagleMaxEvents);
  xml::XmlReaderOptions options;
  options.trim_text = true;
  xml::XmlReader reader(text, options);
  EagleWalk walk;
  for (std::uint64_t events = 0;; ++events) {
    if (events >= budget) return ConvertError::limit("EAGLE XML exceeds " + std::to_string(budget) + " parser events");
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Start: {
        if (walk.element_stack.size() > kEagleMaxDepth - 1) {
          return ConvertError::limit("EAGLE XML nesting exceeds " + std::to_string(kEagleMaxDepth));
        }
        std::string name = eagle_element_name(event.tag.name);
        LQ_TRY(eagle_element(walk, event, name, false));
        walk.element_stack.push_back(std::move(name));
        break;
      }
      case xml::XmlEventKind::Empty: {
        const std::string name = eagle_element_name(event.tag.name);
        if (name == "part" || name == "instance" || name == "wire") LQ_TRY(eagle_element(walk, event, name, true));
        break;
      }
      case xml::XmlEventKind::End: {
        const std::string name = eagle_element_name(event.tag.name);
        if (name == "text" || name == "label") LQ_TRY(finish_pending(walk));
        if (!walk.element_stack.empty()) walk.element_stack.pop_back();
        break;
      }
      case xml::XmlEventKind::Text:
        if (walk.pending) {
          if (const std::optional<std::string> fault = utf8_error_text(event.content)) {
            return ConvertError::invalid("EAGLE text decode failed: " + *fault);
          }
          walk.pending->text += event.content;
        }
        break;
      case xml::XmlEventKind::Reference:
        if (walk.pending) (void)xml::append_reference(event.content, walk.pending->text);
        break;
      case xml::XmlEventKind::DocType:
        walk.items.warnings.emplace_back("EAGLE XML DTD was ignored; external entities were not loaded");
        break;
      case xml::XmlEventKind::Eof:
        if (walk.items.instances.empty() && walk.items.wires.empty() && walk.items.labels.empty()) {
          return ConvertError::invalid("EAGLE schematic contains no drawable items");
        }
        walk.items.warnings.emplace_back(
            "EAGLE library package geometry, external files, scripts, pin connectivity and DRC/ERC were omitted");
        return std::move(walk.items);
      default: break;
    }
  }
}

}  // namespace

ConvertResult convert_eagle_sch_text(std::string_view text, std::uint64_t max_xml_events, PageSink& sink) {
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("EAGLE schematic must be UTF-8/ASCII: " + *fault);
  }
  LQ_ASSIGN_OR_RETURN(EagleItems items, walk_eagle_xml(text, max_xml_events));
  SchematicExtent extent;
  for (const auto& w : items.wires) extent.add(w.x1, w.y1), extent.add(w.x2, w.y2);
  for (const auto& i : items.instances) extent.add_box(i.x, i.y, 3, 2);
  for (const auto& l : items.labels) extent.add(l.x, l.y);
  LQ_ASSIGN_OR_RETURN(SchematicScene scene,
                      begin_schematic_scene(extent, {.label = "EAGLE schematic",
                                                     .source_format = "eagle_sch",
                                                     .title = "EAGLE schematic",
                                                     .description = "EAGLE XML components and wires are rendered as a "
                                                                    "bounded approximation; libraries and external "
                                                                    "resources are not opened",
                                                     .max_scale = 10.0,
                                                     .sheet_width = std::nullopt,
                                                     .sheet_height = std::nullopt}));
  Page& page = scene.page;
  const Transform& transform = scene.transform;
  for (std::size_t i = 0; i < items.wires.size(); ++i) {
    const EagleWire& wire = items.wires[i];
    page.nodes.emplace_back(schematic_line("eagle-wire-" + std::to_string(i), wire.x1, wire.y1, wire.x2, wire.y2,
                                           schematic_stroke("#2563eb", 0.35, LineCap::Round, LineJoin::Round),
                                           "eagle_schematic_wire", transform));
  }
  for (std::size_t i = 0; i < items.instances.size(); ++i) {
    const EagleInstance& inst = items.instances[i];
    page.nodes.emplace_back(schematic_box("eagle-component-" + std::to_string(i), inst.x, inst.y, 3, 2,
                                          schematic_stroke("#111827", 0.3), "eagle_schematic_component", inst.name,
                                          transform));
    const std::string index = std::to_string(i);
    push_schematic_text(page, "eagle-component-name-" + index, inst.name, transform, inst.x, inst.y - 0.6, 1.0,
                        "eagle_schematic_text", true);
    push_schematic_text(page, "eagle-component-value-" + index, inst.value, transform, inst.x, inst.y + 0.8, 0.8,
                        "eagle_schematic_text", true);
  }
  for (std::size_t i = 0; i < items.labels.size(); ++i) {
    const EagleLabel& l = items.labels[i];
    push_schematic_text(page, "eagle-label-" + std::to_string(i), l.text, transform, l.x, l.y, l.size,
                        "eagle_schematic_text", true);
  }
  return emit_schematic_page(std::move(page), dedup_strings(std::move(items.warnings)), sink);
}

ConvertResult convert_eagle_sch_file(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  Result<std::vector<std::uint8_t>> bytes = read_input_bounded(
      input_path, std::min<std::uint64_t>(options.max_input_bytes, 134217728), "EAGLE schematic input");
  if (!bytes) return std::move(bytes).error();
  return convert_eagle_sch_text({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, options.max_xml_events,
                                sink);
}

}  // namespace lq
