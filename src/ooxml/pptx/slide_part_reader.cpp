// The slide part reader: one pass over a slide, layout, master or drawing part with the
// pull parser, collecting each shape's properties and handing every finished shape to the
// shape renderer, then adding the background and the page title.
#include "base/text_utf8.hpp"
#include "ooxml/drawingml/path_text.hpp"
#include "ooxml/pptx/internal.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq::pptx {

namespace {

// Reads a part in one forward pass. run hands each parser event to start_tag, empty_tag or
// end_tag, which build up the current shape, paragraph and run; a shape is drawn when its end tag
// arrives, so drawing order is document order. The background picture comes from a separate scan
// before the pass, and the background colour or gradient is put beneath everything after it. The
// element stack follows start and end tags even in skipped branches, or later ancestor tests would
// fail. Frames of this type decide which markup-compatibility branch is read.
struct AlternateContentFrame {
  // Copied from the enclosing block when this one opens, so a block nested in a skipped branch
  // cannot switch reading on again.
  bool parent_active = true;
  bool active = false;
  // Set once a branch has been chosen; later branches of the block are then skipped.
  bool taken = false;
};

ConvertError budget_error(std::uint64_t page_number, std::uint64_t budget) {
  return ConvertError::limit("slide " + std::to_string(page_number) + " exceeds " + std::to_string(budget) +
                             " XML events");
}

// Takes the first text node, in drawing order, that has visible text. Its runs are joined before
// trimming, so a title split over several runs stays whole. If no node qualifies, the title is
// left as it was.
void set_page_title(Page& page) {
  for (const Node& node : page.nodes) {
    const auto* text = std::get_if<TextNode>(&node.v);
    // A bullet is not the slide's text: a page titled "•" names nothing. Nor is the label of
    // a placeholder drawn for a picture or a clip ("Video", "EMF preview unavailable").
    if (!text || text->meta.kind == "bullet" || text->meta.kind.ends_with("placeholder-label")) continue;
    std::string joined;
    for (const TextRun& run : text->runs) joined += run.text;
    const std::string_view trimmed = trim_unicode_white_space(joined);
    if (!trimmed.empty()) {
      page.title = std::string(trimmed);
      return;
    }
  }
}

// The state of one reading pass.
class SlideReader {
 public:
  SlideReader(std::uint64_t page_number, double width, double height, const SlideRenderContext& ctx)
      : page_number_(page_number), ctx_(ctx), background_(new_slide_shape(ShapeKind::Picture)) {
    page_ = new_page(page_number, "pptx", width, height);
    // The record keeps the zero line width of the picture defaults but counts as a shape from here
    // on.
    background_.kind = ShapeKind::Shape;
    // The page size becomes the background's box, which a background gradient is later spread
    // over.
    background_.width = width;
    background_.height = height;
  }

  Result<Page> run(std::string_view xml);

 private:
  // Testing the innermost block is enough, because each block takes over the state of the one
  // around it. Content between two branches counts as inactive too.
  bool inactive() const { return !ac_.empty() && !ac_.back().active; }
  bool in_text_body() const { return shape_ && stack_.has("txBody"); }
  Status start_tag(const xml::XmlTag& tag, std::string_view name);
  Status empty_tag(const xml::XmlTag& tag, std::string_view name);
  void add_line_break();
  Status end_tag(std::string_view name);
  void apply_element(const xml::XmlTag& tag, std::string_view name);
  void refresh_group_transform();
  std::optional<Paint> take_run_highlight() {
    if (!shape_) return std::nullopt;
    std::optional<Paint> h = std::move(shape_->run_highlight);
    // A moved-from optional still holds a value, so without the reset the next run would appear
    // highlighted.
    shape_->run_highlight.reset();
    return h;
  }
  RunMarks take_run_marks() {
    if (!shape_) return {};
    const RunMarks marks = shape_->run_marks;
    // Cleared for the same reason: marks belong to one run and must not reach the next.
    shape_->run_marks = {};
    return marks;
  }
  // Moves the run being read into the paragraph with its highlight and marks.
  void finish_run() {
    // Both the paragraph and the run must be set. The callers reset the run afterwards, since the
    // move leaves the optional filled.
    std::optional<Paint> highlight = take_run_highlight();
    paragraph_->push_run(std::move(*run_), std::move(highlight), take_run_marks());
  }
  Status draw_background_picture(std::string_view xml);
  void finish_background();

  std::uint64_t page_number_;
  // Held by reference, so the context must outlive the reader.
  const SlideRenderContext& ctx_;
  Page page_;
  dml::ElementStack stack_;
  std::vector<AlternateContentFrame> ac_;
  // The open groups, outermost first, as compose_group_transforms expects them.
  std::vector<GroupFrame> groups_;
  // The product of all open groups, recomputed on demand when group_dirty_ is set.
  std::optional<Transform> group_transform_;
  bool group_dirty_ = false;
  std::optional<SlideShape> shape_;
  SlideShape background_;
  std::optional<std::string> background_color_;
  std::optional<ParagraphProps> paragraph_;
  std::optional<TextRun> run_;
  // The list level of the shape's a:lstStyle being read.
  std::optional<std::pair<std::uint64_t, LevelOverride>> list_level_;
  // Collects the content of one text element, which may arrive as several text and reference
  // events.
  std::string pending_;
  bool slide_number_ = false;
  // Counts the shapes started in branches that are read; the number makes node ids distinct within
  // the part.
  std::uint64_t shape_counter_ = 0;
};

void SlideReader::refresh_group_transform() {
  if (!group_dirty_) return;
  group_transform_ = compose_group_transforms(groups_);
  group_dirty_ = false;
}

void SlideReader::apply_element(const xml::XmlTag& tag, std::string_view name) {
  if (shape_ && stack_.has("lstStyle") && stack_.has("txBody")) {
    // A level of the shape's own list style: the paragraphs' defaults, nothing drawn.
    read_list_level_element(tag, name, stack_, *ctx_.theme, list_level_);
    return;
  }
  // Properties outside a shape go to the background when they stand under bgPr or bgRef. Elsewhere
  // there is no target and null is passed.
  SlideShape* target = shape_ ? &*shape_ : (stack_.has("bgPr") || stack_.has("bgRef") ? &background_ : nullptr);
  apply_slide_start_element(tag, name, stack_, target, run_ ? &*run_ : nullptr, paragraph_ ? &*paragraph_ : nullptr,
                            *ctx_.theme, background_color_);
}

Status SlideReader::start_tag(const xml::XmlTag& tag, std::string_view name) {
  if (name == "AlternateContent") {
    // The outermost block has no parent and counts as standing in an active one.
    ac_.push_back({ac_.empty() ? true : ac_.back().active, false, false});
  } else if (name == "Choice") {
    if (!ac_.empty()) {
      auto& f = ac_.back();
      // The first supported Choice wins. If it requires asvg, it is read and the Fallback skipped;
      // if it requires anything else, it is skipped and the Fallback read.
      f.active = f.parent_active && !f.taken && alternate_choice_supported(tag);
      f.taken = f.taken || f.active;
    }
  } else if (name == "Fallback") {
    if (!ac_.empty()) {
      auto& f = ac_.back();
      f.active = f.parent_active && !f.taken;
      f.taken = f.taken || f.parent_active;
    }
  } else if (inactive()) {
    // A branch that is not read: only the element stack follows it.
  } else if (name == "grpSp") {
    // Checked before the new frame is added, so the depth never goes beyond the limit.
    if (groups_.size() >= kMaxGroupDepth) {
      return ConvertError::limit("slide " + std::to_string(page_number_) + " nests groups more than " +
                                 std::to_string(kMaxGroupDepth) + " levels deep");
    }
    groups_.emplace_back();
    group_dirty_ = true;
    refresh_group_transform();
    apply_element(tag, name);
  } else {
    // With a shape open, a transform belongs to that shape and not to the group around it.
    if (!shape_ && !groups_.empty()) {
      read_group_xfrm(tag, name, stack_, groups_.back());
      group_dirty_ = true;
    }
    // Must come before a shape is created, because the shape takes a copy of the group transform.
    // Changes made by empty tags such as off and ext are picked up here as well.
    refresh_group_transform();
    if (name == "sp" || name == "pic" || name == "cxnSp") {
      ++shape_counter_;
      const ShapeKind kind = name == "sp"    ? ShapeKind::Shape
                             : name == "pic" ? ShapeKind::Picture
                                             : ShapeKind::Connector;
      shape_ = new_slide_shape(kind);
      shape_->id =
          "pptx-" + std::string(ctx_.role) + "-" + std::to_string(page_number_) + "-" + std::to_string(shape_counter_);
      shape_->group_transform = group_transform_;
      if (kind == ShapeKind::Picture) shape_->ole_preview = stack_.has("oleObj");
    } else if (name == "p" && in_text_body()) {
      paragraph_ = ParagraphProps{};
    } else if (name == "r" && in_text_body()) {
      slide_number_ = false;
      run_ = new_run_template();
      shape_->run_marks = {};
    } else if (name == "fld" && in_text_body()) {
      // For a slide number field the text stored in the file is dropped at the end of its text
      // element and the actual page number is written instead.
      slide_number_ = xml::attr_local(tag, "type").value_or("") == "slidenum";
      run_ = new_run_template();
    } else if (name == "t" && in_text_body()) {
      pending_.clear();
    } else if (name == "br") {
      // Presentation writers give most breaks run properties (<a:br><a:rPr/></a:br>):
      // the break is the same as the empty form, and its properties style nothing.
      add_line_break();
    } else {
      apply_element(tag, name);
    }
  }
  // Pushed after handling, so the code above sees ancestors only, and pushed for skipped elements
  // too, because end_tag pops for every end tag.
  stack_.push(name);
  return ok_status();
}

// No end event follows an empty element, so it is not pushed on the stack, and whatever its end
// would do has to happen here.
Status SlideReader::empty_tag(const xml::XmlTag& tag, std::string_view name) {
  if (inactive()) return ok_status();
  if (!shape_ && !groups_.empty()) {
    read_group_xfrm(tag, name, stack_, groups_.back());
    // Only marked: the next start tag that is read recomputes the transform before a shape can use
    // it.
    group_dirty_ = true;
  }
  if (name == "br") {
    add_line_break();
    return ok_status();
  }
  apply_element(tag, name);
  // A list level written as an empty element is stored here. A level is filled only while a shape
  // is open, so the shape can be used directly.
  if (list_level_ && parse_list_level_name(name)) {
    store_list_level(shape_->list_style, std::move(*list_level_));
    list_level_.reset();
  }
  return ok_status();
}

// Inside a run the break joins that run's text. Between runs it becomes a run of its own, and
// outside a paragraph it is ignored.
void SlideReader::add_line_break() {
  if (run_) {
    run_->text += '\n';
  } else if (paragraph_) {
    TextRun br = new_run_template();
    br.text = "\n";
    paragraph_->runs.push_back(std::move(br));
  }
}

Status SlideReader::end_tag(std::string_view name) {
  if (name == "AlternateContent") {
    if (!ac_.empty()) ac_.pop_back();
  } else if (name == "Choice" || name == "Fallback") {
    // Nothing more is read until another branch starts or the block ends.
    if (!ac_.empty()) ac_.back().active = false;
  } else if (inactive()) {
    // Nothing of a skipped branch is read.
  } else if (name == "p") {
    // A run can still be open here when text stood in the paragraph without an enclosing run
    // element; it is added before the paragraph is closed.
    if (run_) {
      if (!paragraph_) paragraph_ = ParagraphProps{};
      finish_run();
      run_.reset();
    }
    if (paragraph_) {
      if (shape_) shape_->paragraphs.push_back(std::move(*paragraph_));
      paragraph_.reset();
    }
  } else if (name == "r" || name == "fld") {
    if (run_) {
      if (paragraph_) finish_run();
      run_.reset();
    }
    slide_number_ = false;
  } else if (name == "t") {
    // Text outside a run element gets a fresh run, so that it is not lost.
    if (!run_) run_ = new_run_template();
    if (slide_number_)
      run_->text += std::to_string(page_number_);
    else
      run_->text += pending_;
    pending_.clear();
  } else if (name == "sp" || name == "pic" || name == "cxnSp") {
    if (shape_) {
      // The record is taken out and the slot cleared before drawing, so that properties after the
      // shape are no longer applied to it.
      SlideShape shape = std::move(*shape_);
      shape_.reset();
      // Geometry from the placeholder has to be in place before drawing, which drops or moves
      // shapes without a size.
      if (ctx_.placeholders) inherit_placeholder_geometry(shape, *ctx_.placeholders);
      LQ_TRY(render_slide_shape(page_, std::move(shape), ctx_));
    }
  } else if (name == "grpSp") {
    if (!groups_.empty()) groups_.pop_back();
    // The next start tag recomputes the transform without the closed group, so later shapes are
    // placed by the outer groups alone.
    group_dirty_ = true;
  } else if (name == "gradFill") {
    // The stop position has meaning only inside the gradient and must not last beyond it.
    if (shape_) shape_->gradient_stop_position.reset();
  } else if (list_level_ && shape_ && parse_list_level_name(name)) {
    store_list_level(shape_->list_style, std::move(*list_level_));
    list_level_.reset();
  }
  stack_.pop();
  return ok_status();
}

// Runs before the main pass so that the picture's nodes come before those of the shapes. It is
// drawn as an ordinary picture shape that covers the page.
Status SlideReader::draw_background_picture(std::string_view xml) {
  LQ_ASSIGN_OR_RETURN(auto picture, read_slide_background_picture(xml, ctx_.max_xml_events, page_number_, *ctx_.theme));
  if (!picture) return ok_status();
  SlideShape shape = new_slide_shape(ShapeKind::Picture);
  shape.id = "pptx-" + std::string(ctx_.role) + "-" + std::to_string(page_number_) + "-background-image";
  shape.name = shape.description = "Slide background image";
  shape.width = page_.width;
  shape.height = page_.height;
  shape.image_rel_id = std::move(picture->rel_id);
  shape.crop = picture->crop;
  shape.image_effects = std::move(picture->image_effects);
  shape.image_opacity = picture->image_opacity;
  const std::size_t before = page_.nodes.size();
  LQ_TRY(render_slide_shape(page_, std::move(shape), ctx_));
  // Drawing may succeed without adding a node. Without this test the last node could be missing or
  // belong to something else.
  if (page_.nodes.size() > before) {
    NodeMeta* meta = nullptr;
    std::visit([&](auto& n) { meta = &n.meta; }, page_.nodes.back().v);
    meta->kind = "background";
    meta->semantic_role = "background";
    // The background is traced back to its part, in place of the shape name set above.
    meta->source_id = std::string(ctx_.part_path);
  }
  return ok_status();
}

// A gradient comes first, then a solid fill backed by a background colour, then the plain colour
// at full opacity. With none of these no node is made, and what lies beneath stays visible.
void SlideReader::finish_background() {
  resolve_gradient_fill(background_);
  Paint paint = PaintNone{};
  if (std::holds_alternative<PaintLinearGradient>(background_.fill) ||
      std::holds_alternative<PaintRadialGradient>(background_.fill)) {
    paint = background_.fill;
  } else if (background_color_ && std::holds_alternative<PaintSolid>(background_.fill)) {
    // The record's solid fill is the background colour after its modifiers (lumMod, alpha
    // and the rest), which the colour slot alone would lose.
    paint = background_.fill;
  } else if (background_color_) {
    paint = solid_paint(*background_color_, 1);
  } else {
    return;
  }
  PathNode node;
  node.id = "pptx-" + std::string(ctx_.role) + "-" + std::to_string(page_number_) + "-background";
  node.d = "M 0 0 H " + dml::format_path_number(page_.width) + " V " + dml::format_path_number(page_.height) + " H 0 Z";
  node.fill = std::move(paint);
  node.stroke.paint = PaintNone{};
  node.meta.kind = "background";
  node.meta.source_id = std::string(ctx_.part_path);
  // Inserted at the front because the shapes and the background picture are already on the page,
  // and the colour has to lie below them.
  page_.nodes.insert(page_.nodes.begin(), Node(std::move(node)));
}

Result<Page> SlideReader::run(std::string_view xml) {
  LQ_TRY(draw_background_picture(xml));
  xml::XmlReader reader(xml);
  const std::uint64_t budget = ctx_.max_xml_events;
  for (std::uint64_t events = 0;;) {
    // Tested before each read, and the end of the input counts as an event: a budget of 10 allows
    // nine events and the end.
    if (events >= budget) return budget_error(page_number_, budget);
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    switch (event.kind) {
      case xml::XmlEventKind::Start: LQ_TRY(start_tag(event.tag, event.tag.local_name())); break;
      case xml::XmlEventKind::Empty: LQ_TRY(empty_tag(event.tag, event.tag.local_name())); break;
      case xml::XmlEventKind::End: LQ_TRY(end_tag(event.tag.local_name())); break;
      case xml::XmlEventKind::Text:
        // The direct parent must be the text element, so white space between other tags is
        // ignored. The encoding is checked for this text alone.
        if (!inactive() && stack_.top() == "t") {
          if (auto fault = utf8_error_text(event.content))
            return ConvertError::invalid("invalid slide text: " + *fault);
          pending_.append(event.content);
        }
        break;
      case xml::XmlEventKind::Reference:
        if (!inactive() && stack_.top() == "t") {
          // References come as events of their own; appending them here keeps them in their place
          // between the pieces of text.
          LQ_ASSIGN_OR_RETURN(const std::string text, xml::resolve_entity_ref(event.content, "slide text"));
          pending_ += text;
        }
        break;
      case xml::XmlEventKind::Eof:
        // The background goes in once all shapes are drawn. The title is searched for last, when
        // all text nodes exist.
        finish_background();
        set_page_title(page_);
        // A slide cut short is drawn as far as it was read, with a notice naming its part.
        if (reader.depth() > 0) add_warning_str(page_, xml::cut_xml_notice("part " + std::string(ctx_.part_path)));
        return std::move(page_);
      default: break;
    }
  }
}

}  // namespace

// Scans the whole part with its own event count, apart from the main pass, and returns an empty
// optional when no background picture is named.
Result<std::optional<BackgroundPicture>> read_slide_background_picture(std::string_view xml, std::uint64_t event_budget,
                                                                       std::uint64_t page_number,
                                                                       const PresentationTheme& theme) {
  xml::XmlReader reader(xml);
  dml::ElementStack stack;
  BackgroundPicture found;
  // The blip's effects are read as a picture shape's are, into a shape of their own.
  SlideShape effects = new_slide_shape(ShapeKind::Picture);
  // Takes up a background colour that the shared property reader might set; it is not used here.
  std::optional<std::string> no_colour;
  for (std::uint64_t events = 0;;) {
    if (events >= event_budget) {
      return ConvertError::limit("slide " + std::to_string(page_number) + " background exceeds " +
                                 std::to_string(event_budget) + " XML events");
    }
    LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
    ++events;
    if (event.kind == xml::XmlEventKind::Eof) break;
    if (event.kind == xml::XmlEventKind::End) {
      stack.pop();
      continue;
    }
    if (!event.is_tag()) continue;
    const std::string_view name = event.tag.local_name();
    if (stack.has("bg") && stack.has("blipFill")) {
      // An svgBlip stands inside its blip and is met later, so its relationship id replaces that
      // of the raster image. An embedded id is preferred to a linked one.
      if (name == "blip" || name == "svgBlip") {
        auto id = xml::attr_local(event.tag, "embed");
        if (!id) id = xml::attr_local(event.tag, "link");
        if (id && !id->empty()) found.rel_id = std::move(*id);
      } else if (name == "srcRect") {
        auto frac = [&](const char* a) {
          // Crop values are in 100000ths, so 25000 becomes 0.25. They are stored as left, top,
          // right, bottom, with 0 for a missing side.
          return static_cast<double>(xml::attr_i64(xml::attr_local(event.tag, a), 0)) / 100000.0;
        };
        found.crop = std::array<double, 4>{frac("l"), frac("t"), frac("r"), frac("b")};
      } else if (stack.has("blip")) {
        apply_slide_start_element(event.tag, name, stack, &effects, nullptr, nullptr, theme, no_colour);
      }
      // A new blip starts with no effects and full opacity, so nothing carries over from an
      // earlier one.
      if (name == "blip") {
        effects.image_effects.clear();
        effects.image_opacity = 1;
      }
    }
    // Empty elements are not pushed, since no end event would remove them.
    if (event.kind == xml::XmlEventKind::Start) stack.push(name);
  }
  if (found.rel_id.empty()) return std::optional<BackgroundPicture>();
  found.image_effects = std::move(effects.image_effects);
  found.image_opacity = effects.image_opacity;
  return std::optional<BackgroundPicture>(std::move(found));
}

Result<Page> render_slide_part(std::string_view xml, std::uint64_t page_number, double width, double height,
                               const SlideRenderContext& ctx) {
  if (ctx.pictures == nullptr) {
    // A part drawn on its own (a cached diagram drawing) still charges all its pictures to
    // one page budget.
    ConversionBudget pictures;
    // The caller's context stays unchanged. The copy and the budget are declared before the
    // reader, so they live longer than the reference it holds.
    SlideRenderContext own = ctx;
    own.pictures = &pictures;
    SlideReader reader(page_number, width, height, own);
    return reader.run(xml);
  }
  SlideReader reader(page_number, width, height, ctx);
  return reader.run(xml);
}

}  // namespace lq::pptx
