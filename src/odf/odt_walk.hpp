// The text document's body walk: one pass of the pull parser over content.xml, turning the
// office text body into blocks. Paragraph, list and span rules live in odt_body.cpp, table
// rules in odt_tables.cpp, image rules in odt_images.cpp. Private to this folder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "odf/internal.hpp"
#include "odf/odp_internal.hpp"
#include "odf/odt_internal.hpp"

namespace lq::odf {

inline constexpr std::uint64_t kMaxOdtTextBytes = 33554432;
inline constexpr std::uint64_t kMaxOdtStyleRuns = 200000;
inline constexpr std::uint64_t kMaxOdtRepeat = 10000;
inline constexpr std::uint64_t kMaxOdtTableCells = 200000;
inline constexpr std::uint64_t kMaxOdtTableRows = 200000;
inline constexpr std::uint64_t kMaxOdtTableText = 33554432;

enum class OdtParagraphKind : std::uint8_t { Paragraph, Heading, ListItem };

struct OdtParagraphBuilder {
  OdtParagraphKind kind = OdtParagraphKind::Paragraph;
  std::uint8_t level = 1;
  OdtTextProps base_props;
  OdtTextProps current_props;
  std::vector<StyledRun> runs;
  bool reopened = false;          // restarted after an image
  std::string label;              // a heading's outline number or a note's mark, put before its text
  std::string marker = "\u2022";  // a list item's bullet or number
  bool has_number = false;        // the heading writes its number itself
};

// What a note, annotation or text box sets aside while its own paragraphs are read.
struct OdtNestedContext {
  std::optional<OdtParagraphBuilder> paragraph;
  std::vector<OdtTextProps> spans;
  std::uint64_t list_depth = 0;  // paragraphs in lists opened inside the context are list items
};

// An open list item: a list header's paragraphs are not counted and show no mark; only
// the item's first paragraph shows the item's mark.
struct OdtOpenListItem {
  bool header = false;
  bool labelled = false;
  std::optional<std::uint64_t> start;  // the item's own start value
};

inline constexpr std::size_t kMaxOdtListIds = 4096;

// The cell looks of a table, one a cell style and text type met, and more than this many
// share the first.
inline constexpr std::size_t kMaxOdtCellLooks = 4096;
inline constexpr std::size_t kMaxOdtColumnWidths = 1024;

struct OdtTableBuilder {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  std::uint64_t cell_total = 0;
  std::uint64_t text_total = 0;
  // What the document's table styles say of the cells: the looks by index, each cell's
  // index (parallel to header and rows), the column widths; `styled` once a cell names a
  // cell style or a column a width.
  TableLook look;
  std::unordered_map<std::string, std::uint32_t> look_ids;
  bool styled = false;
  std::uint64_t picture_count = 0;     // pictures of its cells, look.pictures (rows numbered as built)
  std::uint64_t cell_table_count = 0;  // tables of its cells, look.tables (rows numbered as built)
  bool column_spans = false;           // a cell spans columns (look.spans)
};

struct OdtRowBuilder {
  std::vector<std::string> cells;
  std::vector<std::uint32_t> looks;
  std::uint64_t text_bytes = 0;
  std::vector<CellPicture> pictures;  // of its cells, their columns set, rows not yet
  std::vector<CellTable> tables;      // likewise
  std::vector<CellSpan> spans;        // likewise
};

// Pictures a table's cells may hold; past them a cell's picture is left out with a notice.
inline constexpr std::uint64_t kMaxOdtCellPictures = 1000;

// A table whose cell holds a table: what it keeps while the inner table is read, which is
// then drawn in that cell.
inline constexpr std::size_t kMaxOdtTableNesting = 16;
struct OdtOuterTable {
  OdtTableBuilder table;
  std::optional<OdtRowBuilder> row;
  std::uint64_t row_repeat = 1;
  bool row_in_header = false;
  std::optional<std::string> cell;
  std::optional<std::string> cell_style;
  std::optional<StyledRun> cell_type;
  std::uint64_t column_repeat = 1;
  std::uint64_t header_depth = 0;
  std::uint64_t cell_span = 1;
};

// What a frame says of the picture it holds: its size and the placement its graphic style
// and anchor give (none: a block of its own in the flow).
struct OdtImagePlacement {
  double width = 0;  // points; 0 when the frame gives none
  double height = 0;
  std::optional<ImageFloat> float_at;
};

// An open frame: its graphic style, anchor and geometry as written.
struct OdtOpenFrame {
  std::optional<std::string> style;
  std::optional<std::string> anchor;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> width;
  std::optional<double> height;
  // A frame lists its picture's forms in order of preference (an SVG, then a PNG for
  // readers without SVG): once one is shown, the rest are not.
  bool picture_shown = false;
  bool titled = false;  // its picture took the frame's title as its alternative text
};

// An open draw:object (or a frame's svg:desc or svg:title, whose text is no text of the page):
// its document's link, and where its content begins in the input (a flat file's formula).
struct OdtOpenObject {
  std::size_t depth = 0;
  std::optional<std::string> href;
  std::size_t inner_begin = 0;
  bool description = false;
  bool title = false;  // svg:title (else svg:desc)
  std::string text;    // a description's or title's text, at most kMaxOdtAltTextBytes
};
inline constexpr std::size_t kMaxOdtAltTextBytes = 4096;

struct OdtOpenImage {
  OdtImagePlacement placement;
  std::string alt_text;
  std::optional<std::string> href;
  bool has_binary_data = false;
  std::optional<std::string> binary_data;
  std::size_t depth = 0;
  bool in_table = false;
  bool over_limit = false;
};

// A frame or shape anchored to a page, from its start tag to its end: its outline (read as
// a drawing's shape is), its style, the geometry of a custom shape, and its blocks.
struct OdtPageCapture {
  std::size_t depth = 0;  // the stack depth of its element
  std::string element;
  OdpShape outline;
  bool has_outline = false;  // a box (or, for a line, its ends) to draw
  OdtFrameStyle style;
  std::optional<OdpEnhancedGeometry> geometry;
  OdtPageShape shape;
};

// A list box of the document's forms while its options are read.
struct OdtOpenListBox {
  std::string id;
  bool dropdown = false;  // a drop-down shows only its selected entry
  std::string text;
};

class OdtBodyWalker {
 public:
  OdtBodyWalker(std::string_view content, std::uint64_t max_events, const OpcPackage* package,
                const OdtStyleSheet& sheet, bool legacy_body, OdtWalkPart part = OdtWalkPart::Body)
      : content_(content),
        max_events_(max_events),
        package_(package),
        sheet_(sheet),
        legacy_body_(legacy_body),
        part_(part) {}

  Result<OdtBody> run();

 private:
  Status on_start(const xml::XmlTag& tag, bool empty);
  Status on_end(std::string_view local);
  Status on_text(std::string_view text);
  Status push_element(std::string_view local);

  // Paragraphs, spans and text (odt_body.cpp).
  Status begin_paragraph(const xml::XmlTag& tag, bool heading);
  Result<std::string> count_heading(const xml::XmlTag& tag, std::size_t outline_level);
  Status begin_span(const xml::XmlTag& tag);
  void end_span();
  Status append_text(std::string_view text, bool to_paragraph = true);
  Status body_text(std::string_view text);
  Status count_label_bytes(std::string_view label);
  void flush_paragraph();
  void emit_block(DocumentBlock block);
  void begin_nested();
  void end_nested();
  void record_once(bool& switch_on, std::string_view text);

  // Lists and their item labels (odt_list_walk.cpp).
  Status list_start(const xml::XmlTag& tag);
  void list_end();
  Status list_item_start(const xml::XmlTag& tag, bool header);
  Result<std::string> next_list_marker(const std::optional<std::string>& paragraph_style);

  // Tables (odt_tables.cpp).
  Status table_start(const xml::XmlTag& tag, std::string_view local, bool empty);
  Status table_end(std::string_view local);
  Status finish_cell(std::string text, std::uint64_t repeat);
  Status finish_row();
  Status open_inner_table();
  Status close_inner_table(OdtTableBuilder inner);
  static std::pair<Table, std::shared_ptr<const TableLook>> finished_table(OdtTableBuilder built);
  void table_column(const xml::XmlTag& tag);
  // The look of the cell being finished (its cell style and the type of its first text).
  std::uint32_t cell_look_index();

  // Form controls (odt_forms.cpp).
  Status form_element_start(const xml::XmlTag& tag, std::string_view local, bool empty);
  Status form_element_end(std::string_view local);
  Status store_form_text(std::string id, std::string text);
  Status place_form_control(const xml::XmlTag& tag);

  // Images (odt_images.cpp).
  Status image_start(const xml::XmlTag& tag, bool empty);
  Status image_end();
  Status binary_data_text(std::string_view text);
  Status emit_odt_image(const std::optional<std::string>& href, const std::optional<std::string>& base64,
                        const std::string& alt_text, bool in_table, const OdtImagePlacement& placement);
  void frame_start(const xml::XmlTag& tag);
  void place_cell_picture(DocumentBlock::Image block, const OdtImagePlacement& placement);

  // Embedded objects (odt_objects.cpp): true when the element is an object's (or one inside
  // it, or a description), which is then read no further as body.
  Result<bool> object_start(const xml::XmlTag& tag, std::string_view local, bool empty);
  Result<bool> object_end();
  Status place_object(const OdtOpenObject& object, std::optional<std::string_view> inline_document);
  // A frame's title or description, the alternative text of the picture it showed.
  void describe_picture(const OdtOpenObject& description);

  // Frames and shapes anchored to a page (odt_page_shapes.cpp): their start (true when the
  // element is one), the tags inside them that shape them, and their end.
  Result<bool> page_shape_start(const xml::XmlTag& tag, std::string_view local, bool empty);
  void page_shape_child(const xml::XmlTag& tag, std::string_view local, bool empty);
  void page_shape_end();
  // The placement of a picture in the innermost open frame.
  OdtImagePlacement image_placement() const;

  std::string_view content_;
  std::uint64_t max_events_;
  const OpcPackage* package_;
  const OdtStyleSheet& sheet_;
  bool legacy_body_;
  OdtWalkPart part_;
  std::size_t master_part_depth_ = 0;  // stack depth of the open header or footer, 0 none
  bool master_part_done_ = false;      // a master page's headers or footers were read
  bool master_part_seen_ = false;      // the current master page has some
  bool every_page_part_seen_ = false;  // ... among them one for every page

  std::vector<std::string_view> stack_;
  std::size_t binary_data_open_ = 0;
  bool in_body_ = false;
  std::uint64_t list_depth_ = 0;
  std::vector<const OdtListStyle*> lists_;  // per open list: its style, or none
  std::vector<OdtOpenListItem> list_items_;
  std::array<std::uint64_t, kOdtListLevels> list_counts_{};  // 0: not counted yet
  std::array<std::uint64_t, kOdtListLevels> last_list_counts_{};
  std::optional<std::string> list_id_;  // the open outermost list's id
  std::unordered_map<std::string, std::array<std::uint64_t, kOdtListLevels>> list_counts_by_id_;
  std::size_t field_depth_ = 0;     // stack depth of an open page field of a header or footer, 0 none
  std::size_t citation_depth_ = 0;  // stack depth of an open note citation, 0 none
  std::string note_label_;          // the citation of the open note, put before its first paragraph
  std::array<std::uint64_t, kOdtOutlineLevels> outline_counts_{};  // 0: not counted yet
  std::optional<OdtParagraphBuilder> paragraph_;
  std::vector<OdtTextProps> spans_;
  std::vector<OdtNestedContext> nested_;
  std::vector<DocumentBlock> nested_blocks_;  // blocks of notes, shown after the citing paragraph
  std::uint64_t text_bytes_ = 0;
  std::uint64_t style_runs_ = 0;

  bool style_fallback_warned_ = false;
  bool merged_warned_ = false;
  bool cell_tables_warned_ = false;
  std::uint64_t cell_span_ = 1;  // columns the open cell spans
  bool table_images_warned_ = false;
  bool anchors_warned_ = false;
  bool cell_styles_warned_ = false;
  bool image_count_warned_ = false;

  std::optional<OdtTableBuilder> table_;
  std::optional<OdtRowBuilder> row_;
  std::uint64_t row_repeat_ = 1;
  bool row_in_header_ = false;
  std::optional<std::string> cell_;
  std::optional<std::string> cell_style_;  // the open (or empty) cell's style name
  std::optional<StyledRun> cell_type_;     // the type of the open cell's first text
  std::uint64_t column_repeat_ = 1;
  std::uint64_t header_depth_ = 0;
  std::vector<OdtOuterTable> outer_tables_;  // the tables whose cells hold the open one, innermost last

  bool forms_open_ = false;
  std::size_t forms_depth_ = 0;                              // stack depth of the open office forms element
  std::unordered_map<std::string, std::string> form_texts_;  // control id -> the text it shows
  std::uint64_t form_text_bytes_ = 0;
  std::optional<OdtOpenListBox> list_box_;

  std::optional<OdtPageCapture> page_shape_;
  std::size_t page_group_depth_ = 0;  // stack depth of an open group anchored to a page, 0 none
  std::uint64_t page_group_page_ = 1;
  std::uint64_t shape_count_ = 0;
  bool page_shapes_warned_ = false;

  std::vector<std::string> frame_names_;
  std::vector<OdtOpenFrame> frames_;
  std::optional<OdtOpenImage> image_;
  std::size_t skipped_image_depth_ = 0;  // an image of a frame whose picture is shown already
  std::optional<OdtOpenObject> object_;
  std::size_t event_begin_ = 0;  // the input offsets of the event being read
  std::size_t event_end_ = 0;
  OdfImageTotals image_totals_;

  OdtBody out_;
};

// A repeat count of 1 to 10000 (absent: 1).
Result<std::uint64_t> read_repeat_count(const xml::XmlTag& tag, std::string_view local);

}  // namespace lq::odf
