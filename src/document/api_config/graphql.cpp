// The "graphql" format: its content sniffer and its converter entry.
#include "document/api_config/api_config.hpp"

#include <optional>
#include <string_view>

#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_lines.hpp"
#include "text_utf8.hpp"

namespace lq {
namespace {

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The GraphQL name at the start of the text (empty when there is none).
std::string_view leading_name(std::string_view t) {
  if (t.empty() || !is_name_start(t.front())) return {};
  std::size_t n = 1;
  while (n < t.size() && is_name_char(t[n])) ++n;
  return t.substr(0, n);
}

// A member line of a definition body: for an enum a value name alone (directives may
// follow), for the other kinds a field "name: Type" or "name(args): Type". A TypeScript
// member ends with ';' or marks itself optional with '?:', which GraphQL never does.
bool is_member_line(std::string_view t, bool enumeration) {
  const std::string_view name = leading_name(t);
  if (name.empty()) return false;
  std::string_view rest = skip_unicode_white_space(t.substr(name.size()));
  if (enumeration) return rest.empty() || rest.starts_with('@') || rest.starts_with('}') || rest.starts_with('#');
  if (t.ends_with(';') || t.ends_with(',')) return false;
  if (rest.starts_with('(')) {
    const std::size_t close = rest.find(')');
    // Arguments may run over several lines; an opening parenthesis alone counts.
    if (close == std::string_view::npos) return true;
    rest = skip_unicode_white_space(rest.substr(close + 1));
  }
  return rest.starts_with(':') && !skip_unicode_white_space(rest.substr(1)).empty();
}

// A definition head "type Name ... {", "interface Name {", "input Name {", "enum Name {":
// the keyword, a name, then (after implements clauses or directives, never '=') its body
// opening on the same line.
std::optional<std::string_view> body_after_head(std::string_view t) {
  static constexpr std::string_view kBodyKeywords[] = {"type ", "interface ", "input ", "enum "};
  for (std::string_view keyword : kBodyKeywords) {
    if (!t.starts_with(keyword)) continue;
    const std::string_view rest = skip_unicode_white_space(t.substr(keyword.size()));
    const std::string_view name = leading_name(rest);
    if (name.empty()) return std::nullopt;
    const std::string_view after = rest.substr(name.size());
    const std::size_t brace = after.find('{');
    if (brace == std::string_view::npos || contains(after.substr(0, brace), "=")) return std::nullopt;
    return skip_unicode_white_space(after.substr(brace + 1));
  }
  return std::nullopt;
}

// Definitions that stand on one line: "scalar Date", "union U = A | B",
// "directive @name ...", and "schema {".
bool is_line_definition(std::string_view t) {
  if (t.starts_with("schema {") || t.starts_with("directive @")) return true;
  if (t.starts_with("scalar ")) {
    const std::string_view rest = skip_unicode_white_space(t.substr(7));
    const std::string_view name = leading_name(rest);
    const std::string_view after = skip_unicode_white_space(rest.substr(name.size()));
    return !name.empty() && (after.empty() || after.starts_with('@') || after.starts_with('#'));
  }
  if (t.starts_with("union ")) {
    const std::string_view rest = skip_unicode_white_space(t.substr(6));
    const std::string_view name = leading_name(rest);
    const std::string_view after = skip_unicode_white_space(rest.substr(name.size()));
    return !name.empty() && after.starts_with('=') && !after.ends_with(';');
  }
  return false;
}

}  // namespace

// GraphQL SDL: a definition with its body (a type, interface, input or enum head whose
// '{' is followed by member lines), or a one-line definition; and no line of program
// source, whose type aliases ("type X = ..."), interfaces and enums open the same way.
bool sniff_graphql(HeadBytes head) {
  const std::string text = head_text(head);
  if (has_program_source_line(text)) return false;
  bool found = false;
  bool in_body = false;
  bool enumeration = false;
  any_line(text, [&](std::string_view line) {
    while (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty() || t.starts_with('#') || t.starts_with('"')) return false;
    if (in_body) {
      // The first member line decides the definition.
      in_body = false;
      found = is_member_line(t, enumeration);
      return found;
    }
    if (is_line_definition(t)) {
      found = true;
      return true;
    }
    if (const std::optional<std::string_view> body = body_after_head(t)) {
      enumeration = t.starts_with("enum ");
      if (body->empty()) {
        in_body = true;
        return false;
      }
      found = is_member_line(*body, enumeration);
      return found;
    }
    return false;
  });
  return found;
}

ConvertResult convert_graphql(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagGraphql);
}

}  // namespace lq
