// AsciiDoc inline text and block images: the inline pass that keeps link texts and drops
// emphasis markers, the parser of "image::" macros with their attribute lists, and the
// resolution of image targets against the document's images directory.
#include "markup/asciidoc.hpp"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "base/path_names.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "markup/internal.hpp"
#include "markup/markup_text.hpp"

namespace lq {
namespace {

// One pair of matching quotes around a value of at least two characters is removed.
std::string_view unquote(std::string_view value) {
  value = trim_unicode_white_space(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = trim_unicode_white_space(value.substr(1, value.size() - 2));
  }
  return value;
}

// The attribute text split at commas outside quoted runs.
std::vector<std::string_view> split_attributes(std::string_view text) {
  std::vector<std::string_view> pieces;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote == 0 && (c == '"' || c == '\'')) {
      quote = c;
    } else if (quote != 0 && c == quote) {
      quote = 0;
    } else if (quote == 0 && c == ',') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::string default_alt_text(std::string_view target) {
  std::string stem;
  if (const std::optional<std::string_view> name = last_path_component(target)) {
    const std::size_t dot = name->rfind('.');
    stem = std::string(dot == std::string_view::npos || dot == 0 ? *name : name->substr(0, dot));
  }
  if (stem.empty() || !is_valid_utf8(stem)) stem = "Embedded image";
  for (char& c : stem) {
    if (c == '_' || c == '-') c = ' ';
  }
  return stem;
}

}  // namespace

namespace {

constexpr std::string_view kAfterClosingMarker = "\",.!?;:)";
// Doubled (unconstrained) markers nest this deep; deeper ones are read as single markers.
constexpr int kMaxUnconstrainedDepth = 4;

std::uint8_t asciidoc_marker_style(char marker) {
  return marker == '*' ? markup::kBold : marker == '_' ? markup::kItalic : markup::kMonospace;
}

// Whether a single marker at `at` can close a constrained span: after a non-space and before
// the end, white space or closing punctuation.
bool closes_constrained(std::string_view text, std::size_t at) {
  if (at == 0 || markup::previous_is_white_space(text, at)) return false;
  return at + 1 == text.size() || markup::next_is_white_space(text, at + 1) ||
         kAfterClosingMarker.find(text[at + 1]) != std::string_view::npos;
}

// The inline pass, written as plain text or as styled text. Markers are dropped where they
// stand at a word's edge; a single marker that opens a word and has a closing one later
// styles the text between, and a doubled marker with a doubled one later styles the text
// between wherever it stands.
template <class Out>
void asciidoc_inline(std::string_view text, Out& out, int depth) {
  out.reserve(out.size() + text.size());
  NextByte close_bracket(text, ']');
  std::array<NextPair, 3> doubled{NextPair(text, "**"), NextPair(text, "__"), NextPair(text, "``")};
  constexpr std::string_view kMarkers = "*_`";
  // The next closing single marker of each kind at or after a position, found forward once.
  std::array<std::size_t, 3> closer_at{};
  std::array<std::size_t, 3> closer_from{};
  std::array<bool, 3> closer_known{};
  const auto next_closer = [&](std::size_t m, std::size_t from) {
    if (closer_known[m] && closer_from[m] <= from && (closer_at[m] == std::string_view::npos || closer_at[m] >= from)) {
      return closer_at[m];
    }
    std::size_t at = text.find(kMarkers[m], from);
    while (at != std::string_view::npos && !closes_constrained(text, at)) at = text.find(kMarkers[m], at + 1);
    closer_known[m] = true;
    closer_from[m] = from;
    closer_at[m] = at;
    return at;
  };
  std::array<bool, 3> open{};                  // a constrained span of this kind is open
  std::size_t last_space = std::string::npos;  // of `out`
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '[') {
      const std::size_t close = close_bracket.find(i + 1);
      if (close != std::string_view::npos && close > i + 1) {
        const std::size_t target_start = last_space == std::string::npos ? 0 : last_space + 1;
        const std::string_view target = markup::text_view(out).substr(target_start);
        if (target.starts_with("http://") || target.starts_with("https://") || target.starts_with("link:")) {
          out.resize(target_start);
          const std::string_view label = text.substr(i + 1, close - i - 1);
          const std::size_t space = label.rfind(' ');
          if (space != std::string_view::npos) last_space = out.size() + space;
          markup::with_style(out, markup::kLinked, [&](Out& o) { o.append(label); });
          i = close + 1;
          continue;
        }
      }
    } else if (c == '*' || c == '_' || c == '`') {
      const std::size_t m = kMarkers.find(c);
      if (depth < kMaxUnconstrainedDepth && i + 1 < text.size() && text[i + 1] == c && !open[m]) {
        const std::size_t close = doubled[m].find(i + 2);
        if (close != std::string_view::npos && close > i + 2) {
          markup::with_style(out, asciidoc_marker_style(c),
                             [&](Out& o) { asciidoc_inline(text.substr(i + 2, close - i - 2), o, depth + 1); });
          last_space = std::string::npos;
          i = close + 2;
          continue;
        }
      }
      const bool drop = i == 0 || i + 1 == text.size() || markup::previous_is_white_space(text, i) ||
                        markup::next_is_white_space(text, i + 1) ||
                        kAfterClosingMarker.find(text[i + 1]) != std::string_view::npos;
      if (drop) {
        if (open[m] && closes_constrained(text, i)) {
          open[m] = false;
          markup::set_style_flags(out, markup::style_flags(out) & ~asciidoc_marker_style(c));
        } else if (!open[m] && i + 1 < text.size() && !markup::next_is_white_space(text, i + 1) &&
                   next_closer(m, i + 2) != std::string_view::npos) {
          open[m] = true;
          markup::set_style_flags(out, markup::style_flags(out) | asciidoc_marker_style(c));
        }
        ++i;
        continue;
      }
    }
    if (c == ' ') last_space = out.size();
    out.push_back(c);
    ++i;
  }
  markup::set_style_flags(
      out, markup::style_flags(out) &
               ~((open[0] ? markup::kBold : 0) | (open[1] ? markup::kItalic : 0) | (open[2] ? markup::kMonospace : 0)));
}

}  // namespace

std::string asciidoc_inline_text(std::string_view text) {
  std::string out;
  asciidoc_inline(text, out, 0);
  return out;
}

std::vector<StyledRun> asciidoc_inline_runs(std::string_view text) {
  markup::StyledText out;
  asciidoc_inline(text, out, 0);
  return out.runs();
}

std::optional<std::uint32_t> parse_asciidoc_dimension(std::string_view value) {
  value = trim_unicode_white_space(value);
  if (value.ends_with("px")) value.remove_suffix(2);
  const std::optional<std::uint64_t> n = parse_u64_text(std::string(value));
  if (!n || *n < 1 || *n > 4096) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

std::optional<AsciiDocBlockImage> parse_asciidoc_block_image(std::string_view line) {
  if (line.size() < 7 || !line.starts_with("image::") || !line.ends_with(']')) return std::nullopt;
  const std::string_view rest = line.substr(7);
  const std::size_t open = rest.find('[');
  if (open == std::string_view::npos || open == 0) return std::nullopt;
  AsciiDocBlockImage image;
  image.target = std::string(trim_unicode_white_space(rest.substr(0, open)));
  if (image.target.empty() || holds_control_character(image.target)) return std::nullopt;
  const std::string_view attributes = rest.substr(open + 1, rest.size() - open - 2);

  std::vector<std::string_view> positional;
  std::unordered_map<std::string, std::string_view> named;
  for (const std::string_view raw : split_attributes(attributes)) {
    const std::string_view piece = trim_unicode_white_space(raw);
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      positional.push_back(unquote(piece));
    } else {
      named[ascii_lower(trim_unicode_white_space(piece.substr(0, eq)))] = unquote(piece.substr(eq + 1));
    }
  }
  std::string_view alt;
  if (const auto found = named.find("alt"); found != named.end()) {
    alt = found->second;
  } else if (!positional.empty()) {
    alt = positional[0];
  }
  alt = trim_unicode_white_space(alt);
  image.alt = alt.empty() ? default_alt_text(image.target) : std::string(alt);
  auto dimension = [&](std::string_view key, std::size_t position) -> std::optional<std::uint32_t> {
    if (const auto found = named.find(std::string(key)); found != named.end()) {
      if (auto value = parse_asciidoc_dimension(found->second)) return value;
    }
    if (positional.size() > position) return parse_asciidoc_dimension(positional[position]);
    return std::nullopt;
  };
  image.width = dimension("width", 1);
  image.height = dimension("height", 2);
  image.approximated = positional.size() >= 2;
  for (const auto& [key, value] : named) {
    if (key != "alt" && key != "width" && key != "height" && key != "align" && key != "float" && key != "title") {
      image.approximated = true;
    }
  }
  return image;
}

std::string resolve_asciidoc_image_target(const std::optional<std::string>& images_dir, std::string_view target) {
  if (images_dir && !target.starts_with('/') && target.find("://") == std::string_view::npos &&
      images_dir->find("://") == std::string::npos) {
    return *images_dir + "/" + std::string(target);
  }
  return std::string(target);
}

}  // namespace lq
