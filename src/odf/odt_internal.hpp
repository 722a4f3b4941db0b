// The text-document reader's types: the style sheet and its text properties, and the body
// walk's entry. Private to this folder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/error.hpp"
#include "xml/xml_attributes.hpp"
#include "zip/opc_package.hpp"

namespace lq::odf {

inline constexpr std::size_t kMaxOdtIdentifierBytes = 1024;
inline constexpr std::size_t kMaxOdtStyles = 100000;
inline constexpr std::size_t kMaxOdtFontFaces = 100000;
inline constexpr std::size_t kMaxOdtStyleChain = 32;

// The five rendered text properties; each set or unset.
struct OdtTextProps {
  std::optional<double> font_size;
  std::optional<std::string> font_family;
  std::optional<std::string> color;  // "#RRGGBB", upper case
  std::optional<bool> bold;
  std::optional<bool> italic;
  // The space above and below a paragraph in points, from a paragraph style's paragraph
  // properties; not text properties, so any_set leaves them out.
  std::optional<double> space_before;
  std::optional<double> space_after;

  bool any_set() const { return font_size || font_family || color || bold || italic; }
  bool operator==(const OdtTextProps&) const = default;
};

// Each property set in `source` replaces the one of `target`.
void merge_text_props(OdtTextProps& target, const OdtTextProps& source);

struct OdtStyle {
  OdtTextProps props;
  std::optional<std::string> parent_style_name;
  std::optional<std::string> list_style_name;  // a paragraph style's list style
};

inline constexpr std::size_t kOdtOutlineLevels = 10;

// How the headings of one outline level are numbered: an empty format leaves them
// unnumbered; "1", "a", "A", "i" and "I" count in digits, letters or roman numerals.
struct OdtOutlineLevel {
  std::string format;
  std::string prefix;
  std::string suffix;
  std::size_t display_levels = 1;  // how many levels, this one and those above, the label shows
  std::uint64_t start = 1;
};

// How the items of one list level are marked: a bullet character, a number built like a
// heading's (format, prefix, suffix, display levels, start value), or nothing.
enum class OdtListMark : std::uint8_t { Bullet, Number };

inline constexpr std::size_t kOdtListLevels = kOdtOutlineLevels;

// Per level (index 0 is level 1): the kind of mark, the bullet character, the numbering.
struct OdtListStyle {
  std::array<OdtListMark, kOdtListLevels> marks{};
  std::array<std::string, kOdtListLevels> bullets;
  std::array<OdtOutlineLevel, kOdtListLevels> numbers;
};

// What a graphic style says of the frames that take it: how text wraps round them and
// where they stand across and down their paragraph (or page), and the paint of a frame or
// shape anchored to a page; unset where it leaves a value to its parent style. Values are
// the keywords, colours and lengths as written.
struct OdtFrameStyle {
  std::optional<std::string> wrap;
  std::optional<std::string> horizontal_pos;
  std::optional<std::string> vertical_pos;
  std::optional<std::string> horizontal_rel;
  std::optional<std::string> vertical_rel;
  std::optional<std::string> run_through;
  std::optional<std::string> fill;              // draw:fill
  std::optional<std::string> fill_color;        // draw:fill-color
  std::optional<std::string> background_color;  // fo:background-color
  std::optional<std::string> stroke;            // draw:stroke
  std::optional<std::string> stroke_color;
  std::optional<std::string> stroke_width;
  std::optional<std::string> border;   // fo:border: width, line style and colour
  std::optional<std::string> padding;  // fo:padding
  std::optional<std::string> parent;
};

struct OdtStyleSheet {
  OdtTextProps default_paragraph_props;
  OdtTextProps default_text_props;
  std::unordered_map<std::string, OdtStyle> paragraph_styles;
  std::unordered_map<std::string, OdtStyle> text_styles;
  std::unordered_map<std::string, std::string> font_faces;
  std::array<OdtOutlineLevel, kOdtOutlineLevels> outline;
  std::unordered_map<std::string, OdtListStyle> list_styles;
  // Page layouts by name (their page size and margins; what a layout leaves out stays A4's),
  // the layout of each master page, the first master page in document order, and the master
  // page each paragraph style starts (style:master-page-name on the style itself).
  std::unordered_map<std::string, PageGeometry> page_layouts;
  std::unordered_map<std::string, std::string> master_layouts;
  std::optional<std::string> first_master;
  std::unordered_map<std::string, std::string> paragraph_masters;
  // Graphic styles by name, and the default graphic style.
  std::unordered_map<std::string, OdtFrameStyle> frame_styles;
  OdtFrameStyle default_frame_style;
  // Table cell styles (their borders, padding and background) and table column widths in
  // points, by style name (odt_table_styles.cpp).
  std::unordered_map<std::string, CellLook> cell_styles;
  std::unordered_map<std::string, double> column_widths;
  std::uint64_t style_count = 0;
  bool has_unrendered_character_props = false;
  bool has_paragraph_layout_props = false;
};

struct ResolvedProps {
  OdtTextProps props;
  bool fallback = false;
};

// The part a style scan reads: styles.xml, or the content document (content.xml, or a flat
// file's one document), whose automatic styles are scanned before its body is walked.
enum class OdtStylePart { Styles, Content };

// One scan of a style text into the sheet. `doctype_message` is the refusal of a document
// type declaration: the style text's own, or the content's when the text is content.xml,
// so that a content document meets the content's message in the first scan that sees it.
// The event and nesting limits are told in the words of `part` for the same reason: the
// content document reaches its event budget here first, before the body walk counts it again.
Status parse_odt_styles(OdtStyleSheet& sheet, std::string_view text, std::uint64_t max_events,
                        std::string_view doctype_message, OdtStylePart part = OdtStylePart::Styles);

ResolvedProps resolve_paragraph_style(const OdtStyleSheet& sheet, const std::optional<std::string>& name);

// One scan of a style text for its table cell and column styles into the sheet, after
// parse_odt_styles has read the same text (whose XML faults and event budget it meets first).
Status parse_odt_table_styles(OdtStyleSheet& sheet, std::string_view text, std::uint64_t max_events);

// The page geometry of the body: the page layout of the master page that the body's first
// paragraph style starts, else of the master page "Standard", else of the first master
// page; A4 when none of them has a layout.
PageGeometry odt_body_page_geometry(const OdtStyleSheet& sheet, const std::optional<std::string>& first_style);
ResolvedProps resolve_text_style(const OdtStyleSheet& sheet, const std::optional<std::string>& name);

// The placement a graphic style gives, along its parent chain (at most 32 styles; a missing
// style or a cycle ends it) and then the default graphic style.
OdtFrameStyle resolve_frame_style(const OdtStyleSheet& sheet, const std::optional<std::string>& name);

// The text properties of one text-properties tag; may set has_unrendered_character_props.
OdtTextProps parse_odt_text_props(const xml::XmlTag& tag, OdtStyleSheet& sheet);

// The `level` of an outline or list level style tag, 1 to 10; none otherwise.
std::optional<std::size_t> read_numbering_level(const xml::XmlTag& tag);

// The numbering a level style tag of `level` gives: format, prefix, suffix, display levels
// (at most `level`), start value.
void read_numbering(OdtOutlineLevel& out, const xml::XmlTag& tag, std::size_t level);

// One outline level's numbering style, from an outline-level-style tag.
void record_outline_level(OdtStyleSheet& sheet, const xml::XmlTag& tag);

// The label of a heading at `level` (1-based) whose outline counters are `counts`; empty
// when the level is unnumbered.
std::string outline_label(const OdtStyleSheet& sheet, const std::array<std::uint64_t, kOdtOutlineLevels>& counts,
                          std::size_t level);

// A count in the digits, letters ("a", "A") or roman numerals ("i", "I") a format names.
std::string format_odt_count(std::uint64_t value, std::string_view format);

// The number of an item at `level` (1-based) of levels numbered as `levels` say, with the
// counters `counts`: prefix, the shown levels' counts joined by dots, suffix.
std::string numbered_label(const std::array<OdtOutlineLevel, kOdtOutlineLevels>& levels,
                           const std::array<std::uint64_t, kOdtOutlineLevels>& counts, std::size_t level);

// One level of a list style, from a list-level-style-number, -bullet or -image tag.
void record_list_level(OdtListStyle& style, const xml::XmlTag& tag, std::string_view local);

// The mark of an item at `level` (1-based) of `style` whose list counters are `counts`,
// followed by a space; empty when the level shows nothing.
std::string list_item_label(const OdtListStyle& style, const std::array<std::uint64_t, kOdtListLevels>& counts,
                            std::size_t level);

// The largest number a list item counts to; a start value above it is ignored.
inline constexpr std::uint64_t kMaxOdtListCount = 1000000;

// The start value an item's tag gives (`text:start-value`, within the bound), if any.
std::optional<std::uint64_t> list_item_start_value(const xml::XmlTag& tag);

// Counts one item at `level` (1-based) of `style` (null without one): the item's own start
// value, else the level's start for the first item, else one more; the deeper levels restart.
void count_list_item(std::array<std::uint64_t, kOdtListLevels>& counts, std::size_t level, const OdtListStyle* style,
                     std::optional<std::uint64_t> start);

// The list style a paragraph style names, along its parent chain; none when no style in
// the chain names one.
const OdtListStyle* paragraph_list_style(const OdtStyleSheet& sheet, const std::optional<std::string>& name);

// The marks a header's or footer's page-number and page-count fields leave in its text:
// control characters, which XML text never holds.
inline constexpr std::string_view kOdtPageNumberField = "\x01";
inline constexpr std::string_view kOdtPageCountField = "\x02";

// A frame or shape anchored to a page: drawn on its page at its place, behind the body
// text or over it, its text laid out in its box.
struct OdtPageShape {
  std::uint64_t page = 1;
  bool behind_text = false;
  std::vector<Node> drawing;  // its outline and fill, in page coordinates
  std::vector<DocumentBlock> blocks;
  double x = 0, y = 0, width = 0, height = 0;  // the box its text fills (height 0: as it needs)
  double padding = 0;
  // The style's placement across and down the page: a from-left/from-top place is x and y
  // from the page's edge, or from its text area's ("page-content"); left, center, right,
  // top, middle and bottom stand the box at that side or in the middle.
  std::string horizontal_pos, horizontal_rel, vertical_pos, vertical_rel;
};

// At most this many frames and shapes of a document are drawn on its pages.
inline constexpr std::size_t kMaxOdtPageShapes = 1000;

// The body's blocks laid out as render_document_blocks lays them out, and the page shapes
// added to the pages they are anchored to (a body without blocks or furniture gives one
// page of its shapes). A shape whose page the body does not reach is left out with a warning.
Status render_odt_pages(std::vector<DocumentBlock>&& blocks, std::vector<OdtPageShape>&& shapes, PageSink& sink,
                        const ConvertOptions& options, const PageGeometry& geometry, const PageFurniture* furniture,
                        std::vector<std::string>& warnings);

struct OdtBody {
  std::vector<DocumentBlock> blocks;
  // Frames and shapes anchored to pages, in document order.
  std::vector<OdtPageShape> page_shapes;
  std::vector<std::string> warnings;
  // The style of the body's first paragraph or heading, which may start a master page.
  std::optional<std::string> first_paragraph_style;
  bool paragraph_seen = false;
};

// What a walk reads: the office text body, or the headers or the footers of the first
// master page that has any.
enum class OdtWalkPart : std::uint8_t { Body, Headers, Footers };

// The body walk of content.xml (or, for headers and footers, of the text holding the master
// styles) into blocks and warnings.
// With `legacy_body` the office body element itself is the text body (OpenOffice 1.x).
Result<OdtBody> walk_odt_body(std::string_view content, std::uint64_t max_events, const OpcPackage* package,
                              const OdtStyleSheet& sheet, bool legacy_body = false,
                              OdtWalkPart part = OdtWalkPart::Body);

}  // namespace lq::odf
