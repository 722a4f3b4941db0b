// Pages laid out over the node lists of spent pages: the block layout assigns each node over
// the spent one in its place, so every field a spent node had set must be gone from the new
// page. A sink hands back lists full of nodes of every kind with their fields set, longer
// than any page, and the pages made over them must be those of a sink that hands back none.
#include <gtest/gtest.h>

#include <memory>

#include "../capture_sink.hpp"
#include "blocks_html/document_blocks.hpp"
#include "core/writer/page_writer.hpp"

namespace lq {
namespace {

NodeMeta busy_meta() {
  NodeMeta meta;
  meta.kind = "kind";
  meta.source_id = "source";
  meta.semantic_role = "a role longer than the short string buffer";
  meta.alt_text = "alt";
  meta.blend_mode = "multiply";
  meta.mask_id = "mask";
  meta.image_rendering = "pixelated";
  meta.isolation = true;
  meta.alpha_is_shape = true;
  meta.shape_rendering = "crispEdges";
  meta.outer_shadow = OuterShadow{"#123456", 0.5, 2, 3, 45};
  meta.glow = Glow{"#654321", 0.25, 4};
  meta.image_effects.push_back(EffectDuotone{"#000000", "#ffffff"});
  return meta;
}

Stroke busy_stroke() {
  Stroke stroke;
  stroke.paint = PaintSolid{"#abcdef", 0.5};
  stroke.width = 7;
  stroke.line_cap = LineCap::Round;
  stroke.line_join = LineJoin::Bevel;
  stroke.miter_limit = 9;
  stroke.dash_array = {1, 2, 3};
  stroke.dash_offset = 1.5;
  stroke.non_scaling = true;
  return stroke;
}

constexpr Transform kSkewed = {1, 0.5, 0, 1, 3, 4};

// Nodes of every kind, each with the fields a layout leaves at their defaults set.
std::vector<Node> spent_nodes(std::size_t count) {
  std::vector<Node> nodes;
  for (std::size_t i = 0; i < count; ++i) {
    switch (i % 5) {
      case 0: {
        TextNode t;
        t.id = "spent text node with a long id " + std::to_string(i);
        t.x = 11;
        t.y = 12;
        TextRun run;
        run.text = std::string(200, 'w');
        run.font_family = "a family longer than the buffer";
        run.font_size = 40;
        run.bold = true;
        run.italic = true;
        run.condensed = true;
        run.fill = PaintLinearGradient{0, 0, 1, 1, {{0, "#000000", 1}, {1, "#ffffff", 1}}};
        // A negative zero where a line has zero: it counts one byte more in the page's size.
        run.baseline_shift = i % 10 == 0 ? 3 : -0.0;
        run.glyph_x_offsets = {1, 2, 3};
        run.target_advance = 50;
        // One run, as a line's own, every other time: a line made over it keeps the run.
        t.runs = i % 10 == 0 ? std::vector<TextRun>{run, run} : std::vector<TextRun>{run};
        t.anchor = TextAnchor::End;
        t.transform = kSkewed;
        t.opacity = 0.5;
        t.stroke = busy_stroke();
        t.clip_id = "clip";
        t.meta = busy_meta();
        nodes.emplace_back(std::move(t));
        break;
      }
      case 1: {
        PathNode p;
        p.id = "spent path";
        p.d = "M 0,0 L 100,100 L 0,100 Z and more outline text";
        p.fill_rule = "evenodd-but-longer";
        p.fill = PaintSolid{"#010203", 0.25};
        p.stroke = busy_stroke();
        p.transform = kSkewed;
        p.clip_id = "clip";
        p.meta = busy_meta();
        nodes.emplace_back(std::move(p));
        break;
      }
      case 2: {
        ImageNode image;
        image.id = "spent image";
        image.href = "data:image/png;base64," + std::string(300, 'A');
        image.x = image.y = image.width = image.height = 5;
        image.transform = kSkewed;
        image.opacity = 0.5;
        image.clip_id = "clip";
        image.meta = busy_meta();
        nodes.emplace_back(std::move(image));
        break;
      }
      case 3: {
        GroupNode group;
        group.id = "spent group";
        group.nodes = spent_nodes(3);
        group.transform = kSkewed;
        group.opacity = 0.5;
        group.clip_id = "clip";
        group.meta = busy_meta();
        nodes.emplace_back(std::move(group));
        break;
      }
      default: {
        PathSetNode set;
        set.id = "spent set";
        set.d_text = "M 0,0 L 1,1M 2,2 L 3,3";
        set.items = {{11, 0, false}, {22, 0, true}};
        set.styles = {PathSetStyle{}};
        set.meta = busy_meta();
        nodes.emplace_back(std::move(set));
        break;
      }
    }
  }
  return nodes;
}

// Keeps the pages and, when `reuse`, hands back a full list of spent nodes each time it is
// asked (a sink may hand back the nodes of any page, larger than the next one).
class SpentNodeSink final : public PageSink {
 public:
  explicit SpentNodeSink(bool reuse) : reuse_(reuse) {}
  Status emit_page(Page page) override {
    pages.push_back(std::move(page));
    return {};
  }
  std::vector<Node> take_spent_nodes() override {
    if (!reuse_) return {};
    ++handed;
    std::vector<Node> nodes = spent_nodes(70);
    nodes.reserve(96);
    return nodes;
  }
  std::vector<Page> pages;
  std::size_t handed = 0;

 private:
  bool reuse_;
};

DocumentBlock quoted(DocumentBlock block) {
  block.quote_depth = 2;
  return block;
}

// Every kind of block the layout draws without a picture decoder: text, lists, code, rules,
// tables, quotes, page breaks, and enough of them to fill several pages.
std::vector<DocumentBlock> document() {
  std::vector<DocumentBlock> blocks;
  blocks.push_back({DocumentBlock::Heading{"A document laid out over spent nodes", 1}});
  for (int i = 0; i < 60; ++i) {
    blocks.push_back({DocumentBlock::Paragraph{"$[" + std::to_string(i) + "].name (string): \"record\"", true}});
  }
  blocks.push_back({DocumentBlock::Heading{"Second", 2}});
  blocks.push_back({DocumentBlock::Paragraph{std::string(900, 'x') + " words that wrap " + std::string(300, 'y')}});
  blocks.push_back({DocumentBlock::ListItem{"1. ", "an item of a list long enough to wrap onto a second line of it"}});
  blocks.push_back({DocumentBlock::CodeBlock{"int main() {\n\treturn 0;\n}\n"}});
  blocks.push_back({DocumentBlock::Rule{}});
  Table table;
  table.header = {"name", "value"};
  for (int i = 0; i < 70; ++i) table.rows.push_back({"row " + std::to_string(i), std::to_string(i * 3)});
  blocks.push_back({DocumentBlock::Table{std::move(table)}});
  blocks.push_back(quoted({DocumentBlock::Paragraph{"a quoted paragraph"}}));
  blocks.push_back({DocumentBlock::PageBreak{}});
  blocks.push_back({DocumentBlock::Paragraph{"the last page"}});
  return blocks;
}

std::string page_svg(const Page& page) {
  Result<std::string> svg = page_svg_string(page, 3, true);
  return svg ? *svg : "failed: " + svg.error().message;
}

void expect_same_pages(const std::vector<Page>& fresh, const std::vector<Page>& reused) {
  ASSERT_EQ(fresh.size(), reused.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(fresh[i].nodes.size(), reused[i].nodes.size());
    EXPECT_EQ(page_svg(fresh[i]), page_svg(reused[i]));
    EXPECT_EQ(page_json_size(fresh[i]), page_json_size(reused[i]));
  }
}

TEST(LayoutSpentNodes, PagesMadeOverSpentNodesAreFreshPages) {
  struct Case {
    const char* name;
    const PageFurniture* furniture;
  };
  PageFurniture furniture;
  StyledRun header;
  header.text = "Header of page #";
  StyledRun footer;
  footer.text = "Footer";
  furniture.header = {{header}};
  furniture.footer = {{footer}};
  furniture.page_number_mark = "#";
  for (const Case& c : {Case{"plain", nullptr}, Case{"furniture", &furniture}}) {
    SCOPED_TRACE(c.name);
    ConvertOptions options;
    SpentNodeSink fresh(false);
    SpentNodeSink reused(true);
    ASSERT_TRUE(render_document_blocks(document(), fresh, options, {}, c.furniture).ok());
    ASSERT_TRUE(render_document_blocks(document(), reused, options, {}, c.furniture).ok());
    ASSERT_GE(fresh.pages.size(), 4u);
    EXPECT_GE(reused.handed, fresh.pages.size() - 1);
    expect_same_pages(fresh.pages, reused.pages);
  }
}

TEST(LayoutSpentNodes, ListingStreamOverSpentNodes) {
  ConvertOptions options;
  SpentNodeSink fresh(false);
  SpentNodeSink reused(true);
  for (SpentNodeSink* sink : {&fresh, &reused}) {
    ListingStream listing(*sink, options);
    for (DocumentBlock& block : document()) ASSERT_TRUE(listing.add(std::move(block)).ok());
    ASSERT_TRUE(listing.finish().ok());
  }
  expect_same_pages(fresh.pages, reused.pages);
}

}  // namespace
}  // namespace lq
