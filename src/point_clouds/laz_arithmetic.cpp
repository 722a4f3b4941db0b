/*
 * Turns a bounded run of file bytes into bits, symbols and integers by range decoding.
 * LazByteSource feeds LazDecoder byte by byte; LazDecoder keeps an interval of width length_ and
 * the stream's offset into it, value_, and narrows both with each decode. The bit and symbol
 * models hold the probabilities and learn from each result, so decodes must follow the order in
 * which the stream was coded. start() has to run once the source is positioned and before the
 * first decode. LazIntegerDecoder sits on top and adds a decoded corrector to a prediction.
 */
#include "point_clouds/laz_arithmetic.hpp"

#include <algorithm>
#include <cstring>

namespace lq {

namespace {

constexpr std::size_t kSourceBuffer = 65536;
constexpr std::uint32_t kBitLengthShift = 13;
constexpr std::uint32_t kBitMaxCount = 1U << kBitLengthShift;
constexpr std::uint32_t kSymbolLengthShift = 15;
constexpr std::uint32_t kSymbolMaxCount = 1U << kSymbolLengthShift;

}  // namespace

void LazByteSource::seek(std::uint64_t offset, std::uint64_t limit) {
  limit_ = limit;
  // A seek inside the buffered bytes keeps them.
  if (!buffer_.empty() && offset >= offset_ && offset <= offset_ + static_cast<std::uint64_t>(end_ - buffer_.data()) &&
      offset_ + static_cast<std::uint64_t>(end_ - buffer_.data()) <= limit) {
    next_ = buffer_.data() + (offset - offset_);
    return;
  }
  offset_ = offset;
  // The empty window makes position() return the new offset, and the next read refills from there.
  // overrun_ and read_error_ survive a seek.
  next_ = end_ = buffer_.data();
}

bool LazByteSource::refill() {
  // Taken before the resize, which may move the buffer that next_ points into.
  const std::uint64_t at = position();
  if (at >= limit_ || !read_error_.empty()) {
    overrun_ = true;
    return false;
  }
  buffer_.resize(kSourceBuffer);
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kSourceBuffer, limit_ - at));
  Result<std::size_t> got = view_->read_at(at, buffer_.data(), want);
  if (!got) read_error_ = got.error().message;
  offset_ = at;
  next_ = buffer_.data();
  // A short read is accepted, and the next refill goes on after it; only an empty or failed one
  // counts as an overrun.
  end_ = buffer_.data() + (got ? *got : 0);
  if (next_ == end_) {
    overrun_ = true;
    return false;
  }
  return true;
}

bool LazByteSource::bytes(std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    if (next_ == end_ && !refill()) {
      // Zeroing the rest leaves `out` fully written on failure; bytes already copied stay.
      std::memset(out, 0, size);
      return false;
    }
    const std::size_t take = std::min(size, static_cast<std::size_t>(end_ - next_));
    std::memcpy(out, next_, take);
    next_ += take;
    out += take;
    size -= take;
  }
  return true;
}

void LazBitModel::reset() {
  bit_0_count_ = 1;
  bit_count_ = 2;
  // Probabilities are in steps of 1/8192, so this is one half.
  bit_0_prob_ = 1U << (kBitLengthShift - 1);
  update_cycle_ = bits_until_update_ = 4;
}

void LazBitModel::update() {
  if ((bit_count_ += update_cycle_) > kBitMaxCount) {
    bit_count_ = (bit_count_ + 1) >> 1;
    bit_0_count_ = (bit_0_count_ + 1) >> 1;
    // Rounding up can make the counts equal, as when 8199 of 8200 becomes 4100 of 4100. The extra
    // count keeps part of the interval for a 1 bit.
    if (bit_0_count_ == bit_count_) ++bit_count_;
  }
  // Four zeros after a reset give counts of 5 and 6, and bit_0_prob_ becomes 6826, about 5/6 of
  // 8192. The product stays below 2^31 because bit_0_count_ is below bit_count_.
  const std::uint32_t scale = 0x80000000U / bit_count_;
  bit_0_prob_ = (bit_0_count_ * scale) >> (31 - kBitLengthShift);
  update_cycle_ = (5 * update_cycle_) >> 2;
  if (update_cycle_ > 64) update_cycle_ = 64;
  bits_until_update_ = update_cycle_;
}

LazSymbolModel::LazSymbolModel(std::uint32_t symbols) : symbols_(symbols), last_symbol_(symbols - 1) {
  if (symbols > 16) {
    // 256 symbols give 64 slots and a shift of 9. The two extra entries let decode_symbol read
    // slot t + 1 even when t is table_size_.
    std::uint32_t table_bits = 3;
    while (symbols > (1U << (table_bits + 2))) ++table_bits;
    table_size_ = 1U << table_bits;
    table_shift_ = kSymbolLengthShift - table_bits;
    decoder_table_.assign(table_size_ + 2, 0);
  }
  distribution_.assign(symbols, 0);
  symbol_count_.assign(symbols, 0);
}

void LazSymbolModel::rebuild() {
  stale_ = false;
  std::fill(symbol_count_.begin(), symbol_count_.end(), 1U);
  total_count_ = 0;
  // With the total at 0, a cycle of symbols_ makes update() arrive at the sum of the fresh counts.
  // The cycle it leaves is then replaced by a short one, 131 for 256 symbols.
  update_cycle_ = symbols_;
  update();
  symbols_until_update_ = update_cycle_ = (symbols_ + 6) >> 1;
}

void LazSymbolModel::update() {
  if ((total_count_ += update_cycle_) > kSymbolMaxCount) {
    total_count_ = 0;
    // Rounding up keeps each count at 1 or more. With a total of at most 32768, scale is at least
    // 65536, so even a count of 1 keeps a nonzero width and can still be decoded.
    for (std::uint32_t n = 0; n < symbols_; ++n) total_count_ += (symbol_count_[n] = (symbol_count_[n] + 1) >> 1);
  }
  const std::uint32_t scale = 0x80000000U / total_count_;
  std::uint32_t sum = 0;
  if (table_size_ == 0) {
    for (std::uint32_t k = 0; k < symbols_; ++k) {
      distribution_[k] = (scale * sum) >> (31 - kSymbolLengthShift);
      sum += symbol_count_[k];
    }
  } else {
    std::uint32_t s = 0;
    for (std::uint32_t k = 0; k < symbols_; ++k) {
      distribution_[k] = (scale * sum) >> (31 - kSymbolLengthShift);
      sum += symbol_count_[k];
      // Slot s gets the lowest symbol to try for its values. With 256 equal counts
      // distribution_[k] is 128 * k, so slots 1 and 2 hold 3 and 7, and a value from 512 to 1023
      // is searched among symbols 3 to 7.
      const std::uint32_t w = distribution_[k] >> table_shift_;
      while (s < w) decoder_table_[++s] = k - 1;
    }
    decoder_table_[0] = 0;
    while (s <= table_size_) decoder_table_[++s] = symbols_ - 1;
  }
  update_cycle_ = (5 * update_cycle_) >> 2;
  const std::uint32_t max_cycle = (symbols_ + 6) << 3;
  if (update_cycle_ > max_cycle) update_cycle_ = max_cycle;
  symbols_until_update_ = update_cycle_;
}

void LazDecoder::start() {
  value_ = 0;
  for (int k = 0; k < 4; ++k) value_ = value_ << 8 | source_->byte();
  length_ = 0xFFFFFFFFU;
}

std::uint32_t LazDecoder::decode_bit(LazBitModel& m) {
  // A 0 bit owns the lowest x of the interval, a 1 bit the rest.
  const std::uint32_t x = m.bit_0_prob_ * (length_ >> kBitLengthShift);
  const std::uint32_t sym = value_ >= x ? 1 : 0;
  if (sym == 0) {
    length_ = x;
    ++m.bit_0_count_;
  } else {
    value_ -= x;
    length_ -= x;
  }
  if (length_ < kMinLength) renormalize();
  if (--m.bits_until_update_ == 0) m.update();
  return sym;
}

std::uint32_t LazDecoder::decode_symbol(LazSymbolModel& m) {
  if (m.stale_) m.rebuild();
  // y starts as the full width, so the last symbol also takes the remainder lost in the shift
  // below.
  std::uint32_t sym = 0, x = 0, y = length_;
  if (m.table_size_ != 0) {
    // Renormalizing keeps length_ at 2^24 or more, so at least 512 is left here and the division
    // is defined.
    length_ >>= kSymbolLengthShift;
    const std::uint32_t dv = value_ / length_;
    // Only corrupt data puts the value past the interval; the lookup stays in the table.
    const std::uint32_t t = std::min(dv >> m.table_shift_, m.table_size_);
    sym = m.decoder_table_[t];
    std::uint32_t n = m.decoder_table_[t + 1] + 1;
    while (n > sym + 1) {
      const std::uint32_t k = (sym + n) >> 1;
      if (m.distribution_[k] > dv) {
        n = k;
      } else {
        sym = k;
      }
    }
    x = m.distribution_[sym] * length_;
    if (sym != m.last_symbol_) y = m.distribution_[sym + 1] * length_;
  } else {
    length_ >>= kSymbolLengthShift;
    std::uint32_t n = m.symbols_;
    std::uint32_t k = n >> 1;
    // Small models bisect by multiplying, without a table or a division; x and y follow the bounds
    // of the symbol found.
    do {
      const std::uint32_t z = length_ * m.distribution_[k];
      if (z > value_) {
        n = k;
        y = z;
      } else {
        sym = k;
        x = z;
      }
    } while ((k = (sym + n) >> 1) != sym);
  }
  value_ -= x;
  length_ = y - x;
  if (length_ < kMinLength) renormalize();
  ++m.symbol_count_[sym];
  if (--m.symbols_until_update_ == 0) m.update();
  return sym;
}

std::uint32_t LazDecoder::read_bits(std::uint32_t bits) {
  // Up to 19 bits, length_ is still at least 32 after the shift. Longer values come in two parts,
  // the low 16 bits first.
  if (bits > 19) {
    const std::uint32_t low = read_bits(16);
    return read_bits(bits - 16) << 16 | low;
  }
  length_ >>= bits;
  const std::uint32_t sym = std::min(value_ / length_, (1U << bits) - 1);
  value_ -= length_ * sym;
  if (length_ < kMinLength) renormalize();
  return sym;
}

LazIntegerDecoder::LazIntegerDecoder(std::uint32_t bits, std::uint32_t contexts, std::uint32_t bits_high)
    : corr_bits_(bits > 0 && bits < 32 ? bits : 32),
      bits_high_(bits_high),
      corr_range_(bits > 0 && bits < 32 ? 1U << bits : 0),
      corr_min_(bits > 0 && bits < 32 ? -static_cast<std::int32_t>(corr_range_ / 2) : INT32_MIN) {
  bits_models_.reserve(contexts);
  for (std::uint32_t c = 0; c < contexts; ++c) bits_models_.emplace_back(corr_bits_ + 1);
  correctors_.reserve(corr_bits_);
  // Index k - 1 serves k significant bits. Above bits_high_ the model covers only the top
  // bits_high_ bits, and the others are read raw.
  for (std::uint32_t i = 1; i <= corr_bits_; ++i)
    correctors_.emplace_back(i <= bits_high_ ? 1U << i : 1U << bits_high_);
}

void LazIntegerDecoder::reset() {
  for (LazSymbolModel& m : bits_models_) m.reset();
  corrector0_.reset();
  for (LazSymbolModel& m : correctors_) m.reset();
}

std::int32_t LazIntegerDecoder::decode(LazDecoder& dec, std::int32_t prediction, std::uint32_t context) {
  k_ = dec.decode_symbol(bits_models_[context]);
  std::uint32_t c;  // the corrector, two's complement
  if (k_ == 0) {
    // Zero significant bits stand for the correctors 0 and 1.
    c = dec.decode_bit(corrector0_);
  } else if (k_ < 32) {
    std::uint32_t v;
    if (k_ <= bits_high_) {
      v = dec.decode_symbol(correctors_[k_ - 1]);
    } else {
      const std::uint32_t low_bits = k_ - bits_high_;
      v = dec.decode_symbol(correctors_[k_ - 1]) << low_bits | dec.read_bits(low_bits);
    }
    // v lies in [0, 2^k): the upper half are the positive correctors 2^(k-1)+1 .. 2^k, the
    // lower half the negative ones -(2^k-1) .. -2^(k-1).
    c = v >= (1U << (k_ - 1)) ? v + 1 : v - ((1U << k_) - 1);
  } else {
    c = static_cast<std::uint32_t>(corr_min_);
  }
  std::uint32_t real = static_cast<std::uint32_t>(prediction) + c;
  if (corr_range_ != 0) {
    // Fold back into [0, 2^bits) as the coder wrapped it.
    const auto signed_real = static_cast<std::int32_t>(real);
    // For 16 bits, 65530 + 10 folds to 4 and 3 - 5 folds to 65534. At 32 bits corr_range_ is 0 and
    // the unsigned sum wraps by itself.
    if (signed_real < 0) {
      real += corr_range_;
    } else if (real >= corr_range_) {
      real -= corr_range_;
    }
  }
  return static_cast<std::int32_t>(real);
}

}  // namespace lq
