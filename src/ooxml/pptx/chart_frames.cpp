// The chart pass: every graphic frame of a slide whose graphic data names a chart part is
// drawn by the shared chart reader and renderer into the frame's own box (the transform of
// an enclosing group is not applied). The chart becomes plain path and text nodes.
#include <algorithm>
#include <unordered_map>

#include "ooxml/chart/chart_part.hpp"
#include "ooxml/pptx/graphic_frames.hpp"
#include "xml/xml_attr.hpp"

namespace lq::pptx {

namespace {

// Collects one relationship id and box per graphic frame while the slide XML is scanned, then
// turns the frame into nodes when it closes. The scanner drives the pass through begin_frame,
// frame_tag and end_frame in that order, and results gather in the public out member. Two caches
// last for the whole slide, one for part bytes and one for parsed models. A missing part or a
// chart that fails alone costs a warning; other errors end the pass.
struct ChartFrame {
  std::string rel_id;
  double x = 0, y = 0, width = 0, height = 0;
};

// EMU to points, 12700 to the point: 914400 becomes 72. A missing attribute reads as 0, and
// negative offsets are kept.
double emu(const xml::XmlTag& tag, std::string_view name) {
  return static_cast<double>(xml::attr_i64(xml::attr_local(tag, name), 0)) / 12700.0;
}

// As emu, but a negative extent becomes 0, so a box never has a negative width or height.
double emu_extent(const xml::XmlTag& tag, std::string_view name) {
  return static_cast<double>(std::max<std::int64_t>(xml::attr_i64(xml::attr_local(tag, name), 0), 0)) / 12700.0;
}

class ChartFramePass final : public GraphicFrameVisitor {
 public:
  ChartFramePass(std::uint64_t slide_number, const RelationshipMap& rels, std::string_view slide_part,
                 const OpcPackage& package, std::uint64_t budget, std::uint64_t entry_cap)
      : slide_number_(slide_number),
        rels_(rels),
        slide_part_(slide_part),
        budget_(budget),
        parts_(package, entry_cap) {}

  void begin_frame() override { frame_ = ChartFrame{}; }

  void frame_tag(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& stack) override {
    if (!frame_) return;
    // The xfrm ancestor matters most for ext: extension lists use the same local name for elements
    // that hold no size.
    if (name == "off" && stack.has("xfrm")) {
      frame_->x = emu(tag, "x");
      frame_->y = emu(tag, "y");
    } else if (name == "ext" && stack.has("xfrm")) {
      frame_->width = emu_extent(tag, "cx");
      frame_->height = emu_extent(tag, "cy");
    } else if (name == "chart") {
      frame_->rel_id = xml::attr_local(tag, "id").value_or("");
    }
  }

  Status end_frame() override {
    if (!frame_) return ok_status();
    const ChartFrame frame = std::move(*frame_);
    // Cleared before the early returns below, so tags seen between frames find no frame to write
    // to.
    frame_.reset();
    // A frame that named no chart, such as a table, takes no number.
    if (frame.rel_id.empty()) return ok_status();
    // Counted before the part is resolved, so a chart that cannot be drawn still uses up its
    // number: on slide 3, if the first chart is missing, the second is still pptx-chart-3-2.
    const std::uint64_t n = ++counter_;
    const auto part = resolve_rel_id(rels_, frame.rel_id, slide_part_);
    if (!part) {
      out.warnings.push_back("chart relationship " + frame.rel_id + " is missing");
      return ok_status();
    }
    // A part that several frames name is read and parsed once: the same bytes under the
    // same budget give the same model.
    auto model = models_.find(*part);
    if (model == models_.end()) {
      LQ_ASSIGN_OR_RETURN(const auto* bytes,
                          parts_.get(*part, "slide " + std::to_string(slide_number_) + " chart frames read more than " +
                                                std::to_string(kMaxFramePassPartBytes) + " bytes of chart parts"));
      if (!bytes) {
        out.warnings.push_back("chart part " + *part + " is missing");
        return ok_status();
      }
      Result<ChartPartModel> parsed = parse_chart_part(bytes_as_text(*bytes), budget_);
      if (!parsed.ok()) {
        // Only errors that concern this one chart become warnings; the rest fail the whole pass.
        if (!chart_fails_alone(parsed.error())) return std::move(parsed).error();
        out.warnings.push_back(chart_not_drawn_warning(*part, parsed.error()));
        return ok_status();
      }
      // Must read the model before the next line moves it away. Being on the parsing path, it runs
      // once per part, not once per frame.
      if (auto left_out = chart_left_out_warning(*part, *parsed)) out.warnings.push_back(std::move(*left_out));
      model = models_.emplace(*part, std::move(*parsed)).first;
    }
    const std::string id = "pptx-chart-" + std::to_string(slide_number_) + "-" + std::to_string(n);
    std::vector<Node> nodes = render_chart_part(model->second, id, frame.x, frame.y, frame.width, frame.height);
    std::move(nodes.begin(), nodes.end(), std::back_inserter(out.nodes));
    // The total covers all frames so far and is tested after appending. The first numbered frame
    // is exempt, however many nodes it draws.
    if (n > 1 && out.nodes.size() > kMaxFramePassNodes) {
      return ConvertError::limit("slide " + std::to_string(slide_number_) + " chart frames draw more than " +
                                 std::to_string(kMaxFramePassNodes) + " nodes");
    }
    return ok_status();
  }

  FramePassOutput out;

 private:
  std::uint64_t slide_number_;
  const RelationshipMap& rels_;
  std::string_view slide_part_;
  std::uint64_t budget_;
  FramePartCache parts_;
  std::optional<ChartFrame> frame_;
  std::unordered_map<std::string, ChartPartModel> models_;
  std::uint64_t counter_ = 0;
};

}  // namespace

Result<FramePassOutput> render_chart_frames(std::string_view slide_xml, std::uint64_t slide_number,
                                            const RelationshipMap& slide_rels, std::string_view slide_part,
                                            const OpcPackage& package, std::uint64_t event_budget,
                                            std::uint64_t entry_cap) {
  // A cheap text test that spares slides without charts the full XML scan.
  if (!xml_mentions_element(slide_xml, "chart")) return FramePassOutput{};
  ChartFramePass pass(slide_number, slide_rels, slide_part, package, event_budget, entry_cap);
  LQ_TRY(scan_graphic_frames(slide_xml, event_budget,
                             "slide chart frames exceed " + std::to_string(event_budget) + " XML events", pass));
  // A part that failed is not kept in models_, so each frame naming it warns again; the repeats
  // are merged here.
  pass.out.warnings = dedup_strings(std::move(pass.out.warnings));
  return std::move(pass.out);
}

}  // namespace lq::pptx
