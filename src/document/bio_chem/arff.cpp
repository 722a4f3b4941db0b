// The "arff" format: its content sniffer and its converter entry.
#include "document/bio_chem/bio_chem.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "document/bio_chem/internal.hpp"
#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using bio_chem::valid_text;
using sniff::for_each_line;
using sniff::trim;

// An ARFF line with everything from the first '%' outside quotes cut off. A quote (' or ")
// opens a stretch closed by the same character; inside it a backslash escapes the next
// character.
std::string_view cut_arff_comment(std::string_view line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '%') {
      return line.substr(0, i);
    }
  }
  return line;
}

// The first word of a text delimited by ASCII white space.
std::string_view first_ascii_word(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && sniff::is_ascii_white_space(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && !sniff::is_ascii_white_space(text[j])) ++j;
  return text.substr(i, j - i);
}

}  // namespace

bool sniff_arff(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool relation = false;
  bool attribute = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string word = ascii_lower(first_ascii_word(trim(cut_arff_comment(line))));
    if (word == "@relation") relation = true;
    if (word == "@attribute") attribute = true;
    return !(relation && attribute);
  });
  return relation && attribute;
}

ConvertResult convert_arff(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagArff);
}

}  // namespace lq
