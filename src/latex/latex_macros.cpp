// The macros a LaTeX document defines for its own text: \newcommand, \renewcommand,
// \providecommand, \DeclareRobustCommand and \def with plain parameters, read from the
// document itself, and their uses expanded as TeX expands them, under a budget. Nothing is
// executed: a macro is text with numbered holes, and definitions that program TeX (that
// define, test or build other commands) are not taken.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "latex/latex.hpp"

namespace lq {
namespace {

constexpr std::size_t kMaxLatexMacros = 10000;
constexpr std::size_t kMaxLatexExpansionBytes = 1048576;
constexpr std::size_t kMaxLatexMacroBody = 16384;
// Bytes the collector may read looking for the ends of bodies, over the whole document: a
// document of many definitions that never close costs a bounded reading.
constexpr std::size_t kMaxLatexDefinitionScan = 67108864;
constexpr std::size_t kMaxLatexMacroName = 128;

// Names the document converter reads itself: a document that redefines them keeps our
// reading of them.
bool is_reserved_name(std::string_view name) {
  static constexpr std::string_view kNames[] = {"begin",
                                                "end",
                                                "item",
                                                "section",
                                                "subsection",
                                                "subsubsection",
                                                "chapter",
                                                "part",
                                                "paragraph",
                                                "subparagraph",
                                                "caption",
                                                "footnote",
                                                "label",
                                                "ref",
                                                "cite",
                                                "url",
                                                "href",
                                                "verb",
                                                "includegraphics",
                                                "input",
                                                "include",
                                                "maketitle",
                                                "title",
                                                "author",
                                                "date",
                                                "par",
                                                "documentclass"};
  for (const std::string_view n : kNames) {
    if (n == name) return true;
  }
  return false;
}

// A body that programs TeX rather than standing for text.
bool programs_tex(std::string_view body) {
  static constexpr std::string_view kCommands[] = {
      "\\def",          "\\gdef",   "\\edef",        "\\xdef",    "\\let",          "\\newcommand",
      "\\renewcommand", "\\csname", "\\expandafter", "\\catcode", "\\makeatletter", "\\afterassignment"};
  for (const std::string_view c : kCommands) {
    if (body.find(c) != std::string_view::npos) return true;
  }
  return body.find('@') != std::string_view::npos;
}

std::size_t skip_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_ascii_white_space(text[pos])) ++pos;
  return pos;
}

// The control word at `pos` ("\name"), its name and the position after it.
std::optional<std::pair<std::string_view, std::size_t>> control_word(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '\\') return std::nullopt;
  std::size_t end = pos + 1;
  while (end < text.size() && is_ascii_letter(text[end])) ++end;
  if (end == pos + 1 || end - pos - 1 > kMaxLatexMacroName) return std::nullopt;
  return std::make_pair(text.substr(pos + 1, end - pos - 1), end);
}

// The bracketed text at `pos` ("[...]", braces balanced inside), and the position after it.
std::optional<std::pair<std::string_view, std::size_t>> bracket_group(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '[') return std::nullopt;
  std::size_t braces = 0;
  for (std::size_t i = pos + 1; i < text.size() && i < pos + 4096; ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      ++braces;
    } else if (c == '}') {
      if (braces == 0) return std::nullopt;
      --braces;
    } else if (c == ']' && braces == 0) {
      return std::make_pair(text.substr(pos + 1, i - pos - 1), i + 1);
    }
  }
  return std::nullopt;
}

// One definition at `at` (the backslash of its command): the macro's name and macro, or
// nothing when the definition is not one of text.
std::optional<std::pair<std::string, LatexMacro>> read_definition(std::string_view text, std::size_t at,
                                                                  std::string_view command, bool& provide,
                                                                  std::size_t& scan, std::string& programming) {
  std::size_t pos = at + 1 + command.size();
  provide = command == "providecommand";
  const bool def = command == "def" || command == "gdef" || command == "edef" || command == "xdef";
  if (!def && pos < text.size() && text[pos] == '*') ++pos;
  pos = skip_space(text, pos);
  std::string_view name;
  if (!def && pos < text.size() && text[pos] == '{') {
    const auto word = control_word(text, skip_space(text, pos + 1));
    if (!word) return std::nullopt;
    const std::size_t close = skip_space(text, word->second);
    if (close >= text.size() || text[close] != '}') return std::nullopt;
    name = word->first;
    pos = close + 1;
  } else {
    const auto word = control_word(text, pos);
    if (!word) return std::nullopt;
    name = word->first;
    pos = word->second;
  }
  if (is_reserved_name(name)) return std::nullopt;
  LatexMacro macro;
  if (def) {
    // Plain parameters only: "#1#2...", in order, nothing between them.
    while (pos + 1 < text.size() && text[pos] == '#') {
      if (text[pos + 1] != static_cast<char>('1' + macro.params)) return std::nullopt;
      ++macro.params;
      pos += 2;
    }
    if (macro.params > 9) return std::nullopt;
  } else {
    pos = skip_space(text, pos);
    if (const auto count = bracket_group(text, pos)) {
      const std::string_view n = trim_unicode_white_space(count->first);
      if (n.size() != 1 || n[0] < '0' || n[0] > '9') return std::nullopt;
      macro.params = static_cast<std::uint8_t>(n[0] - '0');
      pos = skip_space(text, count->second);
      if (const auto first = bracket_group(text, pos)) {
        if (macro.params == 0) return std::nullopt;
        macro.default_first = std::string(first->first);
        pos = skip_space(text, first->second);
      }
    }
  }
  // The body is looked for within its greatest length only.
  const std::string_view window = text.substr(0, std::min(text.size(), pos + kMaxLatexMacroBody + 2));
  scan =
      window.size() - std::min(window.size(), pos) > scan ? 0 : scan - (window.size() - std::min(window.size(), pos));
  const auto body = read_brace_group(window, pos);
  if (!body) return std::nullopt;
  if (programs_tex(body->first)) {
    programming = std::string(name);
    return std::nullopt;
  }
  macro.body = std::string(body->first);
  return std::make_pair(std::string(name), std::move(macro));
}

// Whether the text ends in a control word ("...\\rVert"), which a letter after it would lengthen.
bool ends_in_control_word(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && is_ascii_letter(text[start - 1])) --start;
  if (start == text.size() || start == 0 || text[start - 1] != '\\') return false;
  // "\\\\x" is a line break and a letter: the backslash before the letters must be unescaped.
  std::size_t slashes = 0;
  while (start > slashes && text[start - 1 - slashes] == '\\') ++slashes;
  return slashes % 2 == 1;
}

}  // namespace

LatexMacros collect_latex_macros(std::string_view text) {
  LatexMacros out;
  std::size_t scan = kMaxLatexDefinitionScan;
  std::unordered_set<std::string> programming;  // names whose definitions program TeX
  const std::string source = strip_latex_comment_lines(text);
  const std::string_view s = source;
  for (std::size_t at = s.find('\\'); at != std::string_view::npos; at = s.find('\\', at + 1)) {
    const auto word = control_word(s, at);
    if (!word) {
      ++at;  // a control symbol: its character is no command
      continue;
    }
    const std::string_view command = word->first;
    if (command != "newcommand" && command != "renewcommand" && command != "providecommand" &&
        command != "DeclareRobustCommand" && command != "def" && command != "gdef" && command != "edef" &&
        command != "xdef") {
      at = word->second - 1;
      continue;
    }
    bool provide = false;
    if (scan == 0) break;
    std::string programming_name;
    auto definition = read_definition(s, at, command, provide, scan, programming_name);
    at = word->second - 1;
    if (!programming_name.empty() && programming.size() < kMaxLatexMacros) programming.insert(programming_name);
    if (!definition) continue;
    const auto found = out.table.find(definition->first);
    if (found != out.table.end()) {
      if (!provide) found->second = std::move(definition->second);
    } else if (out.table.size() < kMaxLatexMacros) {
      out.table.emplace(std::move(definition->first), std::move(definition->second));
    }
  }
  // A macro that uses one that programs TeX programs it too ("\\NewName{x}" calling a
  // "\\@namedef" helper): its expansion would show the helper's arguments as text. Eight
  // rounds follow such uses eight macros deep.
  for (int round = 0; round < 8 && !programming.empty(); ++round) {
    std::vector<std::string> found;
    for (const auto& [name, macro] : out.table) {
      const std::string_view body = macro.body;
      for (std::size_t at = body.find('\\'); at != std::string_view::npos; at = body.find('\\', at + 1)) {
        const auto word = control_word(body, at);
        if (!word) {
          ++at;
          continue;
        }
        if (programming.contains(std::string(word->first))) {
          found.push_back(name);
          break;
        }
        at = word->second - 1;
      }
    }
    if (found.empty()) break;
    for (std::string& name : found) {
      out.table.erase(name);
      programming.insert(std::move(name));
    }
  }
  return out;
}

std::optional<std::pair<std::string, std::size_t>> expand_latex_macro(std::string_view text, std::size_t end,
                                                                      const LatexMacro& macro, LatexMacros& macros,
                                                                      LatexGroupReader& groups) {
  if (macros.exhausted) return std::nullopt;
  std::string args[9];
  std::size_t pos = end;
  for (std::uint8_t k = 0; k < macro.params; ++k) {
    if (k == 0 && macro.default_first) {
      if (const auto first = bracket_group(text, pos)) {
        args[0] = std::string(first->first);
        pos = first->second;
      } else {
        args[0] = *macro.default_first;
      }
      continue;
    }
    pos = skip_space(text, pos);
    if (pos >= text.size()) return std::nullopt;
    if (const auto group = groups.read(pos)) {
      args[k] = std::string(group->first);
      pos = group->second;
    } else if (const auto word = control_word(text, pos)) {
      args[k] = std::string(text.substr(pos, word->second - pos));
      pos = word->second;
    } else if (text[pos] == '}') {
      return std::nullopt;
    } else {
      const std::size_t n = std::max<std::size_t>(decode_utf8_at(text, pos).length, 1);
      args[k] = std::string(text.substr(pos, n));
      pos += n;
    }
  }
  // A macro without parameters takes the spaces after its name, as TeX reads it.
  if (macro.params == 0) pos = skip_space(text, pos);
  std::string body;
  for (std::size_t i = 0; i < macro.body.size(); ++i) {
    const char c = macro.body[i];
    if (c == '#' && i + 1 < macro.body.size()) {
      const char n = macro.body[i + 1];
      if (n >= '1' && n <= '9' && n - '1' < macro.params) {
        // TeX reads the body as tokens: an argument that begins with a letter does not run
        // into a control word before it ("\lVert#1" of "x" is "\lVert x", not "\lVertx").
        const std::string& arg = args[n - '1'];
        if (!arg.empty() && is_ascii_letter(arg.front()) && ends_in_control_word(body)) body.push_back(' ');
        body += arg;
        ++i;
        continue;
      }
      if (n == '#') ++i;
    }
    body.push_back(c);
  }
  // One use gives at most 1 MiB of source (its arguments may repeat); a larger one stays
  // unexpanded.
  if (body.size() > kMaxLatexExpansionBytes) return std::nullopt;
  if (body.size() > macros.budget || macros.expansions >= kMaxLatexExpansions) {
    macros.exhausted = true;
    return std::nullopt;
  }
  macros.budget -= body.size();
  ++macros.expansions;
  return std::make_pair(std::move(body), pos);
}

std::string expand_latex_math_macros(std::string_view formula, LatexMacros& macros, std::uint64_t depth) {
  if (macros.table.empty() || depth > kMaxLatexMathExpansionDepth) return std::string(formula);
  std::string out;
  out.reserve(formula.size());
  LatexGroupReader groups(formula);
  std::size_t copied = 0;
  for (std::size_t at = formula.find('\\'); at != std::string_view::npos; at = formula.find('\\', at)) {
    const auto word = control_word(formula, at);
    if (!word) {
      at += 2;  // a control symbol ("\\{", "\\\\"): its character starts nothing
      continue;
    }
    const auto found = macros.table.find(std::string(word->first));
    const auto use = found == macros.table.end()
                         ? std::nullopt
                         : expand_latex_macro(formula, word->second, found->second, macros, groups);
    if (!use) {
      at = word->second;
      continue;
    }
    out.append(formula.substr(copied, at - copied));
    out += expand_latex_math_macros(use->first, macros, depth + 1);
    copied = at = use->second;
    // A body that ends in a control word keeps it apart from a letter after the use.
    if (at < formula.size() && is_ascii_letter(formula[at]) && ends_in_control_word(out)) out.push_back(' ');
  }
  out.append(formula.substr(std::min(copied, formula.size())));
  return out;
}

}  // namespace lq
