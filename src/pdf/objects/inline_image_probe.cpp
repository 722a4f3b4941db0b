// Incremental twins of the stream decoders for the inline-image end-marker search.
//
// Binary image data may hold many delimited "EI" pairs; each one is a candidate end of the
// data, and a candidate is accepted when the data up to it decode. Decoding every candidate
// from the data start costs one pass per candidate, quadratic on a crafted stream. A probe
// instead consumes the data once, candidate after candidate, and answers for the bytes
// consumed so far what a decode of exactly those bytes would give: its length, or failure.
// The answers follow the object layer's decoders (pdf_decode.cpp) byte for byte; only the
// winning candidate is then decoded for real.
#include <array>

#include "base/ascii.hpp"
#include "base/inflate.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

class IdentityProbe final : public InlineDataProbe::Impl {
 public:
  void feed(std::span<const std::uint8_t> bytes) override { length_ += bytes.size(); }
  std::optional<std::uint64_t> decoded_length() const override { return length_; }
  bool failed_for_good() const override { return false; }

 private:
  std::uint64_t length_ = 0;
};

// Shared bookkeeping: output length under the limit, a sticky data error.
class CountingProbe : public InlineDataProbe::Impl {
 public:
  explicit CountingProbe(std::uint64_t limit) : limit_(limit) {}
  bool failed_for_good() const override { return failed_; }

 protected:
  void produce(std::uint64_t n) {
    if (n > limit_ || length_ > limit_ - n) {
      failed_ = true;  // the decoder stops with a limit error; more data only adds output
      return;
    }
    length_ += n;
  }
  std::uint64_t limit_;
  std::uint64_t length_ = 0;
  bool failed_ = false;
  bool ended_ = false;  // end-of-data marker seen: later bytes are not read
};

class FlateProbe final : public CountingProbe {
 public:
  explicit FlateProbe(std::uint64_t limit) : CountingProbe(limit), inflater_(InflateFormat::Zlib) {
    if (!inflater_.started()) failed_ = true;
  }

  void feed(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) return;
    while (!failed_ && !ended_) {
      const InflateStep step = inflater_.step(bytes, chunk_);
      produce(step.produced);
      if (step.code == InflateCode::Ended) {
        ended_ = true;
      } else if (step.code == InflateCode::Stalled || (step.code == InflateCode::Progress && step.produced == 0 &&
                                                        bytes.empty())) {
        break;  // needs more input; a decode ending here keeps what was produced
      } else if (step.code != InflateCode::Progress) {
        failed_ = true;
      }
    }
  }
  std::optional<std::uint64_t> decoded_length() const override {
    if (failed_) return std::nullopt;
    return length_;
  }

 private:
  Inflater inflater_;
  std::array<std::uint8_t, 16384> chunk_{};
};

class LzwProbe final : public CountingProbe {
 public:
  explicit LzwProbe(std::uint64_t limit) : CountingProbe(limit) { reset(); }

  void feed(std::span<const std::uint8_t> bytes) override {
    for (std::uint8_t b : bytes) {
      if (failed_ || ended_) return;
      bits_ = (bits_ << 8) | b;
      bit_count_ += 8;
      while (!failed_ && !ended_ && bit_count_ >= code_bits_) {
        const int code = static_cast<int>((bits_ >> (bit_count_ - code_bits_)) & ((1u << code_bits_) - 1));
        bit_count_ -= code_bits_;
        take(code);
      }
      bits_ &= (1u << bit_count_) - 1;
    }
  }
  std::optional<std::uint64_t> decoded_length() const override {
    if (failed_) return std::nullopt;
    return length_;
  }

 private:
  struct Entry {
    std::uint8_t first;
    std::uint32_t length;
  };
  void reset() {
    table_.clear();
    for (int i = 0; i < 256; ++i) table_.push_back(Entry{static_cast<std::uint8_t>(i), 1});
    table_.push_back(Entry{0, 0});  // 256 clear
    table_.push_back(Entry{0, 0});  // 257 end of data
    code_bits_ = 9;
    previous_ = -1;
  }
  void take(int code) {
    if (code == 256) {
      reset();
      return;
    }
    if (code == 257) {
      ended_ = true;
      return;
    }
    const int size = static_cast<int>(table_.size());
    if (previous_ < 0) {
      if (code > 255) {
        failed_ = true;
        return;
      }
      produce(1);
    } else if (code < size) {
      produce(table_[code].length);
      if (size < 4096) table_.push_back(Entry{table_[previous_].first, table_[previous_].length + 1});
    } else if (code == size && size < 4096) {
      table_.push_back(Entry{table_[previous_].first, table_[previous_].length + 1});
      produce(table_[code].length);
    } else {
      failed_ = true;
      return;
    }
    previous_ = code;
    const std::size_t next = table_.size() + 1;  // early change 1: no parameters for inline images
    code_bits_ = next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9;
  }

  std::vector<Entry> table_;
  std::uint32_t bits_ = 0;
  int bit_count_ = 0;
  int code_bits_ = 9;
  int previous_ = -1;
};

class Ascii85Probe final : public CountingProbe {
 public:
  explicit Ascii85Probe(std::uint64_t limit) : CountingProbe(limit) {}

  void feed(std::span<const std::uint8_t> bytes) override {
    for (std::uint8_t c : bytes) {
      // An optional leading "<~" is known only once two bytes have been seen.
      if (seen_ < 2) head_[seen_] = c;
      ++seen_;
      if (seen_ == 1) continue;
      if (seen_ == 2) {
        if (head_[0] == '<' && head_[1] == '~') continue;
        step(head_[0]);
      }
      step(c);
    }
  }
  std::optional<std::uint64_t> decoded_length() const override {
    if (seen_ == 1) {
      // One byte alone: never the "<~" prefix.
      Ascii85Probe one(limit_);
      one.seen_ = 2;
      one.step(head_[0]);
      return one.decoded_length();
    }
    if (failed_) return std::nullopt;
    if (count_ == 1) return std::nullopt;  // a final group of one character
    if (count_ > 1) {
      std::uint64_t v = 0;
      for (int k = 0; k < 5; ++k) v = v * 85 + (k < count_ ? group_[k] : 84);
      if (v > 0xFFFFFFFFu) return std::nullopt;
      const std::uint64_t tail = static_cast<std::uint64_t>(count_ - 1);
      if (tail > limit_ || length_ > limit_ - tail) return std::nullopt;
      return length_ + tail;
    }
    return length_;
  }

 private:
  void step(std::uint8_t c) {
    if (failed_ || ended_ || is_pdf_white_space(c)) return;
    if (c == '~') {
      ended_ = true;
      return;
    }
    if (c == 'z' && count_ == 0) {
      produce(4);
      return;
    }
    if (c < '!' || c > 'u') {
      failed_ = true;
      return;
    }
    group_[count_++] = c - '!';
    if (count_ == 5) {
      std::uint64_t v = 0;
      for (int k = 0; k < 5; ++k) v = v * 85 + group_[k];
      if (v > 0xFFFFFFFFu) failed_ = true;
      produce(4);
      count_ = 0;
    }
  }

  std::array<std::uint8_t, 2> head_{};
  std::uint64_t seen_ = 0;
  std::array<std::uint32_t, 5> group_{};
  int count_ = 0;
};

class AsciiHexProbe final : public CountingProbe {
 public:
  explicit AsciiHexProbe(std::uint64_t limit) : CountingProbe(limit) {}

  void feed(std::span<const std::uint8_t> bytes) override {
    for (std::uint8_t c : bytes) {
      if (failed_ || ended_) return;
      if (c == '>') {
        ended_ = true;
      } else if (!is_pdf_white_space(c)) {
        if (ascii_hex_value(c) < 0) {
          failed_ = true;
        } else if (half_) {
          produce(1);
          half_ = false;
        } else {
          half_ = true;
        }
      }
    }
  }
  std::optional<std::uint64_t> decoded_length() const override {
    if (failed_) return std::nullopt;
    if (half_) {
      if (length_ >= limit_) return std::nullopt;
      return length_ + 1;  // an odd last digit is padded with 0
    }
    return length_;
  }

 private:
  bool half_ = false;
};

class RunLengthProbe final : public CountingProbe {
 public:
  explicit RunLengthProbe(std::uint64_t limit) : CountingProbe(limit) {}

  void feed(std::span<const std::uint8_t> bytes) override {
    for (std::uint8_t b : bytes) {
      if (failed_ || ended_) return;
      if (literal_left_ > 0) {
        --literal_left_;
        produce(1);
      } else if (repeat_ > 0) {
        produce(repeat_);
        repeat_ = 0;
      } else if (b == 128) {
        ended_ = true;
      } else if (b < 128) {
        literal_left_ = b + 1u;
      } else {
        repeat_ = 257u - b;
      }
    }
  }
  std::optional<std::uint64_t> decoded_length() const override {
    if (failed_) return std::nullopt;
    return length_;
  }

 private:
  std::uint32_t literal_left_ = 0;
  std::uint32_t repeat_ = 0;
};

}  // namespace

InlineDataProbe::InlineDataProbe(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InlineDataProbe::~InlineDataProbe() = default;
InlineDataProbe::InlineDataProbe(InlineDataProbe&&) noexcept = default;
InlineDataProbe& InlineDataProbe::operator=(InlineDataProbe&&) noexcept = default;

std::optional<InlineDataProbe> InlineDataProbe::for_filter(const std::optional<std::string>& filter,
                                                           std::uint64_t limit) {
  if (!filter) return InlineDataProbe(std::make_unique<IdentityProbe>());
  const std::string& f = *filter;
  if (f == "/Fl" || f == "/FlateDecode") return InlineDataProbe(std::make_unique<FlateProbe>(limit));
  if (f == "/LZW" || f == "/LZWDecode") return InlineDataProbe(std::make_unique<LzwProbe>(limit));
  if (f == "/A85" || f == "/ASCII85Decode") return InlineDataProbe(std::make_unique<Ascii85Probe>(limit));
  if (f == "/AHx" || f == "/ASCIIHexDecode") return InlineDataProbe(std::make_unique<AsciiHexProbe>(limit));
  if (f == "/RL" || f == "/RunLengthDecode") return InlineDataProbe(std::make_unique<RunLengthProbe>(limit));
  return std::nullopt;
}

void InlineDataProbe::feed(std::span<const std::uint8_t> bytes) { impl_->feed(bytes); }
std::optional<std::uint64_t> InlineDataProbe::decoded_length() const { return impl_->decoded_length(); }
bool InlineDataProbe::failed_for_good() const { return impl_->failed_for_good(); }

}  // namespace lq::pdf
