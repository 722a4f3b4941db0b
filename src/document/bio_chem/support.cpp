// The helpers of internal.hpp that several formats of this folder share.
#include "document/bio_chem/internal.hpp"

#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"

namespace lq::bio_chem {
namespace {

using sniff::for_each_line;
using sniff::trim;

}  // namespace

bool valid_text(HeadBytes head, std::string_view& text) {
  text = head_view(head);
  return is_valid_utf8(text);
}

std::string_view first_non_blank_trimmed(std::string_view text) {
  std::string_view found;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty()) return true;
    found = t;
    return false;
  });
  return found;
}

}  // namespace lq::bio_chem
