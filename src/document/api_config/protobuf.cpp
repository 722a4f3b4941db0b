// The "protobuf" format: its content sniffer and its converter entry.
#include "document/api_config/api_config.hpp"

#include <string_view>

#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"

namespace lq {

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
    package = package || (t.size() >= 8 && t.starts_with("package "));
    message = message || (t.size() >= 8 && (t.starts_with("message ") || t.starts_with("service ")));
    enumeration = enumeration || (t.size() >= 5 && t.starts_with("enum "));
    const std::string_view whole = trim_unicode_white_space(line);
    field = field || (contains(whole, " = ") && whole.ends_with(';'));
    return false;
  });
  return syntax || (package && (message || enumeration)) || (!package && message && field);
}

ConvertResult convert_protobuf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("protobuf"); }

}  // namespace lq
