// Path-data cleaning for the `clean_paths` switch of the SVG post-processor: the data is
// tokenised again, segments that draw nothing are dropped and every segment is written in
// one regular form ("M 0 0 L 10 10 Z"). Text in, text out; never fails.
#pragma once

#include <string>
#include <string_view>

namespace lq {

// An empty result means that nothing drawable was found.
std::string clean_path_data(std::string_view text);

// Integers below 1e9 in magnitude without decimals, others with at most six decimals
// (trailing zeros and point removed); negative zero as "0".
std::string format_path_number(double value);

}  // namespace lq
