// Runs the S/MIME signed-data reader over arbitrary bytes (DER and BER ContentInfo
// structures, definite and indefinite lengths, constructed octet strings). Every input
// must end in content or nothing without faults, and the content is never larger than
// its input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "mail/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto content = lq::mail::smime_signed_content(bytes)) lq::fuzz::check(content->size() <= size);
  return 0;
}
