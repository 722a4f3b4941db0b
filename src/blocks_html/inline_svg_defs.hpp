// The definitions a page's inline SVG drawings share. A page may define its icons once, as
// symbols of a hidden sprite, and draw each with `<use href="#id"/>` in a drawing of its own:
// ids resolve across the page's drawings as they do in a browser. The markup of drawings
// that define ids is kept (within a budget), and a later drawing that refers to an id it does
// not define itself is read with the kept markup that defines it, inside `<defs>`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lq::html {

// The markup kept for later drawings, and what may be read again in all, per page.
inline constexpr std::uint64_t kMaxSharedSvgDefsBytes = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kMaxSharedSvgDefsReads = std::uint64_t{16} << 20;

class InlineSvgDefinitions {
 public:
  // Keeps the inner markup of a drawing (what stands between its root's tags) when it
  // defines an id and the budget has room.
  void keep(std::string_view inner);

  // The kept markup that defines the ids `svg` refers to ("#id" in an href or url()) but
  // does not define itself, empty when there is none (or the read budget is spent).
  std::string missing_definitions(std::string_view svg);

  // The viewBox (min-x, min-y, width, height) of what the first id `svg` refers to stands
  // for, looked up in `svg` and then in the kept markup: the box of the icon a drawing of a
  // lone `<use>` draws. Nothing when that element gives no viewBox of positive size.
  std::optional<std::array<double, 4>> used_view_box(std::string_view svg) const;

 private:
  std::vector<std::string> kept_;
  std::uint64_t kept_bytes_ = 0;
  std::uint64_t read_bytes_ = 0;
};

// The inner markup of a drawing: from the end of the root's start tag (`root_tag_end`) to
// the start of its end tag.
std::string_view inline_svg_inner(std::string_view svg, std::size_t root_tag_end);

}  // namespace lq::html
