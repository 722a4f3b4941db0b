// The DITA topic walker: one open text block at a time, tables cell by cell, images placed
// from the converter's lookup, and fixed notices for links, includes, foreign content and
// a document type declaration.
#include "science/dita_walker.hpp"

#include <algorithm>
#include <optional>

#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "markup/xml_text.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using xml::XmlEvent;
using xml::XmlEventKind;

// Counts open elements: the 257th nested start tag fails. Empty elements are never pushed and do
// not count.
constexpr std::size_t kMaxDitaDepth = 256;
// 64 MiB for one topic, counted over the decoded pieces, including text that ends up in no block.
constexpr std::uint64_t kMaxDitaText = 67108864;
// Counted for each table separately, since every table starts with a new DitaTableState.
constexpr std::uint64_t kMaxDitaCells = 200000;
constexpr std::uint64_t kMaxDitaImages = 10000;

template <std::size_t N>
bool one_of(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// `linktext` is the text a related link shows (the link itself stays inert).
constexpr std::string_view kParagraphGroup[] = {"p",       "lq", "note", "shortdesc", "stepsection", "hazardstatement",
                                                "linktext"};
// A step becomes a list item; outside ol, ul and sl it gets a bullet from next_marker.
constexpr std::string_view kItemGroup[] = {"li", "step"};
constexpr std::string_view kCodeGroup[] = {"pre", "lines", "msgblock", "codeblock"};
constexpr std::string_view kHeadingGroup[] = {"title", "navtitle"};
// The elements whose nesting depth sets the level of a heading; see dita_heading_level.
constexpr std::string_view kTopicLevels[] = {"topic",   "concept", "task",       "reference",
                                             "example", "section", "stepsection"};
constexpr std::string_view kRowNames[] = {"tr", "row", "strow"};
constexpr std::string_view kCellNames[] = {"td", "th", "entry", "stentry"};
// These raise a notice but leave the open block alone, so the text inside them still flows into
// the surrounding paragraph or cell.
constexpr std::string_view kInertNames[] = {"link", "xref", "object", "foreign"};

enum class DitaBlockKind { Heading, Paragraph, ListItem, Code };

// The text block being filled. `level` matters only for headings and `marker` only for list items;
// the text is kept raw until the block is closed.
struct DitaOpenBlock {
  DitaBlockKind kind = DitaBlockKind::Paragraph;
  std::uint8_t level = 1;
  std::string marker;
  std::string text;
  // A code block opened inside a paragraph or list item: the text after it goes on as a
  // paragraph.
  bool resumes = false;
};

// The table being read: `cell` collects text while in_cell is set, the cell's end moves it to
// `row`, and close_row moves that to `rows`. `header` says whether rows closed now count as header
// rows.
struct DitaTableState {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  std::uint64_t header_rows = 0;
  std::uint64_t cells = 0;
  bool in_cell = false;
  bool header = false;
};

// Turns the gathered rows into a rectangular table. A table without rows yields nothing.
std::optional<DocumentBlock> finish_dita_table(DitaTableState table) {
  if (table.rows.empty()) return std::nullopt;
  const std::size_t h = static_cast<std::size_t>(std::min<std::uint64_t>(table.header_rows, table.rows.size()));
  Table out;
  // Without header rows the first row takes the header's place, so the data begins at row 1.
  std::size_t first_data = 1;
  if (h > 0) {
    for (std::size_t r = 0; r < h; ++r) {
      for (std::string& cell : table.rows[r]) out.header.push_back(std::move(cell));
    }
    first_data = h;
  } else {
    out.header = std::move(table.rows.front());
  }
  // The widest row sets the column count, and shorter ones are padded with empty cells. A header
  // of A, B over a row 1, 2, 3 becomes three columns with an empty third heading. Nothing is cut,
  // as no row is wider than `cols`.
  std::size_t cols = std::max<std::size_t>(out.header.size(), 1);
  for (std::size_t r = first_data; r < table.rows.size(); ++r) {
    cols = std::max(cols, table.rows[r].size());
    out.rows.push_back(std::move(table.rows[r]));
  }
  out.header.resize(cols);
  for (auto& row : out.rows) row.resize(cols);
  out.alignments.assign(cols, ColumnAlignment::Left);
  return DocumentBlock{DocumentBlock::Table{std::move(out), true}};
}

// Walks one topic from start to end and is used once, because run moves the result out. At most
// one text block and one table are open at a time; finished blocks go to out_ in the order they
// are closed.
class DitaWalkState {
 public:
  explicit DitaWalkState(const ImageMap& images) : images_(images) {}

  Result<MarkdownBlocks> run(std::string_view text, std::uint64_t limit) {
    xml::XmlReader reader(text);
    std::uint64_t count = 0;
    for (;;) {
      if (++count > limit) return ConvertError::limit("DITA topic exceeds " + std::to_string(limit) + " parser events");
      LQ_ASSIGN_OR_RETURN(const XmlEvent event, reader.next());
      switch (event.kind) {
        case XmlEventKind::Eof: return std::move(out_);
        case XmlEventKind::Start: {
          if (stack_.size() >= kMaxDitaDepth) return ConvertError::limit("DITA XML nesting exceeds 256");
          const std::string name = utf8_lossy(event.tag.local_name());
          // start runs before the push, so stack_ then holds only the ancestors of the new
          // element, which is what the heading level counts.
          start(name, event.tag);
          stack_.push_back(name);
          break;
        }
        case XmlEventKind::End: {
          LQ_TRY(end(utf8_lossy(event.tag.local_name())));
          if (!stack_.empty()) stack_.pop_back();
          break;
        }
        case XmlEventKind::Empty:
          // An empty element has no end event: passing `<p/>` to start would open a paragraph that
          // nothing closes. Images need no end, so they are placed here directly.
          if (event.tag.local_name() == "image") place_dita_image(event.tag);
          break;
        case XmlEventKind::Text: {
          LQ_ASSIGN_OR_RETURN(const std::string piece,
                              xml_event_text(event.raw, "invalid DITA text: ", "invalid DITA text: "));
          LQ_TRY(append_dita_text(piece));
          break;
        }
        case XmlEventKind::CData:
          if (std::optional<std::string> fault = utf8_error_text(event.content)) {
            return ConvertError::invalid("invalid DITA CDATA: " + *fault);
          }
          // CDATA has no references to decode, so its content is added as it stands once its UTF-8
          // is checked.
          LQ_TRY(append_dita_text(event.content));
          break;
        // References arrive as separate events: "a &amp; b" comes as three pieces, which meet
        // again in the same block or cell.
        case XmlEventKind::Reference: {
          LQ_ASSIGN_OR_RETURN(const std::string piece, xml_reference_text(event.content, "invalid DITA reference: "));
          LQ_TRY(append_dita_text(piece));
          break;
        }
        case XmlEventKind::DocType: warn("DITA DTD declaration was ignored; external entities were not loaded"); break;
        default: break;
      }
    }
  }

 private:
  void warn(std::string_view text) { add_dita_warning(out_.warnings, text); }
  void add(DocumentBlock block) { out_.blocks.push_back(std::move(block)); }

  // Counts the open topic-like ancestors: a title directly in a topic is level 1, one in a section
  // of that topic level 2. The clamp gives 1 when there is no such ancestor and 6 for anything
  // deeper.
  std::uint8_t dita_heading_level() const {
    std::size_t count = 0;
    for (const std::string& name : stack_) {
      if (one_of(name, kTopicLevels)) ++count;
    }
    return static_cast<std::uint8_t>(std::clamp<std::size_t>(count, 1, 6));
  }

  // Numbers items of the innermost list if it is ordered, else gives a bullet. A ul inside an ol
  // leaves the outer counter untouched, so the ol goes on at its next number.
  std::string next_marker() {
    if (!lists_.empty() && lists_.back() && !counters_.empty()) {
      std::string marker = std::to_string(counters_.back()) + ". ";
      // Stops at the largest value instead of wrapping to 0.
      if (counters_.back() < UINT64_MAX) ++counters_.back();
      return marker;
    }
    return "\xE2\x80\xA2 ";
  }

  void start(std::string_view name, const xml::XmlTag& tag) {
    if (one_of(name, kParagraphGroup)) {
      // In `<li><p>` the item's block is already open and stays, so the paragraph's text gets the
      // item's marker. Inside a table no block is needed, because the cell takes the text.
      if (!block_ && !table_) block_ = DitaOpenBlock{DitaBlockKind::Paragraph, 1, {}, {}, false};
    } else if (one_of(name, kItemGroup)) {
      // next_marker advances the counter, so it is called only when a block is really opened.
      if (!block_) block_ = DitaOpenBlock{DitaBlockKind::ListItem, 1, next_marker(), {}, false};
    } else if (one_of(name, kCodeGroup)) {
      if (!block_) {
        block_ = DitaOpenBlock{DitaBlockKind::Code, 1, {}, {}, false};
      } else if (block_->kind == DitaBlockKind::Paragraph || block_->kind == DitaBlockKind::ListItem) {
        // Code inside a paragraph or list item: the text so far is shown first, then the
        // code, then the rest of the text.
        emit_text_block(std::move(*block_));
        // `resumes` makes the code's end tag open a plain paragraph for the rest. `<p>Run
        // <codeblock>x</codeblock> now</p>` gives the paragraph "Run", the code "x" and the
        // paragraph "now"; after a list item the rest carries no marker.
        block_ = DitaOpenBlock{DitaBlockKind::Code, 1, {}, {}, true};
      }
    } else if (one_of(name, kHeadingGroup)) {
      // A table's title becomes a heading ahead of the table, since the table itself is added only
      // at its end tag.
      block_ = DitaOpenBlock{DitaBlockKind::Heading, dita_heading_level(), {}, {}, false};
    } else if (name == "ol") {
      // Ordered lists push on both stacks and must pop both at their end; ul and sl use lists_
      // alone.
      lists_.push_back(true);
      counters_.push_back(1);
    } else if (name == "ul" || name == "sl") {
      lists_.push_back(false);
    } else if (name == "table" || name == "simpletable") {
      table_ = DitaTableState{};
    } else if (one_of(name, kRowNames)) {
      if (table_) table_->row.clear();
    } else if (one_of(name, kCellNames)) {
      if (table_) {
        table_->cell.clear();
        table_->in_cell = true;
        if (name == "th") table_->header = true;
      }
    } else if (name == "thead" || name == "sthead") {
      if (table_) table_->header = true;
    } else if (name == "tbody" || name == "tfoot" || name == "stbody") {
      if (table_) table_->header = false;
    } else if (one_of(name, kInertNames)) {
      warn("DITA links and foreign content remain inert; targets were not loaded");
    } else if (name == "include") {
      warn("DITA include content was not loaded");
    } else if (name == "image") {
      place_dita_image(tag);
    }
  }

  // Does nothing for an empty row, so rows without cells vanish and a second call after a row's
  // end is harmless.
  Status close_row() {
    if (!table_ || table_->row.empty()) return {};
    if (table_->header && table_->header_rows < UINT64_MAX) ++table_->header_rows;
    table_->cells += table_->row.size();
    table_->rows.push_back(std::move(table_->row));
    // A moved-from vector has an unspecified state; clear makes it usable for the next row.
    table_->row.clear();
    if (table_->cells > kMaxDitaCells) return ConvertError::limit("DITA table exceeds 200000 cells");
    return {};
  }

  Status end(std::string_view name) {
    if (one_of(name, kParagraphGroup) || one_of(name, kItemGroup)) {
      // Moving from an optional leaves it engaged, so the reset is what closes the block. In
      // `<li><p>` the end of p emits the item and the end of li then finds nothing to emit.
      std::optional<DitaOpenBlock> b = std::move(block_);
      block_.reset();
      if (b) emit_text_block(std::move(*b));
    } else if (one_of(name, kCodeGroup)) {
      std::optional<DitaOpenBlock> b = std::move(block_);
      block_.reset();
      if (!b) return {};
      // Trimming serves only the test for blank code; the block keeps its white space and line
      // breaks.
      if (b->kind == DitaBlockKind::Code && !trim_unicode_white_space(b->text).empty()) {
        add(DocumentBlock{DocumentBlock::CodeBlock{std::move(b->text)}});
      }
      // Opens the default block, a paragraph without marker, for the text after the code.
      if (b->kind == DitaBlockKind::Code && b->resumes) block_ = DitaOpenBlock{};
    } else if (one_of(name, kHeadingGroup)) {
      std::optional<DitaOpenBlock> b = std::move(block_);
      block_.reset();
      if (b && b->kind == DitaBlockKind::Heading) {
        std::string text = collapse_whitespace(b->text);
        if (!text.empty()) add(DocumentBlock{DocumentBlock::Heading{std::move(text), b->level}});
      }
    } else if (name == "ol") {
      if (!lists_.empty()) lists_.pop_back();
      if (!counters_.empty()) counters_.pop_back();
    } else if (name == "ul" || name == "sl") {
      if (!lists_.empty()) lists_.pop_back();
    } else if (name == "table" || name == "simpletable") {
      if (table_) {
        std::optional<DocumentBlock> block = finish_dita_table(std::move(*table_));
        table_.reset();
        if (block) add(std::move(*block));
      }
    } else if (one_of(name, kRowNames)) {
      LQ_TRY(close_row());
    } else if (one_of(name, kCellNames)) {
      if (table_ && table_->in_cell) {
        table_->row.push_back(collapse_whitespace(table_->cell));
        table_->cell.clear();
        table_->in_cell = false;
      }
    } else if (name == "thead") {
      if (table_) table_->header = false;
    } else if (name == "sthead") {
      if (table_) {
        // In a simpletable the header cells stand directly in sthead with no row element, so its
        // end closes the row. This must come before `header` is cleared, or the row would count as
        // data.
        LQ_TRY(close_row());
        table_->header = false;
      }
    }
    return {};
  }

  // A paragraph or list item with its collapsed text; an empty text, a heading or a code
  // block emits nothing here.
  void emit_text_block(DitaOpenBlock b) {
    if (b.kind == DitaBlockKind::Paragraph) {
      add_text_block(out_.blocks, b.text);
    } else if (b.kind == DitaBlockKind::ListItem) {
      add_text_block(out_.blocks, b.text, std::move(b.marker));
    }
  }

  Status append_dita_text(std::string_view piece) {
    // A sum smaller than the old value has wrapped; it is set to the maximum so that the limit
    // test still fails it.
    text_bytes_ = text_bytes_ + piece.size() < text_bytes_ ? UINT64_MAX : text_bytes_ + piece.size();
    if (text_bytes_ > kMaxDitaText) return ConvertError::limit("DITA text exceeds 67108864 bytes");
    // An open cell comes before an open block, so a list item inside a cell adds its text to the
    // cell. With neither open the text is dropped, though it was counted.
    if (table_ && table_->in_cell) {
      table_->cell.append(piece);
    } else if (block_) {
      block_->text.append(piece);
    }
    return {};
  }

  void place_dita_image(const xml::XmlTag& tag) {
    // Each image element counts, also one that is then omitted for lack of an href or a picture.
    if (++image_count_ > kMaxDitaImages) {
      warn("DITA image references exceeded the supported limit; remaining images were omitted");
      return;
    }
    const std::optional<std::string> href = xml::attr_local(tag, "href");
    if (!href) {
      warn("DITA image without href was omitted");
      return;
    }
    // The key is the href as written, the same string that was collected for loading.
    const auto found = images_.find(*href);
    if (found == images_.end()) {
      warn("DITA image was omitted because it was not a validated local PNG/JPEG resource");
      return;
    }
    add(DocumentBlock{image_block(found->second, "DITA image")});
  }

  // Held by reference, so the map must outlive the walk.
  const ImageMap& images_;
  std::vector<std::string> stack_;
  std::optional<DitaOpenBlock> block_;
  std::optional<DitaTableState> table_;
  // One entry per open list, innermost last; true means ordered.
  std::vector<bool> lists_;
  // One entry per open ordered list: the number its next item gets.
  std::vector<std::uint64_t> counters_;
  std::uint64_t image_count_ = 0;
  std::uint64_t text_bytes_ = 0;
  MarkdownBlocks out_;
};

}  // namespace

void add_dita_warning(std::vector<std::string>& list, std::string_view text) { add_warning_to_list(list, text); }

Result<MarkdownBlocks> walk_dita_topic(std::string_view text, const ImageMap& images, std::uint64_t event_limit) {
  // A new state for each topic, so the limits on text, images and events start afresh for every
  // topic of a map.
  return DitaWalkState(images).run(text, event_limit);
}

}  // namespace lq
