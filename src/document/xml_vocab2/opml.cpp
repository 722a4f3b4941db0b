// The "opml" format: its content sniffer, head_contains_tag and its converter entry.
#include "document/xml_vocab2/xml_vocab2.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;
using vocab_sniff::folded_head;
using vocab_sniff::root_is;

// These characters end a tag name, so "<head/>" counts and "<header>" does not.
bool is_tag_end(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '>'; }

}  // namespace

// Returns true at the first "<" plus name that a tag end follows; with folded text, name must be
// lower case.
bool head_contains_tag(std::string_view text, std::string_view name) {
  std::string needle = "<";
  needle += name;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(needle, from);
    if (at == std::string_view::npos) return false;
    const std::size_t after = at + needle.size();
    // A match cut off by the end of text has no following character and counts as absent.
    if (after < text.size() && is_tag_end(text[after])) return true;
    from = at + 1;
  }
}

bool sniff_opml(std::span<const std::uint8_t> head) {
  if (!root_is(head, "opml")) return false;
  const std::string text = folded_head(head);
  // This is a plain substring search, so each quote style needs its own needle.
  if (!contains_any(text, {"version=\"1.0\"", "version='1.0'", "version=\"2.0\"", "version='2.0'"})) return false;
  return head_contains_tag(text, "head") && head_contains_tag(text, "body");
}

ConvertResult convert_opml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOpml);
}

}  // namespace lq
