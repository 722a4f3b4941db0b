// UTF-8 checks and Unicode white space for the XML reader and its helpers.
//
// The error descriptions are the ones every message shows after a failed decode (see
// utf8_error_text); {i} is the number of valid bytes before the fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_utf8.hpp"

namespace lq::xml {

struct Utf8Fault {
  std::size_t valid_up_to = 0;
  // Length of the invalid sequence (1 to 3); 0 when the bytes end inside a sequence.
  std::size_t error_len = 0;
};

// The first fault in `bytes`, or nothing when they are valid UTF-8.
std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes);

// The fault's description in the fixed wording above.
std::string utf8_fault_text(const Utf8Fault& fault);

}  // namespace lq::xml
