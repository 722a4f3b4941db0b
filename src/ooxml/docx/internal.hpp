// Private types and helpers of the DOCX converter: the property record and style table,
// numbering definitions, the document model built by the body parser, note maps, and the
// layout state shared by the layout, page-finishing and header/footer steps.
//
// Ownership: everything here is owned by one conversion call. The document model owns its
// blocks; picture data URIs are shared between the pictures that name one package part.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "base/font_family.hpp"
#include "core/converter.hpp"
#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page.hpp"
#include "core/page_sink.hpp"
#include "fonts/named_face_advance.hpp"
#include "ooxml/chart/chart_part.hpp"
#include "xml/xml_attributes.hpp"
#include "xml/xml_reader.hpp"
#include "zip/opc_package.hpp"
#include "zip/opc_relationships.hpp"

namespace lq::docx {

// ---- markers left in run text by the body parser --------------------------------------

inline constexpr std::string_view kPageMarker = "\xEE\x80\x80LNQUIL_PAGE\xEE\x80\x81";    // U+E000 .. U+E001
inline constexpr std::string_view kBreakMarker = "\xEE\x80\x80LNQUIL_BREAK\xEE\x80\x81";  // U+E000 .. U+E001
inline constexpr std::string_view kColumnMarker = "\xEE\x80\x80LNQUIL_COLUMN\xEE\x80\x81";  // U+E000 .. U+E001
// The document's and the section's page counts (NUMPAGES, SECTIONPAGES fields).
inline constexpr std::string_view kPageCountMarker = "\xEE\x80\x80LNQUIL_PAGES\xEE\x80\x81";
inline constexpr std::string_view kSectionPagesMarker = "\xEE\x80\x80LNQUIL_SECTIONPAGES\xEE\x80\x81";
inline constexpr std::string_view kNoteOpen = "\xEE\x84\x80";                             // U+E100
inline constexpr std::string_view kNoteClose = "\xEE\x84\x81";                            // U+E101

// A document that names no font is set in Word's default face.
inline constexpr std::string_view kDefaultFontList = "Times New Roman";
inline constexpr std::string_view kFallbackFontList = "Calibri, Arial, sans-serif";

// ---- styles ---------------------------------------------------------------------------

enum class ParaAlign { Left, Center, Right };

// How "w:spacing w:line" reads: a multiple of the face's line height in 240ths ("auto"),
// the line's exact height, or its least height (both in points).
enum class LineRule : std::uint8_t { Auto, Exact, AtLeast };

enum class TabAlign : std::uint8_t { Left, Center, Right, Decimal, Bar, Clear };

// A tab stop: its position from the left edge of the text column, its alignment and the
// character its leader repeats (0 for none).
struct TabStop {
  double position = 0;
  TabAlign align = TabAlign::Left;
  char32_t leader = 0;
};

struct StyleProps {
  std::optional<std::string> font_family;
  std::optional<double> font_size;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<std::string> color;
  // Lines under and through the run (DocxUnderline, DocxStrike) and capitals.
  std::optional<int> underline;
  std::optional<int> strike;
  std::optional<bool> caps;
  std::optional<bool> small_caps;
  // "w:vanish": hidden text, on no page.
  std::optional<bool> hidden;
  std::optional<ParaAlign> alignment;
  std::optional<double> space_before;
  std::optional<double> space_after;
  // The factor of the face's line height (LineRule::Auto) or the height in points.
  std::optional<double> line_spacing;
  std::optional<LineRule> line_rule;
  // "w:contextualSpacing": no spacing between this paragraph and neighbours of its style.
  std::optional<bool> contextual_spacing;
  std::optional<double> indent_left;
  std::optional<double> indent_right;
  std::optional<double> indent_first_line;
  // Tab stops in position order; a style's stops are merged with its children's, a "clear"
  // stop replacing the inherited one at its position (and placing nothing).
  std::vector<TabStop> tabs;
};

// Reads "u", "strike", "dstrike", "caps", "smallCaps" and "vanish" of a run's properties.
void read_run_decoration(const xml::XmlTag& tag, std::string_view name, StyleProps& props);
// Reads one "tab" element of a "tabs" list.
std::optional<TabStop> read_tab_stop(const xml::XmlTag& tag);
void merge_tab_stops(std::vector<TabStop>& target, const std::vector<TabStop>& source);

// Which run properties a run's own style chain or direct formatting set, so that a table
// style gives only the others.
enum RunPropertyBit : std::uint8_t {
  kRunSetBold = 1,
  kRunSetItalic = 2,
  kRunSetColor = 4,
  kRunSetSize = 8,
  kRunSetFont = 16,
};
std::uint8_t run_property_bits(const StyleProps& props);

// Which spacing a paragraph's own style chain or direct formatting set, so that a table
// style gives only the others (over the document defaults).
enum ParagraphPropertyBit : std::uint8_t {
  kParagraphSetBefore = 1,
  kParagraphSetAfter = 2,
  kParagraphSetLine = 4,
};
std::uint8_t paragraph_property_bits(const StyleProps& props);

enum class CellVAlign : std::uint8_t { Top, Center, Bottom };

// One edge of a table or cell: a line of its width and colour, or none ("nil", "none").
struct DocxBorder {
  bool line = false;
  double width = 0;  // points
  std::string color = "#000000";
};

// The edges "tblBorders" and "tcBorders" name; inside_h and inside_v are the lines between
// a table's rows and columns.
struct DocxBorders {
  std::optional<DocxBorder> top;
  std::optional<DocxBorder> left;
  std::optional<DocxBorder> bottom;
  std::optional<DocxBorder> right;
  std::optional<DocxBorder> inside_h;
  std::optional<DocxBorder> inside_v;
};
// Each edge that `source` sets replaces the one in `target`.
void merge_borders(DocxBorders& target, const DocxBorders& source);
// Reads one edge element ("top", "left"/"start", "bottom", "right"/"end", "insideH",
// "insideV") of a borders list; other names are ignored.
void read_border_edge(const xml::XmlTag& tag, std::string_view name, DocxBorders& borders);

// What a table style gives a cell: text properties, paragraph alignment, shading and
// vertical alignment.
struct TableCellFormat {
  StyleProps text;
  DocxBorders borders;
  std::optional<std::string> fill;
  std::optional<CellVAlign> v_align;
};

// The conditional formats of a table style, in the order they apply (later ones win).
enum class TableRegion : std::uint8_t {
  WholeTable,
  Band1Vert,
  Band2Vert,
  Band1Horz,
  Band2Horz,
  FirstCol,
  LastCol,
  FirstRow,
  LastRow,
  NwCell,
  NeCell,
  SwCell,
  SeCell,
  Count
};

struct DocxTableStyle {
  // The style's own table borders (its "tblPr/tblBorders").
  DocxBorders borders;
  std::array<std::optional<TableCellFormat>, static_cast<std::size_t>(TableRegion::Count)> regions;
  std::optional<std::uint64_t> row_band_size;
  std::optional<std::uint64_t> col_band_size;
};

// The theme's font scheme: the typefaces that "asciiTheme", "eastAsiaTheme" and "cstheme"
// references name (empty where the theme gives none).
struct ThemeFonts {
  std::string major_latin = "Calibri Light";
  std::string minor_latin = "Calibri";
  std::string major_east_asian;
  std::string minor_east_asian;
  std::string major_complex;
  std::string minor_complex;
};

// word/theme/theme1.xml: the major and minor fonts of its font scheme. LimitExceeded "DOCX
// theme event limit exceeded" past the budget.
Result<ThemeFonts> parse_docx_theme_fonts(std::span<const std::uint8_t> xml, std::uint64_t max_events);
// The typeface a theme font reference ("minorHAnsi", "majorEastAsia", "minorBidi", ...)
// names, or nothing for an unknown reference or an empty typeface.
std::optional<std::string> theme_font_of(const ThemeFonts& theme, std::string_view reference);

struct DocxStyles {
  StyleProps defaults;
  // The styles marked w:default="1": a paragraph naming no style takes the paragraph one, a
  // run naming none the character one.
  std::string default_paragraph_style;
  std::string default_character_style;
  ThemeFonts theme_fonts;
  std::unordered_map<std::string, StyleProps> styles;
  std::unordered_map<std::string, std::string> based_on;
  std::unordered_map<std::string, DocxTableStyle> table_styles;
  // The kind of each font of the document's font table ("roman", "swiss", "modern").
  std::unordered_map<std::string, FontKind> font_kinds;
};

// word/fontTable.xml: font name -> the kind its "family" entry gives.
Result<std::unordered_map<std::string, FontKind>> parse_docx_font_kinds(std::span<const std::uint8_t> xml,
                                                                         std::uint64_t max_events);
// A run's font list as written on the page: the fonts it names, ending in the generic family
// of the first one's kind (from the font table where it says, else from the name).
std::string docx_font_list(std::string_view family, const DocxStyles* styles);

// Counts of the open elements by local name, so that "an ancestor is named X" is one probe
// whatever the depth. The names borrow from the XML input being read.
class NameStack {
 public:
  void push(std::string_view name);
  void pop();
  bool holds(std::string_view name) const;
  bool empty() const { return names_.empty(); }
  std::string_view top() const { return names_.empty() ? std::string_view() : names_.back(); }

 private:
  std::vector<std::string_view> names_;
  std::unordered_map<std::string_view, std::uint32_t> counts_;
};

Result<DocxStyles> parse_docx_styles(std::span<const std::uint8_t> xml, std::uint64_t max_events,
                                     const ThemeFonts& theme = ThemeFonts());
DocxStyles default_docx_styles();
// Theme references of an "rFonts" element are read through `theme` when it is given.
void read_style_property(const xml::XmlTag& tag, std::string_view name, const NameStack& stack, StyleProps& props,
                         const ThemeFonts* theme = nullptr);
void merge_style_props(StyleProps& target, const StyleProps& source);
StyleProps resolve_style_props(const DocxStyles& styles, std::string_view style_id);
// The properties that the style and its basedOn ancestors set, without the defaults.
StyleProps style_chain_props(const DocxStyles& styles, std::string_view style_id);
// A table style with its basedOn ancestors folded in, or nothing for an unknown id.
std::optional<DocxTableStyle> resolve_table_style(const DocxStyles& styles, std::string_view style_id);
// "cellVAlign"-style values: "center", "bottom", anything else top.
CellVAlign parse_cell_v_align(std::string_view value);
TextRun run_from_defaults(const DocxStyles& styles);
TextRun resolve_run_style(const DocxStyles& styles, std::string_view style_id, const StyleProps& direct);
void apply_run_fonts(TextRun& run, const xml::XmlTag& tag, const ThemeFonts* theme = nullptr);
// The Latin, East Asian and complex-script fonts an "rFonts" element names, theme references
// read through `theme` (a theme reference wins over the plain name beside it).
struct RunFonts {
  std::optional<std::string> primary;
  std::optional<std::string> east;
  std::optional<std::string> complex;
};
RunFonts read_run_fonts(const xml::XmlTag& tag, const ThemeFonts* theme);
// Overlays the set run fields of a character style onto a run.
void apply_run_style(TextRun& run, const StyleProps& props);
// The "val" attribute as a switch: absent true; "0", "off", "false" false; else true.
bool read_on_off_val(const xml::XmlTag& tag);
// "subscript" and "superscript" shrink the run and shift its baseline.
void apply_vert_align(TextRun& run, std::string_view value);

// ---- symbol fonts -----------------------------------------------------------------------

// Whether the family list starts with the Symbol or the Wingdings font.
bool is_symbol_font(std::string_view family);
// The text with the symbol font's characters (bytes 0x20-0xFF, or U+F020-U+F0FF) replaced by
// their Unicode characters; private-use codes in other fonts are read as the Symbol font's.
std::string map_symbol_font_text(std::string_view text, std::string_view family);
// Maps a run's text in place; a run in a symbol font takes the ordinary font list.
void map_symbol_run(TextRun& run);

// ---- numbering ------------------------------------------------------------------------

struct NumberingLevel {
  std::optional<double> indent_left;
  std::optional<double> hanging;
  std::string num_fmt = "decimal";
  std::string lvl_text = "%1.";
  // What follows the label ("w:suff"): a tab to the text's indent, a space or nothing.
  std::string suffix = "\t";
  // The label's own font (the level's run properties), when it names one.
  std::optional<std::string> font_family;
  std::int64_t start = 1;
};

struct DocxNumbering {
  std::unordered_map<std::string, std::string> num_to_abstract;
  std::map<std::pair<std::string, std::uint64_t>, NumberingLevel> levels;
};

Result<DocxNumbering> parse_docx_numbering(std::span<const std::uint8_t> xml, std::uint64_t max_events);
const NumberingLevel* lookup_numbering_level(const DocxNumbering& numbering, std::string_view num_id,
                                             std::uint64_t level);

// ---- settings ---------------------------------------------------------------------------

// Document settings that the layout uses (word/settings.xml, overridden by the body's own
// section properties where those name them).
struct DocxSettings {
  std::optional<std::string> footnote_format;
  std::optional<std::string> endnote_format;
  std::optional<double> default_tab_stop;
  // Spacing between paragraphs as HTML sets it, the larger of the one's spacing after and
  // the next one's before: what a document with settings gets unless they say
  // "doNotUseHTMLParagraphAutoSpacing". A document without settings adds the two.
  bool collapse_spacing = false;
};

Result<DocxSettings> parse_docx_settings(std::span<const std::uint8_t> xml, std::uint64_t max_events);
// Reads a "numFmt" under "footnotePr" or "endnotePr", and "defaultTabStop", into `settings`.
void read_docx_setting(const xml::XmlTag& tag, std::string_view name, const NameStack& stack, DocxSettings& settings);

// ---- document model -------------------------------------------------------------------

struct DocxTextBox;

// The data URI of a picture part ("data:" MIME ";base64," and the bytes, a JPEG as the
// shared JPEG path keeps it), shared by every picture of the part, and the Exif orientation
// that turns it within its box. No URI: the part cannot be drawn.
struct DocxPictureUri {
  std::shared_ptr<const std::string> data_uri;
  std::uint16_t orientation = 1;
};
using DocxPictureCache = std::unordered_map<std::string, DocxPictureUri>;

// How an anchored object sits in the flow beside its place: "wp:align" values that place
// it instead of its offsets ("left", "center", "right"; "top", "center", "bottom"), and
// whether text keeps clear of the band it covers ("wrapTopAndBottom").
struct DocxPlacement {
  std::string align_h;
  std::string align_v;
  bool wrap_block = false;
};

struct DocxImage {
  // "data:" MIME ";base64," and the picture's bytes; shared by every picture of one part.
  std::shared_ptr<const std::string> data_uri;
  std::uint16_t orientation = 1;  // the picture's Exif orientation
  std::string alt_text;
  std::string relative_from_h;
  std::string relative_from_v;
  DocxPlacement placement;
  double width = 1;
  double height = 1;
  double offset_x = 0;
  double offset_y = 0;
  bool anchored = false;
};

// A chart part drawn by the shared chart renderer into the drawing's box; the model is
// shared by every drawing that names one part.
struct DocxChart {
  std::shared_ptr<const ChartPartModel> model;
  std::string alt_text;
  std::string relative_from_h;
  std::string relative_from_v;
  double width = 1;
  double height = 1;
  double offset_x = 0;
  double offset_y = 0;
  bool anchored = false;
};

struct DocxParagraph {
  StyleProps props;
  // The paragraph style, and whether contextual spacing drops the spacing before and after
  // it (a neighbour of the same style).
  std::string style_id;
  bool drop_space_before = false;
  bool drop_space_after = false;
  std::vector<TextRun> runs;
  std::vector<DocxImage> images;
  std::vector<DocxChart> charts;
  std::string num_id;
  std::vector<DocxTextBox> text_boxes;
  // Per run, the RunPropertyBit flags of what its own styles and formatting set.
  std::vector<std::uint8_t> run_set;
  // The ParagraphPropertyBit flags of the spacing its own style and formatting set.
  std::uint8_t paragraph_set = 0;
  std::uint64_t ilvl = 0;
  bool page_break_before = false;
};

struct DocxTextBox {
  Paint fill = PaintNone{};
  Stroke stroke;
  std::vector<DocxParagraph> paragraphs;
  std::string relative_from_h = "paragraph";
  std::string relative_from_v = "paragraph";
  DocxPlacement placement;
  // The text's insets from the box edges (left, top, right, bottom), and whether the box
  // shrinks or grows to its text ("a:spAutoFit", "mso-fit-shape-to-text").
  std::array<double, 4> insets = {7.2, 3.6, 7.2, 3.6};
  bool auto_fit = false;
  // A width given as a share of the text column's or the page's ("wp14:sizeRelH").
  std::optional<double> width_share;
  bool width_of_page = false;
  std::string alt_text;
  double width = 144;
  double height = 72;
  double x = 0;
  double y = 0;
  bool anchored = true;
};

enum class VerticalMerge : std::uint8_t { None, Restart, Continue };

// Cell margins in points ("tblCellMar", "tcMar").
struct DocxCellMargins {
  std::optional<double> top;
  std::optional<double> left;
  std::optional<double> bottom;
  std::optional<double> right;
};

struct DocxTableCell {
  std::optional<double> width;
  DocxBorders borders;
  DocxCellMargins margins;
  std::vector<DocxParagraph> paragraphs;
  std::optional<std::string> fill;
  std::uint64_t grid_span = 0;
  VerticalMerge v_merge = VerticalMerge::None;
  std::optional<CellVAlign> v_align;
};

struct DocxTableRow {
  std::vector<DocxTableCell> cells;
  // A heading row (w:tblHeader): the leading run of them repeats atop every page the table
  // continues on.
  bool header = false;
  // "trHeight": the row's least height, or its exact height.
  std::optional<double> height;
  bool height_exact = false;
};

// Which conditional formats of its style a table shows.
struct TableLook {
  bool first_row = false;
  bool last_row = false;
  bool first_column = false;
  bool last_column = false;
  bool row_bands = true;
  bool column_bands = true;
};

struct DocxTable {
  std::vector<DocxTableRow> rows;
  std::vector<double> grid;
  DocxBorders borders;
  DocxCellMargins cell_margins;
  // "tblW" in points, or as a share of the text width; "tblInd" in points.
  std::optional<double> width;
  std::optional<double> width_share;
  double indent = 0;
  std::string style_id;
  TableLook look;
};

// Gives the cells of a finished table what its style's conditional formats say, under the
// cells' own shading and alignment and the runs' own properties.
void apply_docx_table_style(DocxTable& table, const DocxStyles& styles);

using DocxBlock = std::variant<DocxParagraph, DocxTable>;

struct DocxSectionRefs {
  std::optional<std::string> header_default;
  std::optional<std::string> header_first;
  std::optional<std::string> header_even;
  std::optional<std::string> footer_default;
  std::optional<std::string> footer_first;
  std::optional<std::string> footer_even;
  bool title_page = false;
};

// How a section starts (w:type): on the next page, on the same page (continuous), on the next
// even or odd page, or in the next column.
enum class SectionStart : std::uint8_t { next_page, continuous, even_page, odd_page, next_column };

// One text column of a section: its width and the space after it, in points.
struct DocxColumn {
  double width = 0;
  double space = 0;
};

// Sections set in at most this many columns (as word processors allow).
inline constexpr std::size_t kMaxSectionColumns = 45;

struct DocxPageSetup {
  double width = 612;
  double height = 792;
  double margin_top = 72;
  double margin_right = 72;
  double margin_bottom = 72;
  double margin_left = 72;
  // Where the header starts below the page top and the footer ends above the page bottom.
  double header_distance = 36;
  double footer_distance = 36;
  SectionStart start = SectionStart::next_page;
  // w:cols: the number of equal columns and the space between them, or the columns' own
  // widths (w:col, when w:equalWidth is off).
  std::size_t column_count = 1;
  double column_space = 36;
  std::vector<DocxColumn> columns;
};

struct DocxSection {
  DocxSectionRefs refs;
  std::size_t end_block = 0;
  DocxPageSetup page;
};

struct DocxBody {
  std::vector<DocxBlock> blocks;
  DocxSettings settings;
  std::vector<DocxSection> sections;
  std::vector<std::string> warnings;
  std::unordered_map<std::string, std::vector<DocxBlock>> header_footer_blocks;
  DocxPageSetup page;
  // A NUMPAGES or SECTIONPAGES field is in the part: the layout counts the pages first.
  bool counts_pages = false;
};

// What a body parse needs of the package beside the part itself.
struct DocxPartContext {
  const DocxStyles& styles;
  const DocxNumbering& numbering;
  const RelationshipMap& relationships;
  std::string_view part_name;
  const OpcPackage& package;
  std::uint64_t max_events;
  // Data URIs already built for a package part, so that a part named by many pictures is
  // read and encoded once.
  DocxPictureCache* image_cache = nullptr;
  // Chart models already read, by package part.
  std::unordered_map<std::string, std::shared_ptr<const ChartPartModel>>* chart_cache = nullptr;
};

Result<DocxBody> parse_docx_body(std::span<const std::uint8_t> xml, const DocxPartContext& context);

void push_docx_section(std::vector<DocxSection>& sections, std::size_t end_block, const DocxPageSetup& page,
                       DocxSectionRefs refs);
bool row_has_page_break(const DocxTableRow& row);
// A VML style length in points ("2in", "3cm", "12pt", "96px"; a bare number is points).
std::optional<double> parse_vml_length(std::string_view text);

// ---- lengths ----------------------------------------------------------------------------

inline constexpr double kTwipsPerPoint = 20;
inline constexpr double kEmuPerPoint = 12700;
// A length in points: a bare number counts `units_per_point` to the point, a number with a
// unit (pt, in, cm, mm, pc, pi, px) is taken in that unit; anything else is no value.
std::optional<double> parse_length_points(std::string_view text, double units_per_point);
std::optional<double> length_attr(const xml::XmlTag& tag, std::string_view name, double units_per_point);
// A font size ("sz" and the like): a whole number of half-points, or a length with a unit.
std::optional<double> font_size_attr(const xml::XmlTag& tag);

// ---- notes ----------------------------------------------------------------------------

using NoteMap = std::unordered_map<std::string, std::vector<DocxParagraph>>;

Result<NoteMap> parse_docx_notes(std::span<const std::uint8_t> xml, std::string_view element, const DocxStyles& styles,
                                 std::uint64_t max_events);
Result<NoteMap> parse_docx_footnotes(std::vector<std::uint8_t> xml, const DocxStyles& styles, std::uint64_t max_events);
Result<NoteMap> parse_docx_endnotes(std::vector<std::uint8_t> xml, const DocxStyles& styles, std::uint64_t max_events);

struct NoteRef {
  std::string id;
  char kind = 'F';
  // The mark the reference shows: the note's number in its format, or a comment's id.
  std::string label;
};

// ---- line breaking --------------------------------------------------------------------

struct DocxLine {
  std::vector<TextRun> segments;
};

// The first line may be wider or narrower than the rest (a first-line or hanging indent).
std::vector<DocxLine> break_docx_lines(const std::vector<TextRun>& runs, double max_width,
                                       std::optional<double> first_width = std::nullopt);

// ---- layout state ---------------------------------------------------------------------

// The page counts that NUMPAGES and SECTIONPAGES show: known after a counting pass over the
// document (nothing in it), each section's pages in section order.
struct DocxPageCounts {
  std::optional<std::uint64_t> total;
  std::vector<std::uint64_t> section_pages;
};

struct DocxLayout {
  Page page;
  std::vector<std::string> warnings;
  std::vector<NoteRef> page_notes;
  // Kind letter + id of every entry of page_notes, and the room their paragraphs need, kept
  // in step so that neither a new reference nor the bottom limit scans the list.
  std::unordered_set<std::string> page_note_keys;
  double page_note_paragraphs = 0;
  // The distinct texts of `warnings`.
  std::unordered_set<std::string> warning_index;
  DocxSectionRefs section_refs;
  const DocxNumbering& numbering;
  const NoteMap& footnotes;
  const NoteMap& endnotes;
  const NoteMap& comments;
  const std::unordered_map<std::string, std::vector<DocxBlock>>& header_footer_blocks;
  PageSink& sink;
  std::map<std::pair<std::string, std::uint64_t>, std::uint64_t> list_counters;
  // Footnotes and endnotes are numbered in the order of their first reference, footnotes
  // in decimal and endnotes in lower-case Roman numerals unless the document says otherwise.
  std::unordered_map<std::string, std::string> footnote_labels;
  std::unordered_map<std::string, std::string> endnote_labels;
  std::string footnote_format = "decimal";
  std::string endnote_format = "lowerRoman";
  double default_tab_stop = 36;
  bool collapse_spacing = false;
  // The spacing after the last paragraph placed, when nothing came between it and the
  // cursor (spacing that collapses with the next paragraph's spacing before).
  double pending_space_after = 0;
  double page_width = 612;
  double page_height = 792;
  double margin_top = 72;
  double margin_right = 72;
  double margin_bottom = 72;
  double margin_left = 72;
  double header_distance = 36;
  double footer_distance = 36;
  // The top of the page's footer, when it rises above the bottom margin.
  double footer_top = 1e300;
  std::uint64_t section_first_page = 1;
  std::size_t section_index = 0;
  DocxPageCounts counts;
  // The page's own side margins; margin_left and margin_right above are those of the text
  // column being filled (the same unless the section has columns).
  double page_margin_left = 72;
  double page_margin_right = 72;
  // The section's columns as left and right edges on the page, the one being filled, where
  // the columns start on this page, and the lowest point any of them reached.
  std::vector<std::pair<double, double>> column_edges;
  std::size_t column = 0;
  double column_top = 72;
  double column_bottom = 72;
  std::uint64_t max_pages = 10000;
  double cursor_y = 72;
  std::uint64_t next_node_id = 0;
  std::uint64_t emitted_pages = 0;
  // Body content (not header, footer or notes) drawn on the current page: a page that holds
  // none is not closed to make room, so tall content never follows a blank page.
  std::size_t body_nodes = 0;
  // Picture bytes embedded so far on this page and in the whole document.
  std::uint64_t page_image_bytes = 0;
  std::uint64_t document_image_bytes = 0;
  std::uint64_t document_chart_nodes = 0;

  DocxLayout(const DocxNumbering& numbering_in, const NoteMap& footnotes_in, const NoteMap& endnotes_in,
             const NoteMap& comments_in,
             const std::unordered_map<std::string, std::vector<DocxBlock>>& header_footer_in, PageSink& sink_in)
      : numbering(numbering_in),
        footnotes(footnotes_in),
        endnotes(endnotes_in),
        comments(comments_in),
        header_footer_blocks(header_footer_in),
        sink(sink_in) {}

  std::string next_id(std::string_view prefix) { return std::string(prefix) + std::to_string(++next_node_id); }
};

// Picture data past these budgets is drawn as a placeholder with a notice, so that many
// references to one large part cannot multiply the output.
inline constexpr std::uint64_t kMaxPageImageBytes = 16ull << 20;
inline constexpr std::uint64_t kMaxDocumentImageBytes = 128ull << 20;
inline constexpr std::string_view kImageBudgetNotice =
    "DOCX picture data beyond the embedding budget was drawn as a placeholder";
// Chart nodes past this count in one document are drawn as placeholders: one large chart
// part named by many drawings would otherwise multiply the output.
inline constexpr std::uint64_t kMaxDocumentChartNodes = 1000000;
inline constexpr std::string_view kChartBudgetNotice =
    "DOCX charts beyond the drawing budget were drawn as placeholders";

// Columns past this count are not drawn: a table's column count comes from its grid and
// from grid spans, both of which an input can make arbitrarily large.
inline constexpr std::size_t kMaxTableColumns = 1024;
inline constexpr std::uint64_t kMaxGridSpan = 1024;
inline constexpr std::string_view kTableColumnsNotice = "DOCX table columns beyond 1024 were not drawn";
inline constexpr std::string_view kCellObjectsNotice = "DOCX pictures and text boxes inside table cells are not drawn";

// Sections and columns (section_columns.cpp). start_docx_section closes the section before
// (on its page, or on the page its start asks for) and sets the new one's geometry and
// columns; next_docx_column moves on to the next column, or to a new page after the last;
// reset_docx_columns starts the columns again at the top of a new page.
void set_docx_geometry(DocxLayout& layout, const DocxPageSetup& page);
// The page's side margins in place of the column's while it lives: headers, footers and
// notes span the page.
class DocxPageMargins {
 public:
  explicit DocxPageMargins(DocxLayout& layout)
      : layout_(layout), left_(layout.margin_left), right_(layout.margin_right) {
    layout.margin_left = layout.page_margin_left;
    layout.margin_right = layout.page_margin_right;
  }
  ~DocxPageMargins() {
    layout_.margin_left = left_;
    layout_.margin_right = right_;
  }
  DocxPageMargins(const DocxPageMargins&) = delete;
  DocxPageMargins& operator=(const DocxPageMargins&) = delete;

 private:
  DocxLayout& layout_;
  double left_;
  double right_;
};
Status start_docx_section(DocxLayout& layout, const DocxSection& section);
Status next_docx_column(DocxLayout& layout);
void reset_docx_columns(DocxLayout& layout);

Result<Warnings> layout_docx(DocxBody body, const DocxNumbering& numbering, const NoteMap& footnotes,
                             const NoteMap& endnotes, const NoteMap& comments, PageSink& sink, std::uint64_t max_pages);
double body_bottom_limit(const DocxLayout& layout);
// Adds a document warning once; past kMaxDocumentWarnings distinct texts only the notice
// that more were left out is added. Pages carry copies of the list, so it stays bounded.
void add_layout_warning(DocxLayout& layout, std::string_view text);
inline constexpr std::size_t kMaxDocumentWarnings = 1000;
inline constexpr std::string_view kMoreWarningsNotice = "further DOCX warnings were left out";
// Records a note reference of the current page unless it is already recorded.
// The mark of a note reference (numbered at its first reference).
void record_page_note(DocxLayout& layout, std::string id, char kind);
std::string note_reference_label(DocxLayout& layout, const std::string& id, char kind);
// Whether content of height `height` starting at `top` passes the body bottom on a page
// that already holds body content; such content needs a new page first.
bool needs_new_page(const DocxLayout& layout, double top, double height);
Status finish_docx_page(DocxLayout& layout, bool start_new);
Status draw_headers_footers(DocxLayout& layout);
void draw_header_footer_blocks(DocxLayout& layout, const std::vector<DocxBlock>& blocks, bool footer);
Status layout_docx_paragraph(DocxLayout& layout, const DocxParagraph& paragraph);
// Whether a paragraph holds only pictures, charts or boxes in the flow and no text: they
// fill its line, so it takes no empty line of its own.
bool docx_object_only(const DocxParagraph& paragraph);
Status layout_docx_objects(DocxLayout& layout, const DocxParagraph& paragraph, double x_left, double line_width);
// Draws a text box of a paragraph whose top is `flow_y`; an inline box moves `flow_y` below
// it. Body boxes (`body`) count as body content and may start a new page; boxes of headers
// and footers never do.
Status draw_docx_text_box(DocxLayout& layout, const DocxTextBox& box, double& flow_y, bool body);
Status layout_docx_table(DocxLayout& layout, const DocxTable& table);
// A cell's place in the grid: its first column, the columns it spans, its left edge and
// width, and for the first cell of a vertical merge the rows it covers; a cell that
// continues a merge is marked, drawn with the merge's first cell, and counts the merge's
// rows from its own on.
struct CellPlace {
  const DocxTableCell* cell = nullptr;
  std::size_t column = 0;
  std::size_t span = 1;
  double x = 0;
  double width = 0;
  std::size_t rows = 1;
  bool continues = false;
};
std::vector<std::vector<CellPlace>> place_docx_cells(const DocxTable& table, const std::vector<double>& widths,
                                                    double left);
// Row heights: single-row cells size their row; a merged cell whose text needs more than its
// rows give adds the rest to its last row. A row is at least its "trHeight" (exactly that for
// an exact height) and holds the line of its top border.
std::vector<double> docx_row_heights(const std::vector<std::vector<CellPlace>>& places, const DocxTable& table);
// Where a table's left edge lies: its indent from the margin, less the first cell's left
// margin so that cell text lines up with the text around the table.
double docx_table_left(const DocxTable& table, double margin_left);
// The width of a cell's top border line (0 for none) and the height its content needs
// (margins, spacing and lines of its paragraphs) in a cell `width` points wide.
double docx_cell_top_border(const DocxTable& table, const DocxTableCell& cell, std::size_t row);
double docx_cell_content_height(const DocxTable& table, const DocxTableCell& cell, double width);
// The width of the table's bottom border (0 for none).
double docx_table_bottom_border(const DocxTable& table);

// Which runs a cell's lines show: the runs as stored (measuring), with list labels and note
// marks (body tables) or with the page number (header and footer tables).
enum class CellRuns : std::uint8_t { Stored, Body, Story };

// How a table's cells are drawn: node id prefixes, kinds and roles.
struct CellNodeStyle {
  std::string_view cell_prefix;
  std::string cell_kind;
  std::string_view role;
  std::string_view text_prefix;
  std::string text_kind;
  CellRuns runs = CellRuns::Body;
  bool body = true;  // counts as body content
};

// Draws a cell's shading, its borders and (with_text) its lines into the box from `top`,
// `height` points tall; `row` is the 0-based row and `last_row` whether the box ends the table.
void draw_docx_cell(DocxLayout& layout, const DocxTable& table, const CellPlace& place, std::size_t row, bool last_row,
                    double top, double height, bool with_text, const CellNodeStyle& style);
// The grid columns of a table: its grid or its widest row of spans, at most kMaxTableColumns.
std::size_t docx_table_column_count(const DocxTable& table);
// The table's column count and the widths that share `available` in the grid's proportions.
std::vector<double> docx_column_widths(const DocxTable& table, double available);

// An image node's reference under the page and document budgets: the data URI, or nothing
// when it does not fit (the caller draws a placeholder and the notice is added).
bool take_image_budget(DocxLayout& layout, const DocxImage& image);
// Draws a chart into the box at x, y (points), or a placeholder past the chart budget.
void draw_docx_chart(DocxLayout& layout, const DocxChart& chart, double x, double y);
// Where an anchored object's offsets place it: from the page, the margins or the top of the
// paragraph that holds it (`flow_y`).
std::pair<double, double> anchored_position(const DocxLayout& layout, std::string_view from_h, std::string_view from_v,
                                            double ox, double oy, double flow_y);
// The same, with an alignment that places the object in the page or the text column
// instead of its offsets (the object is `width` by `height`).
std::pair<double, double> placed_position(const DocxLayout& layout, std::string_view from_h, std::string_view from_v,
                                          const DocxPlacement& placement, double ox, double oy, double width,
                                          double height, double flow_y);
// A colour as VML writes it: "#RGB", "#RRGGBB", "RRGGBB" or a colour name, each perhaps
// followed by a palette index ("white [3212]"); nothing when it is none of these.
std::optional<std::string> vml_color(std::string_view text);
// A light grey outlined rectangle in place of a picture over budget.
PathNode image_placeholder(DocxLayout& layout, double x, double y, double width, double height);

// ---- labels, page numbers, note marks --------------------------------------------------

std::vector<TextRun> docx_label_runs(DocxLayout& layout, const DocxParagraph& paragraph);
std::string format_roman_numeral(std::uint64_t value);
// A counter in a numbering format: decimal, lowerRoman, upperRoman, lowerLetter,
// upperLetter, chicago (*, †, ‡, § doubled past four); other formats give decimal digits.
std::string format_docx_counter(std::uint64_t value, std::string_view format);
// The runs with the page number, the document's page count and the section's page count in
// place of their markers (the counts as the layout knows them: see DocxPageCounts).
std::vector<TextRun> substitute_page_number(const std::vector<TextRun>& runs, const DocxLayout& layout);
std::vector<TextRun> expand_note_marks(DocxLayout& layout, const std::vector<TextRun>& runs);

// ---- small shared builders -------------------------------------------------------------

// "M x y H x2 V y2 H x Z" with numbers by format_ooxml_number.
std::string docx_rect_path(double x, double y, double x2, double y2);
Stroke solid_stroke(std::string color, double width);
TextNode docx_text_node(std::string id, double x, double y, std::vector<TextRun> runs, TextAnchor anchor,
                        std::string kind, std::string role);
double line_font_size(const DocxLine& line, double minimum);

// The height of a line and where its baseline lies below the line's top: the faces' line
// height of its largest run (the ascent with the line gap above the baseline, the descent
// below), stepped as the paragraph's line rule says. A line without runs takes the
// paragraph's own font.
struct LinePitch {
  double height = 0;
  double ascent = 0;
};
LinePitch docx_line_pitch(const DocxLine& line, const StyleProps& props);
// The advance of one character of a run in points, at the widths of the run's face; the
// widths a run measures by (advances in em).
double docx_char_advance(const TextRun& run, char32_t c);
fonts::FamilyWidths docx_run_widths(const TextRun& run);
// Where a line of the alignment starts between `left` and `right`, and its anchor.
std::pair<double, TextAnchor> aligned_line_start(ParaAlign align, double left, double right);

// ---- highlight and text emission -------------------------------------------------------------

// The index of a named highlight colour ("yellow", "darkBlue", ...), or nothing.
std::optional<std::size_t> highlight_color_index(std::string_view name);
// Marks the text as highlighted in the colour: U+E002, U+E040 + colour, the text, U+E003.
void wrap_highlight(std::string& text, std::size_t color);
// The lines of a run: under it as "w:u" says, through it once ("w:strike") or twice
// ("w:dstrike").
enum DocxUnderline : int {
  kUnderlineNone,
  kUnderlineSingle,
  kUnderlineDouble,
  kUnderlineDotted,
  kUnderlineDashed,
  kUnderlineThick
};
enum DocxStrike : int { kStrikeNone, kStrikeSingle, kStrikeDouble };
// The underline of a "w:u" value: none for "none", a single line for the unknown ones.
int docx_underline_kind(std::string_view value);
// Marks the text as decorated: U+E005, U+E060 + underline * 3 + strike, the text, U+E006.
void wrap_decoration(std::string& text, int underline, int strike);
// The run's text in capitals for "w:caps"; for "w:smallCaps" the run becomes pieces, its
// lower-case letters as capitals at 80 % of the size.
void apply_docx_caps(const StyleProps& props, TextRun& run, std::vector<TextRun>& out);
// The highlight and decoration markers measure nothing and never break a line.
bool is_docx_layout_marker(char32_t c);
// Tabs and the characters of a positional tab: white space for the line breaker that a line
// keeps even at its start.
bool is_docx_tab_glyph(char32_t c);
// Appends a text node, preceded by a box behind each highlighted stretch of it and
// followed by the lines of each decorated stretch; the markers leave the text.
void push_docx_text(std::vector<Node>& nodes, TextNode node);

// Where the tabs of a line go: the text column's left and right edges, the paragraph's tab
// stops and the spacing of the default stops.
struct DocxTabContext {
  double left = 0;
  double right = 0;
  const std::vector<TabStop>* stops = nullptr;
  double default_stop = 36;
};
// A positional tab: U+E004 then U+E050 + alignment (0 left, 1 centre, 2 right) then U+E058 +
// leader (0 none, 1 dot, 2 hyphen, 3 underscore, 4 middle dot).
void append_positional_tab(std::string& text, int alignment, int leader);
// As push_docx_text, with the line split at its tabs into pieces placed at their stops, and
// tab leaders drawn between them. A line that is not left-aligned keeps its tabs as spaces.
void push_docx_line(std::vector<Node>& nodes, TextNode node, const DocxTabContext& tabs);

}  // namespace lq::docx
