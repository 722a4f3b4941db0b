// Runs the STEP wireframe reader over arbitrary bytes, with the page written by the page
// writer. Every input must end in one page or an error without faults, and a conversion that
// fails must emit nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "models/step/step_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::ConvertOptions options;
  for (const std::string_view lead : {std::string_view(), std::string_view("ISO-10303-21;HEADER;ENDSEC;DATA;\n")}) {
    std::string input(lead);
    input.append(text);
    lq::fuzz::WritingSink sink;
    auto result = lq::read_step_bytes(input, options, sink);
    lq::fuzz::check(result.ok() ? sink.pages == 1 : sink.pages == 0);
  }
  return 0;
}
