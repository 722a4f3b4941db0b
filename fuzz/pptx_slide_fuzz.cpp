// Runs the presentation reader's XML passes over arbitrary text the way the PPTX converter
// does for one slide: the slide part reader (as slide, layout and master, with a placeholder
// map), the colour-map, placeholder-map, master text-style and theme readers, and every page through the
// page writer. The same bytes then drive a custom geometry (guides and path commands made
// from the fuzz cursor) through the guide evaluator, and a preset name through the preset
// builders. The first byte chooses the event budget, so the budgets' refusals are reached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "ooxml/drawingml/custom_geometry.hpp"
#include "ooxml/drawingml/preset_geometry.hpp"
#include "ooxml/pptx/internal.hpp"

namespace {

using namespace lq;

constexpr const char* kTokens[] = {"w",    "h",   "hc",  "vc",  "ss",    "ls",   "cd2",   "3cd4",   "wd2", "hd10",
                                   "ssd0", "g0",  "g1",  "g2",  "g3",    "*/",   "+-",    "+/",     "?:",  "pin",
                                   "mod",  "at2", "sin", "cos", "tan",   "cat2", "sat2",  "max",    "min", "sqrt",
                                   "abs",  "val", "0",   "-1",  "1e308", "nan",  "21600", "5400000"};

std::string token(fuzz::FuzzCursor& c) {
  if (c.flag()) return c.text(8);
  return kTokens[c.below(std::size(kTokens))];
}

void run_geometry(std::span<const std::uint8_t> bytes) {
  fuzz::FuzzCursor c(bytes);
  dml::GeometryGuides guides;
  const std::size_t guide_count = c.below(12);
  for (std::size_t i = 0; i < guide_count; ++i) {
    std::string formula;
    const std::size_t n = 1 + c.below(4);
    for (std::size_t k = 0; k < n; ++k) formula += (k ? " " : "") + token(c);
    guides["g" + std::to_string(c.below(6))] = formula;
  }
  std::vector<dml::CustomGeometryPath> paths(1 + c.below(3));
  for (auto& path : paths) {
    path.w = c.number();
    path.h = c.number();
    const std::size_t commands = c.below(10);
    for (std::size_t i = 0; i < commands; ++i) {
      dml::PathCommand cmd;
      cmd.kind = static_cast<dml::PathCommandKind>(c.below(6));
      const std::size_t points = c.below(5);
      for (std::size_t p = 0; p < points; ++p) cmd.points.emplace_back(token(c), token(c));
      cmd.w_r = token(c), cmd.h_r = token(c), cmd.start_angle = token(c), cmd.swing_angle = token(c);
      path.commands.push_back(std::move(cmd));
    }
  }
  const dml::GeometryBox box{c.number(), c.number(), c.number(), c.number()};
  (void)dml::custom_geometry_path(box, guides, paths);
  dml::AdjustValues adjust;
  for (const char* name : {"adj", "adj1", "adj2", "adj3", "adj4"}) {
    if (c.flag()) adjust[name] = c.number();
  }
  (void)dml::preset_shape_path(c.text(24), box, adjust);
  (void)pptx::auto_number_label(c.text(24), static_cast<std::int64_t>(c.below(100000)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint64_t budget = data[0] < 224 ? 200000 : data[0] - 223u;
  const std::span<const std::uint8_t> body(data + 1, size - 1);
  const std::string_view xml(reinterpret_cast<const char*>(body.data()), body.size());

  const pptx::PresentationTheme built_in = dml::default_theme();
  (void)dml::read_theme(body, budget);
  auto colour_map = pptx::read_colour_map(xml, budget, "slide 3");
  const pptx::PresentationTheme theme =
      colour_map.ok() && *colour_map ? pptx::apply_colour_map(built_in, **colour_map) : built_in;
  auto styles = pptx::read_master_text_styles(body, theme, budget);
  const pptx::MasterTextStyles text_styles = styles.ok() ? std::move(*styles) : pptx::MasterTextStyles{};
  pptx::PlaceholderMap parent;
  parent["type:title"] = {"rect", "ctr", 10, 10, 300, 40, 0, {}};
  parent["idx:1"] = {"", "", 10, 60, 300, 200, 90, {}};
  auto map = pptx::read_placeholder_map(body, parent, budget, &theme);
  const pptx::PlaceholderMap placeholders = map.ok() ? std::move(*map) : parent;
  const RelationshipMap rels;
  for (const char* role : {"slide", "layout", "master"}) {
    pptx::SlideRenderContext ctx;
    ctx.theme = &theme;
    ctx.relationships = &rels;
    ctx.part_path = "ppt/slides/slide1.xml";
    ctx.max_xml_events = budget;
    ctx.role = role;
    ctx.placeholders = &placeholders;
    ctx.text_styles = &text_styles;
    auto page = pptx::render_slide_part(xml, 3, 720, 540, ctx);
    if (page.ok()) {
      fuzz::WritingSink sink;
      (void)sink.emit_page(std::move(*page));
    }
  }
  run_geometry(body);
  return 0;
}
