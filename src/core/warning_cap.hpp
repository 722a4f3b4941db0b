// Bounds on the warnings a page and a report list, so that an input that repeats a fault a
// million times gives a report of a few kilobytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lq {

// Past `max_listed` entries, the first `max_listed - 1` stay and one more tells how many were
// left out ("N further warnings were omitted"). A page keeps at most kMaxPageWarnings, a
// conversion's report at most kMaxConversionWarnings. These are the last line of defence,
// above the converters' own bounds (which count their repeated warnings in their own words).
inline constexpr std::size_t kMaxPageWarnings = 1000;
inline constexpr std::size_t kMaxConversionWarnings = 5000;

inline void cap_warnings(std::vector<std::string>& list, std::size_t max_listed) {
  if (max_listed == 0 || list.size() <= max_listed) return;
  const std::size_t omitted = list.size() - (max_listed - 1);
  list.resize(max_listed - 1);
  list.push_back(std::to_string(omitted) + " further warnings were omitted");
}

}  // namespace lq
