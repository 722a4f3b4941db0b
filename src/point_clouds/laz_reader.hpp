// LAZ point data: the LASzip set-up record (compressor, chunk size, item list), the chunk
// table at the end of the point data, and front-to-back decoding of point records in
// chunks. Each chunk starts with one raw record; the records after it are arithmetic coded
// with the item models. Only what the models decode is accepted: point-wise chunked data
// of version 2 items (core point, GPS time, RGB, extra bytes), the layout of formats 0 to 3,
// and layered chunks of version 3 items, the layout of formats 6 to 8; any other layout is
// refused as unsupported before a point is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "point_clouds/laz_arithmetic.hpp"
#include "point_clouds/laz_items.hpp"
#include "point_clouds/laz_layered.hpp"
#include "point_clouds/point_file_view.hpp"

namespace lq {

struct LazItem {
  std::uint16_t type = 0, size = 0, version = 0;
};

struct LazLayout {
  std::uint16_t compressor = 0;
  std::uint32_t chunk_size = 0;  // 0xFFFFFFFF: chunk sizes are listed in the chunk table
  std::vector<LazItem> items;
};

// Parses the payload of the LASzip record. Structural faults are InvalidInput with the
// reader's text alone (the caller adds its prefix); layouts the models cannot decode are
// Unsupported with a complete message.
Result<LazLayout> parse_laz_layout(std::span<const std::uint8_t> payload, std::uint16_t record_length);

class LazPointReader {
 public:
  // `data_end` is where the point data may end at the latest (the file length, or the
  // start of the EVLRs after it). Faults are InvalidInput texts without prefix.
  static Result<std::unique_ptr<LazPointReader>> open(PointFileView& view, const LazLayout& layout,
                                                      std::uint64_t point_offset, std::uint64_t count,
                                                      std::uint16_t record_length, std::uint64_t data_end);

  // Decodes up to `n` records of `record_length` bytes into `out`; fewer only at the end of
  // the data, 0 when no chunk follows. Faults are texts without prefix.
  Result<std::size_t> read(std::uint8_t* out, std::size_t n);

 private:
  LazPointReader(PointFileView& view, std::uint16_t record_length)
      : points_(view), table_(view), dec_(points_), table_dec_(table_), record_length_(record_length) {}
  Result<bool> next_chunk();

  LazByteSource points_, table_;
  LazDecoder dec_, table_dec_;
  std::optional<LazIntegerDecoder> table_ic_;
  std::vector<std::unique_ptr<LazItemReader>> readers_;
  std::unique_ptr<LazLayeredPoints> layered_;
  std::vector<std::uint16_t> sizes_;
  std::uint16_t record_length_;
  std::uint64_t count_ = 0, decoded_ = 0;
  std::uint64_t data_end_ = 0;
  bool variable_ = false;
  std::uint32_t chunk_size_ = 0;
  // The chunk table: chunks listed, chunks taken, and the last listed point count and size.
  std::uint64_t table_chunks_ = 0, chunk_index_ = 0;
  bool have_table_ = false;
  std::int32_t last_table_count_ = 0, last_table_bytes_ = 0;
  std::uint64_t chunk_start_ = 0;  // where the current chunk began
  std::uint64_t chunk_limit_ = 0;  // where its bytes end at the latest
  std::uint64_t chunk_left_ = 0;   // records left in the current chunk
  bool in_chunk_ = false;
};

}  // namespace lq
