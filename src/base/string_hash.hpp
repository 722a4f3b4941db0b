// A hash for maps keyed by std::string that are searched with a string_view, without a
// temporary string: use with std::equal_to<> as the map's key equality.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace lq {

struct TransparentStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

}  // namespace lq
