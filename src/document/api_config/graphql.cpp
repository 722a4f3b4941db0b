// The "graphql" format: its content sniffer and its converter entry.
#include "document/api_config/api_config.hpp"

#include <array>
#include <string_view>

#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_graphql(HeadBytes head) {
  static constexpr std::array<std::string_view, 8> kPrefixes = {
      "type ", "interface ", "enum ", "input ", "union ", "scalar ", "schema {", "directive @"};
  const std::string text = head_text(head);
  return any_line(text, [](std::string_view line) {
    const std::string_view t = skip_unicode_white_space(line);
    for (const std::string_view p : kPrefixes) {
      if (t.starts_with(p)) return true;
    }
    return false;
  });
}

ConvertResult convert_graphql(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("graphql"); }

}  // namespace lq
