// Path construction, painting into path nodes, and clipping.
//
// Path data is SVG path text in the user space of the content, built as the construction
// operators arrive: one space between commands, each number preceded by one space. Every
// clip is a ClipPath of the page whose parent is the clip in force, so clips compose by
// parent links instead of by geometry, and q/Q end a clip by restoring the earlier id.
#include <algorithm>
#include <cmath>
#include <string>

#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

std::string page_id_text(const PdfRenderContext& ctx, std::string_view role, std::uint64_t counter) {
  std::string id = "pdf-";
  id += role;
  id += '-';
  id += std::to_string(ctx.page->number);
  id += '-';
  id += std::to_string(counter);
  return id;
}

LineCap cap_of(int cap) {
  switch (cap) {
    case 1: return LineCap::Round;
    case 2: return LineCap::Square;
    default: return LineCap::Butt;
  }
}

LineJoin join_of(int join) {
  switch (join) {
    case 1: return LineJoin::Round;
    case 2: return LineJoin::Bevel;
    default: return LineJoin::Miter;
  }
}

// Largest singular value of the linear part of `m`: how much the CTM stretches a unit
// length at most.
double largest_singular_value(const Matrix& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3];
  const double n = a * a + b * b;
  const double o = c * c + d * d;
  return std::sqrt(std::max(0.0, (n + o + std::hypot(n - o, 2 * (a * c + b * d))) / 2));
}

void reset_path(PdfPathBuilder& path) { path = PdfPathBuilder{}; }

// The path data out of the builder, which is left empty.
std::string take_path(PdfPathBuilder& path) {
  std::string data = std::move(path.data);
  reset_path(path);
  return data;
}

bool same_box(const PatternBox& a, const PatternBox& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.matrix == b.matrix;
}

}  // namespace

void append_path_segment(PdfPathBuilder& path, char letter, std::span<const double> numbers) {
  path.single_rect = false;
  // The segment is written into a buffer and appended at once: paths are built by the
  // million segments.
  char text[2 + 6 * (1 + kPdfNumberCapacity)];
  char* end = text;
  if (path.has_data) *end++ = ' ';
  *end++ = letter;
  if (numbers.size() <= 6) {
    for (double v : numbers) {
      *end++ = ' ';
      end = write_pdf_number(end, v);
    }
    path.data.append(text, end);
  } else {
    path.data.append(text, end);
    for (double v : numbers) {
      path.data.push_back(' ');
      append_pdf_number(path.data, v);
    }
  }
  path.has_data = true;
  switch (letter) {
    case 'M':
      if (numbers.size() >= 2) {
        path.current_point = {numbers[0], numbers[1]};
        path.subpath_start = path.current_point;
        path.has_current_point = true;
        path.has_subpath_start = true;
      }
      break;
    case 'L':
      if (numbers.size() >= 2) {
        path.current_point = {numbers[0], numbers[1]};
        path.has_current_point = true;
      }
      break;
    case 'C':
      if (numbers.size() >= 6) {
        path.current_point = {numbers[4], numbers[5]};
        path.has_current_point = true;
      }
      break;
    case 'Z':
      path.current_point = path.subpath_start;
      path.has_current_point = path.has_subpath_start;
      break;
    default: break;
  }
}

void append_path_rect(PdfPathBuilder& path, double x, double y, double w, double h) {
  const bool was_empty = !path.has_data;
  const double m[2] = {x, y};
  const double l1[2] = {x + w, y};
  const double l2[2] = {x + w, y + h};
  const double l3[2] = {x, y + h};
  append_path_segment(path, 'M', m);
  append_path_segment(path, 'L', l1);
  append_path_segment(path, 'L', l2);
  append_path_segment(path, 'L', l3);
  append_path_segment(path, 'Z', {});
  if (was_empty) {
    path.single_rect = true;
    path.rect_x = x;
    path.rect_y = y;
    path.rect_w = w;
    path.rect_h = h;
  }
}

void paint_pdf_path(PdfRenderContext& ctx, bool fill, bool stroke, bool close, std::string_view fill_rule) {
  PdfPathBuilder& path = ctx.path;
  // Closing an empty path would leave the path data "Z", which is no path at all: a
  // painting operator on an empty path does nothing, closing or not.
  if (!path.has_data) return;  // nothing painted; a pending clip waits for a path with data
  if (close) append_path_segment(path, 'Z', {});

  // A filled rectangle of zero width or height would vanish: it is drawn as a line one
  // unit wide after the CTM instead.
  std::optional<std::string> hairline;
  double hairline_width = 0;
  if (fill && !stroke && path.single_rect && ((path.rect_w == 0) != (path.rect_h == 0))) {
    const double x1 = path.rect_w != 0 ? path.rect_x + path.rect_w : path.rect_x;
    const double y1 = path.rect_h != 0 ? path.rect_y + path.rect_h : path.rect_y;
    std::string line = "M ";
    append_pdf_number(line, path.rect_x);
    line.push_back(' ');
    append_pdf_number(line, path.rect_y);
    line += " L ";
    append_pdf_number(line, x1);
    line.push_back(' ');
    append_pdf_number(line, y1);
    hairline = std::move(line);
    hairline_width = 1 / std::max(1e-12, largest_singular_value(ctx.gs.ctm));
  }

  std::string data = take_path(path);
  if (ctx.hidden) {
    apply_pending_clip(ctx, data);
    return;
  }

  const PdfGraphicsState& gs = ctx.gs;
  std::optional<PatternBox> box;
  if (fill && gs.fill_pattern_box) {
    box = gs.fill_pattern_box;
    if (stroke && gs.stroke_pattern_box && !same_box(*gs.fill_pattern_box, *gs.stroke_pattern_box)) {
      add_warning_str(*ctx.page, "PDF fill and stroke use different shading-pattern BBoxes; one shared clip is used");
    }
  } else if (stroke && gs.stroke_pattern_box) {
    box = gs.stroke_pattern_box;
  }
  std::optional<std::string> clip_id = add_pattern_clip(ctx, box);
  ++ctx.content_node_count;

  PathNode node;
  node.id = page_id_text(ctx, "path", ctx.content_node_count);
  node.fill_rule = std::string(fill_rule);
  if (fill && !hairline) node.fill = gs.fill_paint;
  if (hairline) {
    node.stroke.paint = gs.fill_paint;
    node.stroke.width = hairline_width;
  } else {
    if (stroke) node.stroke.paint = gs.stroke_paint;
    node.stroke.width = gs.line_width;
  }
  node.stroke.line_cap = cap_of(gs.line_cap);
  node.stroke.line_join = join_of(gs.line_join);
  node.stroke.miter_limit = gs.miter_limit;
  node.stroke.dash_array = gs.dash_array;
  node.stroke.dash_offset = gs.dash_phase;
  node.transform = concat_matrix(ctx.page_matrix, gs.ctm);
  node.clip_id = std::move(clip_id);
  node.meta.kind = "vector";
  node.meta.source_id = "page:" + std::to_string(ctx.page->number) + ":operator-path";
  node.meta.blend_mode = gs.blend_mode;
  node.meta.mask_id = gs.soft_mask_id.value_or(std::string());
  node.meta.alpha_is_shape = gs.alpha_is_shape;
  // The node takes the painted text; the clip below (if any) copies the path itself.
  if (hairline) {
    node.d = std::move(*hairline);
    ctx.page->nodes.push_back(Node(std::move(node)));
    apply_pending_clip(ctx, data);
  } else if (ctx.pending_clip_rule) {
    node.d = data;
    ctx.page->nodes.push_back(Node(std::move(node)));
    apply_pending_clip(ctx, data);
  } else {
    node.d = std::move(data);
    ctx.page->nodes.push_back(Node(std::move(node)));
  }
}

void end_pdf_path(PdfRenderContext& ctx) {
  if (!ctx.path.has_data) {
    reset_path(ctx.path);
    return;
  }
  std::string data = take_path(ctx.path);
  apply_pending_clip(ctx, data);
}

void apply_pending_clip(PdfRenderContext& ctx, const std::string& path_data) {
  if (!ctx.pending_clip_rule) return;
  std::string rule = std::move(*ctx.pending_clip_rule);
  ctx.pending_clip_rule.reset();
  ++ctx.clip_count;
  ClipPath clip;
  clip.id = page_id_text(ctx, "clip", ctx.clip_count);
  clip.d = path_data;
  clip.transform = concat_matrix(ctx.page_matrix, ctx.gs.ctm);
  clip.fill_rule = std::move(rule);
  clip.parent_id = ctx.gs.clip_id;
  ctx.gs.clip_id = clip.id;
  ctx.page->clips.push_back(std::move(clip));
}

std::optional<std::string> add_pattern_clip(PdfRenderContext& ctx, const std::optional<PatternBox>& box) {
  if (!box) return ctx.gs.clip_id;
  ++ctx.clip_count;
  ClipPath clip;
  clip.id = page_id_text(ctx, "pattern-clip", ctx.clip_count);
  clip.d = rect_path_data(box->x0, box->y0, box->x1 - box->x0, box->y1 - box->y0);
  clip.transform = concat_matrix(ctx.page_matrix, concat_matrix(ctx.gs.ctm, box->matrix));
  clip.fill_rule = "nonzero";
  clip.parent_id = ctx.gs.clip_id;
  std::string id = clip.id;
  ctx.page->clips.push_back(std::move(clip));
  return id;
}

void end_pdf_text_object(PdfRenderContext& ctx) {
  std::vector<PendingTextClip> entries = std::move(ctx.pending_text_clips);
  ctx.pending_text_clips.clear();
  if (entries.empty()) return;
  ++ctx.clip_count;
  ClipPath clip;
  clip.id = page_id_text(ctx, "text-clip", ctx.clip_count);
  clip.d = std::move(entries.front().d);
  clip.transform = entries.front().matrix;
  clip.fill_rule = "nonzero";
  clip.parent_id = ctx.gs.clip_id;
  clip.additional_paths.reserve(entries.size() - 1);
  for (std::size_t i = 1; i < entries.size(); ++i) {
    clip.additional_paths.push_back(ClipPathPart{std::move(entries[i].d), entries[i].matrix, "nonzero"});
  }
  ctx.gs.clip_id = clip.id;
  ctx.page->clips.push_back(std::move(clip));
}

}  // namespace lq::pdf
