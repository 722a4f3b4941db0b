// CCITT Group 3 (one- and two-dimensional) and Group 4 fax decoding into 8-bit grey
// pixels: 0 black and 255 white (swapped with BlackIs1).
//
// Rows are kept as lists of changing elements, not as pixels, so the work of a row is
// bounded by its codes and the reference line costs nothing for wide blank rows. Pixels
// are written only up to the count the caller asked for. Every read is checked against the
// data: a code cut off by the end of the data ends decoding as a failure, never as a read
// of bits that are not there.
#include "codec/ccitt/ccitt_decode.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace lq::codec {

namespace {

// Run-length codes: terminating runs 0..63, make-up runs 64..1728, and the make-up runs
// 1792..2560 shared by both colours.
constexpr std::array<std::string_view, 64> kWhiteTerminating = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};
constexpr std::array<std::string_view, 27> kWhiteMakeup = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};
constexpr std::array<std::string_view, 64> kBlackTerminating = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",         "0010",
    "00011",        "000101",       "000100",       "0000100",      "0000101",      "0000111",      "00000100",
    "00000111",     "000011000",    "0000010111",   "0000011000",   "0000001000",   "00001100111",  "00001101000",
    "00001101100",  "00000110111",  "00000101000",  "00000010111",  "00000011000",  "000011001010", "000011001011",
    "000011001100", "000011001101", "000001101000", "000001101001", "000001101010", "000001101011", "000011010010",
    "000011010011", "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111", "000001100100",
    "000001100101", "000001010010", "000001010011", "000000100100", "000000110111", "000000111000", "000000100111",
    "000000101000", "000001011000", "000001011001", "000000101011", "000000101100", "000001011010", "000001100110",
    "000001100111"};
constexpr std::array<std::string_view, 27> kBlackMakeup = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",  "000000110100",
    "000000110101",  "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101"};
constexpr std::array<std::string_view, 13> kExtendedMakeup = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011", "000000010100", "000000010101",
    "000000010110", "000000010111", "000000011100", "000000011101", "000000011110", "000000011111"};

constexpr int kLookupBits = 13;

struct Code {
  std::uint16_t value = 0;  // run length, or the mode
  std::uint8_t length = 0;  // 0: no code starts with these bits
};
using CodeTable = std::array<Code, 1u << kLookupBits>;

void add_code(CodeTable& table, std::string_view bits, std::uint16_t value) {
  std::uint32_t prefix = 0;
  for (char c : bits) prefix = (prefix << 1) | (c == '1' ? 1u : 0u);
  const int free_bits = kLookupBits - static_cast<int>(bits.size());
  for (std::uint32_t tail = 0; tail < (1u << free_bits); ++tail) {
    table[(prefix << free_bits) | tail] = Code{value, static_cast<std::uint8_t>(bits.size())};
  }
}

CodeTable build_run_table(const std::array<std::string_view, 64>& terminating,
                          const std::array<std::string_view, 27>& makeup) {
  CodeTable t{};
  for (std::size_t i = 0; i < terminating.size(); ++i) add_code(t, terminating[i], static_cast<std::uint16_t>(i));
  for (std::size_t i = 0; i < makeup.size(); ++i) add_code(t, makeup[i], static_cast<std::uint16_t>(64 * (i + 1)));
  for (std::size_t i = 0; i < kExtendedMakeup.size(); ++i) {
    add_code(t, kExtendedMakeup[i], static_cast<std::uint16_t>(1792 + 64 * i));
  }
  return t;
}

enum Mode : std::uint16_t { kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3, kExtension };

CodeTable build_mode_table() {
  CodeTable t{};
  add_code(t, "0001", kPass);
  add_code(t, "001", kHorizontal);
  add_code(t, "1", kV0);
  add_code(t, "011", kVR1);
  add_code(t, "000011", kVR2);
  add_code(t, "0000011", kVR3);
  add_code(t, "010", kVL1);
  add_code(t, "000010", kVL2);
  add_code(t, "0000010", kVL3);
  add_code(t, "0000001", kExtension);
  return t;
}

struct Tables {
  CodeTable white = build_run_table(kWhiteTerminating, kWhiteMakeup);
  CodeTable black = build_run_table(kBlackTerminating, kBlackMakeup);
  CodeTable modes = build_mode_table();
};

const Tables& tables() {
  static const Tables t;  // read-only after first use
  return t;
}

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data), total_(std::uint64_t{data.size()} * 8) {}
  // The next n (1..24) bits, zeros past the end.
  std::uint32_t peek(int n) const {
    const std::uint64_t first = pos_ >> 3;
    std::uint32_t v = 0;
    for (std::uint64_t i = 0; i < 4; ++i) {
      v = (v << 8) | (first + i < data_.size() ? data_[static_cast<std::size_t>(first + i)] : 0u);
    }
    return (v << (pos_ & 7)) >> (32 - n);
  }
  bool consume(std::uint64_t n) {
    if (n > total_ - pos_) return false;
    pos_ += n;
    return true;
  }
  std::uint64_t remaining() const { return total_ - pos_; }
  std::uint64_t position() const { return pos_; }
  void align_to_byte() { pos_ = std::min(total_, (pos_ + 7) / 8 * 8); }
  // Whether only zero bits remain.
  bool rest_is_zero() const {
    for (std::uint64_t p = pos_; p < total_; ++p) {
      if ((p & 7) == 0 && total_ - p >= 8) {
        if (data_[static_cast<std::size_t>(p >> 3)] != 0) return false;
        p += 7;
        continue;
      }
      if (bit(p)) return false;
    }
    return true;
  }
  // An end-of-line code here (any number of fill zeros, at least eleven, then a 1):
  // consumed when `take`; the count of bits it spans, or 0.
  std::uint64_t eol_length() const {
    std::uint64_t p = pos_;
    while (p < total_ && bit(p) == 0) ++p;
    if (p >= total_ || p - pos_ < 11) return 0;
    return p + 1 - pos_;
  }

 private:
  std::uint32_t bit(std::uint64_t p) const {
    if (p >= total_) return 0;
    return (data_[static_cast<std::size_t>(p >> 3)] >> (7 - (p & 7))) & 1u;
  }
  std::span<const std::uint8_t> data_;
  std::uint64_t total_;
  std::uint64_t pos_ = 0;
};

class PixelSink {
 public:
  PixelSink(std::uint64_t cap, bool black_is_1) : cap_(cap), black_(black_is_1 ? 255 : 0), white_(255 - black_) {}
  void run(bool black, std::uint64_t n) {
    written_ += n;
    const std::uint64_t room = cap_ - pixels_.size();
    pixels_.insert(pixels_.end(), static_cast<std::size_t>(std::min(room, n)), black ? black_ : white_);
  }
  std::uint64_t written() const { return written_; }
  std::vector<std::uint8_t> take() { return std::move(pixels_); }

 private:
  std::uint64_t cap_;
  std::uint8_t black_;
  std::uint8_t white_;
  std::vector<std::uint8_t> pixels_;
  std::uint64_t written_ = 0;
};

class FaxDecoder {
 public:
  FaxDecoder(std::span<const std::uint8_t> data, const CcittSettings& s, PixelSink& sink)
      : in_(data), s_(s), sink_(sink), columns_(s.columns) {
    reference_ = {columns_, columns_};
  }

  CcittRun run() {
    CcittRun out;
    while (out.rows_done < s_.rows) {
      const RowStart start = begin_row();
      if (start == RowStart::End) {
        skip_end_of_block(true);
        out.bits_read = in_.position();
        break;
      }
      if (start == RowStart::Failed || !decode_row(start == RowStart::TwoDimensional)) {
        out.failed = true;
        break;
      }
      ++out.rows_done;
      out.bits_read = in_.position();
    }
    // All the rows asked for: the end-of-block codes after them, when there, are the block's.
    if (!out.failed && out.rows_done == s_.rows && s_.end_of_block) {
      skip_end_of_block(false);
      out.bits_read = in_.position();
    }
    return out;
  }

 private:
  enum class RowStart { OneDimensional, TwoDimensional, End, Failed };

  // The rest of an end-of-block sequence (EOFB's second end of line, RTC's others, each
  // followed by its tag bit in mixed coding) once its first code has ended the block.
  // `after_eol`: an end of line was just read, whose tag bit may follow.
  void skip_end_of_block(bool after_eol) {
    for (int codes = 0; codes < 6; ++codes) {
      if (after_eol && s_.coding > 0 && in_.remaining() > 0 && in_.peek(1) == 1) (void)in_.consume(1);
      const std::uint64_t eol = in_.eol_length();
      if (eol == 0 || !in_.consume(eol)) return;
      after_eol = true;
    }
    if (s_.coding > 0 && in_.remaining() > 0 && in_.peek(1) == 1) (void)in_.consume(1);
  }

  // Framing before a row: byte alignment, end-of-line codes, the end of the block and the
  // one/two-dimensional tag of mixed coding.
  RowStart begin_row() {
    if (s_.encoded_byte_align && !(s_.coding != -1 && s_.end_of_line)) in_.align_to_byte();
    if (in_.remaining() == 0 || in_.rest_is_zero()) return RowStart::End;
    if (std::uint64_t eol = in_.eol_length()) {
      (void)in_.consume(eol);
      if (s_.coding == -1) return RowStart::End;  // end of block
      // Return to control: another end of line (after its tag bit in mixed coding).
      const int tag = s_.coding > 0 ? 1 : 0;
      if (s_.end_of_block && in_.remaining() >= 12 + static_cast<std::uint64_t>(tag) &&
          (in_.peek(12 + tag) & 0xFFFu) == 1) {
        return RowStart::End;
      }
      if (in_.remaining() == 0 || in_.rest_is_zero()) return RowStart::End;
    }
    if (s_.coding == -1) return RowStart::TwoDimensional;
    if (s_.coding == 0) return RowStart::OneDimensional;
    const std::uint32_t tag = in_.peek(1);
    if (!in_.consume(1)) return RowStart::Failed;
    return tag == 1 ? RowStart::OneDimensional : RowStart::TwoDimensional;
  }

  // One run of a colour: make-up codes, then a terminating code.
  std::optional<std::uint64_t> read_run(bool black) {
    const CodeTable& table = black ? tables().black : tables().white;
    std::uint64_t total = 0;
    while (true) {
      const Code code = table[in_.peek(kLookupBits)];
      if (code.length == 0 || !in_.consume(code.length)) return std::nullopt;
      total += code.value;
      if (code.value < 64) return total;
      if (total > columns_) return std::nullopt;  // no row is this long
    }
  }

  // Appends a changing element, cancelling a zero-length run.
  void add_change(std::uint32_t at) {
    if (!current_.empty() && current_.back() == at) {
      current_.pop_back();
    } else {
      current_.push_back(at);
    }
  }

  void fill(std::uint32_t from, std::uint32_t to, bool black) {
    if (to > from) sink_.run(black, to - from);
  }

  bool decode_row(bool two_dimensional) {
    current_.clear();
    bool ok = two_dimensional ? decode_2d() : decode_1d();
    if (!ok) return false;
    reference_ = current_;
    reference_.push_back(columns_);
    reference_.push_back(columns_);
    return true;
  }

  bool decode_1d() {
    std::uint32_t a0 = 0;
    bool black = false;
    while (a0 < columns_) {
      auto run = read_run(black);
      if (!run || *run > columns_ - a0) return false;
      const std::uint32_t a1 = a0 + static_cast<std::uint32_t>(*run);
      fill(a0, a1, black);
      if (a1 < columns_) add_change(a1);
      a0 = a1;
      black = !black;
    }
    return true;
  }

  bool decode_2d() {
    std::int64_t a0 = -1;
    bool black = false;
    std::size_t bi = 0;
    while (a0 < static_cast<std::int64_t>(columns_)) {
      // b1: the first changing element of the reference line right of a0 whose colour is
      // the opposite of a0's; b2 the next one.
      while (bi > 0 && static_cast<std::int64_t>(reference_[bi - 1]) > a0) --bi;
      while (bi + 2 < reference_.size() && static_cast<std::int64_t>(reference_[bi]) <= a0) ++bi;
      if ((bi & 1u) != (black ? 1u : 0u) && bi + 2 < reference_.size()) ++bi;
      const std::uint32_t b1 = reference_[bi];
      const std::uint32_t b2 = reference_[bi + 1];
      const std::uint32_t start = a0 < 0 ? 0 : static_cast<std::uint32_t>(a0);
      const Code code = tables().modes[in_.peek(kLookupBits)];
      if (code.length == 0 || !in_.consume(code.length)) return false;
      switch (code.value) {
        case kPass:
          if (b2 < start) return false;
          fill(start, b2, black);
          a0 = b2;
          break;
        case kHorizontal: {
          auto r1 = read_run(black);
          if (!r1) return false;
          auto r2 = read_run(!black);
          if (!r2 || *r1 > columns_ - start || *r2 > columns_ - start - *r1) return false;
          const std::uint32_t a1 = start + static_cast<std::uint32_t>(*r1);
          const std::uint32_t a2 = a1 + static_cast<std::uint32_t>(*r2);
          fill(start, a1, black);
          fill(a1, a2, !black);
          if (a1 < columns_) add_change(a1);
          if (a2 < columns_) add_change(a2);
          a0 = a2;
          break;
        }
        case kExtension: return false;  // uncompressed mode is not supported
        default: {
          static constexpr int kDelta[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
          const std::int64_t a1 = static_cast<std::int64_t>(b1) + kDelta[code.value];
          if (a1 < static_cast<std::int64_t>(start) || a1 > static_cast<std::int64_t>(columns_)) return false;
          fill(start, static_cast<std::uint32_t>(a1), black);
          if (a1 < static_cast<std::int64_t>(columns_)) add_change(static_cast<std::uint32_t>(a1));
          a0 = a1;
          black = !black;
          break;
        }
      }
    }
    return true;
  }

  BitReader in_;
  const CcittSettings& s_;
  PixelSink& sink_;
  std::uint32_t columns_;
  std::vector<std::uint32_t> reference_;
  std::vector<std::uint32_t> current_;
};

}  // namespace

CcittRun run_ccitt_decoder(std::span<const std::uint8_t> data, const CcittSettings& settings,
                           std::uint64_t max_pixels) {
  PixelSink sink(max_pixels, settings.black_is_1);
  CcittRun out;
  if (settings.columns == 0) {
    out.failed = true;
    return out;
  }
  FaxDecoder decoder(data, settings, sink);
  out = decoder.run();
  out.pixels_written = sink.written();
  out.pixels = sink.take();
  return out;
}

}  // namespace lq::codec
