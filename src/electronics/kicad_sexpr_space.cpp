/*
 * Skips blanks and ';' comments in one loop, so that any mixture of them is passed in a single
 * call.
 */
#include "electronics/kicad_sexpr_space.hpp"

#include "base/ascii.hpp"

namespace lq {

std::size_t skip_sexpr_space(std::string_view text, std::size_t position) {
  std::size_t p = position;
  if (p == 0 && text.starts_with("\xEF\xBB\xBF")) p = 3;
  while (p < text.size()) {
    const char c = text[p];
    if (is_ascii_white_space(c)) {
      ++p;
    } else if (c == ';') {
      const std::size_t lf = text.find('\n', p);
      // Stops on the line feed, which the next pass skips.
      p = lf == std::string_view::npos ? text.size() : lf;
    } else {
      break;
    }
  }
  return p;
}

}  // namespace lq
