// Diagram pages whose nodes are written into the page's body as they are drawn: the page file
// is the one the held nodes give, byte for byte, for every graph golden input and a few
// inputs of every drawn element; the page budget ends the drawing as soon as the body passes
// it; and a body refuses what it cannot write without the page's definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "core/page_sink.hpp"
#include "core/writer/page_body.hpp"
#include "core/writer/page_writer.hpp"
#include "core/writer/svg_node_walk.hpp"
#include "diagram/diagram_entries.hpp"
#include "diagram/plantuml/plantuml.hpp"
#include "diagram/text_diagrams.hpp"

namespace lq {
namespace {

std::filesystem::path graph_golden_dir() {
  // This file is tests/cpp/diagram/diagram_written_ahead_test.cpp.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "golden" / "graph";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Result<Page> render(const std::string& name, const std::string& text, const std::optional<PageBodyFormat>& ahead) {
  if (name.ends_with(".puml")) return render_plantuml(text, ahead);
  return render_text_diagram(text, name, ahead);
}

// Drawn both ways, the two pages agree in their file (at the precision given), their scene's
// size and their node count; the one with a body holds no nodes of its own unless it is
// turned or scaled as a whole. Returns whether the page drew and was written ahead.
bool expect_same_page(const std::string& name, const std::string& text, std::uint64_t precision) {
  SCOPED_TRACE(name + " at precision " + std::to_string(precision));
  Result<Page> held = render(name, text, std::nullopt);
  Result<Page> ahead = render(name, text, PageBodyFormat{precision, std::uint64_t{1} << 30});
  EXPECT_EQ(held.ok(), ahead.ok());
  if (!held.ok() || !ahead.ok()) {
    EXPECT_EQ(held.ok() ? "" : held.error().message, ahead.ok() ? "" : ahead.error().message);
    return false;
  }
  EXPECT_EQ(held->body, nullptr);
  if (ahead->body) {
    EXPECT_TRUE(ahead->nodes.empty());
    EXPECT_GT(ahead->body->node_count(), 0u);
  }
  for (const bool metadata : {true, false}) {
    Result<std::string> want = page_svg_string(*held, precision, metadata);
    Result<std::string> got = page_svg_string(*ahead, precision, metadata);
    EXPECT_TRUE(want.ok() && got.ok());
    if (want.ok() && got.ok()) {
      EXPECT_EQ(*want, *got);
    }
  }
  EXPECT_EQ(page_json_size(*held), page_json_size(*ahead));
  EXPECT_EQ(page_node_count(*held), page_node_count(*ahead));
  const std::optional<std::uint64_t> bound = page_json_size_bound(*ahead);
  if (bound) {
    EXPECT_GE(*bound, page_json_size(*ahead));
  }
  return ahead->body != nullptr;
}

TEST(DiagramWrittenAhead, EveryGraphGoldenInputGivesTheSamePage) {
  std::size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(graph_golden_dir())) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    if (extension != ".dot" && extension != ".gv" && extension != ".mmd" && extension != ".puml") continue;
    ++inputs;
    for (const std::uint64_t precision : {5u, 1u, 12u})
      (void)expect_same_page(name, read_file(entry.path()), precision);
  }
  EXPECT_GE(inputs, 20u);
}

// Inputs with more of each drawn element than the golden pages have: over a thousand nodes,
// so the body is written in several steps, and the elements between them.
std::string repeated(const std::string& head, const std::string& line, int count, const std::string& tail) {
  std::string text = head;
  for (int i = 0; i < count; ++i) {
    std::string item = line;
    for (std::size_t at = item.find('#'); at != std::string::npos; at = item.find('#', at)) {
      item.replace(at, 1, std::to_string(i));
    }
    text += item;
  }
  return text + tail;
}

struct AheadCase {
  const char* name;
  std::string text;
};

TEST(DiagramWrittenAhead, LargeDiagramsOfEveryKindGiveTheSamePage) {
  const std::vector<AheadCase> cases = {
      {"messages.mmd",
       repeated("sequenceDiagram\nautonumber\nactor U\n",
                "U->>+S#: call #\nloop again #\nS#-->>-U: back\nend\nNote over U,S#: n #\n"
                "rect rgb(200, 220, 255)\nU->>U: self\nend\nalt yes\nU-)S#: a\nelse no\nU--)S#: b\nend\n",
                120, "")},
      {"flow.mmd",
       repeated("flowchart LR\n", "subgraph G#\n  A# -->|go #| B#((round))\nend\n  B# -.-> C#{choice}\n", 400, "")},
      {"star.dot", repeated("digraph G {\n", "a -> n# [label=\"e#\", color=red];\n", 1500, "}\n")},
      {"clusters.gv", repeated("digraph G {\nrankdir=LR;\n",
                               "subgraph cluster_# { label=\"c#\"; x# -> y#; }\ny# -> r [style=dashed];\n", 300,
                               "r [shape=record, label=\"{a|b|c}\"];\n}\n")},
      {"scaled.dot", repeated("digraph G {\nsize=\"4,4\";\n", "a -> n#;\n", 1200, "}\n")},
      {"turned.dot", repeated("digraph G {\nrotate=90;\n", "a -> n#;\n", 1200, "}\n")},
      {"talk.puml",
       repeated("@startuml\n", "Alice -> Bob#: hello #\nBob# --> Alice: ok\nnote left: n#\n", 500, "@enduml\n")},
      {"classes.puml",
       repeated("@startuml\n", "class C# {\n  +field : int\n  +go()\n}\nC# --> Base : uses\n", 500, "@enduml\n")},
  };
  for (const AheadCase& c : cases) {
    const std::string name = c.name;
    const bool kept = name == "scaled.dot" || name == "turned.dot";
    EXPECT_EQ(expect_same_page(name, c.text, 5), !kept) << name;
  }
}

TEST(DiagramWrittenAhead, TurnedAndScaledGraphsKeepTheirNodes) {
  for (const char* head : {"digraph G {\nrotate=90;\n", "digraph G {\nsize=\"1,1\";\n"}) {
    Result<Page> page = render_text_diagram(repeated(head, "a -> n#;\n", 50, "}\n"), "g.dot", PageBodyFormat{});
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->body, nullptr);
    EXPECT_FALSE(page->nodes.empty());
  }
}

// The page budget is charged as the body grows: a drawing past it fails before it is done,
// with the message the page file would fail with, and holds no more than the budget.
TEST(DiagramWrittenAhead, ThePageBudgetEndsTheDrawing) {
  const std::vector<AheadCase> cases = {
      {"star.dot", repeated("digraph G {\n", "a -> n#;\n", 3000, "}\n")},
      {"flow.mmd", repeated("flowchart TD\n", "  A --> N#\n", 3000, "")},
      {"talk.mmd", repeated("sequenceDiagram\n", "A->>B: m\n", 3000, "")},
      {"talk.puml", repeated("@startuml\n", "A -> B: m\n", 3000, "@enduml\n")},
  };
  for (const AheadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Page> page = render(c.name, c.text, PageBodyFormat{5, 100000});
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error().kind, ErrorKind::LimitExceeded);
    EXPECT_EQ(page.error().message, "SVG page 1 exceeds 100000 bytes");
  }
}

// Through the directory sink: the same failure as when the whole page is written, and no
// page file left behind; within the budget, the file the held nodes give.
TEST(DiagramWrittenAhead, TheDirectorySinkLetsDiagramsWriteAhead) {
  test::ScratchDir dir;
  const std::string text = repeated("digraph G {\n", "a -> n#;\n", 3000, "}\n");
  const std::string input = dir.write("star.dot", std::vector<std::uint8_t>(text.begin(), text.end()));
  ConvertOptions options;
  options.precision = 3;
  std::filesystem::create_directories(dir.file("small"));
  {
    DirectoryPageSink sink(dir.file("small"), options, OutputBudget{100000, std::uint64_t{1} << 30});
    ASSERT_TRUE(sink.body_format().has_value());
    const ConvertResult result = convert_dot_mermaid(input, options, sink);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "SVG page 1 exceeds 100000 bytes");
    EXPECT_FALSE(std::filesystem::exists(dir.file("small/page-0001.svg")));
  }
  std::filesystem::create_directories(dir.file("whole"));
  DirectoryPageSink sink(dir.file("whole"), options);
  ASSERT_TRUE(convert_dot_mermaid(input, options, sink).ok());
  ASSERT_TRUE(sink.finish().ok());
  Result<Page> held = render_text_diagram(text, input, std::nullopt);
  ASSERT_TRUE(held.ok());
  Result<std::string> want = page_svg_string(*held, 3, true);
  ASSERT_TRUE(want.ok());
  EXPECT_EQ(read_file(dir.file("whole/page-0001.svg")), *want);
  ASSERT_EQ(sink.pages().size(), 1u);
  EXPECT_EQ(sink.pages()[0].node_count, page_node_count(*held));
  EXPECT_EQ(sink.pages()[0].estimated_ir_bytes, page_json_size(*held));
}

TEST(PageBody, RefusesNodesThatNeedThePagesDefinitions) {
  PathNode gradient;
  gradient.d = "M0 0H1";
  gradient.fill = PaintLinearGradient{0, 0, 1, 0, {{0, "#000000", 1}, {1, "#ffffff", 1}}};
  PathNode clipped;
  clipped.d = "M0 0H1";
  clipped.clip_id = "c";
  PathNode shadowed;
  shadowed.d = "M0 0H1";
  shadowed.meta.outer_shadow = OuterShadow{"#000000", 1, 2, 2, 45, false};
  GroupNode group;
  group.nodes.emplace_back(clipped);
  for (const Node& node : {Node(gradient), Node(clipped), Node(shadowed), Node(group), Node(GlyphRunNode{})}) {
    PageBody body(PageBodyFormat{}, 1);
    const Status added = body.add(node);
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().message, "page node needs the page's definitions and cannot be written ahead");
    EXPECT_FALSE(body.add(PathNode{}).ok());  // the first failure stays
  }
}

TEST(PageBody, RefusesTreesNestedTooDeeply) {
  for (const std::size_t depth : {kMaxNodeNesting, kMaxNodeNesting + 1}) {
    Node root(GroupNode{});
    GroupNode* inner = &std::get<GroupNode>(root.v);
    for (std::size_t i = 1; i < depth; ++i) {
      inner->nodes.emplace_back(GroupNode{});
      inner = &std::get<GroupNode>(inner->nodes.back().v);
    }
    inner->nodes.emplace_back(PathNode{});  // inside `depth` groups
    PageBody body(PageBodyFormat{}, 1);
    const Status added = body.add(root);
    Page page = new_page(1, "test", 10, 10);
    page.nodes.push_back(root);
    EXPECT_EQ(added.ok(), check_page_nesting(page).ok());
    if (!added.ok()) {
      EXPECT_EQ(added.error().message, kNodeNestingMessage);
    }
  }
}

}  // namespace
}  // namespace lq
