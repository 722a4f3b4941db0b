// The graphic-frame passes of a slide in their drawing order: charts, then tables, then
// SmartArt diagrams, each pass's nodes above the ones before it and above every shape of
// the slide's shape tree.
#include "ooxml/pptx/graphic_frames.hpp"

namespace lq::pptx {

namespace {

// Runs the frame passes over the same slide XML and merges their output into the page, with OLE
// object frames as a fourth pass on top of the diagrams. All passes finish before the first
// append, so an error in any of them returns with the page's nodes and warnings unchanged.
void append_output(Page& slide, FramePassOutput out) {
  std::move(out.nodes.begin(), out.nodes.end(), std::back_inserter(slide.nodes));
  std::move(out.clips.begin(), out.clips.end(), std::back_inserter(slide.clips));
  std::move(out.masks.begin(), out.masks.end(), std::back_inserter(slide.masks));
  std::move(out.patterns.begin(), out.patterns.end(), std::back_inserter(slide.patterns));
  for (std::string& w : out.warnings) add_warning(slide, std::move(w));
}

}  // namespace

Status draw_graphic_frames(Page& slide, std::string_view slide_xml, std::uint64_t slide_number,
                           const PresentationTheme& theme, const MasterTextStyles& text_styles,
                           const RelationshipMap& slide_rels, std::string_view slide_part, const OpcPackage& package,
                           const ConvertOptions& options, ConversionBudget& pictures) {
  // Each pass scans the slide on its own and gets this full event budget; it is not shared out
  // between them. The picture budget goes to the diagram pass alone.
  const std::uint64_t budget = options.max_xml_events;
  const std::uint64_t cap = options.max_zip_entry_bytes;
  LQ_ASSIGN_OR_RETURN(FramePassOutput charts,
                      render_chart_frames(slide_xml, slide_number, slide_rels, slide_part, package, budget, cap));
  LQ_ASSIGN_OR_RETURN(FramePassOutput tables, render_slide_tables(slide_xml, slide_number, theme, budget));
  LQ_ASSIGN_OR_RETURN(FramePassOutput diagrams,
                      render_smartart_frames(slide_xml, slide_number, theme, text_styles, slide_rels, slide_part,
                                             package, budget, cap, pictures));
  LQ_ASSIGN_OR_RETURN(FramePassOutput objects,
                      render_ole_frames(slide_xml, slide_number, slide_rels, slide_part, budget));
  // The order of these calls is the stacking order, since later nodes are drawn above earlier
  // ones; changing it changes which frame covers which.
  append_output(slide, std::move(charts));
  append_output(slide, std::move(tables));
  append_output(slide, std::move(diagrams));
  append_output(slide, std::move(objects));
  return ok_status();
}

}  // namespace lq::pptx
