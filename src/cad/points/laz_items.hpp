// The item models of point-wise LAZ data (version 2): the 20-byte core point, the GPS time,
// the RGB colour and runs of extra bytes. Each model predicts its item from the item before
// it in the chunk; `start` takes the chunk's first item (stored raw) and `read` decodes the
// next one over it.
#pragma once

#include <cstdint>
#include <memory>

#include "cad/points/laz_arithmetic.hpp"

namespace lq {

class LazItemReader {
 public:
  virtual ~LazItemReader() = default;
  virtual void start(const std::uint8_t* item) = 0;
  virtual void read(LazDecoder& dec, std::uint8_t* item) = 0;
};

// The item types of the LASzip record that these models decode.
enum class LazItemType : std::uint16_t { Byte = 0, Point10 = 6, GpsTime11 = 7, Rgb12 = 8 };

std::unique_ptr<LazItemReader> make_point10_v2_reader();
std::unique_ptr<LazItemReader> make_gpstime11_v2_reader();
std::unique_ptr<LazItemReader> make_rgb12_v2_reader();
std::unique_ptr<LazItemReader> make_byte_v2_reader(std::uint16_t size);

}  // namespace lq
