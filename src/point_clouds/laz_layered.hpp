// Layered LAZ chunks (point formats 6 to 8): after the chunk's raw first record come the
// number of records, the byte size of every layer of every item, and the layers, each its
// own arithmetic-coded stream. Only the layers a page shows are decoded: the returns and X/Y
// layer (which also carries the scanner channel that selects one of four model contexts),
// the Z layer and the RGB layer. Every other layer (intensity, classes, flags, angles, user
// data, source ids, GPS times, NIR, extra bytes) is skipped by its size.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/error.hpp"
#include "point_clouds/laz_arithmetic.hpp"
#include "point_clouds/point_file_view.hpp"

namespace lq {

struct LazItem;

class LazLayeredPoints {
 public:
  // `items` begin with POINT14; RGB14 or RGBNIR14 and BYTE14 may follow (checked by the caller).
  LazLayeredPoints(PointFileView& view, const std::vector<LazItem>& items);
  ~LazLayeredPoints();

  // Reads the chunk head from `head` (placed just after the raw first record `raw`), seeds
  // the models and returns where the chunk's layers end. The layers must end by `limit`.
  Result<std::uint64_t> start_chunk(LazByteSource& head, std::uint64_t limit, const std::uint8_t* raw);
  // The next record of the chunk: X, Y, Z and (for formats with colour) RGB are decoded; the
  // other fields keep the values of the chunk's first record.
  void read(std::uint8_t* record);
  bool overrun() const;

 private:
  struct Context;
  struct ColorContext;
  void start_context(int c, const std::uint8_t* seed);
  void start_color_context(int c, const std::uint16_t* seed);

  std::vector<std::uint16_t> layer_counts_;  // layers per item
  int color_item_ = -1;                      // index of the RGB14 or RGBNIR14 item
  std::size_t color_at_ = 0;                 // record offset of its red value
  LazByteSource xy_src_, z_src_, rgb_src_;
  LazDecoder xy_, z_, rgb_;
  bool changed_z_ = false, changed_rgb_ = false;
  int current_ = 0, color_current_ = 0;
  std::unique_ptr<Context> contexts_[4];
  std::unique_ptr<ColorContext> colors_[4];
};

}  // namespace lq
