// The "protobuf" format: .proto schema text as a table of the members of its top-level
// definitions (fields, oneof fields, enum values, rpcs). A tolerant line reader, not a
// grammar: it tracks brace depth and reads members for the current top-level definition
// only. A definition line without its brace waits for the next line, so a body whose "{"
// stands alone on that line is still read. Imports are counted, never opened; nothing is
// compiled, generated or called.
#include "api_config/api_config.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "api_config/internal.hpp"
#include "base/text_lines.hpp"
#include "summary_kit/summary_helpers.hpp"

#include "base/text_utf8.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {
namespace {

bool is_proto_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// "keyword Name {": a declaration of a message, service or enum, its name a plain
// identifier and its body opening on the line. A script line that starts with a variable
// called message ("message += x;") is none.
bool is_declaration(std::string_view t, std::string_view keyword) {
  if (!t.starts_with(keyword)) return false;
  std::string_view rest = skip_unicode_white_space(t.substr(keyword.size()));
  std::size_t n = 0;
  while (n < rest.size() && is_proto_name_char(rest[n])) ++n;
  if (n == 0 || rest[0] < 'A' || (rest[0] > 'Z' && rest[0] < 'a') || rest[0] > 'z') return false;
  return skip_unicode_white_space(rest.substr(n)).starts_with('{');
}

// "package a.b.c;": dotted identifiers and the semicolon. Perl packages are named with
// "::" and Go's have no semicolon.
bool is_package_line(std::string_view t) {
  if (t.size() < 8 || !t.starts_with("package ")) return false;
  const std::string_view rest = trim_unicode_white_space(t.substr(8));
  if (rest.size() < 2 || !rest.ends_with(';')) return false;
  for (char c : rest.substr(0, rest.size() - 1)) {
    if (!is_proto_name_char(c) && c != '.') return false;
  }
  return true;
}

// The code of one line with its comments removed: "//" ends the line, "/* ... */" is cut
// out (a space in its place), and a block comment still open at the end of the line goes
// on into the next ones (`in_comment`). Comment marks inside a quoted string are text.
std::string code_of_line(std::string_view line, bool& in_comment) {
  std::string code;
  char quote = 0;
  for (std::size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    const char next = at + 1 < line.size() ? line[at + 1] : '\0';
    if (in_comment) {
      if (c == '*' && next == '/') {
        in_comment = false;
        code += ' ';
        ++at;
      }
      continue;
    }
    if (quote != 0) {
      code += c;
      if (c == '\\' && next != '\0') {
        code += next;
        ++at;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '/' && next == '/') break;
    if (c == '/' && next == '*') {
      in_comment = true;
      ++at;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    code += c;
  }
  return code;
}

// The statements a schema opens with, after its comments. The package and import
// statements of Go ("package main", "import (") are none.
bool opens_schema(std::string_view code) {
  if (is_package_line(code)) return true;
  for (std::string_view keyword : {"syntax", "edition", "import \"", "import public ", "import weak ", "option ",
                                   "message ", "enum ", "service ", "extend "}) {
    if (code.starts_with(keyword)) return true;
  }
  return false;
}

}  // namespace

// A schema's statements, read outside its comments: program source that quotes a schema in
// a comment (a Go file documenting its generator's options) holds none at the start.
bool sniff_protobuf(HeadBytes head) {
  const std::string text = head_text(head);
  bool in_comment = false;
  bool opened = false;
  bool syntax = false;
  bool package = false;
  bool message = false;
  bool field = false;
  bool enumeration = false;
  any_line(text, [&](std::string_view line) {
    const std::string code = code_of_line(line, in_comment);
    const std::string_view t = skip_unicode_white_space(code);
    if (t.empty()) return false;
    // The first statement decides whether the text reads as a schema at all.
    if (!opened && !opens_schema(t)) return true;
    opened = true;
    syntax = syntax || t.starts_with("syntax = \"proto");
    package = package || is_package_line(t);
    message = message || is_declaration(t, "message ") || is_declaration(t, "service ");
    enumeration = enumeration || is_declaration(t, "enum ");
    const std::string_view whole = trim_unicode_white_space(code);
    field = field || (contains(whole, " = ") && whole.ends_with(';'));
    return false;
  });
  if (!opened) return false;
  return syntax || (package && (message || enumeration)) || (!package && message && field);
}

namespace {

constexpr std::uint64_t kProtoMaxInput = 67108864;
constexpr std::uint64_t kProtoMaxLines = 500000;
constexpr std::size_t kProtoMaxLineBytes = 1048576;
constexpr std::uint64_t kProtoMaxDefinitions = 100000;
constexpr std::uint64_t kProtoMaxMembers = 300000;

struct ProtoDefinition {
  std::string kind, name, detail;
  bool awaiting_brace = false;  // its line had no brace; the next line may open its body
};

bool is_proto_identifier(std::string_view word) {
  if (word.empty() || !((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z') || word[0] == '_')) {
    return false;
  }
  return std::all_of(word.begin(), word.end(), is_proto_name_char);
}

std::size_t count_of(std::string_view text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

std::string_view strip_chars(std::string_view t, std::string_view front, std::string_view back) {
  while (!t.empty() && front.find(t.front()) != std::string_view::npos) t.remove_prefix(1);
  while (!t.empty() && back.find(t.back()) != std::string_view::npos) t.remove_suffix(1);
  return t;
}

class ProtoScan {
 public:
  Status line(std::string_view raw) {
    if (lines_ == kProtoMaxLines) return ConvertError::limit("Protocol Buffers input exceeds 500000 lines");
    ++lines_;
    if (raw.size() > kProtoMaxLineBytes) {
      return ConvertError::limit("Protocol Buffers line " + std::to_string(lines_) + " exceeds 1048576 bytes");
    }
    const std::string_view t = trim_unicode_white_space(raw.substr(0, raw.find("//")));
    if (t.empty()) return ok_status();
    if (depth_ > 0) return body_line(t);
    if (pending_ && pending_->awaiting_brace) {
      if (t.front() == '{') return open_body(t);
      flush();
    }
    if (t.size() >= 6 && t.starts_with("syntax")) {
      syntax_ = std::string(strip_chars(t, "", ";"));
    } else if (t.size() >= 7 && t.starts_with("package")) {
      package_ = std::string(strip_chars(t, "", ";"));
    } else if (t.size() >= 6 && t.starts_with("import")) {
      api_config::bump_counter(imports_);
    } else if (t.size() >= 6 && t.starts_with("option")) {
      api_config::bump_counter(options_);
    } else {
      return definition_line(t);
    }
    return ok_status();
  }

  Status finish() {
    if (pending_ && pending_->awaiting_brace) flush();
    if (depth_ > 0 || pending_) return ConvertError::invalid("Protocol Buffers input has an unclosed declaration");
    if (rows_.empty())
      return ConvertError::invalid("Protocol Buffers input contains no message, enum or service members");
    return ok_status();
  }

  std::string summary() const {
    std::string out;
    if (!syntax_.empty()) out += syntax_ + "\n";
    if (!package_.empty()) out += package_ + "\n";
    return out + "Definitions: " + std::to_string(definitions_) + "\nMembers: " + std::to_string(members_);
  }

  Warnings notes() const {
    Warnings notes = {
        "Protocol Buffers imports, options, annotations, default values and URLs remain inert; no "
        "protoc/code generation, external file access, RPC call or message validation is performed"};
    if (imports_ > 0) notes.push_back(std::to_string(imports_) + " protobuf import(s) were not opened");
    if (options_ > 0)
      notes.push_back(std::to_string(options_) + " protobuf option line(s) were omitted from the table");
    return notes;
  }

  std::vector<std::vector<std::string>> rows_;

 private:
  Status body_line(std::string_view t) {
    const std::size_t opens = count_of(t, '{');
    const std::size_t closes = count_of(t, '}');
    if (pending_) {
      std::string replaced(t);
      std::replace(replaced.begin(), replaced.end(), '{', ' ');
      std::replace(replaced.begin(), replaced.end(), '}', ' ');
      LQ_ASSIGN_OR_RETURN(const std::uint64_t added, parse_members(replaced));
      api_config::bump_counter(members_, added);
      if (members_ > kProtoMaxMembers) return ConvertError::limit("Protocol Buffers fields exceed 300000");
    }
    const std::size_t n = depth_ > SIZE_MAX - opens ? SIZE_MAX : depth_ + opens;
    if (closes >= n) {
      depth_ = 0;
      flush();
    } else {
      depth_ = n - closes;
    }
    return ok_status();
  }

  Status definition_line(std::string_view t) {
    const std::vector<std::string_view> words = split_unicode_words(t);
    std::string keyword(words.front());
    std::size_t next = 1;
    if (keyword == "extend") {
      if (words.size() < 2) return ok_status();
      keyword += " " + std::string(words[next++]);
    }
    const bool accepted = keyword == "enum" || keyword == "oneof" || keyword == "message" || keyword == "service" ||
                          (keyword.size() >= 8 && keyword.starts_with("extend "));
    if (!accepted || next >= words.size()) return ok_status();
    std::string name(strip_chars(words[next++], "", "{"));
    std::vector<std::string> rest;
    for (std::size_t i = next; i < words.size(); ++i) rest.emplace_back(words[i]);
    if (definitions_ == kProtoMaxDefinitions) return ConvertError::limit("Protocol Buffers definitions exceed 100000");
    ++definitions_;
    pending_ = ProtoDefinition{std::move(keyword), std::move(name), api_config::join_texts(rest, " ")};
    const std::size_t brace = t.find('{');
    if (brace == std::string_view::npos && count_of(t, '}') == 0) {
      pending_->awaiting_brace = true;
      return ok_status();
    }
    return open_body(t.substr(std::min(brace, t.size())));
  }

  // `from_brace` begins with the body's "{" (or is empty when the line only closes braces).
  Status open_body(std::string_view from_brace) {
    pending_->awaiting_brace = false;
    const std::size_t opens = count_of(from_brace, '{');
    const std::size_t closes = count_of(from_brace, '}');
    depth_ = opens >= closes ? opens - closes : 0;
    if (!from_brace.empty()) {
      const std::string_view body = trim_unicode_white_space(strip_chars(from_brace.substr(1), "", "}"));
      LQ_ASSIGN_OR_RETURN(const std::uint64_t added, parse_members(body));
      api_config::bump_counter(members_, added);
    }
    if (opens <= closes) flush();
    return ok_status();
  }

  void flush() {
    if (!pending_) return;
    const ProtoDefinition def = std::move(*pending_);
    pending_.reset();
    const bool listed = std::any_of(rows_.begin(), rows_.end(), [&](const auto& row) { return row[0] == def.name; });
    if (!listed) rows_.push_back({def.name, def.kind, std::string(), std::string(), truncate_text_2mib(def.detail)});
  }

  Result<std::uint64_t> parse_members(std::string_view text) {
    const ProtoDefinition& d = *pending_;
    std::uint64_t added = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t semi = std::min(text.find(';', start), text.size());
      const std::string_view s = strip_chars(trim_unicode_white_space(text.substr(start, semi - start)), ",", ",");
      start = semi + 1;
      if (s.empty() || s.starts_with("//") || (s.size() >= 7 && s.starts_with("option ")) ||
          (s.size() >= 9 && s.starts_with("reserved ")) || (s.size() >= 11 && s.starts_with("extensions "))) {
        continue;
      }
      if (d.kind == "service") {
        if (!s.starts_with("rpc ")) continue;
        const std::string_view rest = trim_unicode_white_space(s.substr(4));
        const std::string_view name = rest.substr(0, std::min(rest.find_first_of(" ("), rest.size()));
        if (!is_proto_identifier(name)) continue;
        rows_.push_back({d.name, "rpc", std::string(name), truncate_text_2mib(rest), std::string()});
        ++added;
      } else if (d.kind == "enum") {
        const std::size_t eq = s.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view name = trim_unicode_white_space(s.substr(0, eq));
        if (!is_proto_identifier(name)) continue;
        const std::string_view value = strip_chars(trim_unicode_white_space(s.substr(eq + 1)), "[]", "[]");
        rows_.push_back({d.name, "enum value", std::string(name), std::string(), std::string(value)});
        ++added;
      } else {
        if ((s.size() >= 8 && (s.starts_with("message ") || s.starts_with("service "))) ||
            (s.size() >= 5 && s.starts_with("enum "))) {
          continue;
        }
        const std::size_t eq = s.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view left = trim_unicode_white_space(s.substr(0, eq));
        const std::string_view right = trim_unicode_white_space(s.substr(eq + 1));
        const std::string_view number = right.substr(0, std::min(right.find_first_of(" \n["), right.size()));
        if (number.empty()) continue;
        const std::vector<std::string_view> words = split_unicode_words(left);
        if (words.size() < 2 || !is_proto_identifier(words.back())) continue;
        std::vector<std::string> type_words(words.begin(), words.end() - 1);
        std::string cell(number);
        if (const std::size_t bracket = right.find('['); bracket != std::string_view::npos) {
          const std::string_view options = trim_unicode_white_space(strip_chars(right.substr(bracket + 1), "", "]"));
          if (!options.empty()) cell += " [" + std::string(options) + "]";
        }
        rows_.push_back({d.name, d.kind == "oneof" ? "oneof field" : "field", std::string(words.back()),
                         truncate_text_2mib(api_config::join_texts(type_words, " ")), std::move(cell)});
        ++added;
        if (rows_.size() > kProtoMaxMembers) return ConvertError::limit("Protocol Buffers fields exceed 300000");
      }
    }
    return added;
  }

  std::uint64_t lines_ = 0, definitions_ = 0, members_ = 0, imports_ = 0, options_ = 0;
  std::size_t depth_ = 0;
  std::string syntax_, package_;
  std::optional<ProtoDefinition> pending_;
};

}  // namespace

ConvertResult convert_protobuf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      api_config::read_utf8_input(input_path, options, kProtoMaxInput, "Protocol Buffers input",
                                                  "Protocol Buffers input must be UTF-8: "));
  return convert_protobuf_text(text, options, sink);
}

ConvertResult convert_protobuf_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  if (text.size() > kProtoMaxInput) return ConvertError::limit("Protocol Buffers input exceeds 67108864 bytes");
  ProtoScan scan;
  TextLines lines(text);
  while (const std::optional<std::string_view> line = lines.next()) LQ_TRY(scan.line(*line));
  LQ_TRY(scan.finish());
  const Warnings notes = scan.notes();
  std::vector<DocumentBlock> blocks;
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{"Protocol Buffers schema", 1}});
  blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{scan.summary()}});
  Table table;
  table.header = {"Container", "Kind", "Name", "Type / RPC", "Number / options"};
  table.alignments.assign(5, ColumnAlignment::Left);
  table.rows = std::move(scan.rows_);
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table), true}});
  FormatNotice notice(sink, std::string("protobuf"), std::string("Protocol Buffers schema"), LabelRule::WhenTitleEmpty,
                      std::string("Protocol Buffers declarations are rendered inertly; imports, code generation and "
                                  "RPC calls are not executed"),
                      notes);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return notes;
}

}  // namespace lq
