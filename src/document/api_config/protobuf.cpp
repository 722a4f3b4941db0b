// The "protobuf" format: its content sniffer and its converter entry.
#include "document/api_config/api_config.hpp"

#include <string_view>

#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"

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

}  // namespace

bool sniff_protobuf(HeadBytes head) {
  const std::string text = head_text(head);
  bool syntax = false;
  bool package = false;
  bool message = false;
  bool field = false;
  bool enumeration = false;
  any_line(text, [&](std::string_view line) {
    const std::string_view t = skip_unicode_white_space(line);
    syntax = syntax || t.starts_with("syntax = \"proto");
    package = package || is_package_line(t);
    message = message || is_declaration(t, "message ") || is_declaration(t, "service ");
    enumeration = enumeration || is_declaration(t, "enum ");
    const std::string_view whole = trim_unicode_white_space(line);
    field = field || (contains(whole, " = ") && whole.ends_with(';'));
    return false;
  });
  return syntax || (package && (message || enumeration)) || (!package && message && field);
}

ConvertResult convert_protobuf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagProtobuf);
}

}  // namespace lq
