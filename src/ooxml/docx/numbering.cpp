// word/numbering.xml: abstract list definitions with their levels and the numbering
// instances that point to them. Overrides, restarts and label fonts are not read.

#include <cmath>

#include "base/text_numbers.hpp"
#include "ooxml/docx/internal.hpp"
#include "xml/xml_attr.hpp"

namespace lq::docx {

namespace {

// Reads list definitions from numbering.xml and finds the level that a list reference asks for.
// The event loop hands start and empty tags to numbering_start, which keeps the current num,
// abstractNum and level in optionals owned by parse_docx_numbering; the end tags clear them, and
// the end of a level files it. The result is two tables, instance to abstract id and abstract id
// with index to level. lookup_numbering_level joins them after parsing, so the order of
// definitions and instances in the part does not matter.
std::optional<double> twips_attr(const xml::XmlTag& tag, std::string_view name) {
  return length_attr(tag, name, kTwipsPerPoint);
}

struct OpenLevel {
  std::uint64_t index = 0;
  NumberingLevel level;
};

void numbering_start(const xml::XmlTag& tag, std::string_view name, std::optional<std::string>& num_id,
                     std::optional<std::string>& abstract_id, std::optional<OpenLevel>& open, DocxNumbering& result) {
  if (name == "lvl") {
    // A negative ilvl becomes level 0, which keeps the cast to unsigned from wrapping round to a
    // huge index.
    const std::int64_t ilvl = xml::attr_i64(xml::attr_local(tag, "ilvl"), 0);
    open = OpenLevel{ilvl < 1 ? 0 : static_cast<std::uint64_t>(ilvl), NumberingLevel()};
  } else if (name == "num") {
    num_id = xml::attr_local(tag, "numId");
  } else if (name == "abstractNum") {
    abstract_id = xml::attr_local(tag, "abstractNumId");
  } else if (name == "abstractNumId") {
    // Without an open num there is no instance id to file the link under.
    if (!num_id) return;
    auto val = xml::attr_local(tag, "val");
    if (val) result.num_to_abstract.insert_or_assign(*num_id, std::move(*val));
  } else if (!open) {
    // The names below count inside a level; the same elements elsewhere in the part change
    // nothing.
    return;
  } else if (name == "ind") {
    open->level.indent_left = twips_attr(tag, "left");
    // Strict packages write the "start" attribute where others write "left"; it is read when
    // "left" gives no length.
    if (!open->level.indent_left) open->level.indent_left = twips_attr(tag, "start");
    open->level.hanging = twips_attr(tag, "hanging");
  } else if (name == "start") {
    const std::int64_t start = xml::attr_i64(xml::attr_local(tag, "val"), 1);
    open->level.start = start < 1 ? 1 : start;
  } else if (name == "numFmt") {
    open->level.num_fmt = xml::attr_local(tag, "val").value_or("decimal");
  } else if (name == "rFonts") {
    auto family = xml::attr_local(tag, "ascii");
    if (!family) family = xml::attr_local(tag, "hAnsi");
    if (family) open->level.font_family = std::move(*family);
  } else if (name == "lvlText") {
    open->level.lvl_text = xml::attr_local(tag, "val").value_or("%1.");
  } else if (name == "suff") {
    const std::string suffix = xml::attr_local(tag, "val").value_or("tab");
    open->level.suffix = suffix == "space" ? " " : suffix == "nothing" ? "" : "\t";
  }
}

}  // namespace

Result<DocxNumbering> parse_docx_numbering(std::span<const std::uint8_t> bytes, std::uint64_t max_events) {
  const std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  xml::XmlReader reader(input);
  DocxNumbering result;
  std::optional<std::string> num_id;
  std::optional<std::string> abstract_id;
  std::optional<OpenLevel> open;
  std::uint64_t events = 0;
  for (;;) {
    if (++events > max_events) return ConvertError::limit("DOCX numbering.xml event limit exceeded");
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Start:
      case xml::XmlEventKind::Empty:
        numbering_start(event.tag, event.tag.local_name(), num_id, abstract_id, open, result);
        break;
      case xml::XmlEventKind::End: {
        const std::string_view name = xml::local_name(event.tag.name);
        if (name == "abstractNum") {
          abstract_id.reset();
        } else if (name == "lvl") {
          // A level inside a num, as an override holds it, has no abstract_id and is dropped here,
          // so it cannot replace a level of the shared definition.
          if (open && abstract_id) {
            result.levels.insert_or_assign(std::make_pair(*abstract_id, open->index), std::move(open->level));
          }
          open.reset();
        } else if (name == "num") {
          num_id.reset();
        }
        break;
      }
      case xml::XmlEventKind::Eof: return result;
      default: break;
    }
  }
}

// The pointer refers into numbering.levels, so it must not outlive the numbering object.
const NumberingLevel* lookup_numbering_level(const DocxNumbering& numbering, std::string_view num_id,
                                             std::uint64_t level) {
  const auto abstract = numbering.num_to_abstract.find(std::string(num_id));
  if (abstract == numbering.num_to_abstract.end()) return nullptr;
  auto found = numbering.levels.find(std::make_pair(abstract->second, level));
  if (found != numbering.levels.end()) return &found->second;
  // A level that is not defined falls back to level 0 of the same list: with levels 0 to 2
  // defined, level 5 gets level 0. Null is left for an unknown instance or a list without a level
  // 0 to fall back on.
  found = numbering.levels.find(std::make_pair(abstract->second, std::uint64_t{0}));
  if (found != numbering.levels.end()) return &found->second;
  return nullptr;
}

}  // namespace lq::docx
