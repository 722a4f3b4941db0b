// Drawing of DXF entities into page nodes: the render context passed down through nested
// blocks, the block lookup shared by the bounds walk and the drawing, the budget of block
// expansion both walks draw on, and the text cleaner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cad/dxf/dxf_model.hpp"
#include "core/page.hpp"

namespace lq::dxf {

inline constexpr int kDxfBlockDepthLimit = 16;
// The work each walk (bounds, drawing) may spend inside blocks: an entity placed by an
// INSERT or a DIMENSION costs one unit plus one per point it holds (vertices, control
// points, hatch vertices and edges). Both walks charge the same entities in the same
// order, so they stop at the same entity and the page still fits what is drawn; a block
// inserted ten times on each of eight levels stops within the budget instead of asking for
// 10^8 entities.
inline constexpr std::uint64_t kDxfMaxBlockExpansion = 250000;
inline constexpr std::string_view kDxfBlockBudgetNotice =
    "DXF block references expand beyond 250000 entities and vertices; further block contents were not drawn";

// The cost of drawing one entity inside a block.
std::uint64_t expansion_cost(const DxfEntity& entity);

struct ExpansionBudget {
  std::uint64_t left = kDxfMaxBlockExpansion;
  bool exhausted = false;
  // Takes `cost`; false (and exhausted set) once the budget cannot pay it.
  bool take(std::uint64_t cost) {
    if (exhausted || cost > left) {
      exhausted = true;
      return false;
    }
    left -= cost;
    return true;
  }
};

// Case-folded indexes of the drawing's blocks and layers, built once per page so that the
// case-insensitive fallback of a lookup is a hash probe, not a scan.
struct DxfLookup {
  const DxfDrawing& drawing;
  std::unordered_map<std::string, const DxfBlock*> blocks_folded;
  std::unordered_map<std::string, const DxfLayer*> layers_folded;
  explicit DxfLookup(const DxfDrawing& d);
};

// The page placement: page point = (s (m + x - min_x), s (m + max_y - y)).
struct PageView {
  double scale = 1;
  double margin = 0;
  double min_x = 0;
  double max_y = 0;
};

// Names on the current path of nested INSERT and DIMENSION blocks (at most the depth limit).
using ExpandingBlocks = std::vector<std::string>;
bool is_expanding(const ExpandingBlocks& names, std::string_view name);

// The block of exactly that name, else one whose name matches under ASCII case folding.
const DxfBlock* find_dxf_block(const DxfLookup& lookup, std::string_view name);
// The layer of exactly that name, else one matching under ASCII case folding.
const DxfLayer* find_dxf_layer(const DxfLookup& lookup, std::string_view name);

// The drawing-frame transform of a block's contents placed by `insert` inside `enclosing`:
// p -> enclosing((x, y) + R(rotation) (x_scale (p.x - base_x), y_scale (p.y - base_y))).
Transform insert_transform(const DxfBlock& block, const DxfInsert& insert, const Transform& enclosing);

struct RenderContext {
  const DxfLookup& lookup;
  const DxfDrawing& drawing;
  const DxfLayer& layer;
  const PageView& view;
  Transform block;  // drawing frame of the entity being drawn -> drawing frame of the page
  double length_scale;
  std::vector<Node>& nodes;
  ExpandingBlocks& expanding;
  int depth;
  ExpansionBudget& budget;
};

// Appends the nodes of one entity (and of the blocks it places); never fails.
void render_dxf_entity(const DxfEntity& entity, RenderContext& ctx);

// DXF text without its formatting codes: braces dropped, \P a line break, \~ a space,
// \A \C \F \H \Q \S \T \W up to their ';' dropped, \K \L \O dropped, %%c %%d %%p as the
// diameter, degree and plus-minus signs.
std::string clean_dxf_text(std::string_view text);

// The largest coordinate magnitude a page point may have; beyond it points are clamped so
// that no number text grows without bound.
inline constexpr double kDxfMaxCoordinate = 1e12;

}  // namespace lq::dxf
