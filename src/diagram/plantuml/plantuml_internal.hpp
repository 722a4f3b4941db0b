// Private helpers of the PlantUML reader: the statements of a text with its preprocessor,
// definition and macro lines set aside and its arrows freed of layout and style hints.
#pragma once

#include <string>
#include <string_view>

namespace lq {

struct PlantumlLine {
  std::string text;
  bool hidden = false;     // the link is layout only ("-[hidden]->")
  bool direction = false;  // the link carried a direction word ("-left->")
};

// The line with the direction words and bracketed styles of its links removed, before any
// ':' label: "A -left-> B : x" is "A --> B : x", "A -[#red]> B" is "A -> B".
PlantumlLine normalise_plantuml_arrows(std::string_view line);

struct PreparedPlantuml {
  std::string text;            // the statements the readers see, one per line
  bool has_start_marker = false;
  bool definitions = false;    // procedures, functions, defines or sprites were set aside
  bool includes = false;       // "!include" or include(...) lines
  bool macro_calls = false;    // lines that call a macro: "Person(a, "A")"
  bool expanded_macros = false;  // element and relation macros of an included library were read
  std::size_t unexpanded_macros = 0;  // macro calls that stand for nothing read here
  bool direction_hints = false;  // some link carried a direction word, which sequence diagrams have not
};

PreparedPlantuml prepare_plantuml_text(std::string_view text);

}  // namespace lq
