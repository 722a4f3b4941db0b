// The "jats" format: journal articles of the JATS tag suite. A pre-pass gathers the graphic
// references (embedded once from files beside the article), the walk keeps titles,
// paragraphs, definition terms, code samples, captions, tables and graphics. A document
// type declaration that names an external DTD is skipped and never fetched; internal
// subsets are refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "markup/markup_text.hpp"
#include "markup/xml_text.hpp"
#include "science/science.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_encoding.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using xml::XmlEvent;
using xml::XmlEventKind;

// Reads the article into memory, passes over its events twice and hands the resulting blocks to
// the renderer. The first pass collects the graphic references, the images are embedded from them,
// and the second pass looks the images up again by the same strings. In the second pass the start
// and end handlers of JatsWalkState open and close text buffers, and append_jats_text gives a
// piece of text to the first open buffer in a fixed order of precedence. Text that finds no open
// buffer is dropped. Both passes get the full event limit, each with its own count.
constexpr std::uint64_t kMaxJatsBytes = 134217728;
constexpr std::size_t kMaxJatsDepth = 256;
constexpr std::uint64_t kMaxJatsText = 67108864;
constexpr std::size_t kMaxJatsRowCells = 200000;
constexpr std::size_t kMaxJatsGraphicRefs = 10000;

// A declaration that only names its external DTD ("article PUBLIC ... ..." or SYSTEM) is
// accepted and skipped; one with an internal subset could declare entities and is refused.
Status check_jats_doctype(std::string_view content) {
  // A bracket anywhere in the declaration counts as an internal subset, even one inside a quoted
  // identifier. A declaration without one passes and nothing of it is kept.
  if (content.find('[') != std::string_view::npos) {
    return ConvertError::invalid("JATS document type declarations are not supported");
  }
  return {};
}

struct JatsGraphics {
  std::vector<std::string> refs;
  bool more = false;
};

// Scans the article for graphic tags, whether self-closing or with content, and returns the
// references as written. It runs before the embedding, so a doctype with an internal subset or a
// parse error ends the conversion before an image is looked for.
Result<JatsGraphics> collect_jats_graphics(std::string_view text, std::uint64_t limit) {
  xml::XmlReaderOptions options;
  options.trim_text = true;
  xml::XmlReader reader(text, options);
  JatsGraphics out;
  for (std::uint64_t count = 1;; ++count) {
    // The count is tested before the read, and the end of the document is an event too: with a
    // limit of 3, two events and the end pass, while three events and the end fail.
    if (count > limit) return ConvertError::limit("JATS XML exceeds " + std::to_string(limit) + " parser events");
    LQ_ASSIGN_OR_RETURN(const XmlEvent event, reader.next());
    if (event.kind == XmlEventKind::Eof) return out;
    if (event.kind == XmlEventKind::DocType) LQ_TRY(check_jats_doctype(event.content));
    if (!event.is_tag()) continue;
    const std::string_view local = event.tag.local_name();
    if (local != "graphic" && local != "inline-graphic") continue;
    const std::optional<std::string> href = xml::attr_local(event.tag, "href");
    if (!href || trim_unicode_white_space(*href).empty()) continue;
    if (out.refs.size() < kMaxJatsGraphicRefs) {
      out.refs.push_back(*href);
    } else {
      out.more = true;
    }
  }
}

// The open table: finished rows, the row being filled and the cell being filled. in_cell decides
// whether text goes to the cell; between cells it falls through to the other buffers.
struct JatsTableState {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool in_cell = false;
};

// The first row becomes the header, whether its cells were th or td, and shorter rows are padded
// with empty cells to the widest one. Rows of 2, 3 and 1 cells give 3 columns: the header gains
// one empty cell and the last row two. A table without rows gives no block.
std::optional<DocumentBlock> finish_jats_table(JatsTableState table) {
  if (table.rows.empty()) return std::nullopt;
  Table out;
  out.header = std::move(table.rows.front());
  std::size_t cols = std::max<std::size_t>(out.header.size(), 1);
  for (std::size_t r = 1; r < table.rows.size(); ++r) {
    cols = std::max(cols, table.rows[r].size());
    out.rows.push_back(std::move(table.rows[r]));
  }
  out.header.resize(cols);
  for (auto& row : out.rows) row.resize(cols);
  out.alignments.assign(cols, ColumnAlignment::Left);
  return DocumentBlock{DocumentBlock::Table{std::move(out), true}};
}

// Holds the output and the open text buffers for one walk. run moves the output away at the end,
// so an object serves one article, and the image map is held by reference and must outlive it.
class JatsWalkState {
 public:
  explicit JatsWalkState(const ImageMap& images) : images_(images) {}

  Result<MarkdownBlocks> run(std::string_view text, std::uint64_t limit) {
    xml::XmlReader reader(text);
    for (std::uint64_t count = 1;; ++count) {
      if (count > limit) return ConvertError::limit("JATS XML exceeds " + std::to_string(limit) + " parser events");
      LQ_ASSIGN_OR_RETURN(const XmlEvent event, reader.next());
      switch (event.kind) {
        case XmlEventKind::Eof: return std::move(out_);
        case XmlEventKind::Start: {
          const std::string name = utf8_lossy(event.tag.local_name());
          LQ_TRY(start(name, event.tag));
          if (depth_ >= kMaxJatsDepth) return ConvertError::limit("JATS XML nesting exceeds 256");
          ++depth_;
          break;
        }
        case XmlEventKind::End:
          LQ_TRY(end(utf8_lossy(event.tag.local_name())));
          if (depth_ > 0) --depth_;
          break;
        case XmlEventKind::Empty: LQ_TRY(empty(event.tag)); break;
        case XmlEventKind::Text: {
          LQ_ASSIGN_OR_RETURN(const std::string piece,
                              xml_event_text(event.raw, "invalid JATS text: ", "invalid JATS XML text: "));
          append_jats_text(piece);
          break;
        }
        case XmlEventKind::CData:
          if (std::optional<std::string> fault = utf8_error_text(event.content)) {
            return ConvertError::invalid("invalid JATS CDATA: " + *fault);
          }
          append_jats_text(event.content);
          break;
        case XmlEventKind::Reference: {
          LQ_ASSIGN_OR_RETURN(const std::string piece, xml_reference_text(event.content, "invalid JATS reference: "));
          append_jats_text(piece);
          break;
        }
        case XmlEventKind::DocType: LQ_TRY(check_jats_doctype(event.content)); break;
        default: break;
      }
    }
  }

 private:
  void warn(std::string_view text) { add_warning_to_list(out_.warnings, text); }
  void add(DocumentBlock block) { out_.blocks.push_back(std::move(block)); }

  // A definition list's term holds its text directly, as a paragraph does.
  static bool is_paragraph(std::string_view name) {
    return name == "p" || name == "subtitle" || name == "disp-quote" || name == "term";
  }

  Status start(std::string_view name, const xml::XmlTag& tag) {
    if (is_paragraph(name)) {
      // Text gathered so far belongs to the block that holds this one: it is shown first.
      const bool opens = !caption_ && !label_;
      if (opens) {
        flush_paragraph();
        paragraph_ = std::string();
        ++open_paragraphs_;
      }
      // Pushed for a paragraph in a caption or label as well, so that end can pop one entry per
      // closing tag and knows whether that tag has a buffer to close.
      paragraph_opened_.push_back(opens);
    } else if (name == "sec") {
      if (sections_ < UINT64_MAX) ++sections_;
    } else if (name == "title") {
      // In a title group only article-title opens the title buffer. Outside one it is the other
      // way round: an article-title there, as in a cited reference, leaves its text to the
      // surrounding buffer.
      if (!in_title_group_) title_ = std::string();
      in_caption_title_ = caption_.has_value();
    } else if (name == "title-group") {
      in_title_group_ = true;
    } else if (name == "article-title") {
      if (in_title_group_) title_ = std::string();
    } else if (name == "label") {
      // A label's text is gathered only to keep it out of the paragraph or caption around it; end
      // discards it.
      label_ = std::string();
    } else if (name == "caption") {
      caption_ = std::string();
    } else if (name == "abstract") {
      warn("JATS abstract and article text layout is approximated");
    } else if (name == "table") {
      table_ = JatsTableState{};
    } else if (name == "tr") {
      if (table_) table_->row.clear();
    } else if (name == "td" || name == "th") {
      if (table_) {
        table_->cell.clear();
        table_->in_cell = true;
      }
    } else if (name == "graphic" || name == "inline-graphic") {
      place_graphic(tag);
    } else if (name == "preformat" && !code_ && !(table_ && table_->in_cell)) {
      // A code sample keeps its lines; the paragraph around it is shown before and goes on
      // after it.
      code_resumes_paragraph_ = flush_paragraph();
      code_ = std::string();
    }
    return {};
  }

  Status end(std::string_view name) {
    if (is_paragraph(name)) {
      const bool opened = !paragraph_opened_.empty() && paragraph_opened_.back();
      if (!paragraph_opened_.empty()) paragraph_opened_.pop_back();
      if (!opened) return {};
      // When a quote holds a paragraph, the inner closing tag brings the count from 2 to 1 and
      // starts a fresh buffer for the quote; the outer tag brings it to 0 and leaves none open.
      LQ_TRY(close_paragraph());
      // The text after a nested paragraph goes on in the enclosing one.
      if (open_paragraphs_ > 0 && --open_paragraphs_ > 0) paragraph_ = std::string();
      return {};
    }
    if (name == "preformat") {
      close_code();
    } else if (name == "sec") {
      if (sections_ > 0) --sections_;
    } else if (name == "title" || name == "article-title") {
      close_title(name == "article-title" ? 1 : title_level());
      in_caption_title_ = false;
    } else if (name == "title-group") {
      in_title_group_ = false;
    } else if (name == "label") {
      label_.reset();
    } else if (name == "caption") {
      std::optional<std::string> caption = std::move(caption_);
      // Moving from an optional leaves it engaged, so without the reset later text would still go
      // to the caption.
      caption_.reset();
      if (caption) {
        std::string text = collapse_whitespace(*caption);
        if (!text.empty()) add(DocumentBlock{DocumentBlock::Paragraph{"Figure: " + text}});
      }
    } else if (name == "table") {
      if (table_) {
        std::optional<DocumentBlock> block = finish_jats_table(std::move(*table_));
        table_.reset();
        if (block) add(std::move(*block));
      }
    } else if (name == "tr") {
      if (table_ && !table_->row.empty()) {
        table_->rows.push_back(std::move(table_->row));
        table_->row.clear();
      }
    } else if (name == "td" || name == "th") {
      if (table_) {
        table_->row.push_back(collapse_whitespace(table_->cell));
        table_->cell.clear();
        table_->in_cell = false;
        if (table_->row.size() > kMaxJatsRowCells) return ConvertError::limit("JATS table cell limit exceeded");
      }
    }
    return {};
  }

  Status empty(const xml::XmlTag& tag) {
    const std::string_view name = tag.local_name();
    if (name == "graphic" || name == "inline-graphic") {
      place_graphic(tag);
    } else if (name == "hr" || name == "break") {
      // The rule splits the paragraph around it: the text before is added first, then the rule,
      // and a new buffer takes the text after. Without an open paragraph none is started, or stray
      // text would become a block.
      const bool open = flush_paragraph();
      add(DocumentBlock{DocumentBlock::Rule{}});
      if (open) paragraph_ = std::string();
    }
    return {};
  }

  // A caption's title sits one level below its section's heading.
  std::uint8_t title_level() const {
    // Section depths 0 and 1 both give level 1, and level 6 is the deepest. A caption title in a
    // section at depth 2 gets 3, and one at depth 6 stays at 6.
    const std::uint64_t section = sections_ == 0 ? 1 : sections_;
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(section + (in_caption_title_ ? 1 : 0), 6));
  }

  void close_title(std::uint8_t level) {
    std::optional<std::string> title = std::move(title_);
    title_.reset();
    if (!title) return;
    std::string text = collapse_whitespace(*title);
    if (!text.empty()) add(DocumentBlock{DocumentBlock::Heading{std::move(text), level}});
  }

  Status close_paragraph() {
    std::optional<std::string> paragraph = std::move(paragraph_);
    paragraph_.reset();
    if (!paragraph) return {};
    const std::size_t size = add_text_block(out_.blocks, *paragraph);
    // The sum is pinned at the maximum when it would wrap, so an overflow still fails the limit
    // test below.
    rendered_ = rendered_ + size < rendered_ ? UINT64_MAX : rendered_ + size;
    if (rendered_ > kMaxJatsText) return ConvertError::limit("JATS rendered text exceeds 67108864 bytes");
    return {};
  }

  // Before a rule or a placed graphic: the text so far becomes its own paragraph, and the
  // caller goes on with the rest as a new one. Answers whether a paragraph was open.
  bool flush_paragraph() {
    // The text has to be added before the caller adds its own block, or the two would swap places
    // on the page. An open but empty paragraph still answers true, so the text after the break is
    // not lost.
    std::optional<std::string> paragraph = std::move(paragraph_);
    paragraph_.reset();
    if (!paragraph) return false;
    add_text_block(out_.blocks, *paragraph);
    return true;
  }

  // The code sample's lines as written, without the blank lines around them.
  void close_code() {
    std::optional<std::string> code = std::move(code_);
    code_.reset();
    if (!code) return;
    const std::size_t first = code->find_first_not_of(" \t\r\n");
    if (first != std::string::npos) {
      // The start moves back to the beginning of the first non-blank line to keep its indentation.
      // For "\n  int x;\n" the first such character is at 3 and the line break at 0, so the sample
      // starts at 1 and reads "  int x;".
      const std::size_t line_start = code->rfind('\n', first);
      const std::size_t begin = line_start == std::string::npos ? 0 : line_start + 1;
      const std::size_t last = code->find_last_not_of(" \t\r\n");
      add(DocumentBlock{DocumentBlock::CodeBlock{code->substr(begin, last + 1 - begin)}});
    }
    // Runs even when the sample was blank, so the paragraph that the preformat interrupted goes
    // on.
    if (code_resumes_paragraph_) paragraph_ = std::string();
    code_resumes_paragraph_ = false;
  }

  // A reference without an image gives a warning and leaves the open paragraph whole. The image
  // block is added at once, while a table is added at its closing tag, so a graphic in a cell
  // comes before its table.
  void place_graphic(const xml::XmlTag& tag) {
    const std::optional<std::string> href = xml::attr_local(tag, "href");
    if (!href) {
      warn("JATS graphic without xlink:href was omitted");
      return;
    }
    const auto found = images_.find(*href);
    if (found == images_.end()) {
      warn("JATS graphic was omitted because it was not a validated local PNG/JPEG resource");
      return;
    }
    const bool open = flush_paragraph();
    add(DocumentBlock{image_block(found->second, "JATS graphic")});
    if (open) paragraph_ = std::string();
  }

  // The order of the tests is the rule for nested elements: a cell wins over everything, code over
  // titles, a title over the label and caption around it, and a paragraph comes last. Text in a
  // caption's title therefore goes to the heading and not also to the caption.
  void append_jats_text(std::string_view piece) {
    if (table_ && table_->in_cell) {
      table_->cell.append(piece);
    } else if (code_) {
      code_->append(piece);
    } else if (title_) {
      title_->append(piece);
    } else if (label_) {
      label_->append(piece);
    } else if (caption_) {
      caption_->append(piece);
    } else if (paragraph_) {
      paragraph_->append(piece);
    }
  }

  const ImageMap& images_;
  std::size_t depth_ = 0;
  std::optional<std::string> title_, label_, caption_, paragraph_;
  std::optional<std::string> code_;      // the open preformat's text, as written
  bool code_resumes_paragraph_ = false;  // a paragraph was open when the preformat began
  std::uint64_t open_paragraphs_ = 0;
  std::vector<bool> paragraph_opened_;  // per open paragraph element: whether it took the buffer
  std::optional<JatsTableState> table_;
  std::uint64_t sections_ = 0;
  bool in_title_group_ = false;
  bool in_caption_title_ = false;
  std::uint64_t rendered_ = 0;
  MarkdownBlocks out_;
};

}  // namespace

Result<MarkdownBlocks> walk_jats_article(std::string_view text, const ImageMap& images, std::uint64_t event_limit) {
  return JatsWalkState(images).run(text, event_limit);
}

// The lower-cased head opens an article and names the tag suite, its publisher's host or
// one of the article's metadata elements.
bool sniff_jats(std::span<const std::uint8_t> head) {
  const std::string text = head_lower_text(head);
  // HTML pages can hold an article element too, so the tag alone is not enough and one of the
  // names below must also occur.
  if (!contains(text, "<article")) return false;
  return contains(text, "jats") || contains(text, "www.niso.org") || contains(text, "journal-meta") ||
         contains(text, "article-meta");
}

ConvertResult convert_jats(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kMaxJatsBytes);
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes, read_input_bounded(input_path, cap, "JATS input"));
  std::string_view text = input_text(bytes);
  // A document in UTF-16 or a declared single-byte encoding is read as its UTF-8 text.
  LQ_ASSIGN_OR_RETURN(const std::optional<std::string> as_utf8, xml::xml_document_as_utf8(text));
  // The text is a view into the bytes or into the converted string, so both must live until the
  // walk is over.
  if (as_utf8) text = *as_utf8;
  if (std::optional<std::string> fault = utf8_error_text(text)) {
    return ConvertError::invalid("JATS input is not UTF-8: " + *fault);
  }
  LQ_ASSIGN_OR_RETURN(const Path base_dir, canonical_input_dir(input_path));
  LQ_ASSIGN_OR_RETURN(const JatsGraphics graphics, collect_jats_graphics(text, options.max_xml_events));
  LQ_ASSIGN_OR_RETURN(LocalImages images, embed_local_image(base_dir, graphics.refs, graphics.more));
  LQ_ASSIGN_OR_RETURN(MarkdownBlocks walked, walk_jats_article(text, images.images, options.max_xml_events));
  Warnings warnings = std::move(images.warnings);
  for (std::string& w : walked.warnings) warnings.push_back(std::move(w));
  if (walked.blocks.empty()) return ConvertError::invalid("JATS article contains no renderable content");
  FormatNotice notice(sink, std::nullopt, std::nullopt, LabelRule::WhenTitleEmpty, std::nullopt, warnings);
  LQ_TRY(render_document_blocks(std::move(walked.blocks), notice, options));
  return warnings;
}

}  // namespace lq
