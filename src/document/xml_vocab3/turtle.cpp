// The "turtle" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A prefix or base directive: the keyword, white space, and for a prefix a name (possibly
// empty) with its ':', then white space and the '<' of an IRI. An assignment to a
// variable called PREFIX in a script has none of that.
bool is_directive(std::string_view t, std::string_view keyword, bool prefix) {
  if (!t.starts_with(keyword)) return false;
  std::string_view rest = t.substr(keyword.size());
  // SPARQL-style keywords are followed by a space (as written), Turtle's by any blank.
  if (rest.empty() || !(keyword.starts_with('@') ? is_blank(rest.front()) : rest.front() == ' ')) return false;
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  if (prefix) {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] != ':' && !is_blank(rest[n]) && rest[n] != '<' && rest[n] != '=') ++n;
    if (n >= rest.size() || rest[n] != ':') return false;
    rest.remove_prefix(n + 1);
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  }
  return rest.starts_with('<');
}

}  // namespace

bool sniff_turtle(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  // Directives quoted in the documentation strings of program source are no data file.
  if (has_program_source_line(text)) return false;
  return vocab_sniff::any_line(text, 64, [](std::string_view raw) {
    const std::string_view stripped = skip_unicode_white_space(raw);
    return is_directive(stripped, "@prefix", true) || is_directive(stripped, "@base", false) ||
           is_directive(stripped, "PREFIX", true) || is_directive(stripped, "BASE", false);
  });
}

ConvertResult convert_turtle(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagTurtle);
}

}  // namespace lq
