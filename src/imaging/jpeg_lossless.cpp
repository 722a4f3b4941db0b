// Single-component lossless JPEG: the marker walk (tables, restart interval, frame, scan)
// and the predictive decoding of the first scan. Each sample is a prediction from its
// decoded neighbours plus a Huffman-coded difference; the first row of the image and of
// each restart interval is predicted from the left only, and the first sample of every
// other row from the one above.
#include "imaging/jpeg_lossless.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/byte_cursor.hpp"
#include "core/error.hpp"
#include "imaging/raster_luma.hpp"

namespace lq::raster {
namespace {

ConvertError ljpeg_error(const std::string& text) { return ConvertError::invalid("JPEG error: " + text); }

// A canonical Huffman table of difference categories, decoded a bit at a time against the
// largest code of each length.
struct LjpegHuffman {
  bool defined = false;
  std::array<std::uint8_t, 256> values{};
  std::array<std::int32_t, 17> max_code{};      // -1 where no code has that length
  std::array<std::int32_t, 17> value_offset{};  // index of a length's first value minus its first code
};

// Reads one table of a DHT segment; refuses a count list that asks for more codes of some
// length than remain (the all-ones code of each length stays unused, as encoders leave it).
Status read_ljpeg_table(ByteCursor& cur, std::array<LjpegHuffman, 4>& tables) {
  const std::uint8_t id = cur.u8();
  const auto counts = cur.bytes(16);
  if (!cur.ok()) return ljpeg_error("Huffman table segment is truncated");
  if ((id >> 4) != 0 || (id & 0x0F) > 3) {
    return ljpeg_error("Huffman table class " + std::to_string(id >> 4) + " index " + std::to_string(id & 0x0F) +
                       " is not a lossless difference table");
  }
  LjpegHuffman t;
  unsigned total = 0;
  std::int32_t code = 0;
  for (unsigned len = 1; len <= 16; ++len) {
    const unsigned n = counts[len - 1];
    t.value_offset[len] = static_cast<std::int32_t>(total) - code;
    total += n;
    code += static_cast<std::int32_t>(n);
    t.max_code[len] = n == 0 ? -1 : code - 1;
    if (code >= (std::int32_t{1} << len)) return ljpeg_error("Huffman table holds more codes than its lengths allow");
    code <<= 1;
  }
  if (total > 256) return ljpeg_error("Huffman table holds more codes than its lengths allow");
  const auto values = cur.bytes(total);
  if (!cur.ok()) return ljpeg_error("Huffman table segment is truncated");
  for (unsigned i = 0; i < total; ++i) t.values[i] = values[i];
  t.defined = true;
  tables[id & 0x0F] = t;
  return {};
}

// The entropy-coded bytes of a scan, bits taken most significant first. A stuffed FF 00 is
// one FF byte; any other marker ends the bits available until a restart is taken.
class LjpegBits {
 public:
  explicit LjpegBits(std::span<const std::uint8_t> data) : data_(data) {}

  bool take(unsigned k, std::uint32_t& v) {
    if (n_ < k) fill();
    if (n_ < k) return false;
    v = k == 0 ? 0 : static_cast<std::uint32_t>(acc_ >> (64 - k));
    acc_ = k == 64 ? 0 : acc_ << k;
    n_ -= k;
    return true;
  }

  // The next difference category: nothing when the bits run out or no code of at most 16
  // bits matches.
  Result<unsigned> category(const LjpegHuffman& t) {
    fill();
    std::int32_t code = 0;
    for (unsigned len = 1; len <= 16; ++len) {
      if (len > n_) return ljpeg_error("lossless scan ends before its last sample");
      code = (code << 1) | static_cast<std::int32_t>((acc_ >> (64 - len)) & 1u);
      if (code <= t.max_code[len]) {
        acc_ <<= len;
        n_ -= len;
        return static_cast<unsigned>(t.values[static_cast<std::size_t>(t.value_offset[len] + code)]);
      }
    }
    return ljpeg_error("lossless scan holds a Huffman code longer than 16 bits");
  }

  // Drops the padding bits of the interval that ended and steps over the restart marker
  // that must follow (fill bytes before it allowed).
  Status restart(unsigned expected) {
    acc_ = 0;
    n_ = 0;
    while (pos_ + 1 < data_.size() && data_[pos_] == 0xFF && data_[pos_ + 1] == 0xFF) ++pos_;
    if (pos_ + 1 >= data_.size() || data_[pos_] != 0xFF || data_[pos_ + 1] != 0xD0 + (expected & 7u)) {
      return ljpeg_error("lossless scan lacks restart marker " + std::to_string(expected & 7u));
    }
    pos_ += 2;
    return {};
  }

 private:
  void fill() {
    while (n_ <= 56 && pos_ < data_.size()) {
      const std::uint8_t b = data_[pos_];
      if (b == 0xFF) {
        if (pos_ + 1 >= data_.size() || data_[pos_ + 1] != 0x00) return;
        pos_ += 2;
      } else {
        ++pos_;
      }
      acc_ |= static_cast<std::uint64_t>(b) << (56 - n_);
      n_ += 8;
    }
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::uint64_t acc_ = 0;  // left-aligned: the next bit is the top one
  unsigned n_ = 0;
};

struct LjpegFrame {
  unsigned precision = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint8_t component = 0;
};

Result<LjpegFrame> read_ljpeg_frame(ByteCursor& seg) {
  LjpegFrame f;
  f.precision = seg.u8();
  f.height = seg.u16();
  f.width = seg.u16();
  const unsigned components = seg.u8();
  f.component = seg.u8();
  seg.skip(2);
  if (!seg.ok()) return ljpeg_error("lossless frame header is truncated");
  if (components != 1 || f.precision < 2 || f.precision > 16) {
    return ljpeg_error("lossless frame of " + std::to_string(components) + " components at " +
                       std::to_string(f.precision) + "-bit precision is not supported");
  }
  if (f.height == 0) return ljpeg_error("lossless frame declares its height in a later marker, which is not supported");
  return f;
}

int ljpeg_predict(unsigned predictor, int ra, int rb, int rc) {
  switch (predictor) {
    case 1: return ra;
    case 2: return rb;
    case 3: return rc;
    case 4: return ra + rb - rc;
    case 5: return ra + ((rb - rc) >> 1);
    case 6: return rb + ((ra - rc) >> 1);
    default: return (ra + rb) >> 1;
  }
}

struct LjpegScan {
  unsigned predictor = 1;
  unsigned point_transform = 0;
  unsigned table = 0;
};

Status decode_ljpeg_scan(std::span<const std::uint8_t> entropy, const LjpegFrame& f, const LjpegScan& s,
                         const LjpegHuffman& table, std::uint64_t restart_interval, std::vector<std::uint16_t>& out) {
  const std::uint64_t w = f.width;
  std::uint64_t rows_per_interval = 0;
  if (restart_interval != 0) {
    if (restart_interval % w != 0) {
      return ljpeg_error("lossless restart interval of " + std::to_string(restart_interval) +
                         " samples does not cover whole rows");
    }
    rows_per_interval = restart_interval / w;
  }
  LjpegBits bits(entropy);
  const int initial = 1 << (f.precision - s.point_transform - 1);
  unsigned restarts = 0;
  for (std::uint64_t y = 0; y < f.height; ++y) {
    std::uint16_t* row = out.data() + y * w;
    bool first_row = y == 0;
    if (rows_per_interval != 0 && y != 0 && y % rows_per_interval == 0) {
      LQ_TRY(bits.restart(restarts++));
      first_row = true;
    }
    const std::uint16_t* up = first_row ? nullptr : row - w;
    for (std::uint64_t x = 0; x < w; ++x) {
      int pred;
      if (first_row) {
        pred = x == 0 ? initial : row[x - 1];
      } else if (x == 0) {
        pred = up[0];
      } else {
        pred = ljpeg_predict(s.predictor, row[x - 1], up[x], up[x - 1]);
      }
      LQ_ASSIGN_OR_RETURN(const unsigned cat, bits.category(table));
      int diff = 0;
      if (cat == 16) {
        diff = 32768;
      } else if (cat > 16) {
        return ljpeg_error("lossless scan holds difference category " + std::to_string(cat));
      } else if (cat != 0) {
        std::uint32_t v = 0;
        if (!bits.take(cat, v)) return ljpeg_error("lossless scan ends before its last sample");
        diff = v < (1u << (cat - 1)) ? static_cast<int>(v) - (1 << cat) + 1 : static_cast<int>(v);
      }
      row[x] = static_cast<std::uint16_t>((pred + diff) & 0xFFFF);
    }
  }
  return {};
}

}  // namespace

Result<LosslessJpegImage> decode_lossless_jpeg(std::span<const std::uint8_t> bytes) {
  ByteCursor cur(bytes, Endian::Big);
  if (cur.u16() != 0xFFD8) return ljpeg_error("lossless stream does not begin with a start-of-image marker");
  std::array<LjpegHuffman, 4> tables{};
  std::uint64_t restart_interval = 0;
  std::optional<LjpegFrame> frame;
  while (true) {
    if (cur.u8() != 0xFF || !cur.ok()) return ljpeg_error("lossless stream ends or breaks before its scan");
    std::uint8_t marker = cur.u8();
    while (cur.ok() && marker == 0xFF) marker = cur.u8();
    if (!cur.ok() || marker == 0xD9) return ljpeg_error("lossless stream ends or breaks before its scan");
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    const std::uint16_t length = cur.u16();
    if (!cur.ok() || length < 2) return ljpeg_error("lossless stream has a truncated marker segment");
    const auto body = cur.bytes(length - 2u);
    if (!cur.ok()) return ljpeg_error("lossless stream has a truncated marker segment");
    ByteCursor seg(body, Endian::Big);
    if (marker == 0xC4) {
      while (!seg.at_end()) LQ_TRY(read_ljpeg_table(seg, tables));
    } else if (marker == 0xDD) {
      restart_interval = seg.u16();
      if (!seg.ok()) return ljpeg_error("lossless stream has a truncated restart interval");
    } else if (marker == 0xC3) {
      if (frame) return ljpeg_error("lossless stream holds a second frame header");
      LQ_ASSIGN_OR_RETURN(LjpegFrame f, read_ljpeg_frame(seg));
      frame = f;
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC8 && marker != 0xCC) {
      return ljpeg_error("lossless stream holds a frame of another process");
    } else if (marker == 0xDA) {
      if (!frame) return ljpeg_error("lossless scan comes before its frame header");
      const unsigned count = seg.u8();
      const std::uint8_t component = seg.u8();
      const std::uint8_t table_ids = seg.u8();
      LjpegScan s;
      s.predictor = seg.u8();
      seg.skip(1);
      s.point_transform = seg.u8() & 0x0Fu;
      s.table = table_ids >> 4;
      if (!seg.ok()) return ljpeg_error("lossless scan header is truncated");
      if (count != 1 || component != frame->component)
        return ljpeg_error("lossless scan does not code the frame's one component");
      if (s.predictor < 1 || s.predictor > 7)
        return ljpeg_error("lossless scan predictor " + std::to_string(s.predictor) + " is not 1 to 7");
      if (s.point_transform >= frame->precision) {
        return ljpeg_error("lossless point transform " + std::to_string(s.point_transform) +
                           " is not below the precision");
      }
      if (s.table > 3 || !tables[s.table].defined) return ljpeg_error("lossless scan uses an undefined Huffman table");
      LQ_ASSIGN_OR_RETURN(const std::uint64_t pixels, check_raster_dimensions(frame->width, frame->height));
      // Every sample takes at least one bit, so a scan shorter than that cannot hold the image;
      // refusing it here keeps a small input from claiming a large buffer.
      const auto entropy = cur.rest();
      if (entropy.size() < pixels / 8) return ljpeg_error("lossless scan ends before its last sample");
      LosslessJpegImage image;
      image.width = frame->width;
      image.height = frame->height;
      image.precision = frame->precision;
      image.samples.assign(pixels, 0);
      LQ_TRY(decode_ljpeg_scan(entropy, *frame, s, tables[s.table], restart_interval, image.samples));
      const unsigned top = (1u << frame->precision) - 1u;
      for (auto& v : image.samples)
        v = static_cast<std::uint16_t>(std::min<unsigned>(top, static_cast<unsigned>(v) << s.point_transform));
      return image;
    }
  }
}

}  // namespace lq::raster
