// The text layer: runs recorded by outline id, joined across the pieces of a word, and
// placed as text nodes beside their outlines (text_layer.hpp).
#include "core/text_layer.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "base/text_utf8.hpp"
#include "core/reading_order.hpp"

namespace lq {
namespace {

std::size_t layer_scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode_utf8_at(text, pos).length) ++count;
  return count;
}

bool layer_blank_at(std::string_view text, bool at_end) {
  if (text.empty()) return true;
  const char c = at_end ? text.back() : text.front();
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool layer_has_ink(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8_at(text, pos);
    if (!step.valid || !is_unicode_white_space(step.scalar)) return true;
    pos += step.length;
  }
  return false;
}

// The letters a ligature glyph's character stands for (U+FB00 to U+FB06), as a text search
// and a copy want them; empty for any other character.
std::string_view ligature_letters(char32_t c) {
  switch (c) {
    case 0xFB00: return "ff";
    case 0xFB01: return "fi";
    case 0xFB02: return "fl";
    case 0xFB03: return "ffi";
    case 0xFB04: return "ffl";
    case 0xFB05: return "st";
    case 0xFB06: return "st";
    default: return {};
  }
}

// Whether a character is left out of the layer: the replacement mark a decoder gives a code
// it cannot read, noncharacters and control characters are no text the page shows.
bool left_out(char32_t c) {
  return c == 0xFFFD || c == 0xFFFE || c == 0xFFFF || (c < 0x20 && c != '\t') || (c >= 0x7F && c < 0xA0);
}

// The run's characters as the layer holds them, each with its pen position: marks of
// unreadable codes left out, ligatures as their letters (spread over the ligature's width).
void normalize_characters(TextLayerRun& run) {
  // Most runs are plain printable ASCII with a place for each character: nothing to change
  // but a trailing word space.
  const bool plain =
      std::all_of(run.text.begin(), run.text.end(), [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; });
  if (plain && run.offsets.size() == run.text.size()) {
    while (!run.text.empty() && run.text.back() == ' ') {
      run.text.pop_back();
      run.offsets.pop_back();
    }
    return;
  }
  const std::vector<double> offsets = text_layer_offsets(run);
  std::string text;
  std::vector<double> out;
  text.reserve(run.text.size());
  out.reserve(offsets.size());
  std::size_t i = 0;
  for (std::size_t pos = 0; pos < run.text.size(); ++i) {
    const Utf8Step step = decode_utf8_at(run.text, pos);
    const double x = i < offsets.size() ? offsets[i] : run.advance;
    const double next = i + 1 < offsets.size() ? offsets[i + 1] : run.advance;
    const std::string_view letters = step.valid ? ligature_letters(step.scalar) : std::string_view();
    if (!letters.empty()) {
      for (std::size_t k = 0; k < letters.size(); ++k) {
        text += letters[k];
        out.push_back(x + (next - x) * static_cast<double>(k) / static_cast<double>(letters.size()));
      }
    } else if (step.valid && !left_out(step.scalar)) {
      text.append(run.text, pos, step.length);
      out.push_back(x);
    }
    pos += step.length;
  }
  // A word space before characters that were left out ends the run with nothing after it.
  while (!text.empty() && text.back() == ' ' && !out.empty()) {
    text.pop_back();
    out.pop_back();
  }
  run.text = std::move(text);
  run.offsets = std::move(out);
}

std::uint64_t run_bytes(const TextLayerRun& run, std::string_view id) {
  return id.size() + run.text.size() + run.font_family.size() + run.offsets.size() * sizeof(double) + 64;
}

const std::string* outline_id_of(const Node& node) {
  return std::visit([](const auto& n) -> const std::string* { return &n.id; }, node.v);
}

NodeMeta& layer_meta_of(Node& node) {
  return std::visit([](auto& n) -> NodeMeta& { return n.meta; }, node.v);
}

}  // namespace

std::vector<double> text_layer_offsets(const TextLayerRun& run) {
  const std::size_t n = layer_scalar_count(run.text);
  if (run.offsets.size() == n) return run.offsets;
  std::vector<double> spread;
  spread.reserve(n);
  for (std::size_t i = 0; i < n; ++i) spread.push_back(run.advance * static_cast<double>(i) / static_cast<double>(n));
  return spread;
}

void join_text_layer_run(TextLayerRun& into, const TextLayerRun& next, double pen, std::optional<double> space_at) {
  if (!std::isfinite(pen)) return;
  // In place: a line joined piece by piece is not copied once per piece.
  // (Offsets, where a run has them, are one per character: only a run without them is
  // spread, and checked, here.)
  if (into.offsets.empty() && !into.text.empty()) into.offsets = text_layer_offsets(into);
  if (space_at && std::isfinite(*space_at) && !layer_blank_at(into.text, true) && !layer_blank_at(next.text, false)) {
    into.text += ' ';
    into.offsets.push_back(*space_at);
  }
  into.text += next.text;
  if (next.offsets.size() == layer_scalar_count(next.text)) {
    for (const double x : next.offsets) into.offsets.push_back(pen + x);
  } else {
    for (const double x : text_layer_offsets(next)) into.offsets.push_back(pen + x);
  }
  const double end = pen + next.advance;
  if (std::isfinite(end) && end > into.advance) into.advance = end;
  into.uneven = true;
}

namespace {

// Moves the scale of a run's transform along its glyphs' height into its font size (and its
// pen positions), so that the text is set at the size it shows: a renderer that sets glyphs
// at a unit size and then scales them up by the transform may fail on large text and draw
// nothing of the page. A horizontal scale stays in the transform.
void size_in_font(TextLayerRun& run) {
  Transform& m = run.transform;
  const double scale = std::hypot(m[2], m[3]);
  if (!std::isfinite(scale) || !(scale > 0) || std::fabs(scale - 1) < 1e-9) return;
  const double size = run.font_size * scale;
  if (!std::isfinite(size) || !(size > 0)) return;
  for (int i = 0; i < 4; ++i) m[i] /= scale;
  run.font_size = size;
  for (double& x : run.offsets) x *= scale;
  run.advance *= scale;
}

}  // namespace

std::optional<TextNode> text_layer_node(std::string id, TextLayerRun run) {
  normalize_characters(run);
  if (!layer_has_ink(run.text) || !(run.font_size > 0) || !std::isfinite(run.font_size)) return std::nullopt;
  size_in_font(run);
  TextNode node;
  node.id = std::move(id);
  node.transform = run.transform;
  node.stroke = no_stroke();
  node.meta.kind = "text-layer";
  TextRun out;
  out.font_family = run.font_family.empty() ? std::string("sans-serif") : std::move(run.font_family);
  out.font_size = run.font_size;
  // Painted with no opacity rather than with no paint: a viewer hit-tests and highlights a
  // selection only on text that has a fill.
  out.fill = PaintSolid{"#000000", 0};
  const bool offsets = run.uneven && run.offsets.size() == layer_scalar_count(run.text) &&
                       std::all_of(run.offsets.begin(), run.offsets.end(), [](double x) { return std::isfinite(x); });
  if (offsets) {
    // Held at the hundredths the page writes them at (ties to even, as it rounds): the page
    // model then holds short numbers, which its size is counted from quickly.
    for (double& x : run.offsets) x = std::nearbyint(x * 100) / 100;
    out.glyph_x_offsets = std::move(run.offsets);
    out.offsets_in_list = true;
  } else if (std::isfinite(run.advance) && run.advance > 0) {
    out.target_advance = run.advance;
  }
  out.text = std::move(run.text);
  node.runs.push_back(std::move(out));
  return node;
}

void TextLayer::add(std::string_view outline_id, TextLayerRun run) {
  const std::uint64_t bytes = run_bytes(run, outline_id);
  // One lookup: a node's run is replaced where it stands, else added.
  if (const auto it = runs_.find(outline_id); it != runs_.end()) {
    memory_bytes_ -= std::min(memory_bytes_, run_bytes(it->second, it->first));
    it->second = std::move(run);
  } else {
    runs_.emplace(std::string(outline_id), std::move(run));
  }
  memory_bytes_ += bytes;
}

TextLayerRun* TextLayer::find(std::string_view outline_id) {
  const auto it = runs_.find(outline_id);
  return it == runs_.end() ? nullptr : &it->second;
}

void TextLayer::erase(std::string_view outline_id) {
  const auto it = runs_.find(outline_id);
  if (it == runs_.end()) return;
  const std::uint64_t bytes = run_bytes(it->second, it->first);
  memory_bytes_ -= std::min(memory_bytes_, bytes);
  runs_.erase(it);
}

namespace {

// How far a run may stand from the end of the one before it, and how much larger or smaller
// it may be, and still continue it (the limits the PDF string join keeps): kerned pieces,
// and words set one by one in text objects of their own, join; columns and lines do not.
constexpr double kJoinMaxGapEm = 3;
constexpr double kJoinMaxBackEm = 0.5;
constexpr double kJoinWordGapEm = 0.15;
constexpr double kJoinMinSizeRatio = 0.5;
constexpr double kJoinMaxLiftEm = 0.5;
// A run at another horizontal scale than the one before it continues it within this ratio.
constexpr double kJoinMinStretch = 0.8;

// Whether run `b`, drawn right after run `a`, continues `a`'s baseline: its transform is
// `a`'s scaled by `scale` (> 0) across the baseline and by `stretch` (> 0) along it (a
// string at another horizontal scale, as justified lines of expanded fonts hold a logo's
// letters set unexpanded), and moved along `a`'s baseline to `pen` (in `a`'s units); a
// space goes at `space` when the gap between them is a word's.
bool continues_run(const TextLayerRun& a, const TextLayerRun& b, double& pen, double& scale, double& stretch,
                   std::optional<double>& space) {
  const Transform& m = a.transform;
  const Transform& n = b.transform;
  const double det = m[0] * m[3] - m[1] * m[2];
  const double axis = std::hypot(m[0], m[1]);
  const double up = std::hypot(m[2], m[3]);
  if (!(std::fabs(det) > 1e-12) || !(axis > 0) || !(up > 0)) return false;
  stretch = std::hypot(n[0], n[1]) / axis;
  scale = std::hypot(n[2], n[3]) / up;
  if (!std::isfinite(scale) || !(scale > 0) || !std::isfinite(stretch) || !(stretch > 0)) return false;
  if (stretch < kJoinMinStretch * scale || stretch > scale / kJoinMinStretch) return false;
  const double size = std::max({std::fabs(m[0]), std::fabs(m[1]), std::fabs(m[2]), std::fabs(m[3])});
  for (int i = 0; i < 4; ++i) {
    const double factor = i < 2 ? stretch : scale;
    if (!(std::fabs(n[i] - m[i] * factor) <= 1e-6 * size * std::max(scale, stretch))) return false;
  }
  const double de = n[4] - m[4], df = n[5] - m[5];
  pen = (m[3] * de - m[2] * df) / det;
  const double lift = (m[0] * df - m[1] * de) / det;
  const double ratio = scale * b.font_size / a.font_size;
  if (!std::isfinite(pen) || !std::isfinite(ratio) || ratio < kJoinMinSizeRatio || ratio > 1 / kJoinMinSizeRatio) {
    return false;
  }
  const double em = a.font_size * std::max(1.0, ratio);
  const double gap = pen - a.advance;
  if (!(gap <= kJoinMaxGapEm * em) || !(gap >= -kJoinMaxBackEm * em)) return false;
  if (std::fabs(lift) > 0.01 * a.font_size) {
    if (std::fabs(lift) > kJoinMaxLiftEm * a.font_size) return false;
    // A mark set small off the line before a larger word (a footnote sign) stays a word apart.
    if (ratio > 1) return false;
    // At the same size only a letter set off the line right against the one before (a
    // logo's lowered letter) continues it, not a piece a word gap away.
    if (std::fabs(ratio - 1) < 1e-6 && !(gap < kJoinWordGapEm * em)) return false;
  }
  space = gap >= kJoinWordGapEm * em ? std::optional<double>(a.advance) : std::nullopt;
  return true;
}

}  // namespace

namespace {

// A group the layer's text nodes were drawn in whose clip or mask decides where they show:
// `outer` is where the group stands in the coordinates of the context around it (`parent`,
// or the page when it is none).
struct LayerContext {
  const GroupNode* group = nullptr;
  Transform outer = kIdentity;
  std::optional<std::size_t> parent;
};

// A list of the page still to look through: `page` maps its coordinates into the page's,
// `since` into those of its innermost clipped or masked group (`context`), or the page's.
struct LayerList {
  std::vector<Node>* nodes = nullptr;
  Transform page = kIdentity;
  Transform since = kIdentity;
  std::optional<std::size_t> context;
};

struct LayerText {
  TextNode node;
  Transform page = kIdentity;  // the node's own transform into the page
  std::optional<std::size_t> context;
  std::size_t outline = 0;  // where its last outline stands in its list
  std::uint32_t drawn = 0;  // when that outline is drawn, counting the page's nodes
  std::size_t top = 0;      // the node of the page's own list that outline is drawn under
};

ReadingPiece reading_piece(const LayerText& text) {
  ReadingPiece piece;
  piece.transform = text.page;
  if (text.node.runs.empty()) return piece;
  const TextRun& run = text.node.runs.front();
  piece.size = run.font_size;
  piece.start = run.glyph_x_offsets.empty() ? 0 : run.glyph_x_offsets.front();
  if (run.target_advance) {
    piece.end = piece.start + *run.target_advance;
  } else {
    // The last glyph's advance is not kept with its pen positions: half an em stands for it.
    piece.end = (run.glyph_x_offsets.empty() ? piece.start : run.glyph_x_offsets.back()) + run.font_size / 2;
  }
  return piece;
}

// The groups of a context, from the page's down, around `inside`: each group's clip and mask
// on a copy standing where the group stands.
Node in_context(std::vector<Node> inside, const std::vector<LayerContext>& contexts, std::size_t context) {
  Node node;
  for (std::optional<std::size_t> at = context; at; at = contexts[*at].parent) {
    const LayerContext& c = contexts[*at];
    GroupNode copy;
    copy.id = c.group->id + "-t";
    copy.transform = c.group->transform;
    copy.clip_id = c.group->clip_id;
    copy.meta.mask_id = c.group->meta.mask_id;
    if (at == context) {
      copy.nodes = std::move(inside);
    } else {
      copy.nodes.push_back(std::move(node));
    }
    node = Node(std::move(copy));
    if (c.outer != kIdentity) {
      GroupNode moved;
      moved.id = c.group->id + "-tm";
      moved.transform = c.outer;
      moved.nodes.push_back(std::move(node));
      node = Node(std::move(moved));
    }
  }
  return node;
}

// A text node of the page that paints (it stays where it is drawn): where it reads, under
// which node of the page's own list it is drawn, and when.
struct ShownText {
  ReadingPiece piece;
  std::size_t top = 0;
  std::uint32_t drawn = 0;
};

ShownText shown_text(const TextNode& node, const Transform& page, std::size_t top, std::uint32_t drawn) {
  ShownText shown{{}, top, drawn};
  shown.piece.transform = compose_transforms(compose_transforms(page, node.transform), {1, 0, 0, 1, node.x, node.y});
  if (node.runs.empty()) return shown;
  const TextRun& run = node.runs.front();
  shown.piece.size = run.font_size;
  std::size_t bytes = 0;
  for (const TextRun& r : node.runs) bytes += r.text.size();
  shown.piece.end = run.target_advance && node.runs.size() == 1 ? *run.target_advance
                                                                : static_cast<double>(bytes) * run.font_size / 2;
  return shown;
}

// The text nodes of a stretch of the reading order in a group; nodes of one context that
// follow each other share its groups.
Node layer_group(std::string id, std::vector<LayerText>& texts, std::span<const std::uint32_t> order,
                 const std::vector<LayerContext>& contexts) {
  GroupNode layer;
  layer.id = std::move(id);
  for (std::size_t k = 0; k < order.size();) {
    const std::optional<std::size_t> context = texts[order[k]].context;
    if (!context) {
      layer.nodes.emplace_back(std::move(texts[order[k++]].node));
      continue;
    }
    std::vector<Node> inside;
    for (; k < order.size() && texts[order[k]].context == context; ++k) {
      inside.emplace_back(std::move(texts[order[k]].node));
    }
    layer.nodes.push_back(in_context(std::move(inside), contexts, *context));
  }
  return Node(std::move(layer));
}

// The text nodes in reading order, read among the page's text that paints: in one group at
// the end of the page's nodes when no text paints; else in groups between the page's nodes,
// each stretch right after the painted text it reads after (or after its own outlines, when
// those are drawn later), in reading order.
void put_in_reading_order(std::vector<Node>& nodes, std::vector<LayerText>& texts, const std::vector<ShownText>& shown,
                          const std::vector<LayerContext>& contexts) {
  if (texts.empty()) return;
  // The pieces in drawing order: the layer's first, then the painted ones, merged by when drawn.
  std::vector<ReadingPiece> pieces;
  std::vector<std::uint32_t> of;  // per piece: its layer text, or texts.size() + its painted text
  pieces.reserve(texts.size() + shown.size());
  of.reserve(texts.size() + shown.size());
  for (std::size_t i = 0, j = 0; i < texts.size() || j < shown.size();) {
    if (j == shown.size() || (i < texts.size() && texts[i].drawn <= shown[j].drawn)) {
      pieces.push_back(reading_piece(texts[i]));
      of.push_back(static_cast<std::uint32_t>(i++));
    } else {
      pieces.push_back(shown[j].piece);
      of.push_back(static_cast<std::uint32_t>(texts.size() + j++));
    }
  }
  const std::vector<std::uint32_t> order = reading_order(pieces);
  if (shown.empty()) {
    nodes.push_back(layer_group("text-layer", texts, order, contexts));
    return;
  }
  // Each layer text goes after the painted text read last before it, and after its own
  // outline (so that it stays above it, where a pointer on the glyphs finds it), and no
  // earlier than the layer text read before it: 0 is the page's start, k + 1 the place after
  // the page's node k.
  std::vector<std::pair<std::size_t, std::uint32_t>> placed;
  placed.reserve(texts.size());
  std::size_t after = 0, at = 0;
  for (const std::uint32_t k : order) {
    if (of[k] >= texts.size()) {
      after = shown[of[k] - texts.size()].top + 1;
      continue;
    }
    at = std::max({at, after, texts[of[k]].top + 1});
    placed.emplace_back(at, of[k]);
  }
  std::vector<Node> rebuilt;
  rebuilt.reserve(nodes.size() + placed.size());
  std::vector<std::uint32_t> stretch;
  std::size_t next = 0, groups = 0;
  for (std::size_t top = 0; top <= nodes.size(); ++top) {
    stretch.clear();
    for (; next < placed.size() && placed[next].first == top; ++next) stretch.push_back(placed[next].second);
    if (!stretch.empty()) {
      std::string id = groups++ == 0 ? std::string("text-layer") : "text-layer-" + std::to_string(groups);
      rebuilt.push_back(layer_group(std::move(id), texts, stretch, contexts));
    }
    if (top < nodes.size()) rebuilt.push_back(std::move(nodes[top]));
  }
  nodes = std::move(rebuilt);
}

}  // namespace

std::uint64_t TextLayer::place(std::vector<Node>& nodes) {
  if (runs_.empty()) return 0;
  std::uint64_t placed = 0;
  std::vector<LayerText> texts;
  std::vector<LayerContext> contexts;
  std::vector<std::pair<TextNode, std::size_t>> made;
  // The lists are walked in drawing order (a work list, not a nested call per level, as
  // pages from untrusted input nest deeply): each list's runs are made into text nodes when
  // the walk enters it, each text node is numbered where its last outline is drawn, and the
  // text that paints is noted where it is drawn.
  struct Walk {
    LayerList list;
    std::size_t at = 0;             // the next node of the list
    std::size_t next = 0, end = 0;  // the list's text nodes in `texts` not yet numbered
    std::size_t top = 0;            // the node of the page's own list the list is drawn under
  };
  std::vector<ShownText> shown;
  std::vector<Walk> walks{{{&nodes, kIdentity, kIdentity, std::nullopt}}};
  std::uint32_t drawn = 0;
  bool entered = false;
  while (!walks.empty()) {
    Walk& walk = walks.back();
    std::vector<Node>& list = *walk.list.nodes;
    if (!entered) {
      entered = true;
      walk.next = walk.end = texts.size();
      // The first outline with a run, if any.
      std::size_t first = runs_.empty() ? list.size() : 0;
      while (first < list.size() && !runs_.contains(*outline_id_of(list[first]))) ++first;
      if (first < list.size()) placed += place_in(list, first, made);
      for (auto& [node, at] : made) {
        const Transform page = compose_transforms(walk.list.page, node.transform);
        node.transform = compose_transforms(walk.list.since, node.transform);
        texts.push_back({std::move(node), page, walk.list.context, at, 0, walks.size() == 1 ? at : walk.top});
      }
      made.clear();
      walk.end = texts.size();
    }
    if (walk.at == list.size()) {
      walks.pop_back();
      continue;
    }
    const std::size_t at = walk.at++;
    const std::size_t top = walks.size() == 1 ? at : walk.top;
    ++drawn;
    for (; walk.next < walk.end && texts[walk.next].outline == at; ++walk.next) texts[walk.next].drawn = drawn;
    if (const auto* text = std::get_if<TextNode>(&list[at].v); text != nullptr && text->meta.kind != "text-layer") {
      shown.push_back(shown_text(*text, walk.list.page, top, drawn));
    }
    auto* group = std::get_if<GroupNode>(&list[at].v);
    if (group == nullptr) continue;
    LayerList inner{&group->nodes, compose_transforms(walk.list.page, group->transform),
                    compose_transforms(walk.list.since, group->transform), walk.list.context};
    if (group->clip_id || !group->meta.mask_id.empty()) {
      contexts.push_back({group, walk.list.since, walk.list.context});
      inner.since = kIdentity;
      inner.context = contexts.size() - 1;
    }
    walks.push_back({inner, 0, 0, 0, top});
    entered = false;
  }
  std::stable_sort(texts.begin(), texts.end(),
                   [](const LayerText& a, const LayerText& b) { return a.drawn < b.drawn; });
  put_in_reading_order(nodes, texts, shown, contexts);
  runs_.clear();
  memory_bytes_ = 0;
  return placed;
}

std::uint64_t TextLayer::place_in(std::vector<Node>& list, std::size_t first,
                                  std::vector<std::pair<TextNode, std::size_t>>& texts) {
  // The text nodes go to `texts`, in the order their outlines are drawn, each with the place
  // of its last outline in the list. A run drawn right after another on its baseline joins it.
  std::uint64_t placed = 0;
  std::optional<TextLayerRun> pending;
  std::string pending_id;
  std::vector<std::size_t> outlines;  // the places in `list` of the pending run's outlines
  const auto flush = [&] {
    if (!pending) return;
    std::optional<TextNode> text = text_layer_node(pending_id + "-t", std::move(*pending));
    pending.reset();
    if (!text) return;
    for (const std::size_t at : outlines) layer_meta_of(list[at]).alt_text.clear();
    texts.emplace_back(std::move(*text), outlines.back());
    ++placed;
  };
  for (std::size_t i = first; i < list.size(); ++i) {
    const auto it = runs_.find(*outline_id_of(list[i]));
    if (it == runs_.end()) {
      flush();
      continue;
    }
    double pen = 0, scale = 1, stretch = 1;
    std::optional<double> space;
    if (pending && continues_run(*pending, it->second, pen, scale, stretch, space)) {
      TextLayerRun next = std::move(it->second);
      for (double& x : next.offsets) x *= stretch;
      next.advance *= stretch;
      join_text_layer_run(*pending, next, pen, space);
    } else {
      flush();
      pending = std::move(it->second);
      pending_id = it->first;
      outlines.clear();
    }
    runs_.erase(it);
    outlines.push_back(i);
  }
  flush();
  return placed;
}

}  // namespace lq
