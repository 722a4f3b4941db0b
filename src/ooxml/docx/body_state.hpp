// The state of one body parse (word/document.xml, a header or a footer part), shared by the
// event loop (body_parser.cpp), the drawing and text-box rules (body_drawing.cpp) and the
// table and section rules (body_tables.cpp). Private to the body parser.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/docx/internal.hpp"

namespace lq::docx {

inline constexpr std::string_view kCommentsNotice = "DOCX comments were left out of the pages";
inline constexpr std::string_view kNestedTableNotice = "DOCX nested table was flattened into its cell";

struct TextBoxContext {
  std::optional<DocxParagraph> paragraph;
  std::optional<TextRun> run;
  std::uint8_t run_set = 0;
  StyleProps pending;
  std::string style_id;
  DocxTextBox box;
};

struct OpenTable {
  DocxTable table;
  std::optional<DocxTableRow> row;
  std::optional<DocxTableCell> cell;
};

struct DrawingState {
  bool anchored = false;
  std::string relative_from_h;
  std::string relative_from_v;
  double offset_x = 0;
  double offset_y = 0;
  double extent_width = 0;
  double extent_height = 0;
  std::string alt_text;
  std::string blip_id;
  std::string chart_id;
  // A VML picture (v:imagedata in w:pict or w:object): its relationship id; the outermost
  // VML shape of the drawing gave the extent, offsets and anchor above.
  std::string vml_image_id;
  bool vml_frame_read = false;
  DocxPlacement placement;
  // The text body of a word-processing shape ("bodyPr" follows the text box content).
  std::optional<std::array<double, 4>> insets;
  bool auto_fit = false;
  bool text_box_added = false;
  std::optional<double> width_share;
  bool width_of_page = false;
};

struct PendingSection {
  DocxPageSetup page;
  DocxSectionRefs refs;
};

class BodyParser {
 public:
  explicit BodyParser(const DocxPartContext& context) : ctx_(context) {}
  Result<DocxBody> run(std::string_view input);

 private:
  // body_parser.cpp
  Status on_start(const xml::XmlTag& tag, std::string_view name);
  Status on_end(std::string_view name);
  Status on_empty(const xml::XmlTag& tag, std::string_view name);
  Status on_text(std::string_view text);
  Status on_reference(std::string_view name);
  void finish_at_end_of_input();
  TextRun& open_run();
  void close_run_into_paragraph();
  void finish_paragraph();
  void handle_fld_char(const xml::XmlTag& tag);
  void append_page_run_and_close(std::string_view marker);
  void append_symbol_char(const xml::XmlTag& tag);
  void apply_character_style(std::string_view style_id);
  void start_run();
  void style_run(std::string_view character_style);
  void start_paragraph();
  void append_literal_run(std::string_view text);
  void math_punctuation(std::string_view name, bool start);
  void apply_docx_property_element(const xml::XmlTag& tag, std::string_view name);
  bool fallback_skipped() const;
  bool hiding_field_result() const { return in_field_ && result_seen_ && page_field_; }
  std::string_view field_marker(std::string_view instruction);
  void insert_note_marker(const xml::XmlTag& tag, std::string_view name);

  // body_drawing.cpp
  void drawing_start(const xml::XmlTag& tag, std::string_view name);
  void drawing_property(const xml::XmlTag& tag, std::string_view name);
  void apply_shape_line_fill(const xml::XmlTag& tag, std::string_view name);
  void start_text_box();
  void end_text_box();
  void vml_picture_start(const xml::XmlTag& tag, std::string_view name);
  Status finish_drawing();
  Status add_picture(const std::string& rel_id, DocxImage image);
  Status finish_chart();
  void end_pos_offset();
  void end_align();
  void end_width_share();

  // body_tables.cpp
  void table_start(std::string_view name);
  void table_end(std::string_view name);
  void table_property(const xml::XmlTag& tag, std::string_view name);
  bool table_geometry(const xml::XmlTag& tag, std::string_view name);
  void read_section_reference(const xml::XmlTag& tag, std::string_view name);
  void read_section_layout(const xml::XmlTag& tag, std::string_view name);
  void section_end();
  void close_open_tables();

  DocxParagraph& ensure_paragraph();
  DocxTableCell* open_cell();

  const DocxPartContext& ctx_;
  DocxBody body_;
  NameStack stack_;
  std::optional<DocxParagraph> paragraph_;
  std::optional<TextRun> run_;
  std::uint8_t run_set_ = 0;
  std::optional<std::size_t> run_highlight_;
  // The open run's lines and capitals: its styles', then its own.
  StyleProps run_decoration_;
  StyleProps pending_;
  std::string style_id_;
  std::string t_buffer_;
  std::string instr_buffer_;
  std::string pos_buffer_;
  bool pos_horizontal_ = false;
  bool in_field_ = false;
  bool result_seen_ = false;
  // The field being read is a PAGE field: its result text gives way to the page number.
  // Other fields keep their cached result (hyperlink text, cross-references, dates).
  bool page_field_ = false;
  std::vector<bool> alternate_content_;
  DrawingState drawing_;
  std::optional<DocxTextBox> shape_;
  bool shape_from_vml_ = false;
  // The shape's spPr gave its outline (a line fill or none), so its style's line is not used;
  // the style's line is being read.
  bool shape_line_given_ = false;
  bool line_from_style_ = false;
  std::vector<TextBoxContext> text_boxes_;
  std::vector<OpenTable> tables_;
  DocxPageSetup page_setup_;
  DocxSectionRefs refs_;
  std::optional<PendingSection> pending_section_;
  bool comments_noted_ = false;
  // The paragraph mark is hidden ("w:vanish" in the paragraph's run properties): a paragraph
  // left with no visible run is on no page.
  bool mark_hidden_ = false;
  // The open w:cols lists its columns' own widths.
  bool column_widths_given_ = false;
};

DocxTextBox new_text_box_shape();
// Reads one edge of "tblCellMar" or "tcMar".
void read_cell_margin(const xml::XmlTag& tag, std::string_view name, DocxCellMargins& margins);

// Reads a VML shape's style, fill and stroke attributes into the shape.
void read_vml_shape(const xml::XmlTag& tag, DocxTextBox& shape);

}  // namespace lq::docx
