/*
 * Decodes the items that make up a LAZ point, each from what its reader remembers of earlier
 * points. start() takes a first item in plain form, resets the models and stores the state; each
 * later read() updates that state and writes the next item out. Readers draw on the LazDecoder
 * passed to them, so the order of decodes inside read() is part of the format and can't be
 * changed. LazMedian5 and LazRgbModels supply predictions, and the functions at the end hand out
 * the readers, whose classes are local to this source.
 */
#include "point_clouds/laz_items.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace lq {

namespace {

// Fields are put together byte by byte, low byte first, so the result depends on neither the
// host's byte order nor alignment.
std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// A byte sum wrapped into 0..255 (the models code byte differences modulo 256).
std::uint8_t fold8(std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
// Limits a prediction to the range of a byte, where fold8 wraps a result; the two are not
// interchangeable.
std::int32_t clamp8(std::int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Which of the 16 coordinate and intensity contexts a return uses, by number of returns
// (row) and return number (column), and how far the return lies from the last one (the
// height context).
constexpr std::uint8_t kReturnMap[8][8] = {{15, 14, 13, 12, 11, 10, 9, 8},  {14, 0, 1, 3, 6, 10, 10, 9},
                                           {13, 1, 2, 4, 7, 11, 11, 10},    {12, 3, 4, 5, 8, 12, 12, 11},
                                           {11, 6, 7, 8, 9, 13, 13, 12},    {10, 10, 11, 12, 13, 14, 14, 13},
                                           {9, 10, 11, 12, 13, 14, 15, 14}, {8, 9, 10, 11, 12, 13, 14, 15}};
// Each entry is the distance between row and column: return 1 of 3 gives 2.
constexpr std::uint8_t kReturnLevel[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 1, 2, 3, 4, 5, 6}, {2, 1, 0, 1, 2, 3, 4, 5}, {3, 2, 1, 0, 1, 2, 3, 4},
    {4, 3, 2, 1, 0, 1, 2, 3}, {5, 4, 3, 2, 1, 0, 1, 2}, {6, 5, 4, 3, 2, 1, 0, 1}, {7, 6, 5, 4, 3, 2, 1, 0}};

// Models made on first use of their context, one per previous byte value.
class ByteContextModels {
 public:
  // A new model starts out stale, just as after reset(), so creating it late doesn't change what
  // is decoded. made_ lists each context once and spares reset() a walk over all 256.
  LazSymbolModel& at(std::uint8_t context) {
    std::optional<LazSymbolModel>& m = models_[context];
    if (!m) {
      m.emplace(256);
      made_.push_back(context);
    }
    return *m;
  }
  void reset() {
    for (std::uint8_t c : made_) models_[c]->reset();
  }

 private:
  std::array<std::optional<LazSymbolModel>, 256> models_;
  std::vector<std::uint8_t> made_;
};

// Point fields: X, Y, Z (int32) at 0, 4, 8; intensity at 12; the return byte at 14 (return
// number in bits 0-2, number of returns in bits 3-5, scan direction in bit 6); class at 15;
// scan angle at 16; user data at 17; point source id at 18.
class Point10Reader final : public LazItemReader {
 public:
  Point10Reader()
      : changed_(64),
        scan_angle_{LazSymbolModel(256), LazSymbolModel(256)},
        intensity_(16, 4),
        source_id_(16, 1),
        dx_(32, 2),
        dy_(32, 22),
        dz_(32, 20) {}

  void start(const std::uint8_t* item) override {
    for (int i = 0; i < 16; ++i) {
      median_x_[i].reset();
      median_y_[i].reset();
      last_intensity_[i] = 0;
      // i / 2 covers the eight heights, each of them twice.
      last_height_[i / 2] = 0;
    }
    changed_.reset();
    intensity_.reset();
    scan_angle_[0].reset();
    scan_angle_[1].reset();
    source_id_.reset();
    flags_.reset();
    classes_.reset();
    user_data_.reset();
    dx_.reset();
    dy_.reset();
    dz_.reset();
    std::memcpy(last_, item, 20);
    // The first point's intensity is not used as a prediction: read() sets this field from
    // last_intensity_, which starts at 0. Likewise Z is predicted from last_height_ and not from
    // the first point.
    put16(last_ + 12, 0);
  }

  void read(LazDecoder& dec, std::uint8_t* item) override {
    // Each bit of `changed` says that a field was coded; a field whose bit is clear keeps its last
    // value. The return byte has to come first, since it picks the contexts of intensity, scan
    // angle and coordinates.
    const std::uint32_t changed = dec.decode_symbol(changed_);
    if (changed & 32) last_[14] = static_cast<std::uint8_t>(dec.decode_symbol(flags_.at(last_[14])));
    const unsigned r = last_[14] & 7, n = (last_[14] >> 3) & 7;
    const unsigned m = kReturnMap[n][r], l = kReturnLevel[n][r];
    if (changed & 16) {
      // Contexts 0, 1 and 2 have their own models and the others share the fourth. The prediction
      // still comes from the full context m.
      const auto v = static_cast<std::uint16_t>(intensity_.decode(dec, last_intensity_[m], m < 3 ? m : 3));
      put16(last_ + 12, v);
      last_intensity_[m] = v;
    } else {
      // An unchanged intensity is the last one of this context, which may differ from that of the
      // previous point.
      put16(last_ + 12, last_intensity_[m]);
    }
    if (changed & 8) last_[15] = static_cast<std::uint8_t>(dec.decode_symbol(classes_.at(last_[15])));
    if (changed & 4) {
      const std::uint32_t v = dec.decode_symbol(scan_angle_[(last_[14] >> 6) & 1]);
      // The difference wraps, so a symbol of 255 lowers the angle byte by 1.
      last_[16] = fold8(static_cast<std::int32_t>(v + last_[16]));
    }
    if (changed & 2) last_[17] = static_cast<std::uint8_t>(dec.decode_symbol(user_data_.at(last_[17])));
    if (changed & 1) put16(last_ + 18, static_cast<std::uint32_t>(source_id_.decode(dec, get16(last_ + 18))));

    const std::uint32_t single = n == 1 ? 1 : 0;
    // X and Y are coded as steps from the previous point, with recent steps of the same return
    // context as the prediction. Adding them unsigned lets the coordinates wrap without undefined
    // behaviour.
    std::int32_t diff = dx_.decode(dec, median_x_[m].get(), single);
    put32(last_, get32(last_) + static_cast<std::uint32_t>(diff));
    median_x_[m].add(diff);

    std::uint32_t k_bits = dx_.k();
    // The size of the X corrector picks the model for Y: 7 bits round down to 6, plus 1 for a
    // single return, giving context 7. The cap of 20 keeps the index within the 22 contexts of
    // dy_.
    diff = dy_.decode(dec, median_y_[m].get(), single + (k_bits < 20 ? k_bits & ~1U : 20));
    put32(last_ + 4, get32(last_ + 4) + static_cast<std::uint32_t>(diff));
    median_y_[m].add(diff);

    // Z uses the mean size of both correctors, so k() must be read after the Y decode and before
    // either decoder runs again. 9 and 6 bits give 7, rounded down to 6; the cap of 18 fits the 20
    // contexts of dz_.
    k_bits = (dx_.k() + dy_.k()) / 2;
    // Z is coded as a full value against the last height at the same return level, not as a step
    // from the previous point.
    const std::int32_t z = dz_.decode(dec, last_height_[l], single + (k_bits < 18 ? k_bits & ~1U : 18));
    put32(last_ + 8, static_cast<std::uint32_t>(z));
    last_height_[l] = z;
    std::memcpy(item, last_, 20);
  }

 private:
  std::uint8_t last_[20] = {};
  std::uint16_t last_intensity_[16] = {};
  std::int32_t last_height_[8] = {};
  LazMedian5 median_x_[16], median_y_[16];
  LazSymbolModel changed_;
  LazSymbolModel scan_angle_[2];
  ByteContextModels flags_, classes_, user_data_;
  LazIntegerDecoder intensity_, source_id_, dx_, dy_, dz_;
};

// GPS time as a float64 bit pattern. Up to four sequences of times are tracked; each codes
// the next time as a multiple of its last difference, a new 32-bit difference, or a jump to
// a new full value.
class GpsTime11Reader final : public LazItemReader {
 public:
  static constexpr std::uint32_t kMulti = 500;
  static constexpr std::int32_t kMultiMinus = -10;
  // The values are 511 for kUnchanged, 512 for kCodeFull and 516 for kTotal, which leaves 513 to
  // 515 for switching sequence.
  static constexpr std::uint32_t kUnchanged = kMulti - kMultiMinus + 1;
  static constexpr std::uint32_t kCodeFull = kMulti - kMultiMinus + 2;
  static constexpr std::uint32_t kTotal = kMulti - kMultiMinus + 6;

  GpsTime11Reader() : multi_(kTotal), zero_diff_(6), gps_(32, 9) {}

  void start(const std::uint8_t* item) override {
    last_ = next_ = 0;
    diff_ = {};
    extreme_ = {};
    multi_.reset();
    zero_diff_.reset();
    gps_.reset();
    std::uint64_t first = 0;
    for (int k = 0; k < 8; ++k) first |= std::uint64_t{item[k]} << (8 * k);
    // The first time opens sequence 0; the others start at time 0 with no difference.
    times_ = {first, 0, 0, 0};
  }

  void read(LazDecoder& dec, std::uint8_t* item) override {
    // A switch of sequence is followed by the coded time of that sequence; a corrupt stream
    // could switch forever, so the switches are bounded.
    for (int round = 0; round < 8; ++round) {
      if (!step(dec)) break;
    }
    for (int k = 0; k < 8; ++k) item[k] = static_cast<std::uint8_t>(times_[last_] >> (8 * k));
  }

 private:
  // Multiplies modulo 2^32, so a large multiple wraps instead of overflowing a signed type.
  static std::uint32_t times32(std::int64_t a, std::int32_t b) {
    return static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b);
  }
  void full_value(LazDecoder& dec) {
    // Slots are filled in turn, so a fifth sequence overwrites an older one. The high half is
    // predicted from the current sequence, which is why last_ moves only after both halves are
    // read.
    next_ = (next_ + 1) & 3;
    const auto high = static_cast<std::uint32_t>(gps_.decode(dec, static_cast<std::int32_t>(times_[last_] >> 32), 8));
    times_[next_] = std::uint64_t{high} << 32 | dec.read_int();
    last_ = next_;
    // A zero difference sends the next step() for this sequence to the zero_diff_ codes.
    diff_[last_] = 0;
    extreme_[last_] = 0;
  }
  // Widening with the sign first lets a negative difference lower the 64-bit time.
  void add(std::int32_t d) { times_[last_] += static_cast<std::uint64_t>(static_cast<std::int64_t>(d)); }
  void extreme(std::int32_t d) {
    // The stored difference is replaced only at the fourth extreme code, so a few outliers don't
    // spoil the prediction. Ordinary multiples leave the count alone, while a code of 1 clears it.
    if (++extreme_[last_] > 3) {
      diff_[last_] = d;
      extreme_[last_] = 0;
    }
  }

  // Decodes one code; true when it switched sequence and the time follows.
  bool step(LazDecoder& dec) {
    // Without a difference there is nothing to multiply, so a smaller code set applies: 0 repeats
    // the time, 1 brings a new difference, 2 a full value, and 3 to 5 move on by one to three
    // sequences.
    if (diff_[last_] == 0) {
      const std::uint32_t multi = dec.decode_symbol(zero_diff_);
      if (multi == 1) {
        diff_[last_] = gps_.decode(dec, 0, 0);
        add(diff_[last_]);
        extreme_[last_] = 0;
      } else if (multi == 2) {
        full_value(dec);
      } else if (multi > 2) {
        last_ = (last_ + multi - 2) & 3;
        return true;
      }
      return false;
    }
    std::uint32_t multi = dec.decode_symbol(multi_);
    const std::int32_t last_diff = diff_[last_];
    if (multi == 1) {
      // The time advances by the decoded difference, but diff_ keeps the old one as the base of
      // later multiples.
      add(gps_.decode(dec, last_diff, 1));
      extreme_[last_] = 0;
    } else if (multi < kUnchanged) {
      std::int32_t d;
      if (multi == 0) {
        d = gps_.decode(dec, 0, 7);
        extreme(d);
      } else if (multi < kMulti) {
        // With a last difference of 1000, code 3 predicts 3000, and the decoder corrects that.
        // Small and large multiples have separate models.
        d = gps_.decode(dec, static_cast<std::int32_t>(times32(multi, last_diff)), multi < 10 ? 2 : 3);
      } else if (multi == kMulti) {
        d = gps_.decode(dec, static_cast<std::int32_t>(times32(kMulti, last_diff)), 4);
        extreme(d);
      } else {
        // Codes from 501 count downwards: 502 gives -2, which predicts -2000 for a last difference
        // of 1000. Code 510 reaches the limit of -10 and counts as extreme.
        const std::int32_t minus = static_cast<std::int32_t>(kMulti) - static_cast<std::int32_t>(multi);
        if (minus > kMultiMinus) {
          d = gps_.decode(dec, static_cast<std::int32_t>(times32(minus, last_diff)), 5);
        } else {
          d = gps_.decode(dec, static_cast<std::int32_t>(times32(kMultiMinus, last_diff)), 6);
          extreme(d);
        }
      }
      add(d);
    } else if (multi == kCodeFull) {
      full_value(dec);
    } else if (multi > kCodeFull) {
      // Code 513 moves one sequence on and 515 three, wrapping at four. No time has been decoded
      // yet, so the caller must step again.
      last_ = (last_ + multi - kCodeFull) & 3;
      return true;
    }
    return false;
  }

  LazSymbolModel multi_, zero_diff_;
  LazIntegerDecoder gps_;
  unsigned last_ = 0, next_ = 0;
  std::array<std::uint64_t, 4> times_{};
  std::array<std::int32_t, 4> diff_{};
  std::array<std::int32_t, 4> extreme_{};
};

// Red, green and blue as 16-bit values; each byte is coded as a difference, green and blue
// predicted from the change of red.
class Rgb12Reader final : public LazItemReader {
 public:
  void start(const std::uint8_t* item) override {
    models_.reset();
    for (int c = 0; c < 3; ++c) last_[c] = get16(item + 2 * c);
  }

  void read(LazDecoder& dec, std::uint8_t* item) override {
    models_.decode(dec, last_);
    for (int c = 0; c < 3; ++c) put16(item + 2 * c, last_[c]);
  }

 private:
  LazRgbModels models_;
  std::uint16_t last_[3] = {};
};

// Extra bytes, each coded as the difference to the same byte of the previous point.
class ByteReader final : public LazItemReader {
 public:
  // Each byte position has its own model, whatever the byte's previous value.
  explicit ByteReader(std::uint16_t size) : last_(size) {
    models_.reserve(size);
    for (std::uint16_t k = 0; k < size; ++k) models_.emplace_back(256);
  }

  void start(const std::uint8_t* item) override {
    for (LazSymbolModel& m : models_) m.reset();
    std::memcpy(last_.data(), item, last_.size());
  }

  void read(LazDecoder& dec, std::uint8_t* item) override {
    for (std::size_t k = 0; k < last_.size(); ++k) {
      // The sum wraps: 250 plus a symbol of 10 gives 4.
      last_[k] = fold8(static_cast<std::int32_t>(last_[k] + dec.decode_symbol(models_[k])));
    }
    std::memcpy(item, last_.data(), last_.size());
  }

 private:
  std::vector<std::uint8_t> last_;
  std::vector<LazSymbolModel> models_;
};

}  // namespace

// Keeps five values in ascending order and puts x in place of an end value: the largest while
// high_ is set, the smallest otherwise. high_ flips when x doesn't fall on the side opposite the
// end being dropped, so both ends get replaced in time. With 1, 3, 5, 7, 9 and high_ set, 4 gives
// 1, 3, 4, 5, 7 and keeps high_; 8 gives 1, 3, 5, 7, 8 and clears it.
void LazMedian5::add(std::int32_t x) {
  if (high_) {
    if (x < v_[2]) {
      v_[4] = v_[3];
      v_[3] = v_[2];
      if (x < v_[0]) {
        v_[2] = v_[1];
        v_[1] = v_[0];
        v_[0] = x;
      } else if (x < v_[1]) {
        v_[2] = v_[1];
        v_[1] = x;
      } else {
        v_[2] = x;
      }
    } else {
      if (x < v_[3]) {
        v_[4] = v_[3];
        v_[3] = x;
      } else {
        v_[4] = x;
      }
      high_ = false;
    }
  } else {
    if (v_[2] < x) {
      v_[0] = v_[1];
      v_[1] = v_[2];
      if (v_[4] < x) {
        v_[2] = v_[3];
        v_[3] = v_[4];
        v_[4] = x;
      } else if (v_[3] < x) {
        v_[2] = v_[3];
        v_[3] = x;
      } else {
        v_[2] = x;
      }
    } else {
      if (v_[1] < x) {
        v_[0] = v_[1];
        v_[1] = x;
      } else {
        v_[0] = x;
      }
      high_ = true;
    }
  }
}

void LazRgbModels::reset() {
  used.reset();
  for (LazSymbolModel& m : diff) m.reset();
}

void LazRgbModels::decode(LazDecoder& dec, std::uint16_t last[3]) {
  // Bits 1 and 2 mark a new low and high byte of red, 4 and 8 of green, 16 and 32 of blue. Bit 64
  // says that green and blue have values of their own.
  const std::uint32_t sym = dec.decode_symbol(used);
  std::uint32_t rgb[3];
  auto low = [](std::uint32_t v) { return static_cast<std::int32_t>(v & 0xFF); };
  auto high = [](std::uint32_t v) { return static_cast<std::int32_t>(v >> 8); };
  // The symbol is added to the base modulo 256, so 255 means one less than predicted.
  auto coded = [&](int model, std::int32_t base) {
    return std::uint32_t{fold8(static_cast<std::int32_t>(dec.decode_symbol(diff[model])) + base)};
  };
  rgb[0] = (sym & 1) ? coded(0, low(last[0])) : last[0] & 0xFF;
  rgb[0] |= (sym & 2) ? coded(1, high(last[0])) << 8 : last[0] & 0xFF00;
  if (sym & 64) {
    // If red goes from 100 to 110, green 250 is predicted as 260, clamped to 255. If green then
    // turns out as 254, blue moves by the mean of 10 and 4, so 40 is predicted as 47.
    std::int32_t d = low(rgb[0]) - low(last[0]);
    rgb[1] = (sym & 4) ? coded(2, clamp8(d + low(last[1]))) : last[1] & 0xFF;
    if (sym & 16) {
      d = (d + (low(rgb[1]) - low(last[1]))) / 2;
      rgb[2] = coded(4, clamp8(d + low(last[2])));
    } else {
      rgb[2] = last[2] & 0xFF;
    }
    // The high bytes follow only after the low byte of blue, so the models are used in the order
    // 2, 4, 3, 5.
    d = high(rgb[0]) - high(last[0]);
    rgb[1] |= (sym & 8) ? coded(3, clamp8(d + high(last[1]))) << 8 : last[1] & 0xFF00;
    if (sym & 32) {
      d = (d + (high(rgb[1]) - high(last[1]))) / 2;
      rgb[2] |= coded(5, clamp8(d + high(last[2]))) << 8;
    } else {
      rgb[2] |= last[2] & 0xFF00;
    }
  } else {
    // A grey point copies red into the other two channels and reads nothing more.
    rgb[1] = rgb[2] = rgb[0];
  }
  // Stored last, since the differences above need the previous colour intact.
  for (int c = 0; c < 3; ++c) last[c] = static_cast<std::uint16_t>(rgb[c]);
}

// Each call makes a reader with its own models and state. start() must precede read(), and again
// wherever the coded stream starts afresh from a plain item.
std::unique_ptr<LazItemReader> make_point10_v2_reader() { return std::make_unique<Point10Reader>(); }
std::unique_ptr<LazItemReader> make_gpstime11_v2_reader() { return std::make_unique<GpsTime11Reader>(); }
std::unique_ptr<LazItemReader> make_rgb12_v2_reader() { return std::make_unique<Rgb12Reader>(); }
// start() reads and read() writes exactly `size` bytes, so the caller's item must have room for
// them.
std::unique_ptr<LazItemReader> make_byte_v2_reader(std::uint16_t size) { return std::make_unique<ByteReader>(size); }

}  // namespace lq
