/*
 * Checks the LASzip record of a LAZ file and decodes its points in file order, a chunk at a time.
 * parse_laz_layout rejects layouts that cannot be decoded, and open relies on those checks when it
 * sets up either one reader per item or the layered decoder and looks for the chunk table. read
 * then fills records, calling next_chunk whenever the current chunk is used up. The position of
 * points_ links the steps: where one chunk's decoding stops is where the next chunk starts.
 */
#include "point_clouds/laz_reader.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace lq {

namespace {

// The item count ends at byte 34, where the item entries begin, each of three 16-bit values: type,
// size and version.
constexpr std::size_t kLayoutFixed = 34;
constexpr std::size_t kItemEntry = 6;
constexpr std::uint16_t kCompressorPointwise = 1;
constexpr std::uint16_t kCompressorChunked = 2;
constexpr std::uint16_t kCompressorLayered = 3;
// As a chunk size this value means that each chunk's point count is listed in the chunk table.
constexpr std::uint32_t kVariableChunks = 0xFFFFFFFFU;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint64_t le64(const std::uint8_t* p) { return std::uint64_t{le32(p)} | std::uint64_t{le32(p + 4)} << 32; }

const char* item_name(std::uint16_t type) {
  static const char* const kNames[] = {"BYTE",      "SHORT", "INT",          "LONG",    "FLOAT", "DOUBLE",   "POINT10",
                                       "GPSTIME11", "RGB12", "WAVEPACKET13", "POINT14", "RGB14", "RGBNIR14", "BYTE14"};
  // The names are ordered by item type number, so the type is the index once it is within range.
  return type < std::size(kNames) ? kNames[type] : "unknown";
}

ConvertError unsupported_item(const LazItem& item, bool layered) {
  return ConvertError::unsupported(
      "LAZ " + std::string(item_name(item.type)) + " item (type " + std::to_string(item.type) + ") version " +
      std::to_string(item.version) + (layered ? " in layered chunks" : " in point-wise chunks") +
      " is unsupported; only version 2 POINT10, GPSTIME11, RGB12 and BYTE items (point formats 0 to 3) and "
      "version 3 layered POINT14, RGB14, RGBNIR14 and BYTE14 items (point formats 6 to 8) are decoded");
}

// The expected size of an item of fixed size, or 0 for the byte runs.
std::uint16_t item_size(LazItemType type) {
  switch (type) {
    case LazItemType::Point10: return 20;
    case LazItemType::GpsTime11: return 8;
    case LazItemType::Rgb12: return 6;
    case LazItemType::Point14: return 30;
    case LazItemType::Rgb14: return 6;
    case LazItemType::RgbNir14: return 8;
    // The caller takes 0 to mean that any size the item states is accepted, except 0 itself.
    default: return 0;
  }
}

}  // namespace

// Every later stage trusts the layout returned here: known item types and versions, the core item
// first, and sizes that add up to the record length.
Result<LazLayout> parse_laz_layout(std::span<const std::uint8_t> payload, std::uint16_t record_length) {
  if (payload.size() < kLayoutFixed) {
    return ConvertError::invalid("LASzip record is " + std::to_string(payload.size()) + " bytes; at least " +
                                 std::to_string(kLayoutFixed) + " are needed");
  }
  const std::uint8_t* p = payload.data();
  LazLayout layout;
  layout.compressor = le16(p);
  const std::uint16_t coder = le16(p + 2);
  layout.chunk_size = le32(p + 12);
  const std::uint16_t item_count = le16(p + 32);
  // The size check above keeps this subtraction from wrapping. Two items need 34 + 2 * 6 = 46
  // bytes.
  if (payload.size() - kLayoutFixed < std::size_t{item_count} * kItemEntry) {
    return ConvertError::invalid("LASzip record lists " + std::to_string(item_count) + " items but holds only " +
                                 std::to_string(payload.size()) + " bytes");
  }
  if (coder != 0) {
    return ConvertError::invalid("LASzip record names coder " + std::to_string(coder) +
                                 "; only the arithmetic coder is defined");
  }
  if (layout.compressor == 0 || layout.compressor > kCompressorLayered) {
    return ConvertError::invalid("LASzip record names unknown compressor " + std::to_string(layout.compressor));
  }
  std::uint64_t bytes = 0;
  for (std::uint16_t k = 0; k < item_count; ++k) {
    const std::uint8_t* e = p + kLayoutFixed + kItemEntry * k;
    layout.items.push_back({le16(e), le16(e + 2), le16(e + 4)});
    bytes += layout.items.back().size;
  }
  if (layout.items.empty()) return ConvertError::invalid("LASzip record lists no items");
  // The item sizes are used as offsets into a record, so a sum other than the record length would
  // misplace fields or write past its end. Items of 20, 8 and 6 bytes need a record length of 34.
  if (bytes != record_length) {
    return ConvertError::invalid("LASzip items hold " + std::to_string(bytes) +
                                 " bytes per point but the point record length is " + std::to_string(record_length));
  }
  const bool layered = layout.compressor == kCompressorLayered;
  const LazItemType first = layered ? LazItemType::Point14 : LazItemType::Point10;
  bool color = false;
  for (std::size_t k = 0; k < layout.items.size(); ++k) {
    const LazItem& item = layout.items[k];
    const auto type = static_cast<LazItemType>(item.type);
    const bool known = layered ? (type == LazItemType::Point14 || type == LazItemType::Rgb14 ||
                                  type == LazItemType::RgbNir14 || type == LazItemType::Byte14)
                               : (type == LazItemType::Byte || type == LazItemType::Point10 ||
                                  type == LazItemType::GpsTime11 || type == LazItemType::Rgb12);
    if (!known || item.version != (layered ? 3 : 2)) return unsupported_item(item, layered);
    // Catches both faults at once: a first item of another type, and a core item repeated further
    // on.
    if ((k == 0) != (type == first)) {
      return ConvertError::invalid(std::string("LASzip items must begin with one ") +
                                   item_name(static_cast<std::uint16_t>(first)) + " item");
    }
    const std::uint16_t expected = item_size(type) != 0 ? item_size(type) : item.size;
    if (item.size != expected || item.size == 0) {
      return ConvertError::invalid("LASzip " + std::string(item_name(item.type)) + " item is " +
                                   std::to_string(item.size) + " bytes");
    }
    if (type == LazItemType::Rgb14 || type == LazItemType::RgbNir14) {
      // The layered decoder keeps a single colour offset, so a second colour item could not be
      // served.
      if (color) return ConvertError::invalid("LASzip record lists two colour items");
      color = true;
    }
  }
  // Compressor 1 may carry 0, since open does not use its chunk size.
  if (layered && layout.chunk_size == 0) return ConvertError::invalid("LASzip chunk size is 0");
  if (layout.compressor == kCompressorChunked && layout.chunk_size == 0) {
    return ConvertError::invalid("LASzip chunk size is 0");
  }
  return layout;
}

Result<std::unique_ptr<LazPointReader>> LazPointReader::open(PointFileView& view, const LazLayout& layout,
                                                             std::uint64_t point_offset, std::uint64_t count,
                                                             std::uint16_t record_length, std::uint64_t data_end) {
  std::unique_ptr<LazPointReader> r(new LazPointReader(view, record_length));
  r->count_ = count;
  // A stated end beyond the file is cut to the file's length.
  r->data_end_ = std::min(data_end, view.length());
  if (layout.compressor == kCompressorLayered) {
    r->layered_ = std::make_unique<LazLayeredPoints>(view, layout.items);
  } else {
    for (const LazItem& item : layout.items) {
      switch (static_cast<LazItemType>(item.type)) {
        case LazItemType::Point10: r->readers_.push_back(make_point10_v2_reader()); break;
        case LazItemType::GpsTime11: r->readers_.push_back(make_gpstime11_v2_reader()); break;
        case LazItemType::Rgb12: r->readers_.push_back(make_rgb12_v2_reader()); break;
        default: r->readers_.push_back(make_byte_v2_reader(item.size)); break;
      }
      r->sizes_.push_back(item.size);
    }
  }
  std::uint64_t chunks_start = point_offset;
  // The whole stream is treated as one chunk, so its length comes from the point count and not
  // from a listed size.
  if (layout.compressor == kCompressorPointwise) {
    // One stream of every point, with no chunk table.
    r->chunk_size_ = kVariableChunks;
    r->points_.seek(chunks_start, r->data_end_);
    return r;
  }
  r->variable_ = layout.chunk_size == kVariableChunks;
  r->chunk_size_ = layout.chunk_size;
  std::uint8_t word[8];
  Result<std::size_t> got = view.read_at(point_offset, word, 8);
  if (!got) return std::move(got).error();
  // A short read is not an error from the view, so the number of bytes is checked as well.
  if (*got < 8 || point_offset + 8 > r->data_end_) {
    return ConvertError::invalid("the LAZ chunk-table offset lies outside the file");
  }
  chunks_start = point_offset + 8;
  std::uint64_t table_at = le64(word);
  // A writer that could not seek back stores the offset in the last eight bytes instead.
  if (table_at == std::numeric_limits<std::uint64_t>::max() && view.length() >= 8) {
    got = view.read_at(view.length() - 8, word, 8);
    if (!got) return std::move(got).error();
    // An offset of 0 lies before chunks_start, so a short read here counts as having no table.
    table_at = *got == 8 ? le64(word) : 0;
  }
  std::uint8_t head[8] = {};
  // The comparison with the length comes before the subtraction, which would otherwise wrap.
  bool table = table_at >= chunks_start && table_at <= view.length() && view.length() - table_at >= 8;
  if (table) {
    got = view.read_at(table_at, head, 8);
    if (!got) return std::move(got).error();
    // The table's head is a zero word followed by the number of chunks; another first word means
    // this is not a table.
    table = *got == 8 && le32(head) == 0;
  }
  if (!table) {
    // Fixed-size chunks follow one another without the table; listed sizes need it.
    if (r->variable_) return ConvertError::invalid("the LAZ chunk table is missing or lies outside the file");
  } else {
    r->have_table_ = true;
    r->table_chunks_ = le32(head + 4);
    // Each listed chunk must hold at least one point, so there cannot be more chunks than points.
    if (r->table_chunks_ > count) {
      return ConvertError::invalid("the LAZ chunk table lists " + std::to_string(r->table_chunks_) + " chunks for " +
                                   std::to_string(count) + " points");
    }
    // The table follows the chunks, so point data must end where it begins.
    r->data_end_ = std::min(r->data_end_, table_at);
    r->table_.seek(table_at + 8, view.length());
    if (r->table_chunks_ > 0) r->table_dec_.start();
    // Context 0 is for point counts and context 1 for byte sizes, as next_chunk uses them.
    r->table_ic_.emplace(32, 2);
    r->table_ic_->reset();
  }
  r->chunk_start_ = chunks_start;
  r->points_.seek(chunks_start, r->data_end_);
  return r;
}

// Opens the chunk at the current position of points_. It returns false when no chunk is left,
// which is not an error, and fails when the table and the data disagree.
Result<bool> LazPointReader::next_chunk() {
  std::uint64_t start = points_.position();
  std::uint64_t limit = data_end_;
  std::uint64_t points = chunk_size_;
  if (have_table_) {
    if (chunk_index_ == table_chunks_) return false;
    // Compares the end reached by decoding with the end the table gave. The first chunk has no
    // predecessor to check.
    if (in_chunk_ && start != chunk_start_) {
      return ConvertError::invalid("LAZ chunk " + std::to_string(chunk_index_) +
                                   " does not end where the chunk table says");
    }
    // Each entry is predicted from the one before, with the count coded ahead of the size, so
    // every entry must be decoded once and in this order.
    if (variable_) last_table_count_ = table_ic_->decode(table_dec_, last_table_count_, 0);
    last_table_bytes_ = table_ic_->decode(table_dec_, last_table_bytes_, 1);
    if (table_.overrun()) return ConvertError::invalid("the LAZ chunk table ends early");
    if (variable_) points = static_cast<std::uint32_t>(last_table_count_);
    const auto bytes = static_cast<std::uint32_t>(last_table_bytes_);
    // A chunk needs room for at least its raw first record.
    if (points == 0 || bytes < record_length_) {
      return ConvertError::invalid("the LAZ chunk table gives chunk " + std::to_string(chunk_index_ + 1) + " " +
                                   std::to_string(points) + " points in " + std::to_string(bytes) + " bytes");
    }
    limit = std::min(limit, start + bytes);
    // With a first chunk at 108 and a listed size of 500, the next one must begin at 608.
    chunk_start_ = start + bytes;  // where the next chunk must begin
  } else if (start >= data_end_) {
    return false;
  }
  ++chunk_index_;
  in_chunk_ = true;
  // The position stays the same; only the limit narrows, so that reading past this chunk shows up
  // as an overrun.
  points_.seek(start, limit);
  chunk_limit_ = limit;
  // The last chunk may be partly filled: with 120000 points in chunks of 50000, the third gets
  // min(50000, 20000) = 20000.
  chunk_left_ = std::min<std::uint64_t>(points, count_ - decoded_);
  return true;
}

// Decodes up to n records into out, which must hold n * record_length_ bytes, and returns how many
// were written; fewer than n means the points or chunks ran out. The state persists between calls,
// so a call may stop in the middle of a chunk and the next one carries on there.
Result<std::size_t> LazPointReader::read(std::uint8_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n && decoded_ < count_) {
    std::uint8_t* record = out + done * record_length_;
    if (chunk_left_ == 0) {
      Result<bool> more = next_chunk();
      if (!more) return std::move(more).error();
      if (!*more) break;
      // The chunk's first record is stored raw and seeds every model.
      points_.bytes(record, record_length_);
      if (layered_) {
        Result<std::uint64_t> end = layered_->start_chunk(points_, chunk_limit_, record);
        if (!end) return std::move(end).error();
        // The layers are read through other sources, so points_ is moved past them by hand;
        // next_chunk expects it at the chunk's end.
        points_.seek(*end, chunk_limit_);
      } else {
        std::size_t at = 0;
        for (std::size_t i = 0; i < readers_.size(); ++i) {
          readers_[i]->start(record + at);
          at += sizes_[i];
        }
        // The coded stream follows the raw record, so the decoder starts only after that record
        // has been taken from points_.
        dec_.start();
      }
    } else if (layered_) {
      layered_->read(record);
    } else {
      // The items share one coded stream, so they must be decoded in layout order. Sizes 20, 8 and
      // 6 place them at offsets 0, 20 and 28.
      std::size_t at = 0;
      for (std::size_t i = 0; i < readers_.size(); ++i) {
        readers_[i]->read(dec_, record + at);
        at += sizes_[i];
      }
    }
    // Tested after each record and before it is counted, so a record built from missing bytes is
    // never reported as decoded.
    if (points_.overrun() || (layered_ && layered_->overrun())) {
      if (!points_.read_error().empty()) return ConvertError::io(points_.read_error());
      return ConvertError::invalid("the compressed data of LAZ chunk " + std::to_string(chunk_index_) + " ends early");
    }
    // The raw first record counts as one of the chunk's points too.
    --chunk_left_;
    ++decoded_;
    ++done;
  }
  return done;
}

}  // namespace lq
