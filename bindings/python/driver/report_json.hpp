// The two textual forms of the conversion report: indented (conversion.json) and compact
// (the value _convert_json returns). Both write the members in one fixed order.
#pragma once

#include <string>
#include <string_view>

#include "core/out_buffer.hpp"
#include "driver/convert_driver.hpp"

namespace lq {

// The indented form, without a trailing line feed. Fails only with the writer's error.
Status write_report_json(const ConversionReport& report, OutBuffer& out);
// The compact form; cannot fail.
std::string build_report_json(const ConversionReport& report);

// A native path as text: UTF-8 with each invalid sequence replaced by U+FFFD.
std::string path_to_text(std::string_view path);

}  // namespace lq
