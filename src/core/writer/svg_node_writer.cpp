#include "core/writer/svg_node_writer.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/font_family.hpp"
#include "base/text_utf8.hpp"
#include "core/out_buffer.hpp"
#include "core/writer/svg_node_walk.hpp"
#include "core/writer/writer_internal.hpp"

namespace lq {

using svgw::clamp_unit;
using svgw::put_attr;
using svgw::put_attr_matrix;
using svgw::put_attr_number;
using svgw::put_attr_text;
using svgw::put_attr_url;
using svgw::put_indent;

ClipParentMap build_clip_map(const std::vector<ClipPath>& clips) {
  ClipParentMap map;
  map.has_parents_ = std::any_of(clips.begin(), clips.end(), [](const ClipPath& c) { return c.parent_id.has_value(); });
  if (!map.has_parents_) return map;
  map.parents_.reserve(clips.size());
  for (const ClipPath& clip : clips) {
    std::optional<std::string_view> parent;
    if (clip.parent_id) parent = std::string_view(*clip.parent_id);
    map.parents_.insert_or_assign(std::string_view(clip.id), parent);
  }
  return map;
}

void resolve_clip_chain(std::string_view clip_id, const ClipParentMap& clips, std::vector<std::string_view>& chain) {
  chain.clear();
  std::string_view id = clip_id;
  for (;;) {
    if (chain.size() >= kMaxClipChain) break;
    if (std::find(chain.begin(), chain.end(), id) != chain.end()) break;
    chain.push_back(id);
    if (!clips.has_parents()) break;  // every id has no parent or names no clip
    const std::optional<std::string_view>* parent = clips.find(id);
    if (parent == nullptr || !*parent) break;
    id = **parent;
  }
  std::reverse(chain.begin(), chain.end());
}

namespace {

void put_gradient_url(OutBuffer& out, std::string_view name, std::uint64_t& gradient_refs) {
  ++gradient_refs;
  out.put(' ');
  out.put(name);
  out.put("=\"url(#gradient-");
  out.put_u64(gradient_refs);
  out.put(")\"");
}

// ` name-opacity="..."`.
void put_opacity_attr(OutBuffer& out, std::string_view name, double opacity, unsigned precision) {
  out.put(' ');
  out.put(name);
  out.put("-opacity=\"");
  svgw::put_number(out, clamp_unit(opacity), precision);
  out.put('"');
}

std::string_view line_cap_name(LineCap cap) {
  switch (cap) {
    case LineCap::Butt: return "butt";
    case LineCap::Round: return "round";
    case LineCap::Square: return "square";
  }
  return "butt";
}

std::string_view line_join_name(LineJoin join) {
  switch (join) {
    case LineJoin::Miter: return "miter";
    case LineJoin::Round: return "round";
    case LineJoin::Bevel: return "bevel";
  }
  return "miter";
}

std::string_view anchor_name(TextAnchor anchor) {
  switch (anchor) {
    case TextAnchor::Start: return "start";
    case TextAnchor::Middle: return "middle";
    case TextAnchor::End: return "end";
  }
  return "start";
}

void write_clip_group(OutBuffer& out, std::string_view clip_id, std::size_t level) {
  put_indent(out, level);
  out.put("<g clip-path=\"url(#");
  put_xml_escaped(out, clip_id, true);
  out.put(")\">\n");
}

bool blend_applies(const NodeMeta& meta) { return !meta.blend_mode.empty() && meta.blend_mode != "normal"; }

bool needs_wrapper(const NodeMeta& meta) { return !meta.mask_id.empty() || blend_applies(meta) || meta.isolation; }

void write_wrapper_start(OutBuffer& out, const NodeMeta& meta, std::size_t level) {
  put_indent(out, level);
  out.put("<g");
  if (!meta.mask_id.empty()) put_attr_url(out, "mask", meta.mask_id);
  const bool blend = blend_applies(meta);
  if (blend || meta.isolation) {
    out.put(" style=\"");
    if (blend) {
      out.put("mix-blend-mode:");
      put_xml_escaped(out, meta.blend_mode, true);
    }
    if (meta.isolation) {
      if (blend) out.put(';');
      out.put("isolation:isolate");
    }
    out.put('"');
  }
  out.put(">\n");
}

// Each offset applies to one character when there is one per character and all are finite.
bool offsets_apply(const TextRun& run) {
  if (run.glyph_x_offsets.empty()) return false;
  if (!std::all_of(run.glyph_x_offsets.begin(), run.glyph_x_offsets.end(), [](double x) { return std::isfinite(x); })) {
    return false;
  }
  return count_scalar_values(run.text) == run.glyph_x_offsets.size();
}

// SVG takes a miter limit of at least 1. A lower one (converters use 0 for "no limit of their
// own") is left out, so that every viewer applies its default of 4: one viewer would ignore the
// value while another bevels every corner.
void put_miter_limit_attr(OutBuffer& out, double limit, unsigned precision) {
  if (limit >= 1) put_attr_number(out, "stroke-miterlimit", limit, precision);
}

}  // namespace

void write_paint_attr(OutBuffer& out, std::string_view name, const Paint& paint, std::uint64_t& gradient_refs,
                      unsigned precision) {
  if (std::holds_alternative<PaintNone>(paint)) {
    put_attr(out, name, "none");
  } else if (const auto* solid = std::get_if<PaintSolid>(&paint)) {
    put_attr_text(out, name, solid->color);
    put_opacity_attr(out, name, solid->opacity, precision);
  } else if (const auto* pattern = std::get_if<PaintPatternRef>(&paint)) {
    put_attr_url(out, name, pattern->id);
    put_opacity_attr(out, name, pattern->opacity, precision);
  } else {
    put_gradient_url(out, name, gradient_refs);
  }
}

void write_stroke_attrs(OutBuffer& out, const Stroke& stroke, std::uint64_t& gradient_refs, unsigned precision) {
  write_paint_attr(out, "stroke", stroke.paint, gradient_refs, precision);
  if (std::holds_alternative<PaintNone>(stroke.paint)) return;
  put_attr_number(out, "stroke-width", stroke.width, precision);
  put_attr(out, "stroke-linecap", line_cap_name(stroke.line_cap));
  put_attr(out, "stroke-linejoin", line_join_name(stroke.line_join));
  put_miter_limit_attr(out, stroke.miter_limit, precision);
  if (stroke.non_scaling) put_attr(out, "vector-effect", "non-scaling-stroke");
  if (stroke.dash_array.empty()) return;
  out.put(" stroke-dasharray=\"");
  for (std::size_t i = 0; i < stroke.dash_array.size(); ++i) {
    if (i > 0) out.put(' ');
    svgw::put_number(out, stroke.dash_array[i], precision);
  }
  out.put('"');
  put_attr_number(out, "stroke-dashoffset", stroke.dash_offset, precision);
}

void write_node_meta_attrs(OutBuffer& out, const NodeMeta& meta, std::string_view node_id) {
  if (!meta.kind.empty()) put_attr_text(out, "data-content-kind", meta.kind);
  if (!meta.source_id.empty()) put_attr_text(out, "data-source-id", meta.source_id);
  if (!meta.semantic_role.empty()) put_attr_text(out, "data-semantic-role", meta.semantic_role);
  if (!meta.alt_text.empty()) put_attr_text(out, "aria-label", meta.alt_text);
  if (!meta.image_rendering.empty()) put_attr_text(out, "image-rendering", meta.image_rendering);
  if (!meta.shape_rendering.empty()) put_attr_text(out, "shape-rendering", meta.shape_rendering);
  const std::string_view suffix = effect_suffix(meta);
  if (suffix.empty()) return;
  out.put(" filter=\"url(#");
  out.put(suffix);
  out.put('-');
  put_xml_escaped(out, node_id, true);
  out.put(")\"");
}

namespace {

// A path element: its id, the data given, and its paint, stroke and metadata attributes.
void put_path_element(OutBuffer& out, const PathNode& path, std::string_view d, std::uint64_t& gradient_refs,
                      unsigned p) {
  out.put("<path");
  put_attr_text(out, "id", path.id);
  put_attr_text(out, "d", d);
  put_attr_text(out, "fill-rule", path.fill_rule);
  put_attr_matrix(out, "transform", path.transform, p);
  write_paint_attr(out, "fill", path.fill, gradient_refs, p);
  write_stroke_attrs(out, path.stroke, gradient_refs, p);
  write_node_meta_attrs(out, path.meta, path.id);
  out.put("/>\n");
}

// A piece of outline text as data: as it stands when the whole text needs no escape.
void put_outline(OutBuffer& out, std::string_view piece, bool plain) {
  if (plain) {
    out.put(piece);
  } else {
    put_xml_escaped(out, piece, true);
  }
}

}  // namespace

SvgNodeWriter::SvgNodeWriter(OutBuffer& out, std::uint64_t precision, const ClipParentMap& clips,
                             std::uint64_t& gradient_refs, const std::vector<GlyphOutline>* glyphs)
    : out_(out),
      precision_(capped_precision(precision)),
      clips_(clips),
      gradient_refs_(gradient_refs),
      glyphs_(glyphs) {}

Status SvgNodeWriter::write_all(const std::vector<Node>& nodes, std::size_t depth) {
  for (const Node& node : nodes) LQ_TRY(write(node, depth));
  return {};
}

Status SvgNodeWriter::write(const Node& node, std::size_t depth) {
  open_.clear();
  open_node(node, depth);
  while (!open_.empty()) {
    if (out_.failed()) return out_.status();
    OpenGroup& top = open_.back();
    if (top.next_child < top.group->nodes.size()) {
      const Node& child = top.group->nodes[top.next_child++];
      // The child lies inside open_.size() groups.
      if (open_.size() > kMaxNodeNesting) return ConvertError::limit(kNodeNestingMessage);
      open_node(child, top.level + 1);  // may grow open_: `top` is not used after this
      continue;
    }
    const OpenGroup done = top;
    open_.pop_back();
    put_indent(out_, done.level);
    out_.put("</g>\n");
    close_wrappers(done.depth, done.chain, done.wrapper);
  }
  return out_.status();
}

void SvgNodeWriter::close_wrappers(std::size_t depth, std::size_t chain, bool wrapper) {
  if (wrapper) {
    put_indent(out_, depth + chain);
    out_.put("</g>\n");
  }
  for (std::size_t i = chain; i-- > 0;) {
    put_indent(out_, depth + i);
    out_.put("</g>\n");
  }
}

void SvgNodeWriter::open_node(const Node& node, std::size_t depth) {
  if (const auto* set = std::get_if<PathSetNode>(&node.v); set != nullptr && set->item_path && set->ungrouped) {
    // Its path nodes in its place: no clip, wrapper or group of its own.
    write_path_list_items(*set, *set->item_path, depth);
    return;
  }
  const NodeMeta& meta = node_meta(node);
  const std::optional<std::string>& clip_id = std::visit(
      [](const auto& n) -> const auto& { return n.clip_id; }, node.v);
  std::size_t chain = 0;
  if (clip_id) {
    if (clips_.has_parents()) {
      resolve_clip_chain(*clip_id, clips_, chain_);
      chain = chain_.size();
      for (std::size_t i = 0; i < chain; ++i) write_clip_group(out_, chain_[i], depth + i);
    } else {
      // With no nested clips on the page the chain is the node's own clip id.
      write_clip_group(out_, *clip_id, depth);
      chain = 1;
    }
  }
  const bool wrapper = needs_wrapper(meta);
  if (wrapper) write_wrapper_start(out_, meta, depth + chain);
  const std::size_t level = depth + chain + (wrapper ? 1 : 0);
  const unsigned p = precision_;
  put_indent(out_, level);

  if (const auto* path = std::get_if<PathNode>(&node.v)) {
    put_path_element(out_, *path, path->d, gradient_refs_, p);
  } else if (const auto* image = std::get_if<ImageNode>(&node.v)) {
    out_.put("<image");
    put_attr_text(out_, "id", image->id);
    put_attr_text(out_, "href", image->href);
    put_attr_number(out_, "x", image->x, p);
    put_attr_number(out_, "y", image->y, p);
    put_attr_number(out_, "width", image->width, p);
    put_attr_number(out_, "height", image->height, p);
    put_attr_matrix(out_, "transform", image->transform, p);
    put_attr_number(out_, "opacity", clamp_unit(image->opacity), p);
    put_attr(out_, "preserveAspectRatio", "none");
    write_node_meta_attrs(out_, meta, image->id);
    out_.put("/>\n");
  } else if (const auto* text = std::get_if<TextNode>(&node.v)) {
    out_.put("<text");
    put_attr_text(out_, "id", text->id);
    put_attr_number(out_, "x", text->x, p);
    put_attr_number(out_, "y", text->y, p);
    put_attr(out_, "text-anchor", anchor_name(text->anchor));
    put_attr_matrix(out_, "transform", text->transform, p);
    put_attr_number(out_, "opacity", clamp_unit(text->opacity), p);
    write_stroke_attrs(out_, text->stroke, gradient_refs_, p);
    write_node_meta_attrs(out_, meta, text->id);
    out_.put(">\n");
    // The runs of one line follow each other with nothing between them: white space between
    // two runs belongs to the text element, which a viewer collapses to a space, so an
    // indented run would put a space at every change of style.
    if (!text->runs.empty()) {
      put_indent(out_, level + 1);
      for (const TextRun& run : text->runs) write_text_run(run);
      out_.put('\n');
    }
    put_indent(out_, level);
    out_.put("</text>\n");
  } else if (const auto* run = std::get_if<GlyphRunNode>(&node.v)) {
    // The attributes of the path node it paints as, inherited by every glyph it draws.
    out_.put("<g");
    put_attr_text(out_, "id", run->id);
    put_attr_text(out_, "fill-rule", run->fill_rule);
    put_attr_matrix(out_, "transform", run->transform, p);
    write_paint_attr(out_, "fill", run->fill, gradient_refs_, p);
    write_stroke_attrs(out_, run->stroke, gradient_refs_, p);
    write_node_meta_attrs(out_, meta, run->id);
    out_.put(">\n");
    write_glyph_uses(*run, level + 1);
    put_indent(out_, level);
    out_.put("</g>\n");
  } else if (const auto* set = std::get_if<PathSetNode>(&node.v); set != nullptr && set->item_path) {
    out_.put("<g");
    put_attr_text(out_, "id", set->id);
    put_attr_matrix(out_, "transform", set->transform, p);
    put_attr_number(out_, "opacity", clamp_unit(set->opacity), p);
    write_node_meta_attrs(out_, meta, set->id);
    out_.put(">\n");
    write_path_list_items(*set, *set->item_path, level + 1);
    put_indent(out_, level);
    out_.put("</g>\n");
  } else if (set != nullptr) {
    out_.put("<g");
    put_attr_text(out_, "id", set->id);
    put_attr_matrix(out_, "transform", set->transform, p);
    put_attr_number(out_, "opacity", clamp_unit(set->opacity), p);
    write_node_meta_attrs(out_, meta, set->id);
    if (!set->as_path_nodes) {
      // What every path of the set shares is said once, on the group, and inherited.
      put_attr_text(out_, "fill-rule", set->fill_rule);
      put_attr(out_, "stroke-linecap", line_cap_name(set->line_cap));
      put_attr(out_, "stroke-linejoin", line_join_name(set->line_join));
      put_miter_limit_attr(out_, set->miter_limit, p);
    }
    out_.put(">\n");
    write_path_set_items(*set, level + 1);
    put_indent(out_, level);
    out_.put("</g>\n");
  } else {
    const auto& group = std::get<GroupNode>(node.v);
    out_.put("<g");
    put_attr_text(out_, "id", group.id);
    put_attr_matrix(out_, "transform", group.transform, p);
    put_attr_number(out_, "opacity", clamp_unit(group.opacity), p);
    write_node_meta_attrs(out_, meta, group.id);
    out_.put(">\n");
    open_.push_back({&group, 0, level, depth, chain, wrapper});
    return;
  }
  close_wrappers(depth, chain, wrapper);
}

namespace {

// A solid paint as ` name="color"`, with ` name-opacity` only when it is not 1 (the initial
// value, which nothing around a path set changes); ` name="none"` without one.
void put_solid_attr(OutBuffer& out, std::string_view name, const std::optional<PaintSolid>& paint, unsigned precision) {
  if (!paint) {
    put_attr(out, name, "none");
    return;
  }
  put_attr_text(out, name, paint->color);
  if (clamp_unit(paint->opacity) != 1) put_opacity_attr(out, name, paint->opacity, precision);
}

// An item's element up to its outline.
std::string_view path_set_head(const PathSetNode& set) {
  return set.as_path_nodes ? "<path id=\"\" d=\"" : "<path d=\"";
}

// Writes a value that is a whole number of hundredths (the text layer's pen positions) as
// the two-decimal form writes it, from its integer count; false for any other value.
bool put_hundredths(OutBuffer& out, double value) {
  if (!(std::fabs(value) < 1e9)) return false;
  const auto n = static_cast<std::int64_t>(std::nearbyint(value * 100));
  if (static_cast<double>(n) / 100 != value) return false;
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  std::uint64_t m = n < 0 ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
  const auto cents = static_cast<unsigned>(m % 100);
  m /= 100;
  if (cents != 0) {
    if (cents % 10 != 0) *--p = static_cast<char>('0' + cents % 10);
    *--p = static_cast<char>('0' + cents / 10);
    *--p = '.';
  }
  do {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (n < 0) *--p = '-';
  out.put(std::string_view(p, static_cast<std::size_t>(end - p)));
  return true;
}

}  // namespace

std::string SvgNodeWriter::path_set_tail(const PathSetNode& set, const PathSetStyle& style) {
  std::string text;
  StringTarget target(text);
  OutBuffer tail(target, 256);
  tail.put('"');
  if (set.as_path_nodes) {
    // As a path node of these paints writes them.
    put_attr_text(tail, "fill-rule", set.fill_rule);
    put_attr_matrix(tail, "transform", kIdentity, precision_);
    write_paint_attr(tail, "fill", style.fill ? Paint{*style.fill} : Paint{PaintNone{}}, gradient_refs_, precision_);
    Stroke stroke;
    if (style.stroke) stroke.paint = *style.stroke;
    stroke.width = style.stroke_width;
    stroke.line_cap = set.line_cap;
    stroke.line_join = set.line_join;
    stroke.miter_limit = set.miter_limit;
    write_stroke_attrs(tail, stroke, gradient_refs_, precision_);
  } else {
    put_solid_attr(tail, "fill", style.fill, precision_);
    put_solid_attr(tail, "stroke", style.stroke, precision_);
    if (style.stroke) put_attr_number(tail, "stroke-width", style.stroke_width, precision_);
  }
  tail.put("/>\n");
  (void)tail.flush();  // a string target does not fail
  return text;
}

// Each item is a path element of its own, even where several unfilled edges share a paint:
// a renderer smooths the edge of every element separately, so one element of many
// overlapping subpaths would draw them fainter than the same edges drawn one by one.
// The items of a set that stands for path nodes of its item path: the path element is
// written once with empty data and split there, and each item then puts its outline
// between the two halves (with styled items, a second half per style). With numbered items
// the first half is split again after the id, where the item's position goes.
void SvgNodeWriter::write_path_list_items(const PathSetNode& set, const PathNode& item_path, std::size_t level) {
  const auto element_of = [&](const PathNode& path, std::string& element) {
    StringTarget target(element);
    OutBuffer buffer(target, 512);
    put_path_element(buffer, path, "", gradient_refs_, precision_);
    return buffer.flush().ok();
  };
  std::string element;
  if (!element_of(item_path, element)) return;
  // The id before the data is escaped, so the first empty data attribute is the path's.
  const std::size_t data = element.find(" d=\"\"");
  if (data == std::string::npos) return;
  const std::string_view whole_head = std::string_view(element).substr(0, data + 4);
  // Numbered: up to the id's closing quotation mark, and from it to the data.
  const std::size_t id_end = set.numbered_items ? data - 1 : whole_head.size();
  const std::string_view head = whole_head.substr(0, id_end);
  const std::string_view to_data = whole_head.substr(id_end);
  std::vector<std::string> tails;
  if (set.styled_items) {
    tails.resize(set.styles.size() + 1);
    for (std::size_t k = 0; k < tails.size(); ++k) {
      static const PathSetStyle kUnstyled{};
      const PathSetStyle& style = k < set.styles.size() ? set.styles[k] : kUnstyled;
      PathNode styled = item_path;
      styled.fill = style.fill ? Paint{*style.fill} : Paint{PaintNone{}};
      styled.stroke.paint = style.stroke ? Paint{*style.stroke} : Paint{PaintNone{}};
      styled.stroke.width = style.stroke_width;
      std::string styled_element;
      if (!element_of(styled, styled_element)) return;
      tails[k] = styled_element.substr(styled_element.find(" d=\"\"") + 4);
    }
  } else {
    tails.emplace_back(std::string_view(element).substr(data + 4));
  }
  const std::string_view text = set.d_text;
  const bool plain = xml_text_is_plain(text, true);
  std::uint64_t start = 0;
  std::uint64_t position = 0;
  for (const PathSetItem& item : set.items) {
    if (out_.failed()) return;
    const std::uint64_t end = std::clamp<std::uint64_t>(item.d_end, start, text.size());
    put_indent(out_, level);
    out_.put(head);
    if (set.numbered_items) out_.put_u64(position++);
    out_.put(to_data);
    put_outline(out_, text.substr(start, end - start), plain);
    out_.put(set.styled_items ? tails[std::min<std::size_t>(item.style, set.styles.size())] : tails[0]);
    start = end;
  }
}

void SvgNodeWriter::write_path_set_items(const PathSetNode& set, std::size_t level) {
  // The paint attributes of each style (and of an item whose style is out of range) are
  // written once up front; an item then only adds its outline.
  std::vector<std::string> tails(set.styles.size() + 1);
  for (std::size_t k = 0; k < tails.size(); ++k) {
    static const PathSetStyle kUnstyled{};
    tails[k] = path_set_tail(set, k < set.styles.size() ? set.styles[k] : kUnstyled);
  }
  if (set.points) {
    write_path_set_point_items(set, *set.points, tails, level);
    return;
  }
  const std::string_view text = set.d_text;
  // Outlines are numbers and letters: when the whole text needs no escape, neither does any
  // item's piece of it, and each piece is copied as it stands.
  const bool plain = xml_text_is_plain(text, true);
  std::uint64_t start = 0;
  for (const PathSetItem& item : set.items) {
    if (out_.failed()) return;
    const std::string& tail = tails[std::min<std::size_t>(item.style, set.styles.size())];
    const std::uint64_t end = std::clamp<std::uint64_t>(item.d_end, start, text.size());
    put_indent(out_, level);
    out_.put(path_set_head(set));
    put_outline(out_, text.substr(start, end - start), plain);
    out_.put(tail);
    start = end;
  }
}

// Outlines from corner lists: each piece goes out as it stands when no point text needs an
// escape (the joining letters never do); otherwise each outline is put together and escaped
// as a whole, as its text would be.
void SvgNodeWriter::write_path_set_point_items(const PathSetNode& set, const PathSetPoints& points,
                                               const std::vector<std::string>& tails, std::size_t level) {
  const bool plain = xml_text_is_plain(points.text, true);
  std::string outline;
  std::uint64_t start = 0;
  for (const PathSetItem& item : set.items) {
    if (out_.failed()) return;
    const std::string& tail = tails[std::min<std::size_t>(item.style, set.styles.size())];
    const std::uint64_t end = std::clamp<std::uint64_t>(item.d_end, start, points.corners.size());
    put_indent(out_, level);
    out_.put(path_set_head(set));
    if (plain) {
      for_each_outline_piece(points, start, end, item.closed, [this](std::string_view piece) { out_.put(piece); });
    } else {
      outline.clear();
      for_each_outline_piece(points, start, end, item.closed, [&outline](std::string_view piece) { outline += piece; });
      put_xml_escaped(out_, outline, true);
    }
    out_.put(tail);
    start = end;
  }
}

// One use element a glyph: moved by x and y, or placed by a matrix when it is scaled too.
void SvgNodeWriter::write_glyph_uses(const GlyphRunNode& run, std::size_t level) {
  if (glyphs_ == nullptr) return;
  const unsigned p = precision_;
  for (const GlyphUse& use : run.glyphs) {
    if (out_.failed()) return;
    if (use.glyph >= glyphs_->size()) continue;
    put_indent(out_, level);
    out_.put("<use href=\"#");
    put_xml_escaped(out_, (*glyphs_)[use.glyph].id, true);
    out_.put('"');
    if (use.scale != 1) {
      put_attr_matrix(out_, "transform", Transform{use.scale, 0, 0, use.scale, use.x, use.y}, p);
    } else {
      put_attr_number(out_, "x", use.x, p);
      if (use.y != 0) put_attr_number(out_, "y", use.y, p);
    }
    out_.put("/>\n");
  }
}

void SvgNodeWriter::write_text_run(const TextRun& run) {
  const unsigned p = precision_;
  out_.put("<tspan xml:space=\"preserve\"");
  // Every list ends in a generic family, so that a viewer without the named face keeps its
  // kind instead of falling back to a default face (often a serif).
  if (!family_known_ || family_ != run.font_family) {
    family_ = run.font_family;
    family_list_ = font_family_list_with_generic(run.font_family);
    family_known_ = true;
  }
  put_attr_text(out_, "font-family",
                family_list_ ? std::string_view(*family_list_) : std::string_view(run.font_family));
  put_attr_number(out_, "font-size", run.font_size, p);
  put_attr(out_, "font-weight", run.bold ? "700" : "400");
  put_attr(out_, "font-style", run.italic ? "italic" : "normal");
  if (run.condensed) put_attr(out_, "font-stretch", "condensed");
  put_attr_number(out_, "baseline-shift", run.baseline_shift, p);
  if (run.target_advance && std::isfinite(*run.target_advance) && *run.target_advance > 0 &&
      run.glyph_x_offsets.empty()) {
    put_attr_number(out_, "textLength", *run.target_advance, p);
    put_attr(out_, "lengthAdjust", "spacingAndGlyphs");
  }
  write_paint_attr(out_, "fill", run.fill, gradient_refs_, p);
  if (run.offsets_in_list && offsets_apply(run)) {
    // Hundredths of the run's units place a character well within its own width.
    const unsigned list_precision = std::min(p, 2u);
    out_.put(" x=\"");
    for (std::size_t i = 0; i < run.glyph_x_offsets.size(); ++i) {
      if (i > 0) out_.put(' ');
      if (list_precision != 2 || !put_hundredths(out_, run.glyph_x_offsets[i])) {
        svgw::put_number(out_, run.glyph_x_offsets[i], list_precision);
      }
    }
    out_.put("\" y=\"0\">");
    put_xml_escaped(out_, run.text, false);
    out_.put("</tspan>");
    return;
  }
  out_.put('>');
  if (offsets_apply(run)) {
    const std::string_view text = run.text;
    std::size_t pos = 0;
    for (const double x : run.glyph_x_offsets) {
      const std::size_t len = decode_utf8_at(text, pos).length;
      out_.put("<tspan");
      put_attr_number(out_, "x", x, p);
      out_.put(" y=\"0\">");
      put_xml_escaped(out_, text.substr(pos, len), false);
      out_.put("</tspan>");
      pos += len;
    }
  } else {
    put_xml_escaped(out_, run.text, false);
  }
  out_.put("</tspan>");
}

Status write_svg_node(OutBuffer& out, const Node& node, std::size_t depth, std::uint64_t& gradient_refs,
                      std::uint64_t precision, const ClipParentMap& clips) {
  SvgNodeWriter writer(out, precision, clips, gradient_refs);
  return writer.write(node, depth);
}

}  // namespace lq
