// One HWPX section: paragraphs, tables and pictures into document blocks, in one pass over
// the pull parser's events. A paragraph that holds a table waits while the table is open:
// its text before the table comes out ahead of the table, its text after the table after it.
#include <algorithm>

#include "base/text_utf8.hpp"
#include "hwpx/internal.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq::hwpx {
namespace {

// Walks one section's XML with a single SectionState shared by all handlers. read_hwpx_section
// pulls the events: start_tag opens paragraphs, tables and cells, append_hwpx_text feeds whichever
// is open, and end_tag closes them and pushes finished blocks. Text inside a table but outside its
// cells is dropped, though it still counts towards the text limit. An exceeded limit or a parse
// error ends the walk with an error and no partial result.
constexpr std::size_t kMaxDepth = 256;
constexpr std::uint64_t kMaxTextBytes = 67108864;
constexpr std::uint64_t kMaxTableCells = 200000;
constexpr std::string_view kControlsWarning = "HWPX controls, OLE objects, and scripts were omitted";

// Text moves up as elements close: cell_text into current_row, current_row into rows. cells grows
// when a row closes, not with each cell.
struct TableBuilder {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> current_row;
  std::string cell_text;
  bool in_cell = false;
  std::uint64_t cells = 0;
};

// paragraph_text is absent outside a paragraph and an empty string in one without text so far.
// images must be set before the first event, since picture dereferences it.
struct SectionState {
  std::optional<std::string> paragraph_text;
  std::optional<TableBuilder> table;
  std::vector<std::string> element_stack;
  SectionResult out;
  std::uint64_t text_bytes = 0;
  const HwpxImageTable* images = nullptr;
};

// Clears the text but leaves the paragraph open, so words after an inner table go on collecting in
// it. Text that is blank after collapsing gives no block.
void flush_paragraph(SectionState& s) {
  if (!s.paragraph_text) return;
  std::string text = collapse_whitespace(*s.paragraph_text);
  s.paragraph_text->clear();
  if (text.empty()) return;
  s.out.blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::move(text)}});
}

void close_table(SectionState& s) {
  // The builder is taken out and the table reset first, which puts the state back outside a table
  // for the text that follows.
  TableBuilder builder = std::move(*s.table);
  s.table.reset();
  Table table;
  if (!builder.rows.empty()) {
    table.header = std::move(builder.rows.front());
    builder.rows.erase(builder.rows.begin());
  }
  // The first row has become the header, and all rows are padded to the widest: rows of 2, 3 and 1
  // cells give three columns. A table without rows still gets one empty column.
  std::size_t columns = std::max<std::size_t>(1, table.header.size());
  for (const auto& row : builder.rows) columns = std::max(columns, row.size());
  table.header.resize(columns);
  for (auto& row : builder.rows) row.resize(columns);
  table.rows = std::move(builder.rows);
  table.alignments.assign(columns, ColumnAlignment::Left);
  s.out.blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table)}});
}

Status append_hwpx_text(std::string_view piece, SectionState& s) {
  // The sum saturates instead of wrapping, so it cannot slip back under the limit.
  s.text_bytes = s.text_bytes > UINT64_MAX - piece.size() ? UINT64_MAX : s.text_bytes + piece.size();
  if (s.text_bytes > kMaxTextBytes) {
    return ConvertError::limit("HWPX text exceeds " + std::to_string(kMaxTextBytes) + " bytes");
  }
  if (s.table && s.table->in_cell) {
    s.table->cell_text.append(piece);
  } else if (s.paragraph_text && !s.table) {
    s.paragraph_text->append(piece);
  }
  return ok_status();
}

// The block is pushed at once, ahead of the text or table still open around it.
void picture(SectionState& s, const xml::XmlTag& tag) {
  resolve_hwpx_image(xml::attr_local(tag, "binaryItemIDRef"), *s.images, s.out.blocks, s.out.warnings);
}

Status start_tag(SectionState& s, const xml::XmlTag& tag, std::string_view name) {
  // Tested before the push: 256 elements may be open, and the next start tag is refused.
  if (s.element_stack.size() >= kMaxDepth) {
    return ConvertError::limit("HWPX XML nesting exceeds " + std::to_string(kMaxDepth));
  }
  if (name == "p") {
    // A paragraph inside a table belongs to its cell; the paragraph around the table waits.
    if (!s.table) s.paragraph_text = std::string();
  } else if (name == "tbl") {
    // The waiting paragraph's text so far comes out ahead of the table.
    flush_paragraph(s);
    s.table = TableBuilder{};
  } else if (name == "tr") {
    if (s.table) s.table->current_row.clear();
  } else if (name == "tc") {
    if (s.table) {
      s.table->cell_text.clear();
      s.table->in_cell = true;
    }
  } else if (name == "img" || name == "image") {
    picture(s, tag);
  } else if (name == "ole" || name == "ctrl" || name == "script") {
    add_warning_to_list(s.out.warnings, kControlsWarning);
  }
  s.element_stack.emplace_back(name);
  return ok_status();
}

Status end_tag(SectionState& s, std::string_view name) {
  if (name == "p") {
    if (s.table) {
      // The end of a paragraph of a cell: its words stay apart from the next paragraph's.
      if (s.table->in_cell) s.table->cell_text += ' ';
    } else if (s.paragraph_text) {
      flush_paragraph(s);
      s.paragraph_text.reset();
    }
  } else if (name == "tc") {
    if (s.table && s.table->in_cell) {
      // Collapsing also removes the surplus space that the end of the cell's last paragraph added.
      s.table->current_row.push_back(collapse_whitespace(s.table->cell_text));
      s.table->cell_text.clear();
      s.table->in_cell = false;
    }
  } else if (name == "tr") {
    // A row without cells is dropped and so cannot become the header.
    if (s.table && !s.table->current_row.empty()) {
      s.table->cells += s.table->current_row.size();
      s.table->rows.push_back(std::move(s.table->current_row));
      s.table->current_row.clear();
      if (s.table->cells > kMaxTableCells) {
        return ConvertError::limit("HWPX table exceeds " + std::to_string(kMaxTableCells) + " cells");
      }
    }
  } else if (name == "tbl") {
    if (s.table) close_table(s);
  }
  if (!s.element_stack.empty()) s.element_stack.pop_back();
  return ok_status();
}

}  // namespace

Result<SectionResult> read_hwpx_section(std::string_view text, std::uint64_t budget, const HwpxImageTable& images) {
  SectionState s;
  s.images = &images;
  xml::XmlReader reader(text);
  for (std::uint64_t n = 1;; ++n) {
    // Exactly budget events may be read, the end of the text among them: with a budget of 3, the
    // fourth pull is refused.
    if (n > budget) return ConvertError::limit("HWPX section exceeds " + std::to_string(budget) + " parser events");
    LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, reader.next());
    switch (event.kind) {
      case xml::XmlEventKind::Eof: return std::move(s.out);
      case xml::XmlEventKind::Start: LQ_TRY(start_tag(s, event.tag, event.tag.local_name())); break;
      // A self-closing element comes as one event with no end tag to follow, so it stays off the
      // element stack. Pictures are caught here as well as in start_tag.
      case xml::XmlEventKind::Empty: {
        const std::string_view name = event.tag.local_name();
        if (name == "img" || name == "image") picture(s, event.tag);
        break;
      }
      case xml::XmlEventKind::End: LQ_TRY(end_tag(s, event.tag.local_name())); break;
      case xml::XmlEventKind::Text:
      case xml::XmlEventKind::CData: {
        // The content is checked before it is appended, so no malformed UTF-8 reaches a block from
        // here.
        if (auto fault = utf8_error_text(event.content)) {
          const bool cdata = event.kind == xml::XmlEventKind::CData;
          return ConvertError::invalid(std::string(cdata ? "invalid HWPX CDATA: " : "invalid HWPX text: ") + *fault);
        }
        LQ_TRY(append_hwpx_text(event.content, s));
        break;
      }
      // References come as events of their own, so "a&amp;b" reaches the same buffer in three
      // pieces.
      case xml::XmlEventKind::Reference: {
        LQ_ASSIGN_OR_RETURN(std::string piece, xml::resolve_entity_ref(event.content, "HWPX text"));
        LQ_TRY(append_hwpx_text(piece, s));
        break;
      }
      case xml::XmlEventKind::DocType:
        add_warning_to_list(s.out.warnings,
                            "HWPX document type declarations were ignored; external entities were not loaded");
        break;
      default: break;
    }
  }
}

}  // namespace lq::hwpx
