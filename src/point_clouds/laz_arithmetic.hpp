// The entropy decoder of LAZ point data: a 32-bit range decoder with adaptive bit and
// symbol models, and the integer decompressor that codes a value as a corrector to a
// prediction (the number of significant bits, then the bits). The decoder reads its bytes
// from a bounded byte source; a read past the end of the source yields zeros and marks the
// source overrun, which the point reader turns into an error after the point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "point_clouds/point_file_view.hpp"

namespace lq {

// Bytes of the view from a start offset up to a limit, read through a 64 KiB buffer.
class LazByteSource {
 public:
  explicit LazByteSource(PointFileView& view) : view_(&view) {}

  // Positions the source at `offset`; bytes at or after `limit` are not read.
  void seek(std::uint64_t offset, std::uint64_t limit);
  std::uint64_t position() const { return offset_ + static_cast<std::uint64_t>(next_ - buffer_.data()); }

  std::uint8_t byte() {
    if (next_ == end_ && !refill()) return 0;
    return *next_++;
  }
  // Exactly `size` bytes into `out`; false (with `overrun()` set) when they are not all there.
  bool bytes(std::uint8_t* out, std::size_t size);

  // A read reached past the limit or the view failed.
  bool overrun() const { return overrun_; }
  // The text of a failing read of the view, or empty.
  const std::string& read_error() const { return read_error_; }

 private:
  bool refill();

  PointFileView* view_;
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::uint64_t offset_ = 0;  // file offset of buffer_[0]
  std::uint64_t limit_ = 0;
  bool overrun_ = false;
  std::string read_error_;
};

class LazBitModel {
 public:
  LazBitModel() { reset(); }
  void reset();

 private:
  friend class LazDecoder;
  void update();
  std::uint32_t bit_0_count_ = 0, bit_count_ = 0, bit_0_prob_ = 0, bits_until_update_ = 0, update_cycle_ = 0;
};

class LazSymbolModel {
 public:
  explicit LazSymbolModel(std::uint32_t symbols);
  // Back to the uniform start state. The work is done on the model's next use, so that a
  // chunk costs only the models it touches, however many chunks a file has.
  void reset() { stale_ = true; }
  std::uint32_t symbols() const { return symbols_; }

 private:
  friend class LazDecoder;
  void rebuild();
  void update();

  std::uint32_t symbols_;
  std::uint32_t last_symbol_;
  std::uint32_t table_size_ = 0, table_shift_ = 0;
  std::uint32_t total_count_ = 0, update_cycle_ = 0, symbols_until_update_ = 0;
  bool stale_ = true;
  std::vector<std::uint32_t> distribution_, symbol_count_, decoder_table_;
};

class LazDecoder {
 public:
  explicit LazDecoder(LazByteSource& source) : source_(&source) {}

  // Reads the four bytes that open a coded stream.
  void start();
  std::uint32_t decode_bit(LazBitModel& m);
  std::uint32_t decode_symbol(LazSymbolModel& m);
  std::uint32_t read_bits(std::uint32_t bits);  // 1 to 32 raw bits
  std::uint32_t read_int() { return read_bits(32); }

 private:
  void renormalize() {
    do {
      value_ = value_ << 8 | source_->byte();
    } while ((length_ <<= 8) < kMinLength);
  }
  static constexpr std::uint32_t kMinLength = 0x01000000U;

  LazByteSource* source_;
  std::uint32_t value_ = 0, length_ = 0;
};

// Integers of `bits` bits (32: the full range, wrapping) coded as correctors to a
// prediction, with `contexts` independent sets of models.
class LazIntegerDecoder {
 public:
  LazIntegerDecoder(std::uint32_t bits, std::uint32_t contexts, std::uint32_t bits_high = 8);
  void reset();
  std::int32_t decode(LazDecoder& dec, std::int32_t prediction, std::uint32_t context = 0);
  // The number of significant corrector bits of the last value decoded.
  std::uint32_t k() const { return k_; }

 private:
  std::uint32_t corr_bits_, bits_high_, corr_range_;
  std::int32_t corr_min_;
  std::uint32_t k_ = 0;
  std::vector<LazSymbolModel> bits_models_;
  LazBitModel corrector0_;
  std::vector<LazSymbolModel> correctors_;  // index k - 1 for k = 1 .. corr_bits
};

}  // namespace lq
