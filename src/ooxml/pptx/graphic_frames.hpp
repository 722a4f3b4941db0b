// The graphic-frame passes of a slide: charts, tables and SmartArt diagrams are not drawn
// by the shape-tree renderer but by one streaming pass each over the slide XML, run after
// the shape tree; their nodes lie above the slide's shapes. Only slide parts are scanned:
// frames on layouts and masters are not drawn. Every pass owns its state for one slide and
// returns its nodes (and the clips, masks, patterns and warnings they need) or the first
// error, in which case nothing it gathered is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page.hpp"
#include "ooxml/drawingml/element_stack.hpp"
#include "ooxml/pptx/internal.hpp"
#include "xml/xml_attributes.hpp"
#include "zip/opc_package.hpp"
#include "zip/opc_relationships.hpp"

namespace lq::pptx {

// ---- The shared scan (frame_scan.cpp) ----

// Whether some tag of the raw text has the local name `word`: each '<' (one '/' after it
// skipped) followed by an ASCII letter or '_' starts a name that runs to the first white
// space, '/' or '>'; its part after the last ':' is compared byte for byte. Comments and
// CDATA are not recognised, so a tag written inside one counts. Lets a pass skip slides
// that cannot hold its frames without parsing them or using any budget.
bool xml_mentions_element(std::string_view xml, std::string_view word);

// What a pass does with the frames that the scan finds. A record is open from a
// graphicFrame start tag (which replaces any open one) to its end tag; start and empty tags
// inside it reach `frame_tag` before they are pushed on the stack.
class GraphicFrameVisitor {
 public:
  virtual ~GraphicFrameVisitor() = default;
  virtual void begin_frame() = 0;
  virtual void frame_tag(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& stack) = 0;
  virtual Status end_frame() = 0;
};

// Reads the slide XML one event at a time (every event counts, the end of the document
// included) and feeds the visitor. More events than the budget (or a budget of 0) give
// LimitExceeded with `over_budget`; a malformed document gives the parser's error; an
// error of `end_frame` ends the scan with it.
Status scan_graphic_frames(std::string_view xml, std::uint64_t event_budget, std::string_view over_budget,
                           GraphicFrameVisitor& visitor);

// The parts that one pass reads through the slide's relationships, read once per pass
// however many frames name them, and the pass's allowance of part bytes: a slide whose
// frames repeat one large part would otherwise multiply its reading and drawing.
inline constexpr std::uint64_t kMaxFramePassPartBytes = 268435456;
// The most nodes that the chart pass, and the SmartArt pass, may add to one slide once a
// second frame draws (a single frame draws whatever its part holds). Many small frames
// naming one part would otherwise grow the page without bound while each stays cheap.
inline constexpr std::size_t kMaxFramePassNodes = 250000;

class FramePartCache {
 public:
  FramePartCache(const OpcPackage& package, std::uint64_t entry_cap, std::uint64_t allowance = kMaxFramePassPartBytes)
      : package_(package), entry_cap_(entry_cap), allowance_(allowance) {}
  // The part's bytes (nothing for a missing entry), counted against the allowance each
  // time they are handed out. Read errors of the package are returned unchanged; going past
  // the allowance is LimitExceeded `over_allowance`.
  Result<const std::vector<std::uint8_t>*> get(const std::string& part_name, std::string_view over_allowance);

 private:
  const OpcPackage& package_;
  std::uint64_t entry_cap_;
  std::uint64_t allowance_;
  std::uint64_t handed_out_ = 0;
  std::unordered_map<std::string, std::optional<std::vector<std::uint8_t>>> parts_;
};

inline std::string_view bytes_as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// ---- Chart frames (chart_frames.cpp) ----

struct FramePassOutput {
  std::vector<Node> nodes;
  std::vector<ClipPath> clips;
  std::vector<Mask> masks;
  std::vector<Pattern> patterns;
  std::vector<std::string> warnings;
};

// Draws every chart frame of the slide into its own box, ids "pptx-chart-{slide}-{n}".
Result<FramePassOutput> render_chart_frames(std::string_view slide_xml, std::uint64_t slide_number,
                                            const RelationshipMap& slide_rels, std::string_view slide_part,
                                            const OpcPackage& package, std::uint64_t event_budget,
                                            std::uint64_t entry_cap);

// ---- Tables (tables.cpp, table_layout.cpp) ----

enum class CellAlignment : std::uint8_t { Left = 0, Centre = 1, Right = 2 };

struct TableParagraph {
  std::optional<CellAlignment> alignment;
  std::uint64_t level = 0;
  std::vector<TextRun> runs;
};

struct TableCell {
  std::optional<Paint> fill;
  std::vector<TableParagraph> paragraphs;
  std::optional<std::string> anchor;
  std::optional<OuterShadow> outer_shadow;
  std::optional<Glow> glow;
  double marL = 7.2, marR = 7.2, marT = 3.0, marB = 3.0;
  std::uint64_t grid_span = 1;
  std::uint64_t row_span = 1;
  bool h_merge = false, v_merge = false;
};

struct TableRow {
  std::vector<TableCell> cells;
  double height = 0;
};

struct SlideTable {
  std::string name;
  std::vector<double> grid_column_widths;
  std::vector<TableRow> rows;
  double x = 0, y = 0, cx = 0, cy = 0;
  double rotation = 0;
  bool has_table = false;
  bool first_row = false;
  bool band_row = false;
};

// One laid-out line of cell text.
struct CellLine {
  std::vector<TextRun> runs;
  CellAlignment alignment = CellAlignment::Left;
  double height = 0;
};

bool parse_on_off(const std::optional<std::string>& text);
bool in_cell_fill_context(const dml::ElementStack& ancestors);
TextRun new_table_text_run(std::string family);
void read_table_property_element(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& ancestors,
                                 const PresentationTheme& theme, SlideTable* frame, TableCell* cell,
                                 TableParagraph* paragraph, TextRun* run);

// Reads every table of the slide and draws them; ids "pptx-table-{slide}-{k}-...".
Result<FramePassOutput> render_slide_tables(std::string_view slide_xml, std::uint64_t slide_number,
                                            const PresentationTheme& theme, std::uint64_t event_budget);

std::vector<double> sanitize_grid_sizes(const std::vector<double>& sizes);
std::vector<CellLine> layout_cell_paragraphs(const TableCell& cell, std::string_view family, bool header, double width);
// Lays out and draws the finished tables into the output (nodes, clips, warnings).
void draw_slide_tables(const std::vector<SlideTable>& tables, std::uint64_t slide_number,
                       const PresentationTheme& theme, FramePassOutput& out);

// ---- SmartArt (smartart.cpp) ----

// The relationship id named by the data part's first dataModelExt, if any.
Result<std::optional<std::string>> find_data_model_ext_rel_id(std::string_view data_xml, std::uint64_t event_budget);

// Draws the cached drawing of every SmartArt frame as one group at the frame's offset, ids
// "pptx-smartart-{slide}-{n}". Their pictures are charged to `pictures`, the slide's budgets.
Result<FramePassOutput> render_smartart_frames(std::string_view slide_xml, std::uint64_t slide_number,
                                               const PresentationTheme& theme, const MasterTextStyles& text_styles,
                                               const RelationshipMap& slide_rels, std::string_view slide_part,
                                               const OpcPackage& package, std::uint64_t event_budget,
                                               std::uint64_t entry_cap, ConversionBudget& pictures);

// ---- Embedded objects (ole_objects.cpp) ----

// Reports every OLE object of the slide's graphic frames and draws a placeholder box for
// each one without a preview picture, ids "pptx-ole-{slide}-{n}"; reads nothing from the
// package.
Result<FramePassOutput> render_ole_frames(std::string_view slide_xml, std::uint64_t slide_number,
                                          const RelationshipMap& slide_rels, std::string_view slide_part,
                                          std::uint64_t event_budget);

// ---- The passes in slide order (frame_passes.cpp) ----

// Runs the chart, table and SmartArt passes over the slide XML in that order and appends
// their nodes, clips, masks, patterns and warnings to the slide layer. Pictures of SmartArt
// drawings are charged to the slide's page and conversion budgets in `pictures`.
Status draw_graphic_frames(Page& slide, std::string_view slide_xml, std::uint64_t slide_number,
                           const PresentationTheme& theme, const MasterTextStyles& text_styles,
                           const RelationshipMap& slide_rels, std::string_view slide_part, const OpcPackage& package,
                           const ConvertOptions& options, ConversionBudget& pictures);

}  // namespace lq::pptx
