// The page part parser: one streaming pass over a PageContents document, collecting the
// top-level shapes with their cells, Character cells, Geometry rows and text, and the page
// sheet's size. Group members are not collected; their parent is marked instead.
#include <cmath>

#include "base/text_utf8.hpp"
#include "visio/internal.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq::visio {
namespace {

// State carried between events of the pass. The stack holds the names of the open elements,
// outermost first. An open top-level shape lives in `shape` until its end tag moves it into
// `page`; `row` and `section` are set while a Geometry row or a named Section is open. Page cells
// wait in `page_cells` until the end of the document, when the size is read from them.
struct PageParse {
  std::string label;
  std::vector<std::string> stack;
  std::optional<VisioShape> shape;
  std::optional<GeometryRow> row;
  std::optional<std::string> section;
  bool collecting = false;
  CellMap page_cells;
  std::uint64_t text_bytes = 0;
  ParsedVisioPage page;

  // The count tells where the parser is: 0 outside shapes, 1 in a top-level shape, 2 or more in a
  // group member. Start handlers run before their name is pushed and end handlers before it is
  // popped, so a Shape does not count itself when it opens but does when it closes.
  std::size_t shapes_in_stack() const {
    std::size_t n = 0;
    for (const std::string& name : stack) n += name == "Shape";
    return n;
  }
  bool in_stack(std::string_view name) const {
    for (const std::string& open : stack) {
      if (open == name) return true;
    }
    return false;
  }
};

Status push_name(PageParse& p, std::string_view name) {
  if (p.stack.size() >= kMaxPageDepth) {
    return ConvertError::limit("Visio page " + p.label + " exceeds XML nesting limit " + std::to_string(kMaxPageDepth));
  }
  p.stack.emplace_back(name);
  return ok_status();
}

// An absent or empty ID fails the page. Type and Master stay optional, because the renderer tests
// Master for presence and not for its value.
Result<VisioShape> read_visio_shape_header(const xml::XmlTag& tag) {
  VisioShape shape;
  auto id = xml::attr_local(tag, "ID");
  if (!id || id->empty()) return ConvertError::invalid("Visio Shape is missing its required ID");
  shape.id = std::move(*id);
  auto name = xml::attr_local(tag, "NameU");
  // An empty NameU counts as missing, so Name is tried next; with neither, the name is empty.
  if (!name || name->empty()) name = xml::attr_local(tag, "Name");
  shape.name = name.value_or("");
  shape.shape_type = xml::attr_local(tag, "Type");
  shape.master = xml::attr_local(tag, "Master");
  return shape;
}

Status start_shape(PageParse& p, const xml::XmlTag& tag, bool is_empty) {
  // A Shape already open makes this one a group member. It marks the parent and its header is not
  // read, so a member without an ID is no error.
  if (p.shapes_in_stack() > 0) {
    if (p.shape) p.shape->has_nested_shapes = true;
    return ok_status();
  }
  if (p.page.shapes.size() >= kMaxTopShapes) {
    return ConvertError::limit("Visio page " + p.label + " exceeds " + std::to_string(kMaxTopShapes) +
                               " top-level shapes");
  }
  LQ_ASSIGN_OR_RETURN(VisioShape shape, read_visio_shape_header(tag));
  // An empty element gets no end event, so its shape is stored here; otherwise end_element stores
  // it once its contents are in.
  if (is_empty) {
    p.page.shapes.push_back(std::move(shape));
  } else {
    p.shape = std::move(shape);
  }
  return ok_status();
}

void handle_visio_cell(PageParse& p, const xml::XmlTag& tag) {
  auto name = xml::attr_local(tag, "N");
  auto value = xml::attr_local(tag, "V");
  // In a group member `p.shape` is still the parent, whose cells the member's would overwrite.
  if (!name || !value || p.shapes_in_stack() >= 2) return;
  // An open row takes the cell before the shape does. A value that does not parse is kept as NaN,
  // so the cell still counts as present; a repeated name keeps the last value.
  if (p.row) {
    const auto number = xml::parse_decimal_f64(*value);
    p.row->cells[*name] = number.value_or(std::nan(""));
    return;
  }
  if (!p.shape) {
    if (p.in_stack("PageSheet")) p.page_cells[*name] = std::move(*value);
    return;
  }
  // Cells outside a section describe the shape itself. Rows of a Character section never set
  // `p.row`, so their cells share one map: sizes 0.1 and then 0.2 in two rows leave 0.2. Cells of
  // other sections are dropped.
  if (!p.section) {
    p.shape->cells[*name] = std::move(*value);
  } else if (*p.section == "Character") {
    p.shape->character_cells[*name] = std::move(*value);
  }
}

Status start_element(PageParse& p, const xml::XmlTag& tag, std::string_view name) {
  if (name == "Foreign" || name == "ForeignData") p.page.has_foreign_content = true;
  // Inside a group member just the name is tracked, so that its end tag pops the right entry and
  // the parent's section, row and text stay untouched.
  if (p.shapes_in_stack() >= 2) return push_name(p, name);
  if (name == "Shape") {
    LQ_TRY(start_shape(p, tag, false));
  } else if (name == "Section") {
    p.section = xml::attr_local(tag, "N");
  } else if (name == "Row") {
    if (p.shapes_in_stack() > 0 && p.section == "Geometry") {
      GeometryRow row;
      row.row_type = xml::attr_local(tag, "T").value_or("");
      row.deleted = xml::attr_local(tag, "Del") == "1";
      p.row = std::move(row);
    }
  } else if (name == "Text") {
    if (p.shape && p.shapes_in_stack() == 1) p.collecting = true;
  } else if (name == "Cell") {
    handle_visio_cell(p, tag);
  }
  // Pushing comes last, so the handlers above see the element's ancestors and not the element
  // itself.
  return push_name(p, name);
}

// No end event follows, so nothing is pushed. An empty Section, Row or Text is ignored; setting
// `section` here would leave it set for the cells that follow.
Status empty_element(PageParse& p, const xml::XmlTag& tag, std::string_view name) {
  if (name == "Foreign" || name == "ForeignData") {
    p.page.has_foreign_content = true;
  } else if (name == "Cell") {
    handle_visio_cell(p, tag);
  } else if (name == "Shape") {
    // A group member written as an empty element also marks its parent.
    return start_shape(p, tag, true);
  }
  return ok_status();
}

void end_element(PageParse& p, std::string_view name) {
  // The closing element is still on the stack. A group member closes at a count of 2 or more,
  // which keeps it from storing the parent too early.
  if (p.shapes_in_stack() < 2) {
    if (name == "Row") {
      if (p.row && !p.row->deleted && p.shape) p.shape->rows.push_back(std::move(*p.row));
      p.row.reset();
    } else if (name == "Text") {
      p.collecting = false;
    } else if (name == "Shape") {
      if (p.shapes_in_stack() == 1 && p.shape) {
        // Trimming waits until all pieces have arrived, so inner spaces survive: "A ", "&" and "
        // B" join to "A & B".
        const std::string_view trimmed = trim_unicode_white_space(p.shape->text);
        p.shape->text = std::string(trimmed);
        p.page.shapes.push_back(std::move(*p.shape));
        p.shape.reset();
      }
    } else if (name == "Section") {
      p.section.reset();
    }
  }
  if (!p.stack.empty()) p.stack.pop_back();
}

Status add_text(PageParse& p, std::string_view text) {
  // The sum sticks at the maximum instead of wrapping, so the limit test still holds. It covers
  // the whole page, counted before trimming.
  p.text_bytes = p.text_bytes > UINT64_MAX - text.size() ? UINT64_MAX : p.text_bytes + text.size();
  if (p.text_bytes > kMaxPageTextBytes) {
    return ConvertError::limit("Visio page " + p.label + " text exceeds " + std::to_string(kMaxPageTextBytes) +
                               " bytes");
  }
  if (p.shape) p.shape->text.append(text);
  return ok_status();
}

Status handle_text(PageParse& p, const xml::XmlEvent& event) {
  if (!p.collecting) return ok_status();
  if (event.kind == xml::XmlEventKind::Reference) {
    LQ_ASSIGN_OR_RETURN(std::string text, xml::resolve_entity_ref(event.content, "Visio shape text"));
    return add_text(p, text);
  }
  const bool cdata = event.kind == xml::XmlEventKind::CData;
  if (auto fault = utf8_error_text(event.content)) {
    return ConvertError::invalid(std::string(cdata ? "invalid Visio CDATA in " : "invalid Visio text in ") + p.label +
                                 ": " + *fault);
  }
  return add_text(p, event.content);
}

}  // namespace

// A missing cell gives the default, but a present one must be a number from 0.1 to 10000
// inclusive, in inches. "11in" fails to parse and "0.05" is out of bounds; either fails the page.
Result<double> read_page_dimension(const CellMap& cells, std::string_view name, std::string_view part,
                                   double default_value) {
  const auto found = cells.find(std::string(name));
  if (found == cells.end()) return default_value;
  const auto value = xml::parse_decimal_f64(found->second);
  const std::string where = std::string(name) + " is ";
  if (!value) {
    return ConvertError::invalid("Visio " + where + "not a plain numeric value in " + std::string(part));
  }
  if (!std::isfinite(*value) || *value < 0.1 || *value > 10000) {
    return ConvertError::invalid("Visio " + where + "outside supported page bounds in " + std::string(part));
  }
  return *value;
}

Result<ParsedVisioPage> parse_visio_page_part(std::string_view text, std::uint64_t budget, std::string_view label) {
  PageParse p;
  p.label = std::string(label);
  xml::XmlReader reader(text);
  for (std::uint64_t n = 1;; ++n) {
    // The end of the document counts as an event too: a budget of 10 allows nine events and the
    // end.
    if (n > budget) {
      return ConvertError::limit("Visio page part " + p.label + " exceeds " + std::to_string(budget) + " XML events");
    }
    LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Eof: {
        if (p.shape || p.row) {
          return ConvertError::invalid("Visio page part " + p.label + " ended inside a shape or geometry row");
        }
        // The defaults below hide whether a cell was there, so presence is recorded apart for the
        // renderer's warning.
        p.page.has_page_width = p.page_cells.contains("PageWidth");
        p.page.has_page_height = p.page_cells.contains("PageHeight");
        LQ_ASSIGN_OR_RETURN(p.page.page_width, read_page_dimension(p.page_cells, "PageWidth", label, 8.5));
        LQ_ASSIGN_OR_RETURN(p.page.page_height, read_page_dimension(p.page_cells, "PageHeight", label, 11));
        // A member of a local is not moved implicitly on return; without std::move the page would
        // be copied.
        return std::move(p.page);
      }
      case xml::XmlEventKind::Start: LQ_TRY(start_element(p, event.tag, event.tag.local_name())); break;
      case xml::XmlEventKind::Empty: LQ_TRY(empty_element(p, event.tag, event.tag.local_name())); break;
      case xml::XmlEventKind::End: end_element(p, event.tag.local_name()); break;
      case xml::XmlEventKind::Text:
      case xml::XmlEventKind::CData:
      case xml::XmlEventKind::Reference: LQ_TRY(handle_text(p, event)); break;
      case xml::XmlEventKind::DocType:
        return ConvertError::invalid("Visio page part " + p.label + " contains a document type declaration");
      default: break;
    }
  }
}

}  // namespace lq::visio
