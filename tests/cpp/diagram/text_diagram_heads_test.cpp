// The Mermaid kind reader and the PlantUML link normaliser, over tables of texts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "diagram/mermaid_internal.hpp"
#include "diagram/plantuml/plantuml_internal.hpp"

namespace lq {
namespace {

// One text with the kind and head word expected from it. The word keeps the spelling of the text,
// and is expected even where the kind is Undrawn or Other.
struct KindCase {
  std::string_view text;
  MermaidKind kind;
  std::string_view word;
};

// The head word is compared whole, so "pieces" is not taken for "pie". Undrawn marks a diagram
// word that is recognised, while Other covers the rest, including an empty text.
TEST(MermaidHead, ReadsTheKindAfterFrontMatterAndComments) {
  const KindCase cases[] = {
      {"graph TD\nA-->B", MermaidKind::Flowchart, "graph"},
      {"  \n\tflowchart LR", MermaidKind::Flowchart, "flowchart"},
      {"stateDiagram-v2\n[*] --> A", MermaidKind::State, "stateDiagram-v2"},
      {"classDiagram-v2\n", MermaidKind::Class, "classDiagram-v2"},
      {"---\ntitle: x\n---\n%% note\n%%{init: {}}%%\nmindmap\n  a", MermaidKind::Mindmap, "mindmap"},
      {"---\nconfig: {}\n---\nsequenceDiagram", MermaidKind::Sequence, "sequenceDiagram"},
      {"pie title Pets", MermaidKind::Pie, "pie"},
      {"xychart-beta\n", MermaidKind::Undrawn, "xychart-beta"},
      {"C4Context\n", MermaidKind::Undrawn, "C4Context"},
      {"pieces\n", MermaidKind::Other, "pieces"},
      {"A --> B", MermaidKind::Other, "A"},
      {"", MermaidKind::Other, ""},
      // An unclosed front matter holds the whole text.
      {"---\ntitle: pie\n", MermaidKind::Other, ""},
  };
  for (const KindCase& c : cases) {
    const MermaidHead head = read_mermaid_head(c.text);
    EXPECT_EQ(head.kind, c.kind) << c.text;
    EXPECT_EQ(head.word, c.word) << c.text;
  }
  // The offset points at the head word: 4 + 5 + 4 bytes of front matter put "graph" at 13. With no
  // closing line it is the text length, 4 + 5 = 9.
  EXPECT_EQ(read_mermaid_head("---\na: 1\n---\ngraph TD").body_offset, 13u);
  EXPECT_EQ(read_mermaid_head("---\na: 1\n").body_offset, 9u);
}

struct LinkCase {
  std::string_view line;
  std::string_view text;
  bool hidden;
  bool direction;
};

// The dashes or dots around a removed part stay, so "-l->" becomes "-->" while "-[#red]>" becomes
// "->". Labels after the colon and quoted names are left as they are, even when they contain
// something like a link. The flags keep what the shortened text no longer shows: that the link was
// hidden, or that it named a direction.
TEST(PlantumlLinks, DirectionWordsAndStylesLeaveTheLink) {
  const LinkCase cases[] = {
      {"A -l-> B", "A --> B", false, true},
      {"A -left-> B : go left", "A --> B : go left", false, true},
      {"A -[hidden]right-> B", "A --> B", true, true},
      {"A -[#red]-> B", "A --> B", false, false},
      {"A -[#red]> B : x -left-> y", "A -> B : x -left-> y", false, false},
      {"A .up.> B", "A ..> B", false, true},
      {"A -up-|> B", "A --|> B", false, true},
      {"\"x -l-> y\" --> B", "\"x -l-> y\" --> B", false, false},
      {"Alice -> Bob", "Alice -> Bob", false, false},
      {"A -[ -> B", "A -[ -> B", false, false},  // no closing bracket: nothing to remove
      {"a-lot -> b", "a-lot -> b", false, false},  // "lot" is no direction word
  };
  for (const LinkCase& c : cases) {
    const PlantumlLine out = normalise_plantuml_arrows(c.line);
    EXPECT_EQ(out.text, c.text) << c.line;
    EXPECT_EQ(out.hidden, c.hidden) << c.line;
    EXPECT_EQ(out.direction, c.direction) << c.line;
  }
}

}  // namespace
}  // namespace lq
