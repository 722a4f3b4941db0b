// Private helpers of the block-document family: the layout state shared by the block
// layouts (page, cursor, paging, node ids and node builders), the table and rich-text block
// layouts, and the HTML tokenizer and text helpers of the reader.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "blocks_html/document_blocks.hpp"
#include "blocks_html/inline_svg_defs.hpp"
#include "core/error.hpp"
#include "core/page.hpp"
#include "core/page_sink.hpp"
#include "svg/reader/svg_sheet.hpp"
#include "xml/xml_attributes.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_tree.hpp"

namespace lq::html {

inline constexpr std::string_view kSansSerif = "sans-serif";
inline constexpr std::string_view kMonospace = "monospace";
inline constexpr std::string_view kHeadingColor = "#0f172a";
inline constexpr std::string_view kBodyColor = "#334155";

// "M x,y h w v h h -w Z" and "M x,y h w", every number with exactly two decimals.
std::string rect_path(double x, double y, double width, double height);
std::string hline_path(double x, double y, double width);

struct TextStyle {
  std::string_view family;
  double size = 0;
  std::string_view color;
  bool bold = false;
};

// A text run of the style: solid fill of opacity 1, upright, no shift or glyph offsets.
TextRun styled_text_run(std::string text, const TextStyle& style);

// The layout state of one render call: the page geometry, the current page, its number and
// the top of the next line box. Node ids are "{prefix}_{page}_{index}", the index being the node count of the
// page when the node is added (the background is node 0).
class BlockLayout {
 public:
  BlockLayout(PageSink& sink, std::uint64_t max_pages, const PageGeometry& geometry);
  // Every page emitted from now shows `furniture` (which must outlive the layout), its count
  // mark standing for `page_count`.
  void set_furniture(const PageFurniture* furniture, std::uint64_t page_count) {
    furniture_ = furniture;
    page_count_ = page_count;
  }

  const PageGeometry& geometry() const { return geometry_; }
  std::uint64_t page_no() const { return page_no_; }
  std::uint64_t max_pages() const { return max_pages_; }
  double y = 0;
  // Tables laid out so far, so that a notice can name its table ("table 2").
  std::uint64_t tables = 0;
  // The picture data drawn so far in the document (its data URIs' bytes).
  std::uint64_t picture_bytes = 0;
  // The room beside a picture that text flows round, on the current page: text lines whose
  // top is above `bottom` are set from `left` and at most `width` wide.
  struct TextBeside {
    double left = 0;
    double width = 0;
    double bottom = 0;
  };
  std::optional<TextBeside> beside;
  // Moves below the picture text flows round, if any, and ends its room.
  void clear_beside() {
    if (beside) y = std::max(y, beside->bottom);
    beside.reset();
  }

  // Whether the current page holds nothing but its background.
  bool page_is_blank() const { return nodes_ <= 1; }

  // Emits the current page and starts the next at the top; the sink's error is returned.
  Status break_page();
  // Emits the current page when it holds more than its background; drops it otherwise.
  Status finish();

  void add_text(std::string_view prefix, double x, double baseline, std::vector<TextRun> runs, std::string_view role,
                TextAnchor anchor = TextAnchor::Start);
  // A text of one run of `style` (as styled_text_run makes it), anchored at its start: the
  // node of every line of a document, made over the spent node in its place, its strings and
  // run kept, where that node is a text.
  void add_text_line(std::string_view prefix, double x, double baseline, std::string text, const TextStyle& style,
                     std::string_view role);
  // The same with the text copied into the storage of the spent run, where there is one.
  void add_text_line(std::string_view prefix, double x, double baseline, std::string_view text, const TextStyle& style,
                     std::string_view role);
  // A rectangle path with a fill and a stroke of the given colour and width.
  void add_box(std::string_view prefix, double x, double top, double width, double height, std::string_view fill,
               std::string_view stroke, double stroke_width);
  void add_rule(std::string_view prefix, double x, double top, double width, std::string_view stroke,
                double stroke_width);
  // A straight line from (x1, y1) to (x2, y2), and a rectangle filled without a stroke.
  void add_line(std::string_view prefix, double x1, double y1, double x2, double y2, std::string_view stroke,
                double stroke_width);
  void add_fill(std::string_view prefix, double x, double top, double width, double height, std::string_view fill);
  void add_image(std::string_view prefix, const DocumentBlock::Image& image, double x, double top, double width,
                 double height);
  // A notice on the current page (given once per page).
  void add_notice(std::string text);
  // A node drawn elsewhere (a formula's text or stroke), given the next id.
  void add_node(std::string_view prefix, Node node);
  // A drawing's nodes as one group, its top left corner at (x, top) and scaled by `scale`,
  // clipped to its own box; their ids and those of the clip paths they name (added to the
  // page) are prefixed by the group's id, so that drawings on one page never share one.
  void add_drawing(std::string_view prefix, const Page& drawing, double x, double top, double scale);
  // Blocks laid out from now stand in `depth` block quotes (0: none): the text area's left
  // edge moves in a step a quote and the roles of their texts are prefixed "quote-".
  void set_quote_depth(std::uint8_t depth);
  // The quote bars beside a block laid out in the current quotes, from `top` (or the page's
  // top when the block began on an earlier page) down to the current position.
  void add_quote_bars(double top, std::uint64_t first_page);

 private:
  std::string next_id(std::string_view prefix) const;
  void assign_next_id(std::string& id, std::string_view prefix) const;
  // The text node at the next place (not yet counted): a spent one reset to a new node's
  // fields but its id, x, y and runs, or a new one.
  TextNode& next_text_node();
  void set_text_role(TextNode& t, std::string_view role) const;
  // The node of a line of one run of `style` at the next place, counted: its run, for the
  // caller to give its text.
  TextRun& next_line_run(std::string_view prefix, double x, double baseline, const TextStyle& style,
                         std::string_view role);
  // Starts page page_no_ with its background.
  void start_page();
  // Adds a node (a Node or one of its kinds) to the current page.
  template <class T>
  void put_node(T&& node);
  // The current page as emitted, its furniture drawn.
  Page take_page();
  // Draws the furniture on the current page, just before it is emitted.
  void draw_furniture();
  const PageFurniture* furniture_ = nullptr;
  std::uint64_t page_count_ = 0;

  PageSink& sink_;
  std::uint64_t max_pages_;
  PageGeometry geometry_;
  double base_left_ = 0;    // the left edge outside every quote
  std::string background_;  // the outline of every page's background
  std::uint8_t quote_depth_ = 0;
  std::uint64_t page_no_ = 1;
  Page page_;
  // The nodes of page_ so far: past them its node list may hold spent nodes, to be reused.
  std::size_t nodes_ = 0;
  // "_{page}_", the page's part of its node ids.
  char page_id_part_[24] = {};
  std::size_t page_id_part_size_ = 0;
};

// The lines of one header or footer paragraph as drawn on a page: its runs with the page
// marks replaced, broken at `width`.
std::vector<std::vector<StyledRun>> furniture_lines(const std::vector<StyledRun>& paragraph, const PageFurniture& f,
                                                    std::uint64_t page_no, std::uint64_t page_count, double width);
// The runs of a furniture line as text runs, in the rich-text block's paragraph style.
std::vector<TextRun> furniture_text_runs(const std::vector<StyledRun>& line);
// The height of a furniture line: its largest size times the rich-text line pitch.
double furniture_line_height(const std::vector<StyledRun>& line);

inline constexpr std::string_view kPagesExceeded = "HTML pagination exceeded maximum pages";

// The table block: rows flow down the page, the header repeats on continuation pages. A
// table whose texts all fit one line in columns shared by character count is drawn so;
// otherwise, and always with `wrap_cells`, cell texts wrap at word boundaries and the page
// limit is tested at every page the table starts, and columns that do not fit side by side
// at their longest words go on in bands of their own.
Status layout_table_block(BlockLayout& layout, const Table& table, bool wrap_cells);
// A document's picture at the given place and size, or its placeholder past the document's
// budget of picture bytes (block_renderer.cpp).
void draw_image(BlockLayout& layout, const DocumentBlock::Image& block, double x, double top, double w, double h);
// A table drawn as its document styles its cells (styled_table_block.cpp).
Status layout_styled_table(BlockLayout& layout, const Table& table, const TableLook& look);

// The display formula block.
Status layout_math_block(BlockLayout& layout, const DocumentBlock::Math& block);

// The rich-text block. Sets `drawn` to false when the block is skipped (blank runs).
Status layout_rich_text_block(BlockLayout& layout, const DocumentBlock::RichText& block, bool& drawn);

// ---- HTML normalisation and text helpers -------------------------------------------

// Closes void elements ('<br>' becomes '<br/>') and copies comments and CDATA sections
// unchanged, so that the XML pull parser accepts ordinary well-nested HTML. Fails with
// LimitExceeded when the text or its copy passes `limit` bytes, InvalidInput for an
// unterminated comment or CDATA section.
Result<std::string> normalize_html_tags(std::string_view text, std::uint64_t limit);

// Writes every '&' that does not begin "&#digits;", "&#xhex;" or "&name;" as "&amp;".
Result<std::string> escape_stray_ampersands(std::string_view text, std::uint64_t limit);

// Every named reference of HTML but the five of XML's markup characters written as the
// character references of its code points ("&rArr;" as "&#x21D2;"), so that the tag-soup
// parser, which knows only the older names, reads each as the well-formed reader does.
Result<std::string> named_references_as_numbers(std::string_view text, std::uint64_t limit);

// A document the XML pull parser refuses, parsed as a browser parses tag soup (libxml2's
// HTML parser in recovery mode, network off, no DTD or entity loading) and written back as
// well-formed XHTML of at most `limit` bytes (LimitExceeded past it). From the first element
// nested deeper than kMaxRepairedDepth on, the rest of the document is kept as text, with a
// line break for each block-level tag, in the deepest element written, and `flattened` is
// raised.
inline constexpr std::size_t kMaxRepairedDepth = 256;
inline constexpr std::string_view kFlattenedNotice =
    "HTML nesting deeper than 256 elements was flattened; the text inside it is kept";
struct RepairedHtml {
  std::string text;
  bool flattened = false;
};
Result<RepairedHtml> repair_html(std::string_view text, std::uint64_t limit);

// Whether an error of the HTML reader is a refusal of the document's syntax, which
// repair_html mends.
bool is_html_syntax_refusal(const ConvertError& error);

// Both passes in order (the intermediate copy is freed when the second is done): the text
// that html_to_blocks reads.
Result<std::string> normalize_html(std::string_view text, std::uint64_t limit);

// html_to_blocks over text that normalize_html has already produced, for a caller that
// keeps the normalised text for a scan of its own rather than normalising twice.
Result<HtmlBlocks> normalized_html_to_blocks(std::string_view normalized, std::uint64_t max_events,
                                             const std::unordered_map<std::string, EmbeddedImage>& images,
                                             bool charge_images, const std::optional<std::string>& base_url,
                                             const LinkedStyleSheets& style_sheets = {});

// Whether an element named `name` is hidden: the hidden attribute, or display none by its
// display attribute, its style or a rule of `sheet`.
bool is_hidden_element(const xml::XmlTag& tag, std::string_view name, const SvgStyleSheet& sheet);

// Whether the tag links a style sheet the page uses: rel names "stylesheet" and not
// "alternate", and href is not blank.
std::optional<std::string> linked_style_sheet(const xml::XmlTag& tag);

// The replacement of a reference name (the text between '&' and ';'): one of HTML's named
// references (case-sensitive) or a decimal or hexadecimal character reference.
std::optional<std::string> lookup_html_entity(std::string_view name);

// The text with every "&name;" that lookup_html_entity knows replaced; anything else stays.
std::string decode_text_references(std::string_view text);

// The value of the first well-formed attribute whose local name equals `name` ignoring
// ASCII case, references unescaped (or the raw value when that fails); nothing otherwise.
std::optional<std::string> html_attr_value(const xml::XmlTag& tag, std::string_view name);

// The fourteen void elements, compared byte for byte with lower-case names.
bool is_void_element(std::string_view name);

// Appends a text run: unchanged when preformatted, otherwise with white space collapsed to
// single spaces across runs (no space after a line feed).
void append_html_text(std::string& buffer, std::string_view text, bool preformatted);

// The text of `buffer` without leading and trailing Unicode white space, its storage moved
// rather than copied; `buffer` is left empty.
std::string take_trimmed(std::string& buffer);

// The image source of an `img` tag: a non-blank `src`, else the first candidate URL of
// `srcset` (second = true).
std::optional<std::pair<std::string, bool>> pick_image_source(const xml::XmlTag& tag);

// The XML pull parser over normalised HTML under an event budget. Every event counts, the
// end of input included; the (max_events + 1)-th read fails with LimitExceeded
// "{limit_prefix}{max_events} parser events" before anything is read. Parser errors are
// returned as they come (the Xml variant).
class HtmlEventReader {
 public:
  HtmlEventReader(std::string_view normalized, std::uint64_t max_events, std::string_view limit_prefix)
      : reader_(normalized), max_events_(max_events), limit_prefix_(limit_prefix) {}
  Result<xml::XmlEvent> next();

 private:
  xml::XmlReader reader_;
  std::uint64_t max_events_;
  std::uint64_t events_ = 0;
  std::string_view limit_prefix_;
};

// The text after the last ':' of a name (the whole name when it has none).
std::string_view local_name(std::string_view name);

// ---- HTML reader state ---------------------------------------------------------------

// Deeper list nesting is refused: every item's marker is indented by two spaces per level,
// so unbounded nesting would make the blocks grow with depth times items.
inline constexpr std::size_t kMaxListNesting = 64;
inline constexpr std::string_view kListNestingExceeded = "HTML list nesting exceeds 64 levels";
// A column span above 1000 counts as 1000, as HTML itself defines it.
inline constexpr std::uint64_t kMaxColumnSpan = 1000;
// Cells of all tables of one document, spans included; spans could otherwise multiply a
// small input into billions of cells.
inline constexpr std::uint64_t kMaxTableCells = 4000000;
inline constexpr std::string_view kTableCellsExceeded = "HTML tables exceed 4000000 cells";

inline constexpr std::string_view kDescriptionMarker = "  \u2022 ";
inline constexpr std::size_t kMaxImageElements = 10000;

inline constexpr std::string_view kImageLimitNotice =
    "HTML image elements exceeded the supported limit; remaining images were omitted";
inline constexpr std::string_view kSrcsetNotice =
    "HTML srcset uses its first candidate; responsive source selection is approximated";
inline constexpr std::string_view kCellImageNotice = "embedded HTML images inside table cells were reduced to alt text";
inline constexpr std::string_view kTableImageNotice = "embedded HTML images inside tables were omitted";
inline constexpr std::string_view kUnresolvedImageNotice =
    "HTML image source was omitted because it was not a validated embedded image resource";

// Inline SVG drawings of one document: at most this many are read, and together they may
// hold this many bytes of shapes and texts; past either, and after one a budget of the SVG
// reader refused, the rest are left out with the notice below.
inline constexpr std::uint64_t kMaxInlineSvgs = 1000;
inline constexpr std::uint64_t kMaxInlineSvgBytes = std::uint64_t{64} << 20;
inline constexpr std::string_view kInlineSvgLimitNotice =
    "HTML inline SVG drawings beyond the document's budget were left out";
// Before the reason the SVG input gives for refusing a drawing.
inline constexpr std::string_view kInlineSvgRefusedNotice = "an HTML inline SVG drawing was left out: ";
inline constexpr std::string_view kTableSvgNotice = "HTML inline SVG drawings inside tables were omitted";
// MathML nested deeper is read as the text of its deepest element kept.
inline constexpr std::size_t kMaxInlineMathDepth = 96;

// The text of a page's style elements read for the inline drawings they hide.
inline constexpr std::uint64_t kMaxPageCssBytes = std::uint64_t{1} << 20;

// An inline SVG or MathML element being read whole: the SVG's markup, or the MathML tree,
// so far.
struct InlineMarkup {
  enum class Kind : std::uint8_t { Svg, Math };
  Kind kind = Kind::Svg;
  std::uint64_t depth = 0;  // its elements open, itself included
  // Svg: the markup as read, references to HTML's own entities written out and the root's
  // prefix (`prefix`, "svg:" say; empty for none) dropped from the names it stands on; where
  // the root's name ends in it; which namespace declarations the root makes.
  std::string svg;
  std::string prefix;
  std::size_t root_name_end = 0;
  bool declares_svg = false;
  bool declares_xlink = false;
  double width_share = 0;  // a width written as a percentage, as a share (0: none)
  // Where the root's start tag ends in `svg` (before any declaration is added); whether the
  // root is hidden (display none by attribute, style or the page's style sheet, or the
  // hidden attribute), gives a width or height, or a viewBox.
  std::size_t root_tag_end = 0;
  bool hidden = false;
  bool sized = false;
  bool has_view_box = false;
  // Math: the open elements, the root first; the levels open below the deepest one kept.
  std::vector<xml::XmlElement> math;
  std::uint64_t flattened = 0;
  bool display_block = false;
};

// The alignment a table cell asks for; unset columns are aligned by their content.
enum class CellAlign : std::uint8_t { Unset, Left, Center, Right };

// A plain unsigned decimal number (optional '+', digits, fits in 64 bits) or nothing.
std::optional<std::uint64_t> parse_unsigned(std::optional<std::string> text);

// The event handlers of one html_to_blocks call and the blocks they build.
class HtmlReaderState {
 public:
  // `max_events` bounds the SVG reader's events for each inline drawing, as it bounds the
  // document's.
  HtmlReaderState(const std::unordered_map<std::string, EmbeddedImage>& images, bool charge_images,
                  const std::optional<std::string>& base_url, std::uint64_t max_events,
                  const LinkedStyleSheets& style_sheets)
      : images_(images),
        charge_images_(charge_images),
        base_url_(base_url),
        style_sheets_(style_sheets),
        max_events_(max_events) {}

  // Inline SVG and MathML: true when the event begins, continues or ends such an element,
  // which the reader then takes whole (the other handlers never see its events). A drawing
  // is read by the SVG input's reader under its sanitizer and budgets and stands where it was
  // written, its texts kept as text; one refused is left out with a notice. A formula is
  // written in the MathML reader's linear form, each row of a table on a line of its own.
  bool take_inline_markup(const xml::XmlEvent& event);
  Status on_start(const xml::XmlTag& tag);
  Status on_end(std::string_view name);
  void on_empty(const xml::XmlTag& tag);
  void on_text(std::string_view text);
  void on_cdata(std::string_view text);
  void on_reference(std::string_view name);
  HtmlBlocks finish();

 private:
  // What an open element is to the reader: only list items and preformatted elements are
  // ever asked for, so they are counted rather than searched; void-named start tags are
  // kept only to pair with their end tags.
  enum class OpenKind : std::uint8_t { NotListed, Other, ListItem, Pre, Phrase };

  Status start_action(std::string_view name, const xml::XmlTag& tag);
  Status end_action(std::string_view name);
  void line_break();
  // A table inside a table's cell is read as part of that cell's text: its cells are
  // separated by a space and its rows by a line break.
  bool nested_table_start(std::string_view name);
  bool nested_table_end(std::string_view name);
  void separate_cell_text(char separator);
  std::string* text_target();
  bool in_cell() const { return in_header_cell_ || in_data_cell_; }
  void flush_paragraph();
  void flush_list_item();
  void add_notice(std::string_view text);

  void begin_cell(const xml::XmlTag& tag);
  Status end_cell();
  void end_row();
  void end_table();

  void on_image(const xml::XmlTag& tag);
  const std::pair<const std::string, EmbeddedImage>* find_image(const std::string& source) const;
  // The entry of `map` a reference names: a "cid:" source by its content id, another as
  // written, else resolved against the base URL.
  template <class Map>
  const typename Map::value_type* find_reference(const Map& map, const std::string& source) const;
  // A `<link>` of a style sheet the document carries: its rules join the page's.
  void on_link(const xml::XmlTag& tag);
  void add_page_css(std::string_view css);

  void begin_inline_markup(InlineMarkup::Kind kind, const xml::XmlEvent& event);
  void add_svg_event(const xml::XmlEvent& event);
  void add_math_event(const xml::XmlEvent& event);
  void finish_svg();
  void finish_math();
  void place_drawing(Page drawing, double width_share, bool line_height);
  // Whether what is read stands in a line of text: a list item, a phrase element or text
  // on the line so far.
  bool in_text_line() const;

  const std::unordered_map<std::string, EmbeddedImage>& images_;
  bool charge_images_;
  const std::optional<std::string>& base_url_;
  const LinkedStyleSheets& style_sheets_;

  std::vector<DocumentBlock> blocks_;
  std::vector<std::string> warnings_;
  std::unordered_set<std::string> used_image_keys_;

  std::string paragraph_text_;
  std::string cell_text_;
  std::uint64_t skip_depth_ = 0;
  // Whether the skipping is a head's alone, which a start tag of the body closes.
  bool in_head_ = false;
  std::vector<OpenKind> open_;
  std::uint64_t open_list_items_ = 0;
  std::uint64_t open_pre_ = 0;
  std::uint64_t open_phrases_ = 0;  // elements of phrasing content (a, span, button ...) open
  std::vector<std::uint64_t> list_counters_;

  bool in_table_ = false;
  std::size_t nested_tables_ = 0;  // tables open inside the table being read
  bool in_header_cell_ = false;
  bool in_data_cell_ = false;
  bool row_has_header_cell_ = false;
  std::uint64_t cell_colspan_ = 1;
  CellAlign cell_alignment_ = CellAlign::Unset;
  std::vector<std::string> current_row_;
  std::vector<std::string> table_header_;
  std::vector<std::vector<std::string>> table_rows_;
  std::vector<CellAlign> column_alignments_;
  std::uint64_t table_cells_ = 0;

  std::uint64_t image_count_ = 0;
  ConversionBudget budget_;

  std::uint64_t max_events_;
  std::optional<InlineMarkup> inline_markup_;
  InlineSvgDefinitions shared_defs_;
  // The page's own style sheets (the text of its style elements and of the sheets it links
  // to that it carries), as far as they hide an inline drawing; `css_` is the text of the
  // style element being read.
  SvgStyleSheet page_sheet_;
  // The depth of open elements (open_.size()) at which the outermost hidden element open
  // stands: a drawing inside it draws nothing (a sprite in a hidden container).
  static constexpr std::size_t kNotHidden = static_cast<std::size_t>(-1);
  std::size_t hidden_from_ = kNotHidden;
  std::string css_;
  std::uint64_t page_css_bytes_ = 0;
  bool in_style_ = false;
  std::uint64_t drawings_ = 0;
  std::uint64_t drawing_bytes_ = 0;
  bool drawings_spent_ = false;
};

}  // namespace lq::html
