// The HWPX converter (format "hwpx"): word-processor packages whose sections become
// paragraphs, tables and PNG/JPEG pictures laid out by the block renderer. Every entry name
// of the package is checked; nothing outside the package is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_hwpx(const Path& input_path, const ConvertOptions& options, PageSink& sink);

namespace hwpx {
// The order key of a section part: its number (the largest value when it has none) and its
// name in lower case.
std::pair<std::uint64_t, std::string> hwpx_section_key(std::string_view name);
}  // namespace hwpx

}  // namespace lq
