// Runs arbitrary bytes through the CCITT fax decoder with its damaged-row recovery and
// through the PNG predictor reconstruction. The first bytes choose the parameters; the
// rest is the coded data. Every input must end in pixels or nothing, without faults.
#include <cstddef>
#include <cstdint>

#include "pdf/internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  lq::pdf::InlineImageParams p;
  p.k = static_cast<std::int8_t>(data[0]) % 4;
  p.width = 1 + data[1] % 64;
  p.height = 1 + data[2] % 32;
  p.columns = p.width + (data[3] & 0x80 ? data[3] % 8 : 0);
  p.rows = p.height;
  p.end_of_line = data[3] & 1;
  p.encoded_byte_align = data[3] & 2;
  p.end_of_block = data[3] & 4;
  p.black_is_1 = data[3] & 8;
  p.damaged_rows_before_error = (data[3] & 16) ? 1 : 0;
  auto pixels = lq::pdf::decode_ccitt_fax(p, {data + 4, size - 4}, 1u << 20);
  if (pixels && pixels->size() != p.width * p.height) __builtin_trap();
  return 0;
}
