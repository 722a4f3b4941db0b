// Display formulas in Markdown text: "$$...$$", the LaTeX math environments that the
// renderers' typesetters read in Markdown ("\begin{equation}", "\begin{align}" ...) and, in
// R Markdown and Quarto, "\[...\]". Each closer is looked for with a forward-only finder, so
// a text full of openers that never close is read once.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "markup/internal.hpp"

namespace lq::markup {
namespace {

// Scans a text for display formulas and returns one span at a time. `next` takes the nearest
// opener among the enabled kinds and hands its offset to `at`, which picks the matching closer and
// works out the bounds and the source. Both advance the same finders, which only move forward, so
// offsets have to be passed in ascending order.
struct MathEnvironment {
  std::string_view name;
  std::string_view closer;
  bool whole;  // the parser reads the environment itself (its rows and alignment)
};

constexpr std::array<MathEnvironment, 13> kEnvironments = {{
    {"equation", "\\end{equation}", false},
    {"equation*", "\\end{equation*}", false},
    {"displaymath", "\\end{displaymath}", false},
    {"math", "\\end{math}", false},
    {"align", "\\end{align}", true},
    {"align*", "\\end{align*}", true},
    {"aligned", "\\end{aligned}", true},
    {"gather", "\\end{gather}", true},
    {"gather*", "\\end{gather*}", true},
    {"multline", "\\end{multline}", true},
    {"multline*", "\\end{multline*}", true},
    {"eqnarray", "\\end{eqnarray}", true},
    {"eqnarray*", "\\end{eqnarray*}", true},
}};

constexpr std::string_view kBegin = "\\begin{";

}  // namespace

DisplayMathFinder::DisplayMathFinder(std::string_view text, bool dollars, bool backslash_brackets)
    : text_(text),
      dollars_(dollars),
      backslash_brackets_(backslash_brackets),
      dollar_(text, "$$"),
      open_bracket_(text, "\\["),
      close_bracket_(text, "\\]"),
      begin_(text, kBegin) {
  closers_.reserve(kEnvironments.size());
  // One finder per table row, in table order: `at` uses the same index for `kEnvironments` and
  // `closers_`.
  for (const MathEnvironment& env : kEnvironments) closers_.emplace_back(text, env.closer);
}

std::optional<DisplayMathSpan> DisplayMathFinder::at(std::size_t open) {
  const std::string_view s = text_.substr(open);
  if (dollars_ && s.starts_with("$$")) {
    const std::size_t close = dollar_.find(open + 2);
    if (close == std::string_view::npos) return std::nullopt;
    // The span covers the delimiters, the source does not: "$$x$$" at 0 gives close 3, end 5 and
    // source "x".
    return DisplayMathSpan{open, close + 2, text_.substr(open + 2, close - open - 2)};
  }
  if (backslash_brackets_ && s.starts_with("\\[")) {
    const std::size_t close = close_bracket_.find(open + 2);
    if (close == std::string_view::npos) return std::nullopt;
    return DisplayMathSpan{open, close + 2, text_.substr(open + 2, close - open - 2)};
  }
  if (!s.starts_with(kBegin)) return std::nullopt;
  for (std::size_t k = 0; k < kEnvironments.size(); ++k) {
    const MathEnvironment& env = kEnvironments[k];
    const std::string_view rest = s.substr(kBegin.size());
    // The brace must follow the name directly, so "\begin{align*}" does not match the "align" row
    // and goes on to "align*".
    if (!rest.starts_with(env.name) || !rest.substr(env.name.size()).starts_with('}')) continue;
    const std::size_t body = open + kBegin.size() + env.name.size() + 1;
    const std::size_t close = closers_[k].find(body);
    if (close == std::string_view::npos) return std::nullopt;
    const std::size_t end = close + env.closer.size();
    // For "\begin{align}x\end{align}" at 0, body is 13, close 14 and end 25; a whole environment
    // passes on all 25 bytes, while "math" or "equation" would pass only the "x".
    const std::string_view source = env.whole ? text_.substr(open, end - open) : text_.substr(body, close - body);
    return DisplayMathSpan{open, end, source};
  }
  return std::nullopt;
}

std::optional<DisplayMathSpan> DisplayMathFinder::next(std::size_t from) {
  while (from < text_.size()) {
    std::size_t open = begin_.find(from);
    // A finder with no match gives npos, the largest value, so min keeps an opener that does
    // exist.
    if (dollars_) open = std::min(open, dollar_.find(from));
    if (backslash_brackets_) open = std::min(open, open_bracket_.find(from));
    if (open == std::string_view::npos) return std::nullopt;
    if (std::optional<DisplayMathSpan> found = at(open)) return found;
    // An unknown environment or an unclosed opener is passed by one byte only, so a formula nested
    // inside it can still be found.
    from = open + 1;
  }
  return std::nullopt;
}

}  // namespace lq::markup
