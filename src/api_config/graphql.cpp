// The "graphql" format: GraphQL schema text (SDL) as one row per field, enum value and
// definition without fields. A line scanner, not a parser: definitions are known by their
// first words, lines are joined while parentheses are open, braces delimit bodies, and a
// definition whose opening brace stands on the next line still reads that body. Nothing is
// executed, resolved or fetched.
#include "api_config/api_config.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "api_config/internal.hpp"
#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"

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

namespace {

constexpr std::uint64_t kGraphqlMaxInput = 67108864;
constexpr std::uint64_t kGraphqlMaxLines = 500000;
constexpr std::size_t kGraphqlMaxLineBytes = 1048576;
constexpr std::uint64_t kGraphqlMaxDefinitions = 100000;
constexpr std::size_t kGraphqlMaxFields = 300000;

struct GraphqlDefinition {
  std::string kind, name, signature;
  std::vector<std::vector<std::string>> members;
};

bool is_graphql_name(std::string_view word) { return !word.empty() && leading_name(word).size() == word.size(); }

// The line without its comment: a '#' outside a string ends it.
std::string_view cut_graphql_comment(std::string_view line) {
  bool in_string = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '#') {
      return line.substr(0, i);
    }
  }
  return line;
}

std::size_t count_char(std::string_view text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

std::size_t count_block_delimiters(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("\"\"\""); at != std::string_view::npos; at = text.find("\"\"\"", at + 3)) ++n;
  return n;
}

std::string trim_commas(std::string_view text) {
  std::string_view t = trim_unicode_white_space(text);
  while (!t.empty() && t.front() == ',') t.remove_prefix(1);
  while (!t.empty() && t.back() == ',') t.remove_suffix(1);
  return std::string(trim_unicode_white_space(t));
}

class GraphqlScan {
 public:
  Status line(std::string_view raw) {
    if (lines_ == kGraphqlMaxLines) return ConvertError::limit("GraphQL SDL exceeds 500000 lines");
    ++lines_;
    if (raw.size() > kGraphqlMaxLineBytes) {
      return ConvertError::limit("GraphQL line " + std::to_string(lines_) + " exceeds 1048576 bytes");
    }
    // The lines of a block-string description ("""...""" over several lines) are part of
    // the description, whatever they hold: a parenthesis or brace in its prose must not
    // join or open anything.
    const std::string_view trimmed = trim_unicode_white_space(raw);
    const bool odd_delimiters = count_block_delimiters(trimmed) % 2 == 1;
    if (in_block_string_) {
      if (odd_delimiters) in_block_string_ = false;
      return ok_status();
    }
    if (trimmed.starts_with("\"\"\"") && odd_delimiters) {
      in_block_string_ = true;
      return ok_status();
    }
    const std::string_view t = trim_unicode_white_space(cut_graphql_comment(raw));
    if (t.empty() || t.front() == '"') return ok_status();
    // A statement open on "(" grows in place, its parentheses counted as it grows.
    if (!pending_.empty()) pending_ += ' ';
    pending_ += t;
    opens_ += count_char(t, '(');
    closes_ += count_char(t, ')');
    if (opens_ > closes_) return ok_status();
    const std::string statement = std::move(pending_);
    pending_.clear();
    opens_ = closes_ = 0;
    return depth_ > 0 ? body_statement(statement) : top_statement(statement);
  }

  Status finish() {
    if (open_ || depth_ != 0 || !pending_.empty() || in_block_string_) {
      return ConvertError::invalid("GraphQL SDL has an unclosed definition or argument list");
    }
    if (head_) flush(std::move(*head_)), head_.reset();
    if (rows_.empty()) return ConvertError::invalid("GraphQL SDL contains no type definitions or fields");
    return ok_status();
  }

  std::vector<std::vector<std::string>> rows_;
  std::uint64_t definitions_ = 0, fields_ = 0, omitted_ = 0;

 private:
  Status body_statement(const std::string& statement) {
    const std::size_t opens = count_char(statement, '{');
    const std::size_t closes = count_char(statement, '}');
    std::string replaced = statement;
    std::replace(replaced.begin(), replaced.end(), '{', ' ');
    std::replace(replaced.begin(), replaced.end(), '}', ' ');
    if (open_) LQ_TRY(parse_members(replaced, *open_));
    const std::size_t grown = depth_ + opens;
    depth_ = grown > closes ? grown - closes : 0;
    if (depth_ == 0 && open_) {
      flush(std::move(*open_));
      open_.reset();
    }
    return ok_status();
  }

  Status top_statement(const std::string& statement) {
    // A definition head without its brace waits for the next statement: one that begins
    // with "{" opens its body, anything else leaves it a definition without fields.
    if (head_) {
      GraphqlDefinition def = std::move(*head_);
      head_.reset();
      if (statement.front() == '{') return open_body(std::move(def), statement);
      flush(std::move(def));
    }
    const std::size_t brace = statement.find('{');
    const std::string_view head = std::string_view(statement).substr(0, brace);
    const std::vector<std::string_view> words = split_unicode_words(head);
    if (words.empty()) return ok_status();
    std::string kind(words[0]);
    std::size_t next = 1;
    if (kind == "extend" && words.size() > 1) kind += " " + std::string(words[next++]);
    const bool accepted = kind == "type" || kind == "enum" || kind == "input" || kind == "interface" ||
                          kind == "schema" || kind.starts_with("extend ");
    std::string name;
    if (accepted && kind == "schema") {
      name = "(schema)";
    } else if (accepted && next < words.size()) {
      name = std::string(words[next++]);
    }
    if (!accepted || name.empty()) return one_line(statement);
    GraphqlDefinition def;
    def.kind = std::move(kind);
    def.name = std::move(name);
    std::vector<std::string> rest_words;
    for (std::size_t i = next; i < words.size(); ++i) rest_words.emplace_back(words[i]);
    def.signature = truncate_text_2mib(api_config::join_texts(rest_words, " "));
    if (definitions_ == kGraphqlMaxDefinitions) return ConvertError::limit("GraphQL definitions exceed 100000");
    ++definitions_;
    if (brace == std::string::npos) {
      head_ = std::move(def);
      return ok_status();
    }
    return open_body(std::move(def), std::string_view(statement).substr(brace));
  }

  // `from_brace` begins with the body's "{".
  Status open_body(GraphqlDefinition def, std::string_view from_brace) {
    const std::size_t opens = count_char(from_brace, '{');
    const std::size_t closes = count_char(from_brace, '}');
    depth_ = opens > closes ? opens - closes : 0;
    std::string_view body = from_brace.substr(1);
    while (!body.empty() && body.back() == '}') body.remove_suffix(1);
    body = trim_unicode_white_space(body);
    if (!body.empty()) LQ_TRY(parse_members(body, def));
    if (closes < opens) {
      open_ = std::move(def);
    } else {
      flush(std::move(def));
    }
    return ok_status();
  }

  Status one_line(const std::string& statement) {
    const std::vector<std::string_view> words = split_unicode_words(statement);
    const std::string_view first = words.front();
    if ((first == "union" || first == "scalar" || first == "directive") && words.size() > 1) {
      std::string_view word = words[1];
      while (word.starts_with('@')) word.remove_prefix(1);
      std::vector<std::string> rest;
      for (std::size_t i = 2; i < words.size(); ++i) rest.emplace_back(words[i]);
      std::string name(word);
      std::string signature = api_config::join_texts(rest, " ");
      if (first == "directive") {
        const std::size_t paren = word.find('(');
        if (paren != std::string_view::npos) {
          name = std::string(word.substr(0, paren));
          const std::string_view args = word.substr(paren + 1);
          if (!args.empty()) signature = "(" + std::string(args) + " " + signature;
        }
      }
      rows_.push_back({std::move(name), std::string(first), std::string(), truncate_text_2mib(signature)});
      api_config::bump_counter(definitions_);
      return ok_status();
    }
    if (statement.size() >= 7 && statement.starts_with("extend ")) api_config::bump_counter(omitted_);
    return ok_status();
  }

  Status parse_members(std::string_view text, GraphqlDefinition& def) {
    TextLines lines(text);
    while (const std::optional<std::string_view> raw = lines.next()) {
      const std::string line = trim_commas(*raw);
      if (line.empty() || line.front() == '@' || line.starts_with("\"\"")) continue;
      if (def.kind == "enum") {
        const std::vector<std::string_view> words = split_unicode_words(line);
        if (!is_graphql_name(words.front())) continue;
        def.members.push_back({def.name, "enum", std::string(words.front()), truncate_text_2mib(line)});
        api_config::bump_counter(fields_);
        continue;
      }
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string_view left = trim_unicode_white_space(std::string_view(line).substr(0, colon));
      const std::string_view right = trim_unicode_white_space(std::string_view(line).substr(colon + 1));
      const std::string_view name = left.substr(0, std::min(left.find_first_of("= ("), left.size()));
      if (name.empty() || !is_graphql_name(name) || right.empty()) continue;
      def.members.push_back(
          {def.name, def.kind, std::string(name), truncate_text_2mib(std::string(left) + ": " + std::string(right))});
      api_config::bump_counter(fields_);
      if (rows_.size() + def.members.size() > kGraphqlMaxFields) {
        return ConvertError::limit("GraphQL fields exceed 300000");
      }
    }
    return ok_status();
  }

  void flush(GraphqlDefinition def) {
    if (def.members.empty()) {
      rows_.push_back({std::move(def.name), std::move(def.kind), std::string(), std::move(def.signature)});
      return;
    }
    for (auto& row : def.members) rows_.push_back(std::move(row));
  }

  std::uint64_t lines_ = 0;
  std::string pending_;
  std::size_t opens_ = 0, closes_ = 0;
  bool in_block_string_ = false;
  std::size_t depth_ = 0;
  std::optional<GraphqlDefinition> open_;
  std::optional<GraphqlDefinition> head_;
};

}  // namespace

ConvertResult convert_graphql(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      api_config::read_utf8_input(input_path, options, kGraphqlMaxInput, "GraphQL SDL input",
                                                  "GraphQL SDL must be UTF-8: "));
  return convert_graphql_text(text, options, sink);
}

ConvertResult convert_graphql_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  GraphqlScan scan;
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) LQ_TRY(scan.line(*line));
  LQ_TRY(scan.finish());
  Warnings warnings = {
      "GraphQL SDL descriptions, directives, default values, URLs, schema extensions and custom "
      "scalars are displayed inertly; no introspection, resolver, query, mutation or subscription is "
      "executed"};
  if (scan.omitted_ != 0) {
    warnings.push_back(std::to_string(scan.omitted_) + " GraphQL extension/unsupported top-level line(s) were omitted");
  }
  const std::vector<std::string> paragraph = {"Definitions: " + std::to_string(scan.definitions_),
                                              "Fields: " + std::to_string(scan.fields_)};
  const std::vector<DocumentBlock> blocks = api_config::summary_blocks(
      "GraphQL schema", paragraph, {"Type", "Kind", "Field", "Signature"}, std::move(scan.rows_), true);
  FormatNotice notice(sink, std::string("graphql"), std::string("GraphQL schema"), LabelRule::WhenTitleEmpty,
                      std::string("GraphQL SDL definitions are rendered inertly; resolvers and operations are not "
                                  "executed"),
                      warnings);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return warnings;
}

}  // namespace lq
