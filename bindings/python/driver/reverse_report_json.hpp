// The compact JSON form of a reverse conversion report, the value _reverse_json returns.
#pragma once

#include <string>

#include "reverse/reverse.hpp"

namespace lq {

// One object without white space: converter, version, source, output, output_format,
// page_count, input_bytes, warnings, in this order. Cannot fail.
std::string build_reverse_report_json(const ReverseReport& report);

}  // namespace lq
