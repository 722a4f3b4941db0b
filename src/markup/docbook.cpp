// The "docbook" format: DocBook 4 and 5 documents in two streaming passes, one for the image
// references (embedded once, under the shared budgets) and one for the blocks. The document
// type declaration is ignored, and no external entity, XInclude or link target is loaded.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "markup/markup.hpp"
#include "markup/markup_text.hpp"
#include "markup/xml_text.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_encoding.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using xml::XmlEvent;
using xml::XmlEventKind;

// convert_docbook lowers this to the option's own byte limit when that is smaller, so raising the
// option cannot lift the cap.
constexpr std::uint64_t kMaxDocBookBytes = 134217728;
// Open elements in the block pass. The test comes before the push, so 256 may be open at once and
// the 257th start tag fails. The number is written out again in the error text, so both change
// together.
constexpr std::size_t kMaxDocBookDepth = 256;
constexpr std::uint64_t kMaxDocBookText = 67108864;
// Bounds both passes: the references collected for embedding and the images placed among the
// blocks. The second pass counts an image without a reference too.
constexpr std::uint64_t kMaxDocBookImages = 10000;
// Counted for one table at a time, since a new table starts with a fresh counter.
constexpr std::uint64_t kMaxDocBookCells = 200000;

constexpr std::string_view kDocBookLinks =
    "DocBook links and cross-references are shown as text; targets were not loaded";
constexpr std::string_view kDocBookInclude = "DocBook XInclude or include content was not loaded";
constexpr std::string_view kDocBookMath = "DocBook MathML and equation markup was shown as text without evaluation";
constexpr std::string_view kDocBookDtd = "DocBook DTD declaration was ignored; external entities were not loaded";
constexpr std::string_view kDocBookImageLimit =
    "DocBook image references exceeded the supported limit; remaining images were omitted";
constexpr std::string_view kDocBookNoFileref = "DocBook image without fileref was omitted";
constexpr std::string_view kDocBookImageOmitted =
    "DocBook image was omitted because it was not a validated local PNG/JPEG resource";

// The events of one pass under the option's budget; the end of input counts too.
class DocBookEvents {
 public:
  DocBookEvents(std::string_view text, std::uint64_t limit) : reader_(text), limit_(limit) {}
  Result<XmlEvent> next() {
    // Counting comes before reading, so the end of input needs room as well: with a limit of 3,
    // two events and the end pass, while three events fail on the call that would have returned
    // the end.
    if (++count_ > limit_) {
      return ConvertError::limit("DocBook XML exceeds " + std::to_string(limit_) + " parser events");
    }
    return reader_.next();
  }
  std::size_t depth() const { return reader_.depth(); }

 private:
  xml::XmlReader reader_;
  std::uint64_t limit_;
  std::uint64_t count_ = 0;
};

// Both passes use this test, so the elements whose references are collected are the same ones that
// can be placed later. It looks at the local name, so a namespace prefix makes no difference.
bool is_image_element(std::string_view local) {
  return local == "graphic" || local == "inlinegraphic" || local == "imagedata";
}

// The first attribute that yields a value wins, in the order fileref, href, entityref. Both passes
// must pick the same one, because the string found here is the key by which place_image looks up
// the embedded picture.
std::optional<std::string> image_reference(const xml::XmlTag& tag) {
  if (auto v = xml::attr_local(tag, "fileref")) return v;
  if (auto v = xml::attr_local(tag, "href")) return v;
  return xml::attr_local(tag, "entityref");
}

template <std::size_t N>
bool one_of(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Containers such as note and blockquote stand beside para here, so a para inside a note counts as
// two open paragraphs, and text directly inside the container is drawn as well.
constexpr std::string_view kParagraphElements[] = {"para",   "simpara", "formalpara", "note",
                                                   "tip",    "caution", "warning",    "important",
                                                   "danger", "remark",  "abstract",   "blockquote"};
constexpr std::string_view kCodeElements[] = {"programlisting", "screen", "synopsis", "literallayout"};
// Each open element of these adds one to the heading level. book and article are not among them,
// so a chapter's title in a book is at level 1.
constexpr std::string_view kSectionElements[] = {"part",  "chapter", "preface", "appendix", "section", "simplesect",
                                                 "topic", "sect1",   "sect2",   "sect3",    "sect4",   "sect5"};
// A title whose direct parent is one of these is drawn one heading level lower than the section
// around it.
constexpr std::string_view kCaptionedElements[] = {"figure", "informalfigure", "table", "example"};
constexpr std::string_view kLinkElements[] = {"link", "xref", "ulink", "biblioref"};
constexpr std::string_view kMathElements[] = {"equation", "informalequation", "inlineequation", "mathphrase"};

struct DocBookImageRefs {
  std::vector<std::string> refs;
  bool truncated = false;
};

// The first pass. It builds no blocks and gathers the references in document order, repeats
// included, so that the pictures are ready before the second pass needs them.
Result<DocBookImageRefs> collect_docbook_image_refs(std::string_view text, std::uint64_t limit) {
  DocBookEvents events(text, limit);
  DocBookImageRefs out;
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const XmlEvent event, events.next());
    if (event.kind == XmlEventKind::Eof) return out;
    if (!event.is_tag() || !is_image_element(event.tag.local_name())) continue;
    const std::optional<std::string> ref = image_reference(event.tag);
    // Blank references are passed over and use up none of the limit. The trimmed form serves this
    // test alone; the reference is stored as written.
    if (!ref || trim_unicode_white_space(*ref).empty()) continue;
    if (out.refs.size() < kMaxDocBookImages) {
      out.refs.push_back(*ref);
    } else {
      // The scan runs on to the end after the limit, so a reader error further down is still
      // reported. The flag goes on to embed_local_image with the references.
      out.truncated = true;
    }
  }
}

// Says what the gathered text will become, and so which end tag may turn it into a block.
enum class PendingKind { Heading, Paragraph, ListItem, Code, Caption, Term };

// A block whose text is still being gathered. level is read for headings and terms, marker for
// list items; the other kinds carry them unused.
struct DocBookPending {
  PendingKind kind = PendingKind::Paragraph;
  std::uint8_t level = 1;
  std::string marker;
  std::string text;
};

struct DocBookTable {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool in_cell = false;
  // True while finished rows count as header rows. thead sets it, tbody and tfoot clear it.
  bool header = false;
  std::size_t header_rows = 0;
  std::uint64_t cells = 0;
};

struct DocBookList {
  bool ordered = false;
  // The number the next item of an ordered list will get.
  std::uint64_t counter = 1;
};

// Turns the gathered rows into a rectangular table. The cells of several header rows are laid end
// to end in one header row; without header rows the first row serves as the header.
DocumentBlock docbook_table_block(DocBookTable table) {
  Table out;
  // One stands for the first row taken as header below. With no rows at all the data loop does not
  // run.
  std::size_t first_data = 1;
  if (table.header_rows > 0) {
    first_data = std::min(table.header_rows, table.rows.size());
    for (std::size_t r = 0; r < first_data; ++r) {
      for (std::string& cell : table.rows[r]) out.header.push_back(std::move(cell));
    }
  } else if (!table.rows.empty()) {
    out.header = std::move(table.rows.front());
  }
  // At least one column, so a table without cells still has a header cell and an alignment.
  std::size_t cols = std::max<std::size_t>(out.header.size(), 1);
  for (std::size_t r = first_data; r < table.rows.size(); ++r) {
    // The widest row sets the width and the shorter ones are filled with empty cells: a header of
    // 2 cells over rows of 3 and 1 gives three columns throughout.
    cols = std::max(cols, table.rows[r].size());
    out.rows.push_back(std::move(table.rows[r]));
  }
  out.header.resize(cols);
  for (std::vector<std::string>& row : out.rows) row.resize(cols);
  out.alignments.assign(cols, ColumnAlignment::Left);
  return DocumentBlock{DocumentBlock::Table{std::move(out), true}};
}

// The second pass. run() reads events, start() opens a pending block or a table, append() adds
// text to it, and end() moves the finished block to out_. One block is pending at a time, so
// whatever opens inside a paragraph has to flush that paragraph first to keep the document order.
class DocBookWalk {
 public:
  // The map is held by reference and must outlive the walk.
  DocBookWalk(const ImageMap& images) : images_(images) {}

  Result<MarkdownBlocks> run(std::string_view text, std::uint64_t limit) {
    DocBookEvents events(text, limit);
    for (;;) {
      LQ_ASSIGN_OR_RETURN(const XmlEvent event, events.next());
      switch (event.kind) {
        case XmlEventKind::Eof:
          // A file cut short is drawn as far as it was read, with a notice.
          if (events.depth() > 0) warn(xml::cut_xml_notice("DocBook XML"));
          // out_ is a member, so without the move the blocks would be copied. The walk is spent
          // afterwards and serves one run.
          return std::move(out_);
        case XmlEventKind::Start: {
          if (stack_.size() >= kMaxDocBookDepth) return ConvertError::limit("DocBook XML nesting exceeds 256");
          const std::string_view local = event.tag.local_name();
          // The stack holds views, so it relies on the names pointing into the document text, as
          // the event itself is gone after each turn. The push comes before start(), which expects
          // the element itself on top and its parent just below.
          stack_.push_back(local);
          start(local);
          break;
        }
        case XmlEventKind::Empty:
          if (is_image_element(event.tag.local_name())) place_image(event.tag);
          break;
        case XmlEventKind::End: {
          const std::string_view local = event.tag.local_name();
          // The guard keeps an end tag without an open element from popping an empty vector.
          if (!stack_.empty()) stack_.pop_back();
          LQ_TRY(end(local));
          break;
        }
        case XmlEventKind::Text: {
          LQ_ASSIGN_OR_RETURN(std::string piece,
                              xml_event_text(event.raw, "invalid DocBook text: ", "invalid DocBook text: "));
          LQ_TRY(append(piece));
          break;
        }
        case XmlEventKind::CData: {
          // CDATA has no references to resolve, so after the UTF-8 check its content is appended
          // as it stands.
          if (std::optional<std::string> fault = utf8_error_text(event.content)) {
            return ConvertError::invalid("invalid DocBook CDATA: " + *fault);
          }
          LQ_TRY(append(event.content));
          break;
        }
        case XmlEventKind::Reference: {
          LQ_ASSIGN_OR_RETURN(std::string piece, xml_reference_text(event.content, "invalid DocBook reference: "));
          LQ_TRY(append(piece));
          break;
        }
        case XmlEventKind::DocType: warn(kDocBookDtd); break;
        default: break;
      }
    }
  }

 private:
  void warn(std::string_view text) { add_warning_to_list(out_.warnings, text); }
  void add(DocumentBlock block) { out_.blocks.push_back(std::move(block)); }

  // The number of open section elements, kept within 1 to 6. For the title of a sect1 inside a
  // chapter it gives 2; for a book's own title the count is 0 and the result 1.
  std::uint8_t heading_level() const {
    std::size_t count = 0;
    for (const std::string_view name : stack_) {
      if (one_of(name, kSectionElements)) ++count;
    }
    return static_cast<std::uint8_t>(std::clamp<std::size_t>(count, 1, 6));
  }

  void start(std::string_view local) {
    if (one_of(local, kParagraphElements)) {
      // Counted even when no block is opened, because end() takes one off for every such element.
      ++open_paragraphs_;
      // Inside a list item the item is already pending, so its para adds to it and the marker is
      // kept. Inside a table no paragraph is opened; the cells take the text.
      if (!pending_ && !table_) pending_ = DocBookPending{PendingKind::Paragraph, 1, {}, {}};
    } else if (local == "title") {
      // A figure's or table's title sits one level below its section's heading.
      std::uint8_t level = heading_level();
      // The title is on top of the stack, so its parent is the second from the top. A table title
      // in a sect1 of a chapter goes from level 2 to 3, and level 6 stays 6.
      if (stack_.size() >= 2 && one_of(stack_[stack_.size() - 2], kCaptionedElements)) {
        level = static_cast<std::uint8_t>(std::min(level + 1, 6));
      }
      pending_ = DocBookPending{PendingKind::Heading, level, {}, {}};
    } else if (local == "term") {
      if (pending_ && pending_->kind == PendingKind::Paragraph) flush_paragraph();
      // Terms of a definition list are drawn as headings of the fixed level 4, whatever the
      // section depth.
      pending_ = DocBookPending{PendingKind::Term, 4, {}, {}};
    } else if (local == "caption") {
      pending_ = DocBookPending{PendingKind::Caption, 1, {}, {}};
    } else if (local == "listitem") {
      // A list inside a paragraph: the paragraph's text so far comes first.
      if (pending_ && pending_->kind == PendingKind::Paragraph) flush_paragraph();
      if (!pending_) {
        // Markers end in one space, as the renderer puts nothing between marker and text.
        std::string marker = "\xE2\x80\xA2 ";
        // The innermost open list decides the marker, and the counter moves on only when it is
        // used: an ordered list gives "1. ", then "2. ".
        if (!lists_.empty() && lists_.back().ordered) {
          marker = std::to_string(lists_.back().counter) + ". ";
          ++lists_.back().counter;
        }
        pending_ = DocBookPending{PendingKind::ListItem, 1, std::move(marker), {}};
      }
    } else if (one_of(local, kCodeElements)) {
      // Code inside a paragraph: the paragraph's text so far comes first.
      if (pending_ && pending_->kind == PendingKind::Paragraph) flush_paragraph();
      if (!pending_) pending_ = DocBookPending{PendingKind::Code, 1, {}, {}};
    } else if (local == "orderedlist") {
      lists_.push_back({true, 1});
    } else if (local == "itemizedlist") {
      lists_.push_back({false, 1});
    } else if (local == "table" || local == "informaltable") {
      table_ = DocBookTable{};
    } else if (local == "thead") {
      if (table_) table_->header = true;
    } else if (local == "tbody" || local == "tfoot") {
      if (table_) table_->header = false;
    } else if (local == "tr" || local == "row") {
      if (table_) table_->row.clear();
    } else if (local == "td" || local == "entry" || local == "th") {
      if (table_) {
        table_->cell.clear();
        table_->in_cell = true;
        if (local == "th") table_->header = true;
      }
    } else if (local == "footnote") {
      // A footnote's text is shown where its mark stands, set off from the word before it.
      if (table_ && table_->in_cell) {
        // The order of the two cases is that of append(), so the space lands in the same text as
        // the footnote that follows it.
        table_->cell.push_back(' ');
      } else if (pending_) {
        pending_->text.push_back(' ');
      }
    } else if (one_of(local, kLinkElements)) {
      warn(kDocBookLinks);
    } else if (local == "include") {
      warn(kDocBookInclude);
    } else if (one_of(local, kMathElements)) {
      warn(kDocBookMath);
    }
  }

  void flush_paragraph() {
    // Headings, terms, captions and code are left pending here; their own end tags finish them
    // through take_pending.
    if (!pending_ || (pending_->kind != PendingKind::Paragraph && pending_->kind != PendingKind::ListItem)) return;
    DocBookPending p = std::move(*pending_);
    pending_.reset();
    if (p.kind == PendingKind::Paragraph) {
      add_text_block(out_.blocks, p.text);
    } else {
      add_text_block(out_.blocks, p.text, std::move(p.marker));
    }
  }

  // After a paragraph, list or code nested in a paragraph (a footnote's para, a list or a
  // program listing inside a para), the enclosing paragraph's text goes on as a new one.
  void resume_paragraph() {
    // In a para holding "a", a program listing and "b", the listing's start flushes "a", its end
    // adds the code and opens a new paragraph here, and that one collects "b" until the para
    // closes.
    if (open_paragraphs_ > 0 && !pending_ && !table_) pending_ = DocBookPending{PendingKind::Paragraph, 1, {}, {}};
  }

  // The end tags of titles, terms, captions and code end the pending block whatever it is.
  std::optional<DocBookPending> take_pending(PendingKind kind) {
    // Moving from an optional leaves it holding a moved-from value, so the reset is needed to make
    // it empty.
    std::optional<DocBookPending> p = std::move(pending_);
    pending_.reset();
    if (!p || p->kind != kind) return std::nullopt;
    return p;
  }

  // Finishes what start() opened. The one failure raised here is the table cell limit.
  Status end(std::string_view local) {
    if (one_of(local, kParagraphElements)) {
      // For the first para of a list item this emits the item with its marker, so a second para in
      // the same item becomes an ordinary paragraph.
      flush_paragraph();
      // The count must drop before resume_paragraph, or the paragraph that has just ended would be
      // opened again.
      if (open_paragraphs_ > 0) --open_paragraphs_;
      resume_paragraph();
    } else if (local == "listitem") {
      flush_paragraph();
    } else if (local == "title" || local == "term") {
      if (auto p = take_pending(local == "title" ? PendingKind::Heading : PendingKind::Term)) {
        std::string text = collapse_whitespace(p->text);
        if (!text.empty()) add(DocumentBlock{DocumentBlock::Heading{std::move(text), p->level}});
      }
    } else if (local == "caption") {
      if (auto p = take_pending(PendingKind::Caption)) {
        std::string text = collapse_whitespace(p->text);
        // Held back rather than drawn: a following image takes it as its alternative text, or the
        // end of the figure draws it.
        if (!text.empty()) caption_ = std::move(text);
      }
    } else if (one_of(local, kCodeElements)) {
      if (auto p = take_pending(PendingKind::Code)) {
        // Trimming only decides whether there is anything to show; the block keeps its indentation
        // and line breaks.
        if (!trim_unicode_white_space(p->text).empty())
          add(DocumentBlock{DocumentBlock::CodeBlock{std::move(p->text)}});
      }
      resume_paragraph();
    } else if (local == "td" || local == "th" || local == "entry") {
      if (table_ && table_->in_cell) {
        table_->row.push_back(collapse_whitespace(table_->cell));
        table_->cell.clear();
        table_->in_cell = false;
      }
    } else if (local == "tr" || local == "row") {
      // A row without cells is dropped, and so does not count as a header row.
      if (table_ && !table_->row.empty()) {
        if (table_->header) ++table_->header_rows;
        table_->cells += table_->row.size();
        table_->rows.push_back(std::move(table_->row));
        // A moved-from vector has no specified content, so it is cleared before the next row uses
        // it.
        table_->row.clear();
        if (table_->cells > kMaxDocBookCells) return ConvertError::limit("DocBook table exceeds 200000 cells");
      }
    } else if (local == "table" || local == "informaltable") {
      if (table_) {
        add(docbook_table_block(std::move(*table_)));
        table_.reset();
      }
    } else if (local == "orderedlist" || local == "itemizedlist") {
      if (!lists_.empty()) lists_.pop_back();
      resume_paragraph();
    } else if (local == "figure" || local == "informalfigure") {
      // Reached with a caption when no image came after it in the figure; place_image has
      // otherwise drawn it and emptied the field.
      if (caption_) add(DocumentBlock{DocumentBlock::Paragraph{"Figure: " + *caption_}});
      caption_.reset();
    }
    return {};
  }

  Status append(std::string_view piece) {
    // A sum that wraps round would look small, so it is replaced by the largest value and fails
    // the test below. Text that ends up in no block is counted too.
    text_bytes_ = text_bytes_ + piece.size() < text_bytes_ ? UINT64_MAX : text_bytes_ + piece.size();
    if (text_bytes_ > kMaxDocBookText) return ConvertError::limit("DocBook text exceeds 67108864 bytes");
    // An open cell goes before a pending block. Text outside both, such as the white space between
    // sections, is dropped.
    if (table_ && table_->in_cell) {
      table_->cell.append(piece);
    } else if (pending_) {
      pending_->text.append(piece);
    }
    return {};
  }

  void place_image(const xml::XmlTag& tag) {
    // Past the limit the image is left out before its caption is touched, so the end of the figure
    // can still draw that caption.
    if (++image_count_ > kMaxDocBookImages) {
      warn(kDocBookImageLimit);
      return;
    }
    std::optional<std::string> alt;
    if (caption_) {
      add(DocumentBlock{DocumentBlock::Paragraph{"Figure: " + *caption_}});
      // Emptied after use, so the end of the figure does not draw the caption again. The caption
      // has been drawn by now even if the picture turns out to be missing.
      alt = std::move(caption_);
      caption_.reset();
    }
    const std::optional<std::string> ref = image_reference(tag);
    if (!ref) {
      warn(kDocBookNoFileref);
      return;
    }
    const auto found = images_.find(*ref);
    if (found == images_.end()) {
      warn(kDocBookImageOmitted);
      return;
    }
    add(DocumentBlock{image_block(found->second, alt.value_or("DocBook image"))});
  }

  const ImageMap& images_;
  // Names of the open elements, outermost first; heading_level and the parent test for titles read
  // it.
  std::vector<std::string_view> stack_;
  std::vector<DocBookList> lists_;
  std::optional<DocBookPending> pending_;
  std::optional<DocBookTable> table_;
  std::optional<std::string> caption_;
  std::uint64_t text_bytes_ = 0;
  std::uint64_t image_count_ = 0;
  std::uint64_t open_paragraphs_ = 0;  // paragraph elements open around the current event
  MarkdownBlocks out_;
};

}  // namespace

// The event limit covers this pass alone; collecting the references counts its own events.
Result<MarkdownBlocks> walk_docbook(std::string_view text, const ImageMap& images, std::uint64_t event_limit) {
  return DocBookWalk(images).run(text, event_limit);
}

// The lower-cased head opens a DocBook element (a manual page's refentry among them) and names
// the DocBook 5 namespace, the DocBook 4 DTD path, or has a document type declaration that
// mentions docbook.
bool sniff_docbook(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  const bool element = contains(text, "<book") || contains(text, "<article") || contains(text, "<chapter") ||
                       contains(text, "<section") || contains(text, "<topic") || contains(text, "<refentry");
  // An element name alone is too common to decide on, as other XML and HTML formats have section
  // or article as well, so a DocBook marker is also required.
  if (!element) return false;
  return contains(text, "http://docbook.org/ns/docbook") || contains(text, "https://docbook.org/ns/docbook") ||
         contains(text, "www.oasis-open.org/docbook") || (contains(text, "<!doctype") && contains(text, "docbook"));
}

ConvertResult convert_docbook(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kMaxDocBookBytes);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, "DocBook input"));
  // A source that declares an encoding of one byte a character is read as its UTF-8 text.
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> decoded, xml::xml_document_as_utf8(input_text(bytes)));
  // A view into either decoded or bytes, so both must stay alive while the passes run.
  const std::string_view text = decoded ? std::string_view(*decoded) : input_text(bytes);
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("DocBook input is not UTF-8: " + *fault);
  }
  LQ_ASSIGN_OR_RETURN(const Path base_dir, canonical_input_dir(input_path));
  LQ_ASSIGN_OR_RETURN(const DocBookImageRefs refs, collect_docbook_image_refs(text, options.max_xml_events));
  // Embedding has to come before the walk, which only looks pictures up and loads none.
  LQ_ASSIGN_OR_RETURN(LocalImages images, embed_local_image(base_dir, refs.refs, refs.truncated));
  LQ_ASSIGN_OR_RETURN(MarkdownBlocks walked, walk_docbook(text, images.images, options.max_xml_events));
  // Tested before the notice and the rendering, so a document without blocks ends in an error and
  // not in an empty page.
  if (walked.blocks.empty()) return ConvertError::invalid("DocBook document contains no renderable content");
  // Warnings about embedding come first, then those of the walk.
  Warnings warnings = std::move(images.warnings);
  for (const std::string& w : walked.warnings) add_warning_to_list(warnings, w);
  FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, warnings);
  LQ_TRY(render_document_blocks(std::move(walked.blocks), notice, options));
  return warnings;
}

}  // namespace lq
