/*
 * Reads the XML in a single pass and turns it into symbols, wires and labels, which the shared
 * schematic code then draws. The file entry hands the loaded text to the text entry, which brings
 * it to UTF-8, runs the walk and draws the page. The walk keeps all its state in one structure:
 * open elements, part values and the text being collected. Because there is no second pass, a part
 * must come before the instances that show its value. Exceeding a limit ends the conversion with
 * an error, not a shortened page.
 */
#include "electronics/eagle/eagle_sch.hpp"
#include "xml/xml_encoding.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "electronics/schematic_paths.hpp"
#include "electronics/schematic_reading.hpp"
#include "electronics/schematic_scene.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

// An upper bound: the caller's event limit can lower it but not raise it.
constexpr std::uint64_t kEagleMaxEvents = 2000000;
constexpr std::size_t kEagleMaxDepth = 256;
constexpr std::size_t kEagleMaxInstances = 250000;
constexpr std::size_t kEagleMaxParts = 250000;
constexpr std::size_t kEagleMaxWires = 1000000;
constexpr std::size_t kEagleMaxLabels = 250000;
constexpr std::uint64_t kEagleMaxTextBytes = 16777216;

// EAGLE's y axis points up; the point is returned with y turned down, as the page reads.
Result<SchematicPoint> parse_eagle_point(std::string_view xs, std::string_view ys) {
  const std::optional<double> x = parse_schematic_number(xs), y = parse_schematic_number(ys);
  if (!x || !y) return ConvertError::invalid("EAGLE coordinate is invalid");
  // Tested apart from the parse so that a readable but far-off number is reported as a limit, not
  // as bad input.
  if (!in_schematic_range(*x) || !in_schematic_range(*y)) {
    return ConvertError::limit("EAGLE coordinate exceeds configured range");
  }
  // Negating a zero would give minus zero, so zero is returned as it is; a y of 2.54 becomes
  // -2.54.
  return SchematicPoint{*x, *y == 0 ? 0.0 : -*y};
}

// The items collected so far (an instance is a symbol whose box names its part and whose
// name text is the part name too), and the state of the walk.
struct EagleWalk {
  SchematicItems items;
  // From part name to the value shown on its instances.
  std::unordered_map<std::string, std::string> part_values;
  // Lower-case local names of the elements now open, outermost first.
  std::vector<std::string> element_stack;
  std::optional<SchematicLabel> pending;  // the text or label element being collected

  // Any ancestor counts, not just the parent. A wire under library, symbols and symbol has none of
  // these names above it and is left out.
  bool in_drawing() const {
    return std::any_of(element_stack.begin(), element_stack.end(),
                       [](const std::string& n) { return n == "net" || n == "segment" || n == "plain"; });
  }
};

// Start, empty and end tags all go through here, so prefixes and letter case cannot make them
// disagree.
std::string eagle_element_name(std::string_view raw) { return ascii_lower(utf8_lossy(xml::local_name(raw))); }

// An element that lacks a needed attribute is skipped, but a coordinate that is present and cannot
// be read fails the whole conversion.
Status eagle_element(EagleWalk& walk, const xml::XmlEvent& event, const std::string& name, bool empty) {
  if (name == "part") {
    const std::optional<std::string> part = xml::attr_local(event, "name");
    if (!part) return ok_status();
    std::optional<std::string> value = xml::attr_local(event, "value");
    // The device set stands in only when the value attribute is missing; an empty value stays
    // empty.
    if (!value) value = xml::attr_local(event, "deviceset");
    // Only a new name needs room. A repeated part overwrites the earlier value, even when the
    // table is full.
    if (!walk.part_values.contains(*part)) {
      LQ_TRY(check_schematic_room(walk.part_values.size(), kEagleMaxParts, "EAGLE schematic", "parts"));
    }
    walk.part_values[*part] = value.value_or("");
  } else if (name == "instance") {
    const std::optional<std::string> part = xml::attr_local(event, "part");
    const std::optional<std::string> x = xml::attr_local(event, "x"), y = xml::attr_local(event, "y");
    if (!part || !x || !y) return ok_status();
    const auto limit = [&] {
      return check_schematic_room(walk.items.symbols.size(), kEagleMaxInstances, "EAGLE schematic", "instances");
    };
    // Both forms are checked against the limit, the self-closing one before its coordinates are
    // read and the other after. The order only decides which error is reported when both apply.
    if (empty) LQ_TRY(limit());
    LQ_ASSIGN_OR_RETURN(const SchematicPoint p, parse_eagle_point(*x, *y));
    if (!empty) LQ_TRY(limit());
    // An instance whose part has not been seen is still drawn, with an empty value.
    const auto value = walk.part_values.find(*part);
    walk.items.symbols.push_back({*part, *part, value == walk.part_values.end() ? "" : value->second, p.x, p.y});
  } else if (name == "wire") {
    if (!walk.in_drawing()) return ok_status();
    const std::optional<std::string> x1 = xml::attr_local(event, "x1"), y1 = xml::attr_local(event, "y1");
    const std::optional<std::string> x2 = xml::attr_local(event, "x2"), y2 = xml::attr_local(event, "y2");
    if (!x1 || !y1 || !x2 || !y2) return ok_status();
    LQ_TRY(check_schematic_room(walk.items.wires.size(), kEagleMaxWires, "EAGLE schematic", "wires"));
    LQ_ASSIGN_OR_RETURN(const SchematicPoint a, parse_eagle_point(*x1, *y1));
    LQ_ASSIGN_OR_RETURN(const SchematicPoint b, parse_eagle_point(*x2, *y2));
    walk.items.wires.push_back({a.x, a.y, b.x, b.y});
  } else if (!empty && (name == "text" || name == "label")) {
    if (!walk.in_drawing()) return ok_status();
    // A missing coordinate counts as 0 here, whereas instances and wires without one are skipped.
    const std::string x = xml::attr_local(event, "x").value_or("0"), y = xml::attr_local(event, "y").value_or("0");
    double size = 1.5;
    if (const std::optional<std::string> s = xml::attr_local(event, "size")) {
      const std::optional<double> v = parse_schematic_number(*s);
      // An unreadable, zero or negative size keeps the 1.5 set above.
      if (v && std::isfinite(*v) && *v > 0) size = *v;
    }
    LQ_ASSIGN_OR_RETURN(const SchematicPoint p, parse_eagle_point(x, y));
    // Only opens the label. Its text arrives in later events, and it is counted and stored by
    // finish_pending at the closing tag.
    walk.pending = SchematicLabel{"", p.x, p.y, size};
  }
  return ok_status();
}

Status finish_pending(EagleWalk& walk) {
  if (!walk.pending) return ok_status();
  SchematicLabel label = std::move(*walk.pending);
  // Cleared before any early return, so text that follows the element is not added to it.
  walk.pending.reset();
  // An element without text adds no label and uses none of the limits.
  if (label.text.empty()) return ok_status();
  LQ_TRY(check_schematic_room(walk.items.labels.size(), kEagleMaxLabels, "EAGLE schematic", "labels"));
  LQ_TRY(add_schematic_text_bytes(walk.items.text_bytes, label.text.size(), kEagleMaxTextBytes, "EAGLE", "EAGLE"));
  walk.items.labels.push_back(std::move(label));
  return ok_status();
}

Result<SchematicItems> walk_eagle_xml(std::string_view text, std::uint64_t max_xml_events) {
  const std::uint64_t budget = std::min(max_xml_events, kEagleMaxEvents);
  xml::XmlReaderOptions options;
  options.trim_text = true;
  xml::XmlReader reader(text, options);
  EagleWalk walk;
  for (std::uint64_t events = 0;; ++events) {
    // The end-of-file event counts as well: with a budget of 10 it must be among the first 10
    // events. A budget of 0 fails at once.
    if (events >= budget) return ConvertError::limit("EAGLE XML exceeds " + std::to_string(budget) + " parser events");
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Start: {
        // The 256th open level is accepted and the next one fails.
        if (walk.element_stack.size() > kEagleMaxDepth - 1) {
          return ConvertError::limit("EAGLE XML nesting exceeds " + std::to_string(kEagleMaxDepth));
        }
        std::string name = eagle_element_name(event.tag.name);
        // Handled before its name is pushed, so in_drawing sees only the ancestors.
        LQ_TRY(eagle_element(walk, event, name, false));
        walk.element_stack.push_back(std::move(name));
        break;
      }
      case xml::XmlEventKind::Empty: {
        const std::string name = eagle_element_name(event.tag.name);
        // A self-closing text or label can hold no text, so it is skipped. Nothing is pushed for
        // an empty element, as no end event will pop it.
        if (name == "part" || name == "instance" || name == "wire") LQ_TRY(eagle_element(walk, event, name, true));
        break;
      }
      case xml::XmlEventKind::End: {
        const std::string name = eagle_element_name(event.tag.name);
        if (name == "text" || name == "label") LQ_TRY(finish_pending(walk));
        // Popping an empty vector is undefined, hence the test.
        if (!walk.element_stack.empty()) walk.element_stack.pop_back();
        break;
      }
      case xml::XmlEventKind::Text:
        if (walk.pending) {
          if (const std::optional<std::string> fault = utf8_error_text(event.content)) {
            return ConvertError::invalid("EAGLE text decode failed: " + *fault);
          }
          // Appended, not assigned, because a reference splits the text: "R&amp;D" arrives as R, a
          // reference and D.
          walk.pending->text += event.content;
        }
        break;
      case xml::XmlEventKind::Reference:
        // The result is dropped on purpose: a reference that cannot be resolved does not stop the
        // conversion.
        if (walk.pending) (void)xml::append_reference(event.content, walk.pending->text);
        break;
      case xml::XmlEventKind::DocType:
        walk.items.warnings.emplace_back("EAGLE XML DTD was ignored; external entities were not loaded");
        break;
      case xml::XmlEventKind::Eof:
        // One item of any kind is enough for a page; with none the input is refused instead of
        // giving a blank one.
        if (walk.items.symbols.empty() && walk.items.wires.empty() && walk.items.labels.empty()) {
          return ConvertError::invalid("EAGLE schematic contains no drawable items");
        }
        walk.items.warnings.emplace_back(
            "EAGLE library package geometry, external files, scripts, pin connectivity and DRC/ERC were omitted");
        // The move is needed because a member of a local object would otherwise be copied on
        // return.
        return std::move(walk.items);
      default: break;
    }
  }
}

}  // namespace

ConvertResult convert_eagle_sch_text(std::string_view text, std::uint64_t max_xml_events, PageSink& sink) {
  // A schematic in UTF-16 or a declared single-byte encoding is read as its UTF-8 text, which
  // lives until the page is made.
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> decoded, xml::xml_document_as_utf8(text));
  // From here text points into decoded, so the check and the walk both see the converted form.
  if (decoded) text = *decoded;
  if (const std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("EAGLE schematic must be UTF-8/ASCII: " + *fault);
  }
  LQ_ASSIGN_OR_RETURN(SchematicItems items, walk_eagle_xml(text, max_xml_events));
  const SchematicLook look{.scene = {"EAGLE schematic", "eagle_sch", "EAGLE schematic",
                                     "EAGLE XML components and wires are rendered as a bounded approximation; "
                                     "libraries and external resources are not opened",
                                     10.0},
                           .wire = {"eagle-wire-", schematic_stroke("#2563eb", 0.35, LineCap::Round, LineJoin::Round),
                                    "eagle_schematic_wire"},
                           .symbol = {.id = "eagle-component-",
                                      .hx = 3,
                                      .hy = 2,
                                      .reach_x = 3,
                                      .reach_y = 2,
                                      .outline = schematic_stroke("#111827", 0.3),
                                      .kind = "eagle_schematic_component",
                                      .name = {"eagle-component-name-", -0.6, 1.0, "eagle_schematic_text"},
                                      .value = {"eagle-component-value-", 0.8, 0.8, "eagle_schematic_text"}},
                           .label = {"eagle-label-", "eagle_schematic_text"}};
  return draw_schematic_page(std::move(items), look, sink);
}

ConvertResult convert_eagle_sch_file(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The page is drawn inside the callback, so the text need not outlive that call.
  return convert_schematic_file(
      input_path, options.max_input_bytes, 134217728, "EAGLE schematic input",
      [&](std::string_view text) { return convert_eagle_sch_text(text, options.max_xml_events, sink); });
}

}  // namespace lq
