// Runs the OpenFOAM field reader over arbitrary bytes, as they are and behind a header and
// an internalField keyword, so that the tokenizer, the header walk, the internal field and
// the boundary patches are all reached. Every input must end in a summary or an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "simulation/openfoam_field.hpp"

namespace {

void parse(const std::string& text) {
  auto result = lq::parse_openfoam_field({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  (void)result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  parse(text);
  parse("FoamFile { class volVectorField; format ascii; }\ninternalField " + text);
  parse("FoamFile { class volScalarField; }\ninternalField uniform 1;\nboundaryField\n{\n" + text);
  return 0;
}
