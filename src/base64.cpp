#include "base64.hpp"

#include <cstdint>
#include <span>

#include "base64_text.hpp"

namespace lq {

std::string base64_encode_text(std::string_view bytes) {
  std::string out;
  append_base64(out, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return out;
}

}  // namespace lq
