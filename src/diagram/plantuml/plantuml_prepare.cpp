// What of a PlantUML text the readers see. Preprocessor lines, procedure and function
// bodies, sprite definitions, macro calls and their bracketed description blocks are set
// aside: without the included files they name, they are no diagram statements, and read as
// statements they draw nonsense ("--description--" is no link). Arrows lose their layout
// and style hints ("-left->", "-[#red]->" become "-->"), which would otherwise end up in a
// participant's name; hidden links are layout only and are dropped. What was set aside is
// counted, so that a text that draws nothing but through them is refused by name.
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "diagram/internal.hpp"
#include "diagram/plantuml/plantuml_internal.hpp"

namespace lq {
namespace {

using diagram::starts_with;
using diagram::trim;

bool ident_start(char c) { return is_ascii_letter(c) || c == '_' || c == '$'; }
bool ident_char(char c) { return is_ascii_alnum(c) || c == '_' || c == '$'; }

// "Name(" at the start of the line: a macro call, unless the line also links something.
bool macro_call_line(std::string_view line) {
  if (line.empty() || !ident_start(line[0])) return false;
  std::size_t i = 1;
  while (i < line.size() && ident_char(line[i])) ++i;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i >= line.size() || line[i] != '(') return false;
  for (std::string_view arrow : {"->", "<-", "--", ".."}) {
    if (line.find(arrow) != std::string_view::npos) {
      // A link after the call's closing parenthesis makes a relation, not a call.
      const std::size_t close = line.find(')');
      if (close == std::string_view::npos || line.find(arrow, close) != std::string_view::npos) return false;
    }
  }
  return true;
}

// The arguments of a macro call "Name(a, "b c", d)": split at commas outside double quotes,
// trimmed, quotes kept; nothing when the call has no closing parenthesis.
std::optional<std::vector<std::string>> macro_arguments(std::string_view line, std::string_view& name,
                                                        std::string_view& after) {
  const std::size_t open = line.find('(');
  name = trim(line.substr(0, open));
  std::vector<std::string> args;
  std::string current;
  bool quoted = false;
  for (std::size_t i = open + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      current += c;
    } else if (!quoted && (c == ',' || c == ')')) {
      args.emplace_back(trim(current));
      current.clear();
      if (c == ')') {
        after = trim(line.substr(i + 1));
        return args;
      }
    } else {
      current += c;
    }
  }
  return std::nullopt;
}

bool plain_alias(std::string_view alias) {
  if (alias.empty() || !ident_start(alias[0])) return false;
  for (char c : alias) {
    if (!ident_char(c)) return false;
  }
  return true;
}

// A macro's id argument: a plain alias, or one in double quotes ("pbc" is pbc).
std::optional<std::string> alias_argument(std::string_view arg) {
  if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') arg = arg.substr(1, arg.size() - 2);
  if (!plain_alias(arg)) return std::nullopt;
  return std::string(arg);
}

// The element and relation macros of the C4 library, which are read as such even where the
// text does not include it: a diagram that calls them means them.
bool c4_macro_name(std::string_view name) {
  for (std::string_view head : {"Person", "System", "Container", "Component", "Deployment_Node", "Node", "Rel", "BiRel",
                                "Lay_", "Boundary", "Enterprise_Boundary", "System_Boundary", "Container_Boundary"}) {
    if (name.starts_with(head)) return true;
  }
  return false;
}

// A label inside a statement's double quotes: its own quotes dropped.
std::string quoted_label(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c != '"') out += c;
  }
  out += '"';
  return out;
}

// The statement an element or relation macro of the common diagram libraries (C4, event
// storming) stands for, when the text includes a library: "Person(a, "A", ...)" is the
// element a labelled A, "Rel(a, b, "uses")" a link from a to b labelled uses (Rel_Back the
// other way, layout-only Lay_ links nothing), a boundary "X_Boundary(b, "B") {" a package.
// Nothing for any other call.
std::optional<std::string> expanded_macro(std::string_view line) {
  std::string_view name;
  std::string_view after;
  const auto args = macro_arguments(line, name, after);
  if (!args || args->empty()) return std::nullopt;
  const std::optional<std::string> id = alias_argument((*args)[0]);
  if (!id) return std::nullopt;
  if (name.starts_with("Lay_")) return std::string();
  if (name.starts_with("Rel") || name.starts_with("BiRel")) {
    const std::optional<std::string> to = args->size() >= 2 ? alias_argument((*args)[1]) : std::nullopt;
    if (!to) return std::nullopt;
    const bool back = name.starts_with("Rel_Back");
    std::string out = back ? *to + " --> " + *id : *id + " --> " + *to;
    if (args->size() >= 3 && !(*args)[2].empty()) {
      const std::string label = quoted_label((*args)[2]);
      out += " : " + label.substr(1, label.size() - 2);
    }
    return out;
  }
  if (args->size() < 2 || (*args)[1].empty()) return std::nullopt;
  if (name.ends_with("Boundary") && after == "{") return "package " + quoted_label((*args)[1]) + " {";
  std::string label = (*args)[1];
  if (args->size() >= 3 && !(*args)[2].empty() && (*args)[2].find('=') == std::string::npos) {
    label += " - " + (*args)[2];
  }
  return "rectangle " + quoted_label(label) + " as " + *id;
}

// The name of a macro call line ("Person" of "Person(a, ...)").
std::string_view macro_name(std::string_view line) { return trim(line.substr(0, line.find('('))); }

// A link whose label is a C4Relationship(...) call: the label is the call's first argument
// ("a --> b : C4Relationship("Visits", "HTTPS")" is labelled Visits).
std::string relationship_label(std::string_view line) {
  const std::size_t call = line.find("C4Relationship(");
  if (call == std::string_view::npos) return std::string(line);
  std::size_t before = call;
  while (before > 0 && line[before - 1] == ' ') --before;
  if (before == 0 || line[before - 1] != ':') return std::string(line);
  std::string_view name;
  std::string_view after;
  const auto args = macro_arguments(line.substr(call), name, after);
  if (!args || args->empty()) return std::string(line);
  const std::string label = quoted_label((*args)[0]);
  return std::string(line.substr(0, before)) + " " + label.substr(1, label.size() - 2);
}

bool opens_definition(std::string_view line) {
  for (std::string_view head : {"!procedure", "!function", "!unquoted procedure", "!unquoted function",
                                "!definelong", "!startsub", "!foreach", "!while"}) {
    if (starts_with(line, head)) return true;
  }
  return false;
}

bool closes_definition(std::string_view line) {
  for (std::string_view head : {"!endprocedure", "!endfunction", "!enddefinelong", "!endsub", "!endfor", "!endwhile"}) {
    if (starts_with(line, head)) return true;
  }
  return false;
}

bool direction_word(std::string_view word) {
  for (std::string_view w : {"up", "down", "left", "right", "u", "d", "l", "r", "le", "ri", "do", "dow", "lef", "rig"}) {
    if (word == w) return true;
  }
  return false;
}

bool link_char(char c) { return c == '-' || c == '.' || c == '>' || c == '<' || c == '|' || c == '*' || c == 'o'; }

}  // namespace

PlantumlLine normalise_plantuml_arrows(std::string_view line) {
  PlantumlLine out;
  // Hints stand before any ':' label; the label keeps its text as written.
  std::size_t label = std::string_view::npos;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (!quoted && line[i] == ':') {
      label = i;
      break;
    }
  }
  const std::string_view head = line.substr(0, label);
  std::string& text = out.text;
  text.reserve(line.size());
  quoted = false;
  // The next ']' at or after the scan, found once per stretch so that the scan stays linear.
  std::size_t close = 0;
  bool close_known = false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    const char c = head[i];
    if (c == '"') quoted = !quoted;
    const bool after_link = !quoted && !text.empty() && (text.back() == '-' || text.back() == '.');
    if (after_link && c == '[') {
      // "-[#red,dashed]->": a style between the link's characters.
      if (!close_known || (close != std::string_view::npos && close < i)) {
        close = head.find(']', i);
        close_known = true;
      }
      if (close != std::string_view::npos && close + 1 < head.size() &&
          (link_char(head[close + 1]) || is_ascii_letter(head[close + 1]))) {
        const std::string_view style = head.substr(i + 1, close - i - 1);
        if (style.find("hidden") != std::string_view::npos) out.hidden = true;
        i = close;
        continue;
      }
    }
    if (after_link && is_ascii_letter(c)) {
      std::size_t end = i;
      while (end < head.size() && is_ascii_letter(head[end])) ++end;
      if (end < head.size() && link_char(head[end]) && head[end] != 'o' && head[end] != '*' &&
          direction_word(head.substr(i, end - i))) {
        out.direction = true;
        i = end - 1;
        continue;
      }
    }
    text.push_back(c);
  }
  if (label != std::string_view::npos) text.append(line.substr(label));
  return out;
}

PreparedPlantuml prepare_plantuml_text(std::string_view text) {
  PreparedPlantuml p;
  TextLines lines(text);
  int definition_depth = 0;
  bool in_sprite = false;
  bool in_description = false;
  while (const std::optional<std::string_view> raw = lines.next()) {
    const std::string_view line = trim(*raw);
    if (starts_with(line, "@start")) p.has_start_marker = true;
    if (in_sprite) {
      if (line == "}") in_sprite = false;
      continue;
    }
    if (in_description) {
      if (line == "]") in_description = false;
      continue;
    }
    if (!line.empty() && line[0] == '!') {
      if (opens_definition(line)) {
        ++definition_depth;
        p.definitions = true;
      } else if (closes_definition(line) && definition_depth > 0) {
        --definition_depth;
      } else if (starts_with(line, "!include") || starts_with(line, "!import")) {
        p.includes = true;
      } else if (starts_with(line, "!define")) {
        p.definitions = true;
      }
      continue;
    }
    if (definition_depth > 0) continue;
    if (starts_with(line, "sprite ")) {
      p.definitions = true;
      if (line.back() == '{') in_sprite = true;
      continue;
    }
    if (starts_with(line, "include(") || starts_with(line, "include (")) {
      p.includes = true;
      continue;
    }
    if (macro_call_line(line)) {
      p.macro_calls = true;
      if (p.includes || c4_macro_name(macro_name(line))) {
        if (auto statement = expanded_macro(line)) {
          p.expanded_macros = true;
          if (!statement->empty()) p.text.append(*statement).push_back('\n');
          continue;
        }
      }
      ++p.unexpanded_macros;
      if (line.back() == '[') in_description = true;
      continue;
    }
    const PlantumlLine normal = normalise_plantuml_arrows(relationship_label(line));
    if (normal.hidden) continue;
    if (normal.direction) p.direction_hints = true;
    p.text.append(normal.text).push_back('\n');
  }
  return p;
}

}  // namespace lq
