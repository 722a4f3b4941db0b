// The embedded-object pass: every OLE object in a graphic frame of the slide (a worksheet,
// a document, a drawing) is reported, since SVG cannot activate it, and one without a
// preview picture gets a grey placeholder box in its frame's place. The preview picture
// itself is drawn by the shape tree; the object's data is never read.
#include "ooxml/drawingml/path_text.hpp"
#include "ooxml/pptx/graphic_frames.hpp"
#include "xml/xml_attr.hpp"

namespace lq::pptx {

namespace {

// The least size of a placeholder, in points; a smaller frame grows right and down.
constexpr double kMinPlaceholderWidth = 144;
constexpr double kMinPlaceholderHeight = 72;

// What one graphic frame has yielded so far, with the geometry in points. An empty string means
// that the attribute was missing or empty; finish() relies on this to tell OLE frames from others
// and to choose the label.
struct OleFrame {
  std::string rel_id;
  std::string preview_rel_id;
  std::string name;
  std::string prog_id;
  double x = 0, y = 0;
  double width = 0, height = 0;
};

// Sorts a tag by the elements open around it. The preview picture nested in the object has its own
// off, ext and cNvPr, and without the `in_picture` test they would overwrite the frame's position,
// size and name. The xfrm test also keeps out the ext elements of extension lists.
void read_ole_frame_attrs(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& open,
                          OleFrame& frame) {
  auto int_attr = [&](const char* attr) { return xml::attr_i64(xml::attr_local(tag, attr), 0); };
  const bool in_picture = open.has("pic");
  if (name == "off" && open.has("xfrm") && !in_picture) {
    frame.x = static_cast<double>(int_attr("x")) / 12700.0;
    frame.y = static_cast<double>(int_attr("y")) / 12700.0;
  } else if (name == "ext" && open.has("xfrm") && !in_picture) {
    // Negative extents count as 0; finish() later raises small sizes to the least placeholder.
    frame.width = static_cast<double>(std::max<std::int64_t>(int_attr("cx"), 0)) / 12700.0;
    frame.height = static_cast<double>(std::max<std::int64_t>(int_attr("cy"), 0)) / 12700.0;
  } else if (name == "cNvPr" && !in_picture) {
    frame.name = xml::attr_local(tag, "name").value_or("");
  } else if (name == "blip" && open.has("oleObj")) {
    frame.preview_rel_id = xml::attr_local(tag, "embed").value_or("");
  } else if (name == "oleObj") {
    frame.rel_id = xml::attr_local(tag, "id").value_or("");
    // The object's own name replaces the one read from cNvPr, but only if it is written.
    if (auto object_name = xml::attr_local(tag, "name")) frame.name = std::move(*object_name);
    frame.prog_id = xml::attr_local(tag, "progId").value_or("");
  }
}

// Gathers one frame at a time: `frame_` is set from begin_frame to end_frame, and tags outside
// that span are ignored. The relationships and the part name are held by reference and view, so
// they must outlive the pass.
class OleFramePass final : public GraphicFrameVisitor {
 public:
  OleFramePass(std::uint64_t slide_number, const RelationshipMap& rels, std::string_view slide_part)
      : slide_number_(slide_number), rels_(rels), slide_part_(slide_part) {}

  void begin_frame() override { frame_.emplace(); }
  void frame_tag(const xml::XmlTag& tag, std::string_view name, const dml::ElementStack& stack) override {
    if (frame_) read_ole_frame_attrs(tag, name, stack, *frame_);
  }
  Status end_frame() override {
    if (frame_) finish(*frame_);
    frame_.reset();
    return ok_status();
  }

  // Moves the collected output away, so it is for one call after the scan. Repeated messages, as
  // when two frames use the same external object, are merged.
  FramePassOutput take() {
    out_.warnings = dedup_strings(std::move(out_.warnings));
    return std::move(out_);
  }

 private:
  void finish(const OleFrame& f);

  std::uint64_t slide_number_;
  const RelationshipMap& rels_;
  std::string_view slide_part_;
  std::optional<OleFrame> frame_;
  std::uint64_t objects_ = 0;
  FramePassOutput out_;
};

void OleFramePass::finish(const OleFrame& f) {
  // The scan also visits frames that hold no OLE object, such as tables and charts; they have
  // neither id nor program id and are passed over.
  if (f.rel_id.empty() && f.prog_id.empty()) return;
  // Counted before the preview test, so objects with a preview use up a number too and placeholder
  // ids may have gaps: if the first of two has a preview, the second gets an id ending in 2.
  const std::uint64_t n = ++objects_;
  // A preview counts when its relationship leads to a part or to an external target; whether the
  // picture can be decoded is not tested here.
  const bool preview = !f.preview_rel_id.empty() && (resolve_rel_id(rels_, f.preview_rel_id, slide_part_) ||
                                                     external_rel_target(rels_, f.preview_rel_id));
  const std::string word = preview ? "preview" : "placeholder";
  const std::string label = !f.name.empty() ? f.name : !f.prog_id.empty() ? f.prog_id : "Embedded object";
  // An object inside the package is tried first, then an external target. The test for an empty id
  // skips both lookups when the object named no relationship.
  if (const auto part = f.rel_id.empty() ? std::nullopt : resolve_rel_id(rels_, f.rel_id, slide_part_)) {
    out_.warnings.push_back("embedded object " + *part + " was rendered as a static " + word +
                            "; activation is unavailable in SVG");
  } else if (const auto target = f.rel_id.empty() ? std::nullopt : external_rel_target(rels_, f.rel_id)) {
    out_.warnings.push_back("external embedded object " + std::string(*target) + " was rendered as a static " + word +
                            "; activation is unavailable in SVG");
  } else {
    out_.warnings.push_back("embedded-object relationship " + f.rel_id +
                            " is missing; a static placeholder was rendered");
  }
  // The warning above is given either way; only the box and its label are left out when there is a
  // preview.
  if (preview) return;
  // A frame of 100 by 50 becomes 144 by 72 with the same top left corner, and the label is centred
  // in the enlarged box.
  const double w = std::max(f.width, kMinPlaceholderWidth), h = std::max(f.height, kMinPlaceholderHeight);
  NodeMeta meta;
  meta.kind = "embedded-object-placeholder";
  meta.source_id = label;
  meta.semantic_role = "embedded-object";
  meta.alt_text = f.prog_id;
  const std::string id = "pptx-ole-" + std::to_string(slide_number_) + "-" + std::to_string(n);
  PathNode box;
  box.id = id;
  box.d = dml::shape_rect_path(f.x, f.y, w, h);
  box.fill_rule = "nonzero";
  box.fill = solid_paint("#F2F2F2", 1);
  box.stroke.paint = solid_paint("#7A7A7A", 1);
  box.stroke.width = 1;
  box.stroke.miter_limit = 10;
  box.stroke.line_cap = LineCap::Butt;
  box.stroke.line_join = LineJoin::Miter;
  box.meta = meta;
  TextNode text;
  text.id = id + "-label";
  text.x = f.x + w / 2;
  // SVG places text by its baseline, so the extra 4 points lower the 12-point label to look
  // centred.
  text.y = f.y + h / 2 + 4;
  text.anchor = TextAnchor::Middle;
  text.opacity = 1;
  TextRun run;
  run.text = label;
  run.font_family = "Arial, sans-serif";
  run.font_size = 12;
  run.bold = false;
  run.italic = false;
  run.fill = solid_paint("#333333", 1);
  text.runs.push_back(std::move(run));
  // The box took its copy of the metadata earlier, so it can be moved here. The label keeps the
  // same source and role and differs in kind alone.
  text.meta = std::move(meta);
  text.meta.kind = "embedded-object-placeholder-label";
  // The box goes first because later nodes are painted over earlier ones.
  out_.nodes.emplace_back(std::move(box));
  out_.nodes.emplace_back(std::move(text));
}

}  // namespace

Result<FramePassOutput> render_ole_frames(std::string_view slide_xml, std::uint64_t slide_number,
                                          const RelationshipMap& slide_rels, std::string_view slide_part,
                                          std::uint64_t event_budget) {
  // A quick search of the text spares slides without OLE objects the full XML scan.
  if (!xml_mentions_element(slide_xml, "oleObj")) return FramePassOutput{};
  OleFramePass pass(slide_number, slide_rels, slide_part);
  // A scan that fails, for instance by passing the event budget, returns its error here and the
  // nodes gathered so far are dropped.
  LQ_TRY(scan_graphic_frames(slide_xml, event_budget,
                             "slide embedded-object frames exceed " + std::to_string(event_budget) + " XML events",
                             pass));
  return pass.take();
}

}  // namespace lq::pptx
