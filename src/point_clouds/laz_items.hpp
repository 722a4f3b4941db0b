// The item models of point-wise LAZ data (version 2): the 20-byte core point, the GPS time,
// the RGB colour and runs of extra bytes. Each model predicts its item from the item before
// it in the chunk; `start` takes the chunk's first item (stored raw) and `read` decodes the
// next one over it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "point_clouds/laz_arithmetic.hpp"

namespace lq {

class LazItemReader {
 public:
  virtual ~LazItemReader() = default;
  virtual void start(const std::uint8_t* item) = 0;
  virtual void read(LazDecoder& dec, std::uint8_t* item) = 0;
};

// The median of the last five values, kept incrementally (the prediction of X and Y steps).
class LazMedian5 {
 public:
  void reset() {
    v_ = {};
    high_ = true;
  }
  std::int32_t get() const { return v_[2]; }
  void add(std::int32_t x);

 private:
  std::array<std::int32_t, 5> v_{};
  bool high_ = true;
};

// The colour models: which bytes of red, green and blue changed, and each changed byte as a
// difference, green and blue predicted from the change of red.
struct LazRgbModels {
  LazSymbolModel used{128};
  std::array<LazSymbolModel, 6> diff{LazSymbolModel(256), LazSymbolModel(256), LazSymbolModel(256),
                                     LazSymbolModel(256), LazSymbolModel(256), LazSymbolModel(256)};
  void reset();
  // Decodes the next colour over `last`.
  void decode(LazDecoder& dec, std::uint16_t last[3]);
};

// The item types of the LASzip record that these models decode.
enum class LazItemType : std::uint16_t {
  Byte = 0,
  Point10 = 6,
  GpsTime11 = 7,
  Rgb12 = 8,
  Point14 = 10,
  Rgb14 = 11,
  RgbNir14 = 12,
  Byte14 = 13
};

std::unique_ptr<LazItemReader> make_point10_v2_reader();
std::unique_ptr<LazItemReader> make_gpstime11_v2_reader();
std::unique_ptr<LazItemReader> make_rgb12_v2_reader();
std::unique_ptr<LazItemReader> make_byte_v2_reader(std::uint16_t size);

}  // namespace lq
