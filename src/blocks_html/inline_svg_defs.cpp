/*
 * Finds ids in raw SVG markup by plain substring search, without parsing it, and carries
 * definitions from one drawing to later ones. Markup handed to keep is stored in order under a
 * byte budget; missing_definitions and used_view_box then search that store, so a drawing can only
 * be helped by those kept before it. Both start from referenced_ids and locate an id through
 * definition_at, which keeps their idea of a definition the same.
 */
#include "blocks_html/inline_svg_defs.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/ascii.hpp"
#include "svg/reader/path_data.hpp"

namespace lq::html {
namespace {

// A drawing refers to at most this many ids that are looked up among the kept markup.
constexpr std::size_t kMaxLookedUpIds = 256;

bool is_id_end(char c) { return c == '"' || c == '\'' || c == ')' || c == ' ' || c == '>'; }

// The ids the markup refers to: "#id" right after `href="`, `href='` or `url(`, in order,
// each once.
std::vector<std::string_view> referenced_ids(std::string_view svg) {
  // These are views into `svg`, which must outlive the list.
  std::vector<std::string_view> ids;
  for (std::size_t at = svg.find('#'); at != std::string_view::npos && ids.size() < kMaxLookedUpIds;
       at = svg.find('#', at + 1)) {
    const std::string_view before = svg.substr(0, at);
    // The text just before '#' decides, so a colour such as fill="#fff" is not taken for an id.
    const bool reference = before.ends_with("href=\"") || before.ends_with("href='") || before.ends_with("url(") ||
                           before.ends_with("url(\"") || before.ends_with("url('");
    if (!reference) continue;
    // For url(#a) the id ends at the closing parenthesis, giving "a".
    std::size_t end = at + 1;
    while (end < svg.size() && !is_id_end(svg[end])) ++end;
    const std::string_view id = svg.substr(at + 1, end - at - 1);
    if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// Where the attribute that gives `id` stands in the markup (npos when nowhere).
std::size_t definition_at(std::string_view markup, std::string_view id) {
  // The whole markup is searched for the double-quoted form first, so that one wins even over an
  // earlier single-quoted definition.
  for (const char quote : {'"', '\''}) {
    std::string needle = "id=";
    needle.push_back(quote);
    needle.append(id);
    needle.push_back(quote);
    for (std::size_t at = markup.find(needle); at != std::string_view::npos; at = markup.find(needle, at + 1)) {
      // " id=" or a tab or line end before it: not "data-id=" or "xml:id=" read as another.
      if (at > 0 &&
          (markup[at - 1] == ' ' || markup[at - 1] == '\t' || markup[at - 1] == '\n' || markup[at - 1] == '\r')) {
        return at;
      }
    }
  }
  return std::string_view::npos;
}

bool defines(std::string_view markup, std::string_view id) {
  return definition_at(markup, id) != std::string_view::npos;
}

// The viewBox of the start tag that holds the attribute at `at`.
std::optional<std::array<double, 4>> tag_view_box(std::string_view markup, std::size_t at) {
  const std::size_t open = markup.rfind('<', at);
  const std::size_t close = markup.find('>', at);
  if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
  // HTML's names are read in any case, and the page's pass lowers them ("viewbox").
  const std::string tag = ascii_lower(markup.substr(open, close - open));
  for (const std::string_view name : {"viewbox=\"", "viewbox='"}) {
    const std::size_t value = tag.find(name);
    if (value == std::string_view::npos) continue;
    const std::size_t begin = value + name.size();
    // The last character of `name` is the quote that opened the value, so the same quote must
    // close it.
    const std::size_t end = tag.find(name.back(), begin);
    if (end == std::string_view::npos) return std::nullopt;
    const std::vector<double> numbers = parse_svg_number_list(std::string_view(tag).substr(begin, end - begin), 4);
    // Written as !(n > 0) so that NaN is refused along with zero and negative sizes; infinity
    // passes here and is caught by the next test.
    if (numbers.size() != 4 || !(numbers[2] > 0) || !(numbers[3] > 0)) return std::nullopt;
    if (!std::all_of(numbers.begin(), numbers.end(), [](double n) { return std::isfinite(n); })) return std::nullopt;
    return std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
  }
  return std::nullopt;
}

}  // namespace

// The result is a view into `svg`. A self-closed root has no end tag after `root_tag_end`, which
// gives an empty view.
std::string_view inline_svg_inner(std::string_view svg, std::size_t root_tag_end) {
  if (root_tag_end > svg.size()) return {};
  const std::size_t close = svg.rfind("</");
  if (close == std::string_view::npos || close < root_tag_end) return {};
  return svg.substr(root_tag_end, close - root_tag_end);
}

void InlineSvgDefinitions::keep(std::string_view inner) {
  if (inner.find("id=") == std::string_view::npos) return;
  // kept_bytes_ never passes the limit, so the unsigned subtraction cannot wrap. Markup too large
  // for the room left is skipped, yet a smaller one may still be kept later.
  if (inner.size() > kMaxSharedSvgDefsBytes - kept_bytes_) return;
  kept_bytes_ += inner.size();
  kept_.emplace_back(inner);
}

std::string InlineSvgDefinitions::missing_definitions(std::string_view svg) {
  if (kept_.empty()) return {};
  std::vector<std::size_t> chosen;
  for (const std::string_view id : referenced_ids(svg)) {
    if (defines(svg, id)) continue;
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      if (!defines(kept_[i], id)) continue;
      // One kept drawing may define several of the ids; listing it once avoids duplicate
      // definitions and a double charge. The first drawing that defines an id supplies it.
      if (std::find(chosen.begin(), chosen.end(), i) == chosen.end()) chosen.push_back(i);
      break;
    }
  }
  // Back to the order of keeping, since the ids were met in the order of their references.
  std::sort(chosen.begin(), chosen.end());
  std::string out;
  for (const std::size_t i : chosen) {
    // Stops at the first markup the remaining budget cannot hold; what was already appended is
    // still returned.
    if (kept_[i].size() > kMaxSharedSvgDefsReads - read_bytes_) break;
    read_bytes_ += kept_[i].size();
    out += kept_[i];
  }
  return out;
}

std::optional<std::array<double, 4>> InlineSvgDefinitions::used_view_box(std::string_view svg) const {
  const std::vector<std::string_view> ids = referenced_ids(svg);
  if (ids.empty()) return std::nullopt;
  if (const std::size_t at = definition_at(svg, ids.front()); at != std::string_view::npos) {
    // The drawing's own definition settles the answer: without a usable viewBox there, the kept
    // markup is not tried.
    return tag_view_box(svg, at);
  }
  for (const std::string& markup : kept_) {
    if (const std::size_t at = definition_at(markup, ids.front()); at != std::string_view::npos) {
      return tag_view_box(markup, at);
    }
  }
  return std::nullopt;
}

}  // namespace lq::html
