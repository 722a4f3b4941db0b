// Base64 encoding with the standard alphabet and '=' padding, without line breaks.
#pragma once

#include <string>
#include <string_view>

namespace lq {

std::string base64_encode_text(std::string_view bytes);

}  // namespace lq
