// Private helpers of the SVG sanitizer.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace lq::sanitizer_detail {

// Base64 with the standard alphabet, padding required and canonical (no stray trailing
// bits): the decoded bytes, or the description of the first fault.
struct Base64Fault {
  std::string description;
};
std::variant<std::string, Base64Fault> decode_base64_strict(std::string_view text);

}  // namespace lq::sanitizer_detail
