// Runs the slide graphic-frame passes over arbitrary text: the text is read as a slide by
// the table pass and by the chart and SmartArt scans (its frames name rId1 for a chart,
// rId2 for diagram data and rId3 for a drawing), and the same text is the chart part, the
// diagram data part and the cached drawing of an in-memory package, so a fixed slide with
// one frame of each kind drives the chart reader, the data-model search and the drawing
// renderer over it. Every page built from the passes' nodes goes through the page writer.
// The first byte chooses the event budget, so the budgets' refusals are reached too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/out_buffer.hpp"
#include "fuzz_support.hpp"
#include "ooxml/pptx/graphic_frames.hpp"
#include "zip/zip_writer.hpp"

namespace {

using namespace lq;

constexpr std::string_view kSlide =
    "<p:sld xmlns:p='p' xmlns:a='a' xmlns:r='r'><p:cSld><p:spTree>"
    "<p:graphicFrame><p:xfrm><a:off x='12700' y='12700'/><a:ext cx='3810000' cy='2540000'/></p:xfrm>"
    "<a:graphic><a:graphicData><c:chart r:id='rId1'/></a:graphicData></a:graphic></p:graphicFrame>"
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id='2' name='D'/></p:nvGraphicFramePr><p:xfrm>"
    "<a:off x='0' y='0'/><a:ext cx='0' cy='0'/></p:xfrm><a:graphic><a:graphicData><dgm:relIds r:dm='rId2'/>"
    "</a:graphicData></a:graphic></p:graphicFrame></p:spTree></p:cSld></p:sld>";

RelationshipMap slide_relationships() {
  RelationshipMap rels;
  rels["rId1"] = {"../charts/chart1.xml", "http://x/chart", false};
  rels["rId2"] = {"../diagrams/data1.xml", "http://x/diagramData", false};
  rels["rId3"] = {"../diagrams/drawing1.xml", "http://x/diagramDrawing", false};
  rels["rId4"] = {"http://example.com/", "http://x/chart", true};
  return rels;
}

void emit(const Result<pptx::FramePassOutput>& out) {
  if (!out.ok()) return;
  Page page = new_page(1, "pptx", 720, 540);
  page.nodes = out->nodes;
  page.clips = out->clips;
  page.masks = out->masks;
  page.patterns = out->patterns;
  for (const auto& w : out->warnings) add_warning(page, w);
  fuzz::WritingSink sink;
  (void)sink.emit_page(std::move(page));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint64_t budget = data[0] < 224 ? 5000000 : data[0] - 223u;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string archive;
  {
    StringTarget target(archive);
    ZipWriter zip(target);
    fuzz::check(zip.add_entry("ppt/charts/chart1.xml", text).ok());
    fuzz::check(zip.add_entry("ppt/diagrams/data1.xml", text).ok());
    fuzz::check(zip.add_entry("ppt/diagrams/drawing1.xml", text).ok());
    fuzz::check(zip.finish().ok());
  }
  auto package = open_opc_package_bytes(std::vector<std::uint8_t>(archive.begin(), archive.end()), 1 << 24);
  fuzz::check(package.ok());
  const RelationshipMap rels = slide_relationships();
  const dml::PresentationTheme theme = dml::default_theme();
  const pptx::MasterTextStyles styles;
  const std::string slide_part = "ppt/slides/slide1.xml";

  (void)pptx::xml_mentions_element(text, "tbl");
  emit(pptx::render_slide_tables(text, 1, theme, budget));
  emit(pptx::render_chart_frames(text, 1, rels, slide_part, *package, budget, 1 << 24));
  ConversionBudget pictures;
  emit(pptx::render_smartart_frames(text, 1, theme, styles, rels, slide_part, *package, budget, 1 << 24, pictures));
  emit(pptx::render_chart_frames(kSlide, 1, rels, slide_part, *package, budget, 1 << 24));
  emit(pptx::render_smartart_frames(kSlide, 1, theme, styles, rels, slide_part, *package, budget, 1 << 24, pictures));
  (void)pptx::find_data_model_ext_rel_id(text, budget);
  return 0;
}
