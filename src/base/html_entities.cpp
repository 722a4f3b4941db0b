// Character references: a binary search of the named table, and the numeric forms.
#include "base/html_entities.hpp"

#include <algorithm>

#include "base/text_utf8.hpp"

namespace lq {

std::optional<std::string> html_reference_text(std::string_view body) {
  if (body.size() >= 2 && body[0] == '#') {
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    // The length limits also keep the sum below from overflowing 32 bits: at most 0xFFFFFF or
    // 9999999. "#x" without digits ends here.
    if (digits.empty() || digits.size() > (hex ? 6U : 7U)) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) return std::nullopt;
      // For "#x41" the value goes 4, then 4 * 16 + 4's successor digit 1, giving 65, the letter
      // "A".
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    std::string out;
    append_utf8(out, static_cast<char32_t>(value));
    return out;
  }
  const auto found = std::lower_bound(kHtmlEntities.begin(), kHtmlEntities.end(), body,
                                      [](const HtmlEntity& e, std::string_view name) { return e.name < name; });
  // The search gives the first name not below the body, which may be a different one, so equality
  // is checked too.
  if (found == kHtmlEntities.end() || found->name != body) return std::nullopt;
  return std::string(found->text);
}

}  // namespace lq
