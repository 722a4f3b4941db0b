// The "openscad" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;

// The calls and declarations that open OpenSCAD statements: primitives, transforms,
// booleans, extrusions and imports, then the declaration and library keywords.
constexpr std::string_view kStatementCalls[] = {
    "cube",           "sphere",         "cylinder", "polyhedron", "square",     "circle",     "polygon",
    "text",           "translate",      "rotate",   "scale",      "resize",     "mirror",     "multmatrix",
    "color",          "offset",         "hull",     "minkowski",  "union",      "difference", "intersection",
    "linear_extrude", "rotate_extrude", "import",   "surface",    "projection", "render",     "children",
};

// Whether a statement (a line, or a piece of one after a ';') opens like OpenSCAD: an
// optional modifier character, then a known call with its parenthesis, a module
// declaration, a library reference, a special variable, or a function declared with '='.
bool opens_statement(std::string_view s) {
  s = skip_unicode_white_space(s);
  // A modifier stands right before its statement ("#cube(1);"); with a blank after it, a
  // '#' opens a comment of a configuration file or a script.
  if (!s.empty() && (s.front() == '#' || s.front() == '%' || s.front() == '!' || s.front() == '*')) s.remove_prefix(1);
  if (s.starts_with("use <") || s.starts_with("include <")) return true;
  // A special variable set: "$fn = 64". Other variables of shells and style sheets
  // ("$fname", "$factor: 10") only begin the same way.
  if (s.starts_with("$fn") || s.starts_with("$fa") || s.starts_with("$fs")) {
    return skip_unicode_white_space(s.substr(3)).starts_with('=');
  }
  // "module name(...)": the keyword, a name and its parameter list.
  if (s.starts_with("module ")) {
    std::string_view rest = skip_unicode_white_space(s.substr(7));
    std::size_t n = 0;
    while (n < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[n])) || rest[n] == '_')) ++n;
    return n > 0 && skip_unicode_white_space(rest.substr(n)).starts_with('(');
  }
  // OpenSCAD functions are expressions: "function f(x) = x * 2;". A script's function has
  // a block instead.
  if (s.starts_with("function ")) return contains(s, "=") && !contains(s, "{");
  for (std::string_view call : kStatementCalls) {
    if (!s.starts_with(call)) continue;
    const std::string_view after = skip_unicode_white_space(s.substr(call.size()));
    if (after.starts_with('(')) return true;
  }
  return false;
}

// Tokens of script languages that OpenSCAD lacks: arrows and strict comparisons.
bool has_script_operator(std::string_view line) {
  return contains(line, "=>") || contains(line, "===") || contains(line, "!==");
}

}  // namespace

// OpenSCAD source: a statement of the language at the start of a line (or after a ';' on
// it), a '{' or a ';' somewhere, and none of the constructs of JavaScript, TypeScript,
// Python, C or the like, whose transform calls (translate(, rotate() and function
// declarations read the same.
bool sniff_openscad(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  // OpenSCAD source never begins with '<'; markup that mentions translate( does.
  if (begins_like_markup(text)) return false;
  if (!contains_any(text, {"{", ";"})) return false;
  if (has_program_source_line(text)) return false;
  bool statement = false;
  bool script = false;
  vocab_sniff::any_line(text, 0, [&](std::string_view raw) {
    const std::string_view line = skip_unicode_white_space(raw);
    if (line.starts_with("//")) return false;
    if (has_script_operator(line)) {
      script = true;
      return true;
    }
    if (line.starts_with("/*") || (line.starts_with('*') && !opens_statement(line))) return false;
    for (std::size_t start = 0; !statement && start <= line.size();) {
      const std::size_t end = std::min(line.find(';', start), line.size());
      statement = opens_statement(line.substr(start, end - start));
      start = end + 1;
    }
    return false;
  });
  return statement && !script;
}

ConvertResult convert_openscad(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOpenscad);
}

}  // namespace lq
