// CCITT Group 3 (one- and two-dimensional) and Group 4 fax decoding: coded bytes and the
// coding parameters in, 8-bit grey pixels out (0 black and 255 white, swapped with
// black_is_1). Pure functions over borrowed bytes; the pixels are the caller's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lq::codec {

struct CcittSettings {
  int coding = 0;  // -1 Group 4, 0 Group 3 one-dimensional, 1 Group 3 mixed
  std::int64_t k = 0;
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  bool end_of_block = true;
  bool end_of_line = false;
  bool encoded_byte_align = false;
  bool black_is_1 = false;
};

struct CcittRun {
  std::vector<std::uint8_t> pixels;
  std::uint64_t pixels_written = 0;
  std::uint32_t rows_done = 0;
  // Bits of the data taken by the rows decoded and the end-of-block codes after them, so a
  // reader whose data goes on past the block knows where it ends.
  std::uint64_t bits_read = 0;
  bool failed = false;
};

// Decodes rows until `settings.rows` rows are complete, the end of the block or the end of
// the data; stores at most `max_pixels` pixel bytes (`pixels_written` counts them all). A
// row whose pixel count differs from the columns setting, an invalid code or a code cut off
// by the end of the data set `failed`; so does a columns setting of 0.
CcittRun run_ccitt_decoder(std::span<const std::uint8_t> data, const CcittSettings& settings, std::uint64_t max_pixels);

}  // namespace lq::codec
