// The "newick" format: its content sniffer and its converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <string_view>

#include "document/bio_chem/internal.hpp"
#include "sniff_text.hpp"
#include "text_lines.hpp"

namespace lq {
namespace {

using bio_chem::valid_text;

// Whether the text, which begins with '(', runs as a Newick tree up to a ';' that closes
// it: parentheses balanced at the ';', and outside quoted labels ('...') and comments
// ([...]) none of the characters that scripts are made of and trees never hold ('{', '}',
// '=', '"'). A script that opens with "(function(){" is no tree.
bool reads_as_tree(std::string_view text) {
  std::size_t depth = 0;
  bool quoted = false;
  bool comment = false;
  for (const char c : text) {
    if (quoted) {
      quoted = c != '\'';
      continue;
    }
    if (comment) {
      comment = c != ']';
      continue;
    }
    switch (c) {
      case '\'': quoted = true; break;
      case '[': comment = true; break;
      case '(': ++depth; break;
      case ')':
        if (depth == 0) return false;
        --depth;
        break;
      case ';': return depth == 0;
      case '{':
      case '}':
      case '=':
      case '"': return false;
      default: break;
    }
  }
  return false;
}

}  // namespace

bool sniff_newick(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::string_view rest = skip_unicode_white_space(text);
  return rest.starts_with('(') && reads_as_tree(rest);
}

ConvertResult convert_newick(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagNewick);
}

}  // namespace lq
