// Arbitrary bytes as the program of a PostScript calculator function, run on two inputs:
// the tokenizer (comments, braces, numbers, words) and every operator under the step,
// stack and nesting limits. Outputs must be finite reals.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "pdf/shadings/pdf_function.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const double inputs[] = {0.5, -0.25};
  auto out = lq::pdf::run_postscript_function({data, size}, inputs);
  if (out) {
    for (double v : *out) {
      if (!std::isfinite(v)) __builtin_trap();
    }
  }
  return 0;
}
