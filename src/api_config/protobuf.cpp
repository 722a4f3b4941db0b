// The "protobuf" format: .proto schema text as a table of the members of its definitions
// (fields, oneof fields, enum values, rpcs), each under its qualified name, nested ones too
// (protobuf_schema.hpp reads the statements). Imports are counted, never opened; nothing is
// compiled, generated or called.
#include "api_config/api_config.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "api_config/internal.hpp"
#include "api_config/protobuf_schema.hpp"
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

}  // namespace

ConvertResult convert_protobuf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      api_config::read_utf8_input(input_path, options, kProtoMaxInput, "Protocol Buffers input",
                                                  "Protocol Buffers input must be UTF-8: "));
  return convert_protobuf_text(text, options, sink);
}

ConvertResult convert_protobuf_text(std::string_view text, const ConvertOptions& options, PageSink& sink) {
  if (text.size() > kProtoMaxInput) return ConvertError::limit("Protocol Buffers input exceeds 67108864 bytes");
  api_config::ProtoSchema scan;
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
  table.rows = scan.take_rows();
  blocks.push_back(DocumentBlock{DocumentBlock::Table{std::move(table), true}});
  FormatNotice notice(sink, std::string("protobuf"), std::string("Protocol Buffers schema"), LabelRule::WhenTitleEmpty,
                      std::string("Protocol Buffers declarations are rendered inertly; imports, code generation and "
                                  "RPC calls are not executed"),
                      notes);
  LQ_TRY(render_document_blocks(blocks, notice, options));
  return notes;
}

}  // namespace lq
