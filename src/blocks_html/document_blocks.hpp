// The block-document API. Document converters read their input into a flat list of
// DocumentBlocks and hand it to render_document_blocks, which lays the blocks out top to
// bottom on pages of the given geometry (A4, 595 x 842 points with 54-point margins, unless
// the document says otherwise) and emits each finished page into the caller's sink. Text is measured by estimate (two
// character classes, no fonts), or, in rich text that asks for it, at the advance widths of
// the standard faces.
//
// The same header offers the HTML reader (html_to_blocks and its scans), the embedding of
// local PNG and JPEG files as data URIs, and the image-header probe, which the mail, e-book
// and office readers share.
//
// Ownership: blocks, runs and results are plain owned values. Nothing here keeps state
// between calls; every function may run on any thread. Failures are ConvertError values.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/image_mime.hpp"
#include "core/conversion_budget.hpp"
#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page.hpp"
#include "core/page_sink.hpp"
#include "fonts/face_advance.hpp"
#include "table/table.hpp"

namespace lq {

struct MathNode;

// ---- text measuring ----------------------------------------------------------------

// One run of rich text. Unset fields take the block's defaults when drawn.
struct StyledRun {
  std::optional<double> font_size;
  std::optional<std::string> font_family;
  std::optional<std::string> fill;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::string text;
  // Points the run's baseline is raised (negative: lowered), as a script's is.
  std::optional<double> baseline_shift;
};

// CJK wide characters: measured kWideCharFactor narrow advances and breakable anywhere.
inline constexpr double kWideCharFactor = 1.8;
bool is_wide_char(char32_t c);
// The fifteen closing punctuation marks that never begin a line.
bool is_closing_punctuation(char32_t c);

// The widths a text is measured at. Plain type counts every narrow character one `advance`
// wide and a wide one kWideCharFactor advances. Bold type (a `bold_size` above 0, its font
// size) is measured character by character at its bold width from the shared estimate
// (estimate_bold_char_advance), since bold glyphs run wider than one plain advance and a bold
// header measured at plain widths overruns its cell; `advance` then stands only for the
// character counts that size a column.
struct TextWidths {
  // Plain type: a width in a text measure is one advance per narrow character.
  TextWidths(double plain_advance) : advance(plain_advance) {}  // NOLINT(google-explicit-constructor)
  TextWidths(double plain_advance, double bold_font_size) : advance(plain_advance), bold_size(bold_font_size) {}

  bool is_bold() const { return bold_size > 0; }
  double of(char32_t c) const;
  // The widths of the same type at `scale` of its size.
  TextWidths scaled(double scale) const { return {advance * scale, bold_size * scale}; }

  double advance;
  double bold_size = 0;
};

// Breaks plain text into lines no wider than `max_width`; `advance` is the width of one
// narrow character. Newlines always break; words are never split. Never empty.
std::vector<std::string> wrap_text(std::string_view text, double max_width, double advance);

// wrap_text, except that a word wider than `max_width` is broken over as many lines as it
// needs: after its hyphens and slashes (with `underscores`, its underscores too) first, and
// between characters only where a piece without them is still too wide (then `*cut_word` is set). No line is wider than
// `max_width` unless it is one character.
std::vector<std::string> wrap_text_breaking_words(std::string_view text, double max_width, const TextWidths& widths,
                                                  bool* cut_word = nullptr, bool underscores = false);

// The lines of wrap_text one at a time, each made when it is asked for: a caller that lays
// lines out as they come holds one line, not the whole text broken up. Keeps a view of
// `text`, which must outlive it. Scratch is independent of the text's length.
//
// With an `owner` (the string that `text` views, which the caller gives up), a line that is
// the whole text is moved out of it instead of being copied; the owner is then left in a
// valid but unspecified state. An owner that does not hold exactly `text` is ignored.
class LineWrapper {
 public:
  LineWrapper(std::string_view text, double max_width, const TextWidths& widths, std::string* owner = nullptr);

  // The next line; nothing once every line was returned.
  std::optional<std::string> next();
  // The same lines as next(), each a view valid until the next call: of the text where the
  // line is a slice of it, else of the wrapper's own buffer. Nothing is allocated for a line
  // that is a slice.
  std::optional<std::string_view> next_view();

  // Keeps a run of spaces (U+0020 only) between two words on one line as written, each
  // measured as a space; a line still breaks at the run, which then is dropped.
  void keep_spaces(bool keep) { keep_spaces_ = keep; }

 private:
  // A token's bytes [begin, end) in the current piece and its width.
  struct Token {
    std::size_t begin = 0;
    std::size_t end = 0;
    double width = 0;
    bool first_wide = false;
    bool last_wide = false;
  };

  // Widths of words of up to this many narrow characters are looked up; longer ones are
  // summed on from the last sum.
  static constexpr std::size_t kNarrowSums = 1024;
  static constexpr std::size_t kMaxNarrowSumSets = 16;
  static const double* narrow_sums(double advance);
  double narrow_width(std::size_t chars) const;

  bool fits_whole() const;
  bool next_piece();
  bool next_token(Token& tok);
  void start_line(const Token& tok);
  void append_token(const Token& tok, std::size_t spaces);
  std::string_view take_line();

  std::string_view text_;
  double max_width_;
  TextWidths widths_;
  double advance_;
  double space_width_;
  std::string* owner_;
  std::size_t next_piece_ = 0;  // where the piece after the current one begins
  std::string_view piece_;      // the current line of the text
  std::size_t pos_ = 0;         // the scan position in `piece_`
  bool in_piece_ = false;
  bool any_line_ = false;
  // The open line: a slice [line_begin_, line_end_) of the piece while `verbatim_`, else
  // the text in `line_`.
  bool line_open_ = false;
  bool verbatim_ = true;
  std::size_t line_begin_ = 0;
  std::size_t line_end_ = 0;
  std::string line_;
  std::string out_;  // the last line returned that is not a slice of the text
  double width_ = 0;
  std::size_t last_end_ = 0;  // where the line's last token ends in the piece
  bool keep_spaces_ = false;
  // The thread's sums of `advance_` (see narrow_sums), or null; looked up when the text is
  // first scanned.
  const double* sums_ = nullptr;
  bool sums_found_ = false;
};

// The text unchanged when it fits `max_width`, else its longest prefix that fits together
// with a trailing "…" (which may stand alone).
std::string fit_text(std::string_view text, double max_width, const TextWidths& widths);

// Whether two runs have the same style (every field but `text`); a NaN size equals nothing.
bool same_style(const StyledRun& a, const StyledRun& b);

// The width of one character drawn in the style of `style`: the size (or `default_size`),
// clamped to 1..512, times 0.99 for wide and 0.55 for narrow characters, times 1.05 when
// `bold` is set to true.
double styled_advance(char32_t c, const StyledRun& style, double default_size);

// Appends `text` in the style of `style`, extending the last run when its style is equal.
void append_styled_text(std::vector<StyledRun>& runs, std::string_view text, const StyledRun& style);

// How styled runs are measured: by the estimate of styled_advance, or (`faces`) by the
// advance widths of the standard face standing for each run's family (metric_face_of; a run
// without a family is drawn sans-serif), in its weight and slant, a run without a weight
// taking `default_bold`.
struct RunMeasure {
  bool faces = false;
  bool default_bold = false;
};

// Breaks styled text into lines of styled runs. Call push_run for every run in order, then
// finish_lines once.
class RichLineBuilder {
 public:
  RichLineBuilder(double max_width, double default_size, RunMeasure measure = {})
      : max_width_(max_width), default_size_(default_size), measure_(measure) {}

  void push_run(const StyledRun& run);
  std::vector<std::vector<StyledRun>> finish_lines();
  // The first `count` lines are broken at `width` instead (the room beside a picture).
  void narrow_first_lines(std::size_t count, double width) {
    narrow_lines_ = count;
    narrow_width_ = width;
  }

 private:
  void push_word_char(std::string_view bytes, char32_t c, const StyledRun& style);
  void flush_word();
  void finish_line();
  double measure(const StyledRun& run) const;
  double advance(char32_t c, const StyledRun& style) const;
  double line_max() const { return lines_.size() < narrow_lines_ ? narrow_width_ : max_width_; }

  std::vector<std::vector<StyledRun>> lines_;
  std::vector<StyledRun> line_;
  double line_width_ = 0;
  std::vector<StyledRun> word_;
  double word_width_ = 0;
  std::optional<StyledRun> pending_space_;
  double max_width_;
  double default_size_;
  RunMeasure measure_;
  std::size_t narrow_lines_ = 0;
  double narrow_width_ = 0;
  // The face of the last style measured by face widths, kept since runs and words measure
  // character by character in one style.
  mutable std::optional<std::string> face_family_;
  mutable bool face_bold_ = false;
  mutable bool face_italic_ = false;
  mutable fonts::MetricFace face_ = fonts::MetricFace::sans;
};

// ---- blocks and the renderer -------------------------------------------------------

struct RichTextKind {
  struct Heading {
    std::uint8_t level = 1;
  };
  struct Paragraph {};
  struct ListItem {
    std::string marker;
  };
  std::variant<Paragraph, Heading, ListItem> v;
};

// A picture's data URI, held once however many blocks show it: copies share the bytes, so a
// document naming one picture a thousand times holds it once until it is drawn.
class SharedText {
 public:
  SharedText() : text_(empty_text()) {}
  SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string(text)) {}                                // NOLINT
  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }  // NOLINT
  std::size_t size() const { return text_->size(); }
  bool empty() const { return text_->empty(); }
  bool starts_with(std::string_view prefix) const { return text_->starts_with(prefix); }
  friend bool operator==(const SharedText& a, const SharedText& b) { return *a.text_ == *b.text_; }

 private:
  static const std::shared_ptr<const std::string>& empty_text() {
    static const std::shared_ptr<const std::string> kEmpty = std::make_shared<const std::string>();
    return kEmpty;
  }
  std::shared_ptr<const std::string> text_;
};

// Where a picture that text flows round stands and which side of it the text takes. The
// picture's left edge is `x` points right of the text area's left edge and its top `y`
// points below the place the block comes in the flow; the picture is kept in the text area.
// The text after it fills the room beside it (of the side `flow` names: the wider one, only
// its left or only its right) until it has passed the picture's bottom; a side narrower than
// an inch takes no text. With `through` the text runs over the picture as if it were not
// there.
struct ImageFloat {
  enum class Flow : std::uint8_t { wider, left, right, through };
  // `at_x` as above; `centre` puts the picture in the middle of the text area.
  enum class Place : std::uint8_t { at_x, centre };
  double x = 0;
  double y = 0;
  Flow flow = Flow::wider;
  Place place = Place::at_x;
};

// How an office table draws its cells when its document styles them: every cell's borders,
// padding, background and type, and the columns' widths. Cells name their look by its index
// in `looks` (one look serves the many cells of one style); a cell past the lists, or an
// index past `looks`, takes the first look.
struct CellBorder {
  double width = 0;  // points; 0 for no line
  std::string color = "#000000";
};
struct CellLook {
  std::array<CellBorder, 4> borders{};  // top, right, bottom, left
  std::array<double, 4> padding{};      // points, in the same order
  std::optional<std::string> background;
  StyledRun type;  // the family, size, weight, slant and colour of the cell's text (its text unused)
};
// A picture a cell holds, drawn at the top of the cell above its text, in the size the
// document gives (made smaller to fit the column), else its pixel size.
struct CellPicture {
  std::size_t row = 0;  // 0: the header row; r + 1: data row r
  std::size_t column = 0;
  SharedText href;  // a data URI
  std::string alt;
  std::uint32_t width = 0;  // pixels
  std::uint32_t height = 0;
  double shown_width = 0;  // points; 0 for the pixel size
  double shown_height = 0;
  std::uint16_t orientation = 1;
};
// A cell that spans columns: it takes the width of the columns it spans, and the cells it
// covers (the next `columns - 1` of its row) are not drawn.
struct CellSpan {
  std::size_t row = 0;  // 0: the header row; r + 1: data row r
  std::size_t column = 0;
  std::size_t columns = 1;
};
struct TableLook;
// A table a cell holds, drawn in its cell as a table of its own (its columns of the widths
// its look gives, made narrower to fit the cell, its cells in their looks) where it stands in
// the cell's text, below the text before it and the cell's pictures; the cell is as tall as
// it needs. The tables of a cell that would not fit on one page together stand in the cell
// as lines of its text instead, a row a line, its cells apart by a bar.
struct CellTable {
  std::size_t row = 0;  // 0: the header row; r + 1: data row r
  std::size_t column = 0;
  std::size_t text_at = 0;  // bytes of the cell's text before it
  ::lq::Table table;
  std::shared_ptr<const TableLook> look;  // never null
};
struct TableLook {
  std::vector<CellLook> looks;
  std::vector<std::uint32_t> header;
  std::vector<std::vector<std::uint32_t>> rows;
  // Points; when there are fewer widths than columns, the columns share the text width evenly.
  std::vector<double> column_widths;
  // In the order of their rows and columns.
  std::vector<CellPicture> pictures;
  std::vector<CellTable> tables;
  std::vector<CellSpan> spans;
};

struct DocumentBlock {
  struct Heading {
    std::string text;
    std::uint8_t level = 1;
  };
  struct Paragraph {
    std::string text;
    // Runs of spaces between words stay as written where the line does not break (a data
    // value shows its own characters); otherwise white space between words is one space.
    bool keep_spaces = false;
  };
  // `marker` is complete text: the renderer puts nothing between it and `text`.
  struct ListItem {
    std::string marker;
    std::string text;
  };
  struct RichText {
    std::vector<StyledRun> runs;
    RichTextKind kind;
    // The lines are broken at the advance widths of the runs' faces (RunMeasure::faces), for
    // documents whose fonts are real faces that an office suite sets at their own widths.
    bool face_widths = false;
    // The space above and below the block in points; unset, the kind's own (none for a
    // paragraph or list item set at face widths). Lines set at face widths stand at the
    // faces' line spacing, 1.15 times their size.
    std::optional<double> space_before = std::nullopt;
    std::optional<double> space_after = std::nullopt;
    // The distance from one line's baseline to the next in points, for documents that step
    // lines as their faces set them (a face's line height times its size); unset, the pitch
    // above or the kind's.
    std::optional<double> line_pitch = std::nullopt;
  };
  struct CodeBlock {
    std::string text;
  };
  // `href` is copied to the image node unchanged (a data URI); width and height in pixels.
  struct Image {
    SharedText href;
    std::string alt;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The size the document shows the picture at, in points; 0 for the pixel size (drawn at
    // most 360 points tall). Either way it is made smaller to fit the text area.
    double shown_width = 0;
    double shown_height = 0;
    // A picture that text flows round instead of a centred block of its own.
    std::optional<ImageFloat> float_at = std::nullopt;
    // The Exif orientation (1 to 8) of the picture as `href` stores it; width and height are
    // the size it shows at, turned. The image node turns it with its transform.
    std::uint16_t orientation = 1;
  };
  struct Table {
    ::lq::Table table;
    // Cell texts always wrap onto as many lines as they need (a line feed always breaks)
    // and rows grow with them; otherwise they do only when some text does not fit one line
    // of its column. When the columns do not fit side by side at their longest words, nor
    // at the parts of them between hyphens and slashes (and, in headers, underscores) in type shrunk to a
    // floor, they are spread evenly over bands that do, the first column repeated in each:
    // the rows go on in blocks of a page, and the bands of one block come on consecutive
    // pages, so that a row's parts sit side by side.
    bool wrap_cells = false;
    // The cells drawn as the document styles them (their borders, padding, background and
    // type, in columns of the given widths) instead of the generic grid; the rows, as tall
    // as their wrapped texts, go on over pages. Never null when set.
    std::shared_ptr<const TableLook> look = nullptr;
  };
  struct PageBreak {};
  struct Rule {};
  // A drawing the document holds as markup of its own (an inline SVG), read by the SVG
  // reader: its nodes and the clip paths they name, in its own space of page.width by
  // page.height units, drawn in place as a picture is (a unit a point, made smaller to fit
  // the text area and clipped to its own box), its texts kept as text.
  // A root whose width is a percentage is that share of the text area wide instead (made
  // larger or smaller, its height following), as a browser sizes it in its containing block.
  struct Drawing {
    std::shared_ptr<const Page> page;  // never null
    double width_share = 0;            // in (0, 1]; 0: none
    // A root of no size but a viewBox stands at the height of a line of text instead, its
    // width following (an icon in the text).
    bool line_height = false;
  };
  // A display formula, drawn by the TeX math layout centred on a block of its own (made
  // smaller, never larger, when it is wider than the text or taller than a page).
  struct Math {
    std::shared_ptr<const MathNode> formula;  // never null
  };

  std::variant<Heading, Paragraph, ListItem, RichText, CodeBlock, Image, Table, PageBreak, Rule, Math, Drawing> v;
  // The block quotes the block stands in: each indents it and draws a bar beside it, and its
  // text's role is prefixed "quote-".
  std::uint8_t quote_depth = 0;
};

// The size of the pages and the margins around their text area, in points.
struct PageGeometry {
  double width = 595;
  double height = 842;
  double left = 54;
  double top = 54;
  double right = 54;
  double bottom = 54;

  double content_width() const { return width - left - right; }
  double content_bottom() const { return height - bottom; }
};

// Pages up to this size (200 inches a side) with text areas of at least this width and
// height (half an inch) are laid out as given; a geometry outside them is replaced by A4.
inline constexpr double kMaxPageSide = 14400;
inline constexpr double kMinTextArea = 36;
// The geometry when it is a sane page, else the A4 default.
PageGeometry checked_page_geometry(const PageGeometry& geometry);

// Text drawn on every page in its margins, as an office document's headers and footers
// are: paragraphs of styled runs above the text area and below it. In the runs' texts
// `page_number_mark` stands for the number of the page drawn and `page_count_mark` for the
// number of pages (either mark empty: none); a count makes the renderer lay the document out
// twice, the first time only to count its pages.
struct PageFurniture {
  std::vector<std::vector<StyledRun>> header;
  std::vector<std::vector<StyledRun>> footer;
  std::string page_number_mark;
  std::string page_count_mark;
  bool face_widths = false;  // the lines are measured as RichText's face_widths says

  bool empty() const { return header.empty() && footer.empty(); }
};

// Lays the blocks out and emits every page into `sink` as soon as it is full; only
// options.max_pages is read. With `furniture`, every page emitted shows it (and an empty
// list gives one page of it). Fails with InvalidInput "HTML contains no renderable content"
// for an empty list, LimitExceeded when the pages would pass max_pages, or the sink's error.
// Pages already emitted stay emitted. A last page holding only its background is dropped.
Status render_document_blocks(const std::vector<DocumentBlock>& blocks, PageSink& sink, const ConvertOptions& options,
                              const PageGeometry& geometry = {}, const PageFurniture* furniture = nullptr);
// The same pages from blocks the caller gives up: each block is released as soon as it is
// laid out, and a heading or paragraph text that makes a single line moves into its node
// instead of being copied.
Status render_document_blocks(std::vector<DocumentBlock>&& blocks, PageSink& sink, const ConvertOptions& options,
                              const PageGeometry& geometry = {}, const PageFurniture* furniture = nullptr);

// The data listings (a heading and one paragraph a value or element) are rendered so that
// a listing too long for max_pages is refused at once, by its paragraphs alone, and one that
// still runs past max_pages while laid out is refused the same way: LimitExceeded "{what}
// needs more than {max_pages} pages (max_pages); raise max_pages to read more", `what`
// naming the format's document ("JSON document").
Status check_listing_pages(const std::vector<DocumentBlock>& blocks, const ConvertOptions& options,
                           std::string_view what);
// The same refusal for a listing of `paragraphs` paragraphs the caller has counted.
Status check_listing_page_count(std::uint64_t paragraphs, const ConvertOptions& options, std::string_view what);
Status render_document_listing(std::vector<DocumentBlock>&& blocks, PageSink& sink, const ConvertOptions& options,
                               std::string_view what);
// A listing laid out while its producer makes it, for listings too long to hold whole:
// each block added is laid out at once and given up, and the pages are emitted as they
// fill, the same pages render_document_blocks makes of the same blocks in a list (on the
// default page, without furniture). The producer checks the page count first, with
// check_listing_page_count, and words a pagination error with listing_pages_error.
class ListingStream {
 public:
  ListingStream(PageSink& sink, const ConvertOptions& options);
  ~ListingStream();
  ListingStream(const ListingStream&) = delete;
  ListingStream& operator=(const ListingStream&) = delete;

  Status add(DocumentBlock&& block);
  // The same as add of a Paragraph of `text`, read where it stands.
  Status add_paragraph(std::string_view text, bool keep_spaces);
  // Emits the last page; "HTML contains no renderable content" when nothing was added.
  Status finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The refusal above for a pagination error of render_document_blocks; other errors pass.
ConvertError listing_pages_error(ConvertError error, const ConvertOptions& options, std::string_view what);

// Whether the error is the layout's refusal of a page past options.max_pages. Its text names
// the layout ("HTML pagination exceeded maximum pages"); the conversion driver, which knows
// the format converted, words it again naming that format and the option.
bool is_layout_page_limit(const ConvertError& error);
// That refusal, for a reader that knows from an estimate, before anything is laid out, that
// its blocks need more pages than max_pages allows.
ConvertError layout_page_limit_error();

// The least room a row of a wrapped table (a Table block with wrap_cells) takes on the
// pages: at least `row_height` tall, every line past its first adding at least `line_step`,
// and a line of the row (all its columns, in every band) holding at most `line_chars`
// characters, the type set as small as the layout ever sets it. A reader bounds the pages
// of a large table from these before building it.
struct WrappedRowBounds {
  double row_height = 0;
  double line_step = 0;
  double line_chars = 0;
};
WrappedRowBounds wrapped_table_row_bounds(const PageGeometry& page);

// An empty page of source format "html-page" holding only its white background (A4
// unless a geometry is given).
Page new_html_page(std::uint64_t page_no, const PageGeometry& geometry = {});

// ---- local images ------------------------------------------------------------------

struct EmbeddedImage {
  SharedText data_uri;  // "data:image/png;base64,..." or "data:image/jpeg;base64,..."
  // The size the picture shows at, in pixels: a JPEG turned a quarter by its orientation
  // shows its stored height as its width.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t orientation = 1;  // the Exif orientation the page applies, 1 to 8
};

// The image block of an embedded picture: its data URI, shown size and orientation.
DocumentBlock::Image image_block(const EmbeddedImage& image, std::string alt);

struct LocalImages {
  std::unordered_map<std::string, EmbeddedImage> images;  // keyed by the reference as given
  std::vector<std::string> warnings;
};

// Running totals of one document's drawn images are the image_pixels and image_bytes (data
// URI bytes) of a ConversionBudget; both saturate.

// Embeds every reference (in document order; duplicates allowed) that names a PNG or JPEG
// file inside `base_dir`, the canonical directory of the document. `truncated` tells that
// the caller had more references than it passed. Everything left out becomes a notice; the
// only error is an I/O error on a file that was examined but could not be read.
Result<LocalImages> embed_local_image(const Path& base_dir, const std::vector<std::string>& references, bool truncated);

// True when an image of that size and data-URI length fits the document totals (which are
// then raised); false with a notice otherwise (the totals stay).
bool charge_image_budget(std::uint32_t width, std::uint32_t height, std::uint64_t data_uri_length,
                         ConversionBudget& budget, std::vector<std::string>& warnings);
bool charge_embedded_image(const EmbeddedImage& image, ConversionBudget& budget, std::vector<std::string>& warnings);

// ---- the HTML reader ---------------------------------------------------------------

struct HtmlBlocks {
  std::vector<DocumentBlock> blocks;
  std::vector<std::string> warnings;  // duplicate-free, in the order first raised
  std::unordered_set<std::string> used_image_keys;
};

struct ImageSourceScan {
  std::vector<std::string> sources;  // as written, in document order, duplicates kept
  bool truncated = false;
  // The hrefs of the style sheets the document links to (`<link rel="stylesheet">`, not an
  // alternate one), as written, in document order, each once, at most kMaxLinkedStyleSheets.
  std::vector<std::string> style_sheets;
};

// The style sheets a document links to that its own container holds (a file beside it, a
// part of its package or archive; nothing is fetched), keyed by the href as written, as
// images are. Their rules are read, as the page's style elements are, for the drawings
// they hide.
using LinkedStyleSheets = std::unordered_map<std::string, SharedText>;
inline constexpr std::size_t kMaxLinkedStyleSheets = 64;
inline constexpr std::uint64_t kMaxLinkedStyleSheetBytes = std::uint64_t{1} << 20;

struct LocalStyleSheets {
  LinkedStyleSheets sheets;
  std::vector<std::string> warnings;
};

// Reads the style sheets `references` name that are files inside `base_dir` (the canonical
// folder of the document), as embed_local_image finds and opens its files; the others are
// passed over. A sheet past kMaxLinkedStyleSheetBytes is left out with a notice; the only
// error is an I/O error on a file that was examined but could not be read.
Result<LocalStyleSheets> read_local_style_sheets(const Path& base_dir, const std::vector<std::string>& references);

// Reads a safe structural subset of HTML (`text`: UTF-8 as read, not yet normalised) into
// blocks. Images are drawn only from `images` (reference -> embedded image); nothing is read
// from files or fetched. `max_events` bounds the tokenizer events, `max_bytes` the text and
// each normalised copy. With `charge_images` every drawn image counts against a budget of
// this call. A source missing from `images` is resolved against `base_url`, when one is
// given, and looked up once more (nothing is fetched). Malformed HTML is refused.
// The rules of the `style_sheets` the document links to count, as its style elements do.
Result<HtmlBlocks> html_to_blocks(std::string_view text, std::uint64_t max_events, std::uint64_t max_bytes,
                                  const std::unordered_map<std::string, EmbeddedImage>& images, bool charge_images,
                                  const std::optional<std::string>& base_url,
                                  const LinkedStyleSheets& style_sheets = {});

// HTML bytes as UTF-8 text, in the character set a browser would use: a UTF-8 or UTF-16
// byte-order mark, then (with `xml_declaration`, for XHTML) the encoding of a leading XML
// declaration, then the charset a <meta charset> or http-equiv Content-Type declaration in
// the first 1024 bytes names, then UTF-8, and Windows-1252 for bytes that are not UTF-8.
// `notice` says when bytes were replaced or the fallback was taken. A reader whose transport
// names a charset (a MIME part's Content-Type) decodes by that instead.
namespace html {
struct DecodedHtml {
  std::string text;
  std::optional<std::string> notice;
};
DecodedHtml decode_html_bytes(std::string_view bytes, bool xml_declaration = false);
}  // namespace html

// The `img` sources of an already normalised document, at most `max_sources` of them.
Result<ImageSourceScan> scan_html_image_sources(std::string_view normalized_text, std::uint64_t max_events,
                                                std::uint64_t max_sources);

// The `img` sources of a document (not yet normalised) as html_to_blocks reads it: the
// normalised text is scanned, and a document that the tokenizer refuses is read again as tag
// soup (repair_html), each copy bounded by `max_bytes` (LimitExceeded past it).
Result<ImageSourceScan> find_html_image_sources(std::string_view text, std::uint64_t max_events,
                                                std::uint64_t max_bytes, std::uint64_t max_sources);

// The first usable `base` href of the document head, or nothing.
Result<std::optional<std::string>> find_html_base_href(std::string_view text, std::uint64_t max_events);

// html_to_blocks for the HTML outputs of notebook cells: no images, warnings dropped.
Result<std::vector<DocumentBlock>> notebook_html_to_blocks(std::string_view text, std::uint64_t max_events);

// A table of a word-processing document read row by row (RTF, Word 97): each cell's text
// and which of its sides have a line (bit 0 top, 1 right, 2 bottom, 3 left), the columns'
// widths in points (the first row's), and the type and side padding of its text. The first
// row stands as the table's header row, drawn as the others are.
struct OfficeTableRows {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::vector<std::uint8_t>> sides;
  std::vector<double> column_widths;
  StyledRun type;
  double padding = 5.4;
  // The room above and below a cell's text: its padding and its paragraphs' spacing.
  double padding_top = 0;
  double padding_bottom = 0;
  double border_width = 0.5;
};

// The styled table block of such a table: cells in their columns, rows under each other,
// lines where the cells have them. `table.rows` must not be empty.
DocumentBlock office_table_block(OfficeTableRows table);

}  // namespace lq
