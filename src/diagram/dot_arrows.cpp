// DOT arrow names: one to four shapes, each a primitive ("normal", "inv", "dot", "vee",
// "tee", "box", "crow", "diamond", "none", "curve", "icurve") after the optional modifiers
// "o" (open: drawn hollow) and "l" or "r" (only the half left or right of the line), as
// "invodot" or "lteeoldiamond"; and the older single names ("empty", "invempty", "open",
// "halfopen", "ediamond", "invdot", "invodot").
#include <array>
#include <string_view>

#include "diagram/dot_tokens.hpp"
#include "diagram/internal.hpp"

namespace lq::diagram {
namespace {

// The most shapes one name holds.
constexpr std::size_t kMaxDotArrowShapes = 4;

struct Primitive {
  std::string_view name;
  GraphEdgeMark filled;
  GraphEdgeMark open;  // with the "o" modifier
};

// The curves are drawn as the notched arrowhead they resemble most.
constexpr std::array<Primitive, 11> kPrimitives = {{
    {"normal", GraphEdgeMark::Arrow, GraphEdgeMark::HollowTriangle},
    {"inv", GraphEdgeMark::Inv, GraphEdgeMark::HollowInv},
    {"dot", GraphEdgeMark::Dot, GraphEdgeMark::HollowDot},
    {"diamond", GraphEdgeMark::FilledDiamond, GraphEdgeMark::HollowDiamond},
    {"box", GraphEdgeMark::Box, GraphEdgeMark::HollowBox},
    {"vee", GraphEdgeMark::Vee, GraphEdgeMark::Vee},
    {"tee", GraphEdgeMark::Tee, GraphEdgeMark::Tee},
    {"crow", GraphEdgeMark::Crow, GraphEdgeMark::Crow},
    {"none", GraphEdgeMark::None, GraphEdgeMark::None},
    {"icurve", GraphEdgeMark::Vee, GraphEdgeMark::Vee},
    {"curve", GraphEdgeMark::Vee, GraphEdgeMark::Vee},
}};

// The older names, as the modern names they stand for.
std::string_view modern_name(std::string_view name) {
  if (name == "empty") return "onormal";
  if (name == "invempty") return "oinv";
  if (name == "open") return "vee";
  if (name == "halfopen") return "lvee";
  if (name == "ediamond") return "odiamond";
  return name;
}

}  // namespace

std::vector<GraphMarkPart> dot_arrow_marks(std::string_view value) {
  std::string_view rest = modern_name(trim(value));
  std::vector<GraphMarkPart> parts;
  while (!rest.empty() && parts.size() < kMaxDotArrowShapes) {
    bool open = false;
    GraphMarkHalf half = GraphMarkHalf::Whole;
    // "o" is a modifier only before a shape name ("odot"), never the start of one.
    if (rest.size() > 1 && rest[0] == 'o') {
      open = true;
      rest.remove_prefix(1);
    }
    if (rest.size() > 1 && (rest[0] == 'l' || rest[0] == 'r')) {
      half = rest[0] == 'l' ? GraphMarkHalf::Left : GraphMarkHalf::Right;
      rest.remove_prefix(1);
    }
    const Primitive* found = nullptr;
    for (const Primitive& p : kPrimitives) {
      if (rest.starts_with(p.name)) {
        found = &p;
        break;
      }
    }
    // A name that is not one of these is drawn as the plain arrowhead, as the language does.
    if (found == nullptr) return {{GraphEdgeMark::Arrow, GraphMarkHalf::Whole}};
    rest.remove_prefix(found->name.size());
    parts.push_back({open ? found->open : found->filled, half});
  }
  if (parts.empty()) return {{GraphEdgeMark::Arrow, GraphMarkHalf::Whole}};
  // "none" between shapes only leaves its room, and at the ends nothing: dropped, unless
  // it is all there is.
  std::vector<GraphMarkPart> drawn;
  for (const GraphMarkPart& part : parts) {
    if (part.mark != GraphEdgeMark::None) drawn.push_back(part);
  }
  if (drawn.empty()) return {{GraphEdgeMark::None, GraphMarkHalf::Whole}};
  return drawn;
}

}  // namespace lq::diagram
