// The page's annotations, drawn after its content into the same page record: link borders,
// normal appearance streams run through the content loop in the annotation's own matrix
// (BBox mapped onto Rect), and the widget and FreeText renderers for annotations without
// a usable appearance. Malformed entries are skipped; only appearance decoding, the
// content loop's limits and the drawing errors fail the page.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

// Walks the page's Annots in array order and gives each drawable entry one route: a border path
// built here, its appearance stream, or the widget or FreeText renderer. An appearance runs on the
// page's own context, so its matrix is worked out first, the page state is set aside, the
// appearance's fonts and resources go in, and all of that is undone after the run, whether it
// succeeded or not. The nodes land in ctx.page->nodes, and ctx.content_node_count, shared with the
// page content, both numbers the nodes made here and bounds how many annotations are drawn.
constexpr std::size_t kMaxAnnotations = 10000;

// Link annotations without an appearance: a border rectangle in the border colour.
void draw_link_border(PdfRenderContext& ctx, const PdfObject& annotation) {
  PdfObject rect_object = annotation.get("Rect");
  if (!rect_object.is_array()) return;
  std::vector<double> rect = pdf_number_array(rect_object, 4);
  if (rect.size() != 4) return;

  // A numeric W in BS wins over Border, even when it is 0, which then means no border. Otherwise
  // the third number of Border is the width: [0 0 2] gives 2.
  std::optional<double> width;
  PdfObject bs = annotation.get("BS");
  if (bs.is_dict()) {
    PdfObject w = bs.get("W");
    if (w.is_int() || w.is_real()) width = w.as_number();
  }
  if (!width) {
    PdfObject border = annotation.get("Border");
    if (border.is_array()) {
      std::vector<double> b = pdf_number_array(border, 3);
      if (b.size() == 3) width = b[2];
    }
  }
  // The negated comparison also turns away a NaN width. When neither entry gave a width, nothing
  // is drawn.
  if (!width || !(*width > 0)) return;

  PdfObject color = annotation.get("C");
  if (!color.is_array()) return;
  std::vector<double> numbers = pdf_number_array(color);
  if (numbers.empty()) return;
  // The number of components picks the colour space: one is gray, four are CMYK, anything else is
  // read as RGB. An empty C has already ended the call, as it names no colour.
  const char* space_name = numbers.size() == 1 ? "DeviceGray" : numbers.size() == 4 ? "DeviceCMYK" : "DeviceRGB";
  PdfObject space = PdfObject::name(space_name);
  std::string hex = pdf_color_to_hex(ctx.document, &space, numbers);

  // Counted before the id is built, so the id is unique on the page and the node is charged to the
  // annotation budget.
  ++ctx.content_node_count;
  const std::string page_number = std::to_string(ctx.page->number);
  PathNode node;
  node.id = "pdf-link-border-" + page_number + "-" + std::to_string(ctx.content_node_count);
  // Rect may name any two opposite corners, so the low corner and the absolute size are taken:
  // [100 50 20 80] gives x 20, y 50, width 80, height 30. The numbers stay in user space, and
  // node.transform carries the page matrix.
  node.d = rect_path_data(std::min(rect[0], rect[2]), std::min(rect[1], rect[3]), std::abs(rect[2] - rect[0]),
                          std::abs(rect[3] - rect[1]));
  node.fill_rule = "nonzero";
  node.fill = PaintNone{};
  node.stroke.paint = PaintSolid{std::move(hex), 1};
  node.stroke.width = *width;
  node.stroke.line_cap = LineCap::Butt;
  node.stroke.line_join = LineJoin::Miter;
  node.stroke.miter_limit = 10;
  node.stroke.dash_offset = 0;
  node.transform = ctx.page_matrix;
  node.meta.kind = "annotation-border";
  node.meta.source_id = "page:" + page_number + ":annotation:link";
  ctx.page->nodes.push_back(Node(std::move(node)));
}

// The normal appearance: N itself when it is a stream; in a dictionary of states, the
// entry AS names when it resolves, else the first entry that resolves.
std::optional<PdfObject> normal_appearance(const PdfObject& annotation) {
  PdfObject ap = annotation.get("AP");
  if (!ap.is_dict()) return std::nullopt;
  PdfObject n = ap.get("N");
  if (n.is_null()) return std::nullopt;
  if (n.is_stream()) return n;
  if (!n.is_dict()) return std::nullopt;
  PdfObject chosen;
  // An AS that is missing, is not a name or finds no entry leaves chosen null, which starts the
  // search below.
  if (auto state = annotation.get("AS").as_name()) chosen = n.get(*state);
  if (chosen.is_null()) {
    for (const std::string& key : n.keys()) {
      chosen = n.get(key);
      if (!chosen.is_null()) break;
    }
  }
  // The search stops at the first entry that is not null, whatever its type. If that is not a
  // stream the annotation counts as having no appearance, and the caller can still fall back to
  // the widget or FreeText renderer.
  if (!chosen.is_stream()) return std::nullopt;
  return chosen;
}

Matrix scale_translate(double sx, double sy, double tx, double ty) { return Matrix{sx, 0, 0, sy, tx, ty}; }

}  // namespace

// Applies m to the appearance first, then a scale and shift that lay the transformed BBox over
// rect. With BBox [0 0 100 50], an identity m and rect [10 20 210 70], the scale is 2 by 1 and the
// shift is (10, 20). Without a BBox there is nothing to scale by, so the result is m followed by a
// move to rect's first corner.
Matrix annotation_appearance_matrix(const std::optional<std::array<double, 4>>& bbox, const Matrix& m,
                                    const std::array<double, 4>& rect) {
  if (!bbox) return concat_matrix(scale_translate(1, 1, rect[0], rect[1]), m);
  const auto& b = *bbox;
  // All four corners are needed because m may rotate or skew. Under [0 1 -1 0 0 0] a 100 by 50 box
  // covers x from -50 to 0 and y from 0 to 100, which two opposite corners alone would not show
  // for every matrix.
  const double corners[4][2] = {{b[0], b[1]}, {b[2], b[1]}, {b[0], b[3]}, {b[2], b[3]}};
  double xs[4], ys[4];
  for (int i = 0; i < 4; ++i) {
    xs[i] = m[0] * corners[i][0] + m[2] * corners[i][1] + m[4];
    ys[i] = m[1] * corners[i][0] + m[3] * corners[i][1] + m[5];
  }
  const auto [min_xi, max_xi] = std::minmax_element(xs, xs + 4);
  const auto [min_yi, max_yi] = std::minmax_element(ys, ys + 4);
  const double min_x = *min_xi, max_x = *max_xi, min_y = *min_yi, max_y = *max_yi;
  // A box with next to no extent on an axis keeps scale 1 there, which avoids dividing by zero.
  // The absolute value means that swapped rect corners do not mirror the drawing.
  auto axis_scale = [](double r0, double r1, double lo, double hi) {
    const double extent = hi - lo;
    return extent > 0.000001 ? std::abs(r1 - r0) / extent : 1.0;
  };
  auto low_edge = [](double r0, double r1) { return std::isnan(r0) ? r1 : std::min(r0, r1); };
  const double sx = axis_scale(rect[0], rect[2], min_x, max_x);
  const double sy = axis_scale(rect[1], rect[3], min_y, max_y);
  // The box's low edge is subtracted after scaling, so it lands exactly on rect's low edge. In the
  // rotated case above, min_x is -50 and the shift becomes rect's left plus 50 * sx.
  const double tx = low_edge(rect[0], rect[2]) - min_x * sx;
  const double ty = low_edge(rect[1], rect[3]) - min_y * sy;
  return concat_matrix(scale_translate(sx, sy, tx, ty), m);
}

namespace {

// What an appearance stream may change in the context, kept aside while it runs so that
// nothing of one annotation reaches the next (nor the page's own unbalanced state).
struct SavedAnnotationState {
  PdfGraphicsState gs;
  Matrix base_matrix;
  std::vector<SavedGraphicsState> saved_states;
  PdfPathBuilder path;
  std::optional<std::string> pending_clip_rule;
  std::string font_name;
  double font_size;
  Matrix text_matrix, text_line_matrix;
  double char_spacing, word_spacing, leading, text_rise, horizontal_scale;
  std::int64_t text_render_mode;
  std::vector<PendingTextClip> pending_text_clips;
  std::vector<bool> marked_content_stack;
  bool hidden;
  std::uint32_t compat_depth;
  // The depth is enough here, since an appearance puts its resources on top of the page's and
  // leave_appearance cuts the stack back.
  std::size_t resource_depth;
  std::uint64_t saved_state_bytes;  // of the stack kept aside, which stays in memory
};

// Sets the page's state aside and leaves ctx as a fresh start for one appearance. Each call must
// be paired with leave_appearance on the same context, or the page's graphics and text state is
// lost.
SavedAnnotationState enter_appearance(PdfRenderContext& ctx, const Matrix& matrix) {
  // Aggregate initialisation goes by position, so these values must follow the field order of the
  // struct. A new piece of saved state needs a field, a value here, a reset below and a line in
  // leave_appearance.
  SavedAnnotationState saved{std::move(ctx.gs),
                             ctx.base_matrix,
                             std::move(ctx.saved_states),
                             std::move(ctx.path),
                             std::move(ctx.pending_clip_rule),
                             std::move(ctx.font_name),
                             ctx.font_size,
                             ctx.text_matrix,
                             ctx.text_line_matrix,
                             ctx.char_spacing,
                             ctx.word_spacing,
                             ctx.leading,
                             ctx.text_rise,
                             ctx.horizontal_scale,
                             ctx.text_render_mode,
                             std::move(ctx.pending_text_clips),
                             std::move(ctx.marked_content_stack),
                             ctx.hidden,
                             ctx.compat_depth,
                             ctx.resource_stack.size(),
                             ctx.saved_state_bytes};
  // The text state an appearance starts with is the initial one.
  ctx.gs = new_pdf_graphics_state();
  ctx.gs.ctm = matrix;
  ctx.base_matrix = matrix;
  // The containers and strings were moved from, which leaves their contents unspecified, so they
  // are emptied explicitly. saved_state_bytes is not reset: the bytes of the stack set aside go on
  // counting while the appearance runs.
  ctx.saved_states.clear();
  ctx.path = PdfPathBuilder{};
  ctx.pending_clip_rule.reset();
  ctx.font_name.clear();
  ctx.font_size = 12;
  ctx.text_matrix = kIdentityMatrix;
  ctx.text_line_matrix = kIdentityMatrix;
  ctx.char_spacing = 0;
  ctx.word_spacing = 0;
  ctx.leading = 0;
  ctx.text_rise = 0;
  ctx.horizontal_scale = 1;
  ctx.text_render_mode = 0;
  ctx.pending_text_clips.clear();
  ctx.marked_content_stack.clear();
  ctx.hidden = false;
  ctx.compat_depth = 0;
  return saved;
}

void leave_appearance(PdfRenderContext& ctx, SavedAnnotationState& saved) {
  // The min keeps resize from growing the stack if the run left it shorter than it was.
  ctx.resource_stack.resize(std::min(ctx.resource_stack.size(), saved.resource_depth));
  ctx.gs = std::move(saved.gs);
  ctx.base_matrix = saved.base_matrix;
  ctx.saved_states = std::move(saved.saved_states);
  ctx.saved_state_bytes = saved.saved_state_bytes;
  ctx.path = std::move(saved.path);
  ctx.pending_clip_rule = std::move(saved.pending_clip_rule);
  ctx.font_name = std::move(saved.font_name);
  ctx.font_size = saved.font_size;
  ctx.text_matrix = saved.text_matrix;
  ctx.text_line_matrix = saved.text_line_matrix;
  ctx.char_spacing = saved.char_spacing;
  ctx.word_spacing = saved.word_spacing;
  ctx.leading = saved.leading;
  ctx.text_rise = saved.text_rise;
  ctx.horizontal_scale = saved.horizontal_scale;
  ctx.text_render_mode = saved.text_render_mode;
  ctx.pending_text_clips = std::move(saved.pending_text_clips);
  ctx.marked_content_stack = std::move(saved.marked_content_stack);
  ctx.hidden = saved.hidden;
  ctx.compat_depth = saved.compat_depth;
}

// Failures return from here rather than from draw_appearance, which still has the page's state to
// put back.
Status run_appearance(PdfRenderContext& ctx, const PdfObject& stream) {
  DecodeResult decoded = decode_stream(stream, ctx.content_limit);
  if (!decoded.ok()) return ConvertError::pdf(decoded.error().message);
  LQ_ASSIGN_OR_RETURN(std::vector<PdfOperation> operations,
                      recover_inline_images(decoded.bytes(), ctx.content_limit, *ctx.page));
  return interpret_nested_content(ctx, operations, 0);
}

// A Rect that is not four numbers ends the call before any state is touched, so there is nothing
// to restore on those paths.
Status draw_appearance(PdfRenderContext& ctx, const PdfObject& annotation, const PdfObject& stream) {
  PdfObject rect_object = annotation.get("Rect");
  if (!rect_object.is_array()) return ok_status();
  std::vector<double> r = pdf_number_array(rect_object, 4);
  if (r.size() != 4) return ok_status();
  const std::array<double, 4> rect{r[0], r[1], r[2], r[3]};

  std::optional<std::array<double, 4>> bbox;
  std::vector<double> b = pdf_number_array(stream.get("BBox"), 4);
  if (b.size() == 4) bbox = std::array<double, 4>{b[0], b[1], b[2], b[3]};
  const Matrix m = read_pdf_matrix(stream.get("Matrix")).value_or(kIdentityMatrix);
  const Matrix matrix = annotation_appearance_matrix(bbox, m, rect);

  // From here to leave_appearance there must be no early return, or the page would keep the
  // appearance's state and fonts.
  SavedAnnotationState saved = enter_appearance(ctx, matrix);

  // The appearance's fonts replace the page's entries of the same name while it runs.
  std::vector<std::pair<std::string, std::shared_ptr<PdfFont>>> replaced;
  std::vector<std::string> added;
  PdfObject resources = stream.get("Resources");
  // Without a Resources dictionary nothing is loaded or pushed, and the font table and resource
  // stack stay as they were.
  if (resources.is_dict()) {
    FontTable fonts = load_pdf_fonts(*ctx.document, &resources, ctx.content_limit, *ctx.page, ctx.resource_cache.get());
    for (auto& [name, font] : fonts) {
      auto it = ctx.font_table.find(name);
      if (it != ctx.font_table.end()) {
        replaced.emplace_back(name, std::move(it->second));
        it->second = std::move(font);
      } else {
        added.push_back(name);
        ctx.font_table.emplace(name, std::move(font));
      }
    }
    ctx.resource_stack.push_back(resources);
  }

  // The status is held, not returned at once, so that the cleanup below also runs after a failure.
  Status result = run_appearance(ctx, stream);

  // Added names are erased and displaced fonts are moved back. A name is in just one of the two
  // lists, so the order of the loops does not matter.
  for (const std::string& name : added) ctx.font_table.erase(name);
  for (auto& [name, font] : replaced) ctx.font_table[name] = std::move(font);
  leave_appearance(ctx, saved);
  return result;
}

}  // namespace

Status render_page_annotations(PdfRenderContext& ctx) {
  if (ctx.document == nullptr || ctx.page == nullptr) return ok_status();
  PdfObject page = ctx.document->object(ctx.page_id);
  PdfObject annots = page.get("Annots");
  if (!annots.is_array()) return ok_status();
  const std::size_t count = annots.size();
  if (count > kMaxAnnotations) {
    add_warning_str(*ctx.page, "PDF page has " + std::to_string(count) + " annotations; only the first " +
                                   std::to_string(kMaxAnnotations) + " were considered");
  }
  // Entries that are skipped later count towards this bound as well, since it limits the array
  // positions visited and not the annotations drawn.
  const std::size_t visited = std::min(count, kMaxAnnotations);
  for (std::size_t i = 0; i < visited; ++i) {
    // Checked between annotations, and the count already includes the nodes of the page content. A
    // page that is full before its first annotation gets the warning and no annotations.
    if (ctx.content_node_count > kAnnotationNodeBudget - 1) {
      add_warning_str(*ctx.page, "PDF page output reached the " + std::to_string(kAnnotationNodeBudget) +
                                     "-node annotation limit; remaining annotations were omitted");
      break;
    }
    PdfObject annotation = annots.at(i);
    if (!annotation.is_dict()) continue;
    const std::string subtype = annotation.get("Subtype").as_name().value_or(std::string());
    if (subtype == "Popup") continue;
    PdfObject flags = annotation.get("F");
    // One of the bits 1, 2 and 32 is enough to skip the entry: F = 6 is skipped for its 2, while F
    // = 4 is drawn.
    if (flags.is_int() && (*flags.as_int() & (1 | 2 | 32)) != 0) continue;

    if (subtype == "Link") {
      if (annotation.get("AP").is_dict()) continue;
      draw_link_border(ctx, annotation);
      continue;
    }
    // An appearance stream takes precedence for the remaining subtypes, including a missing one.
    // Only without it does the subtype choose a renderer, and a subtype with none draws nothing.
    if (auto stream = normal_appearance(annotation)) {
      LQ_TRY(draw_appearance(ctx, annotation, *stream));
      continue;
    }
    if (subtype == "Widget") {
      LQ_TRY(render_widget_annotation(ctx, annotation));
    } else if (subtype == "FreeText") {
      LQ_TRY(render_freetext_annotation(ctx, annotation));
    }
  }
  return ok_status();
}

}  // namespace lq::pdf
