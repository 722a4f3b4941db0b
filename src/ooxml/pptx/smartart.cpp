// The SmartArt pass: diagrams are not laid out here. Each SmartArt frame's cached drawing
// (the already laid-out shapes that presentation editors store beside the diagram's data
// part) is drawn with the slide shape-tree renderer and placed as one group at the frame's
// offset. Drawings are rendered without frame passes of their own, so a diagram cannot
// nest another one.
#include <algorithm>

#include "ooxml/pptx/graphic_frames.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq::pptx {

namespace {

// What the scan keeps of one graphic frame. Offsets and sizes are in points, and an empty
// data_rel_id means that the frame named no diagram data.
struct SmartArtFrame {
  std::string data_rel_id;
  std::string name;
  double x = 0, y = 0, width = 0, height = 0;
};

// Converts an EMU attribute to points, 12700 to the point, so 914400 becomes 72. A missing
// attribute counts as 0. Sizes are raised to at least 0, while offsets keep their sign because a
// frame may start left of or above the slide.
double emu(const xml::XmlTag& tag, std::string_view name, bool extent) {
  std::int64_t v = xml::attr_i64(xml::attr_local(tag, name), 0);
  if (extent) v = std::max<std::int64_t>(v, 0);
  return static_cast<double>(v) / 12700.0;
}

// Collects one record per diagram frame while the shared frame scan walks the slide. The record is
// opened by begin_frame, filled by whichever tags turn up, and kept or dropped by end_frame, so
// the order of tags inside a frame does not matter.
class SmartArtScan final : public GraphicFrameVisitor {
 public:
  void begin_frame() override { frame_ = SmartArtFrame{}; }

  void frame_tag(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& stack) override {
    if (!frame_) return;
    // The xfrm test matters most for ext, since DrawingML also uses that name for the entries of
    // extension lists, which carry no size.
    if (name == "off" && stack.has("xfrm")) {
      frame_->x = emu(tag, "x", false);
      frame_->y = emu(tag, "y", false);
    } else if (name == "ext" && stack.has("xfrm")) {
      frame_->width = emu(tag, "cx", true);
      frame_->height = emu(tag, "cy", true);
    } else if (name == "cNvPr") {
      frame_->name = xml::attr_local(tag, "name").value_or("");
    } else if (name == "relIds") {
      frame_->data_rel_id = xml::attr_local(tag, "dm").value_or("");
    }
  }

  Status end_frame() override {
    // Frames without a diagram, such as tables and charts, have no relIds tag and are dropped
    // here. Moving the value out leaves the optional engaged, so the reset below is what really
    // closes the frame.
    if (frame_ && !frame_->data_rel_id.empty()) frames.push_back(std::move(*frame_));
    frame_.reset();
    return ok_status();
  }

  std::vector<SmartArtFrame> frames;

 private:
  std::optional<SmartArtFrame> frame_;
};

// The slide's drawing relationship when the data part names none: the diagramDrawing
// relationship with the smallest id, so that the choice does not depend on hashing.
std::optional<std::string> fallback_drawing_part(const RelationshipMap& rels, std::string_view slide_part) {
  constexpr std::string_view kSuffix = "/diagramDrawing";
  const std::string* best = nullptr;
  for (const auto& [id, rel] : rels) {
    const std::string_view type = rel.rel_type;
    // Only the end of the relationship type is compared, whatever namespace precedes it. The
    // length test has to come first, because the subtraction would wrap around for a shorter type.
    if (type.size() < kSuffix.size() || type.substr(type.size() - kSuffix.size()) != kSuffix) continue;
    // Ids are compared as text, so rId10 comes before rId2. The pointer refers to a key of rels,
    // which stays in place because the map is not changed here.
    if (!best || id < *best) best = &id;
  }
  if (!best) return std::nullopt;
  return resolve_rel_id(rels, *best, slide_part);
}

// Draws the frames of one slide one after another and gathers their nodes, resources and warnings
// in out. Most inputs are held by reference or view, so they have to outlive the renderer.
class SmartArtRenderer {
 public:
  SmartArtRenderer(std::uint64_t slide_number, const PresentationTheme& theme, const MasterTextStyles& styles,
                   const RelationshipMap& rels, std::string_view slide_part, const OpcPackage& package,
                   std::uint64_t budget, std::uint64_t entry_cap, ConversionBudget& pictures)
      : slide_number_(slide_number),
        theme_(theme),
        styles_(styles),
        rels_(rels),
        slide_part_(slide_part),
        package_(package),
        budget_(budget),
        entry_cap_(entry_cap),
        pictures_(pictures),
        parts_(package, entry_cap),
        over_allowance_("PPTX SmartArt frames on slide " + std::to_string(slide_number) + " read more than " +
                        std::to_string(kMaxFramePassPartBytes) + " bytes of diagram parts") {}

  // Draws the n-th kept frame, counted from 1. A missing relationship or part costs only this
  // diagram, with a warning; a returned error ends the whole pass.
  Status draw(const SmartArtFrame& frame, std::uint64_t n);

  FramePassOutput out;

 private:
  // Reads a drawing's own relationships once, even if several frames share the drawing. The
  // returned pointer stays valid as more drawings are added, because an unordered_map does not
  // move its elements when it rehashes.
  Result<const RelationshipMap*> drawing_rels(const std::string& part) {
    auto it = drawing_rels_.find(part);
    if (it == drawing_rels_.end()) {
      LQ_ASSIGN_OR_RETURN(RelationshipMap rels, read_part_rels(package_, part, budget_, entry_cap_));
      it = drawing_rels_.emplace(part, std::move(rels)).first;
    }
    return &it->second;
  }

  std::uint64_t slide_number_;
  const PresentationTheme& theme_;
  const MasterTextStyles& styles_;
  const RelationshipMap& rels_;
  std::string_view slide_part_;
  const OpcPackage& package_;
  std::uint64_t budget_;
  std::uint64_t entry_cap_;
  ConversionBudget& pictures_;
  FramePartCache parts_;
  std::string over_allowance_;
  std::unordered_map<std::string, RelationshipMap> drawing_rels_;
  // Running total over the slide's frames, checked in draw against kMaxFramePassNodes.
  std::size_t drawn_nodes_ = 0;
};

Status SmartArtRenderer::draw(const SmartArtFrame& frame, std::uint64_t n) {
  const auto data_part = resolve_rel_id(rels_, frame.data_rel_id, slide_part_);
  if (!data_part) {
    out.warnings.push_back("SmartArt data relationship " + frame.data_rel_id + " is missing");
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(const auto* data, parts_.get(*data_part, over_allowance_));
  if (!data) {
    out.warnings.push_back("SmartArt data part " + *data_part + " is missing");
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(const auto drawing_id, find_data_model_ext_rel_id(bytes_as_text(*data), budget_));
  std::optional<std::string> drawing_part;
  // An absent, empty or unresolvable id leaves drawing_part unset, so all three cases go on to the
  // slide-wide fallback.
  if (drawing_id && !drawing_id->empty()) drawing_part = resolve_rel_id(rels_, *drawing_id, slide_part_);
  if (!drawing_part) drawing_part = fallback_drawing_part(rels_, slide_part_);
  if (!drawing_part) {
    out.warnings.push_back("SmartArt " + frame.name + " has no cached diagramDrawing relationship");
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(const auto* drawing, parts_.get(*drawing_part, over_allowance_));
  if (!drawing) {
    out.warnings.push_back("SmartArt cached drawing " + *drawing_part + " is missing");
    return ok_status();
  }
  // Ids inside the drawing belong to the drawing part, so pictures and links in it need this map
  // and not the slide's.
  LQ_ASSIGN_OR_RETURN(const RelationshipMap* rels, drawing_rels(*drawing_part));
  // The context keeps a pointer to this empty map, so it must live until the render call returns.
  const PlaceholderMap no_placeholders;
  const std::string role = "smartart-" + std::to_string(n);
  SlideRenderContext ctx;
  ctx.theme = &theme_;
  ctx.relationships = rels;
  ctx.part_path = *drawing_part;
  ctx.package = &package_;
  ctx.max_xml_events = budget_;
  ctx.role = role;
  ctx.placeholders = &no_placeholders;
  ctx.text_styles = &styles_;
  ctx.pictures = &pictures_;
  // A frame without a usable extent is still rendered on a page of at least one point each way.
  LQ_ASSIGN_OR_RETURN(Page page, render_slide_part(bytes_as_text(*drawing), slide_number_, std::max(frame.width, 1.0),
                                                   std::max(frame.height, 1.0), ctx));
  // Counted before the nodes are moved into the group, since the vector's size can't be relied on
  // afterwards.
  drawn_nodes_ += page.nodes.size();
  // The first frame is never refused for its size, however many nodes it draws. Its nodes still
  // count, so if it alone passes the limit, the next frame that gets this far ends the pass.
  if (n > 1 && drawn_nodes_ > kMaxFramePassNodes) {
    return ConvertError::limit("PPTX SmartArt frames on slide " + std::to_string(slide_number_) + " draw more than " +
                               std::to_string(kMaxFramePassNodes) + " nodes");
  }
  GroupNode group;
  group.id = "pptx-smartart-" + std::to_string(slide_number_) + "-" + std::to_string(n);
  group.nodes = std::move(page.nodes);
  // A pure shift without scaling: with the frame at 100, 50, a drawing point at 10, 5 lands at
  // 110, 55.
  group.transform = {1, 0, 0, 1, frame.x, frame.y};
  group.opacity = 1;
  group.meta.kind = "smartart";
  group.meta.source_id = frame.name.empty() ? *drawing_part : frame.name;
  group.meta.semantic_role = "diagram";
  out.nodes.emplace_back(std::move(group));
  // Clips, masks and patterns are collected beside the nodes for the whole pass, not inside the
  // group.
  std::move(page.clips.begin(), page.clips.end(), std::back_inserter(out.clips));
  std::move(page.masks.begin(), page.masks.end(), std::back_inserter(out.masks));
  std::move(page.patterns.begin(), page.patterns.end(), std::back_inserter(out.patterns));
  for (const std::string& w : page.warnings) out.warnings.push_back("SmartArt: " + w);
  return ok_status();
}

}  // namespace

Result<std::optional<std::string>> find_data_model_ext_rel_id(std::string_view data_xml, std::uint64_t event_budget) {
  xml::XmlReader reader(data_xml);
  // The budget is tested before each read and the end of the document counts as an event. A budget
  // of 5 allows five reads, and the sixth round fails.
  for (std::uint64_t events = 0;;) {
    if (events >= event_budget) return ConvertError::limit("PPTX SmartArt data event limit exceeded");
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    if (event.kind == xml::XmlEventKind::Eof) return std::optional<std::string>();
    // The first dataModelExt settles the result, even if it has no relId, and the rest of the
    // document is not read.
    if (event.is_tag() && event.tag.local_name() == "dataModelExt") return xml::attr_local(event.tag, "relId");
  }
}

Result<FramePassOutput> render_smartart_frames(std::string_view slide_xml, std::uint64_t slide_number,
                                               const PresentationTheme& theme, const MasterTextStyles& text_styles,
                                               const RelationshipMap& slide_rels, std::string_view slide_part,
                                               const OpcPackage& package, std::uint64_t event_budget,
                                               std::uint64_t entry_cap, ConversionBudget& pictures) {
  // A cheap look for the element name spares slides without diagrams the full frame scan.
  if (!xml_mentions_element(slide_xml, "relIds")) return FramePassOutput{};
  SmartArtScan scan;
  LQ_TRY(scan_graphic_frames(slide_xml, event_budget, "PPTX SmartArt frame event limit exceeded", scan));
  SmartArtRenderer renderer(slide_number, theme, text_styles, slide_rels, slide_part, package, event_budget, entry_cap,
                            pictures);
  // Frames are numbered after those without a diagram were dropped, so node ids count diagrams and
  // not graphic frames.
  for (std::size_t i = 0; i < scan.frames.size(); ++i) LQ_TRY(renderer.draw(scan.frames[i], i + 1));
  // Done after the last frame, so that diagrams sharing the same missing part report it once.
  renderer.out.warnings = dedup_strings(std::move(renderer.out.warnings));
  // A member of a local object is not moved implicitly on return, so without std::move the output
  // would be copied.
  return std::move(renderer.out);
}

}  // namespace lq::pptx
