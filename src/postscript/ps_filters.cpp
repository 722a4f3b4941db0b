// The decoding filters a program reads its data through: ASCIIHexDecode, ASCII85Decode,
// RunLengthDecode, LZWDecode, FlateDecode (with PNG predictors), SubFileDecode, DCTDecode and
// CCITTFaxDecode (ps_fax_filter.cpp).
// Each decodes a bounded run per call and reads no further into its source than its data
// goes, so the program after the data is read on as program.
#include <turbojpeg.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <span>

#include "base/ascii.hpp"
#include "base/inflate.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

constexpr std::size_t kChunk = 16384;

bool is_filter_white(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

// The next byte of `source` that is not white space, without reading it, when the source is
// text; -1 at its end or for any other source.
int peek_past_white(FileBody& source) {
  if (!source.text || source.closed) return -1;
  TextSource& t = *source.text;
  while (t.at < t.text->size() && is_filter_white(static_cast<unsigned char>((*t.text)[t.at]))) ++t.at;
  return t.at < t.text->size() ? static_cast<unsigned char>((*t.text)[t.at]) : -1;
}

ConvertError bad_data(std::string_view filter, std::string_view what) {
  return ConvertError::invalid("PostScript " + std::string(filter) + " data " + std::string(what));
}

class HexDecoder final : public Decoder {
 public:
  Result<bool> fill(Interpreter& in, FileBody& source, std::string& out) override {
    while (out.size() < kChunk) {
      LQ_ASSIGN_OR_RETURN(const int c, file_read_byte(in, source));
      if (c < 0 || c == '>') {
        if (high_ >= 0) out += static_cast<char>(high_ << 4);
        return false;
      }
      if (is_filter_white(c)) continue;
      if (!is_ascii_hex_digit(static_cast<char>(c)))
        return bad_data("ASCIIHexDecode", "holds a byte that is not a hexadecimal digit");
      const int digit = ascii_hex_value(static_cast<char>(c));
      if (high_ < 0) {
        high_ = digit;
      } else {
        out += static_cast<char>(high_ << 4 | digit);
        high_ = -1;
      }
    }
    // An end marker just after the data is read with it.
    if (high_ < 0 && peek_past_white(source) == '>') {
      ++source.text->at;
      return false;
    }
    return true;
  }

 private:
  int high_ = -1;
};

class Ascii85Decoder final : public Decoder {
 public:
  Result<bool> fill(Interpreter& in, FileBody& source, std::string& out) override {
    while (out.size() < kChunk) {
      LQ_ASSIGN_OR_RETURN(const int c, file_read_byte(in, source));
      if (c < 0 || c == '~') {
        if (c == '~') {
          LQ_ASSIGN_OR_RETURN(const int next, file_read_byte(in, source));
          if (next != '>' && next >= 0) return bad_data("ASCII85Decode", "has '~' without '>'");
        }
        finish_group(out);
        return false;
      }
      if (is_filter_white(c)) continue;
      if (c == 'z' && count_ == 0) {
        out.append(4, '\0');
        continue;
      }
      if (c < '!' || c > 'u') return bad_data("ASCII85Decode", "holds a byte outside '!' to 'u'");
      group_ = group_ * 85 + std::uint64_t(c - '!');
      if (++count_ == 5) {
        if (group_ > 0xFFFFFFFFull) return bad_data("ASCII85Decode", "has a group beyond 32 bits");
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((group_ >> shift) & 0xFF);
        group_ = 0;
        count_ = 0;
      }
    }
    if (count_ == 0 && peek_past_white(source) == '~') {
      TextSource& t = *source.text;
      t.at += (t.at + 1 < t.text->size() && (*t.text)[t.at + 1] == '>') ? 2 : 1;
      return false;
    }
    return true;
  }

 private:
  // A last group of two to four characters stands for one to three bytes.
  void finish_group(std::string& out) {
    if (count_ < 2) return;
    const int given = count_;
    for (int k = count_; k < 5; ++k) group_ = group_ * 85 + 84;
    for (int i = 0; i < given - 1; ++i) out += static_cast<char>((group_ >> (24 - 8 * i)) & 0xFF);
    count_ = 0;
  }
  std::uint64_t group_ = 0;
  int count_ = 0;
};

class RunLengthDecoder final : public Decoder {
 public:
  Result<bool> fill(Interpreter& in, FileBody& source, std::string& out) override {
    while (out.size() < kChunk) {
      LQ_ASSIGN_OR_RETURN(const int length, file_read_byte(in, source));
      if (length < 0 || length == 128) return false;
      if (length < 128) {
        LQ_ASSIGN_OR_RETURN(const std::size_t got, file_read(in, source, out, std::size_t(length) + 1));
        if (got < std::size_t(length) + 1) return false;
      } else {
        LQ_ASSIGN_OR_RETURN(const int byte, file_read_byte(in, source));
        if (byte < 0) return false;
        out.append(std::size_t(257 - length), static_cast<char>(byte));
      }
    }
    return true;
  }
};

// Each code past the roots has its string kept whole in an arena, made once from its
// prefix's string and one byte, so a code's string is written with one copy.
class LzwDecoder final : public Decoder {
 public:
  explicit LzwDecoder(bool early) : early_(early) { reset(); }
  Result<bool> fill(Interpreter& in, FileBody& source, std::string& out) override {
    while (out.size() < kChunk) {
      while (bit_count_ < width_) {
        LQ_ASSIGN_OR_RETURN(const int c, file_read_byte(in, source));
        if (c < 0) return false;
        bits_ = (bits_ << 8) | std::uint32_t(c);
        bit_count_ += 8;
      }
      const std::uint32_t code = (bits_ >> (bit_count_ - width_)) & ((1u << width_) - 1);
      bit_count_ -= width_;
      if (code == 256) {
        reset();
        continue;
      }
      if (code == 257) return false;
      if (code > next_ || (code == next_ && previous_ < 0)) return bad_data("LZWDecode", "has a code beyond its table");
      // The new entry is the previous string and the first byte of this one; a code one past
      // the table is that entry itself (the previous string and its own first byte), so the
      // entry is made before the code's string is written.
      const unsigned char first = first_byte(code == next_ ? std::uint32_t(previous_) : code);
      if (previous_ >= 0 && next_ < 4096) LQ_TRY(add_entry(in, std::uint32_t(previous_), first));
      if (code < 256) {
        out += static_cast<char>(code);
      } else {
        out.append(arena_.data() + start_[code], length_[code]);
      }
      const std::uint32_t limit = next_ + (early_ ? 1 : 0);
      if (limit >= (1u << width_) && width_ < 12) ++width_;
      previous_ = int(code);
    }
    return true;
  }

 private:
  void reset() {
    width_ = 9;
    next_ = 258;
    previous_ = -1;
    arena_.clear();
  }
  unsigned char first_byte(std::uint32_t code) const {
    return code < 256 ? static_cast<unsigned char>(code) : static_cast<unsigned char>(arena_[start_[code]]);
  }
  // The entry `next_`: the string of `prefix` and one byte. The arena's growth is counted
  // against the memory bound; its strings sum to at most some 7.4 MB between clear codes.
  Status add_entry(Interpreter& in, std::uint32_t prefix, unsigned char last) {
    const std::size_t length = std::size_t(prefix < 256 ? 1 : length_[prefix]) + 1;
    if (arena_.size() + length > arena_.capacity()) {
      const std::size_t grown = std::max(arena_.capacity() * 2, arena_.size() + length);
      LQ_TRY(charge_memory(in, grown - arena_.capacity()));
      arena_.reserve(grown);
    }
    start_[next_] = static_cast<std::uint32_t>(arena_.size());
    if (prefix < 256) {
      arena_ += static_cast<char>(prefix);
    } else {
      // The arena holds room for both, so the prefix's bytes stay where they are.
      arena_.append(arena_.data() + start_[prefix], length - 1);
    }
    arena_ += static_cast<char>(last);
    length_[next_] = static_cast<std::uint16_t>(length);
    ++next_;
    return ok_status();
  }
  bool early_;
  std::uint32_t bits_ = 0;
  int bit_count_ = 0;
  int width_ = 9;
  std::uint32_t next_ = 258;
  int previous_ = -1;
  std::string arena_;
  std::uint32_t start_[4096]{};
  std::uint16_t length_[4096]{};
};

class FlateDecoder final : public Decoder {
 public:
  FlateDecoder() : inflater_(InflateFormat::Zlib) {}
  Result<bool> fill(Interpreter& in, FileBody& source, std::string& out) override {
    if (!inflater_.started())
      return bad_data("FlateDecode", "could not be decoded: " + std::string(inflate_cannot_start_text()));
    std::uint8_t room[kChunk];
    for (;;) {
      std::span<const std::uint8_t> input;
      if (source.text && !source.closed) {
        // Read straight from the text, so that nothing past the stream's end is taken.
        TextSource& t = *source.text;
        const std::size_t left = t.text->size() - std::min(t.at, t.text->size());
        input = {reinterpret_cast<const std::uint8_t*>(t.text->data()) + t.at, std::min<std::size_t>(left, 65536)};
      } else {
        if (held_at_ >= held_.size()) {
          held_.clear();
          held_at_ = 0;
          LQ_TRY(file_read(in, source, held_, 4096));
        }
        input = {reinterpret_cast<const std::uint8_t*>(held_.data()) + held_at_, held_.size() - held_at_};
      }
      const std::size_t offered = input.size();
      const InflateStep step = inflater_.step(input, std::span<std::uint8_t>(room, sizeof room));
      const std::size_t used = offered - input.size();
      if (source.text && !source.closed) {
        source.text->at += used;
      } else {
        held_at_ += used;
      }
      out.append(reinterpret_cast<const char*>(room), step.produced);
      if (step.code == InflateCode::Ended) return false;
      if (step.code == InflateCode::BadData) return bad_data("FlateDecode", "is not valid: " + inflater_.message());
      if (step.code == InflateCode::OutOfMemory) return ConvertError::limit("PostScript FlateDecode ran out of memory");
      if (step.code == InflateCode::Stalled || (offered == 0 && step.produced == 0)) return false;
      if (!out.empty()) return true;
    }
  }

 private:
  Inflater inflater_;
  std::string held_;
  std::size_t held_at_ = 0;
};

// PNG predictors (10 to 15) over rows of `columns` pixels of `colors` samples of `bits`.
class PngPredictor final : public Decoder {
 public:
  PngPredictor(std::unique_ptr<Decoder> inner, std::size_t colors, std::size_t bits, std::size_t columns)
      : inner_(std::move(inner)),
        bpp_(std::max<std::size_t>(1, (colors * bits + 7) / 8)),
        row_((colors * bits * columns + 7) / 8),
        previous_(row_, '\0') {}
  Result<bool> fill(Interpreter& in, FileBody& source, std::string& out) override {
    bool more = true;
    while (more && raw_.size() - raw_at_ < row_ + 1) {
      if (raw_at_ > 0) {
        raw_.erase(0, raw_at_);
        raw_at_ = 0;
      }
      LQ_ASSIGN_OR_RETURN(more, inner_->fill(in, source, raw_));
    }
    while (raw_.size() - raw_at_ >= row_ + 1) {
      const int kind = static_cast<unsigned char>(raw_[raw_at_]);
      std::string row = raw_.substr(raw_at_ + 1, row_);
      raw_at_ += row_ + 1;
      for (std::size_t i = 0; i < row_; ++i) {
        const int left = i >= bpp_ ? static_cast<unsigned char>(row[i - bpp_]) : 0;
        const int up = static_cast<unsigned char>(previous_[i]);
        const int corner = i >= bpp_ ? static_cast<unsigned char>(previous_[i - bpp_]) : 0;
        int add = 0;
        if (kind == 1) add = left;
        if (kind == 2) add = up;
        if (kind == 3) add = (left + up) / 2;
        if (kind == 4) {
          const int p = left + up - corner, pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - corner);
          add = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
        }
        row[i] = static_cast<char>((static_cast<unsigned char>(row[i]) + add) & 0xFF);
      }
      out += row;
      previous_ = std::move(row);
    }
    return more;
  }

 private:
  std::unique_ptr<Decoder> inner_;
  std::size_t bpp_, row_;
  std::string previous_, raw_;
  std::size_t raw_at_ = 0;
};

// Passes its source's bytes through up to an end of data: after `count` bytes when the end
// string is empty (no end at all when the count is 0 too), else at the count + 1st
// occurrence of the end string, which is read but not passed.
class SubFileDecoder final : public Decoder {
 public:
  SubFileDecoder(std::uint64_t count, std::string_view eod) : count_(count), eod_(eod), fail_(eod_.size(), 0) {
    for (std::size_t i = 1, k = 0; i < eod_.size(); ++i) {
      while (k > 0 && eod_[i] != eod_[k]) k = fail_[k - 1];
      if (eod_[i] == eod_[k]) ++k;
      fail_[i] = k;
    }
  }
  Result<bool> fill(Interpreter& in, FileBody& source, std::string& out) override {
    if (eod_.empty()) {
      std::size_t want = kChunk;
      if (count_ > 0) {
        if (passed_ >= count_) return false;
        want = std::size_t(std::min<std::uint64_t>(kChunk, count_ - passed_));
      }
      LQ_ASSIGN_OR_RETURN(const std::size_t got, file_read(in, source, out, want));
      passed_ += got;
      return got == want && (count_ == 0 || passed_ < count_);
    }
    while (out.size() < kChunk) {
      LQ_ASSIGN_OR_RETURN(const int c, file_read_byte(in, source));
      if (c < 0) {
        out.append(eod_, 0, matched_);
        return false;
      }
      const char ch = static_cast<char>(c);
      std::size_t before = matched_;
      while (matched_ > 0 && eod_[matched_] != ch) matched_ = fail_[matched_ - 1];
      if (eod_[matched_] == ch) ++matched_;
      // The bytes that dropped out of the partial match are data.
      const std::size_t kept = before + 1 - matched_;
      if (kept > 0) {
        const std::string pending = eod_.substr(0, before) + ch;
        out.append(pending, 0, kept);
      }
      if (matched_ == eod_.size()) {
        matched_ = 0;
        if (seen_++ >= count_) return false;
        out += eod_;
      }
    }
    return true;
  }

 private:
  std::uint64_t count_;
  std::string eod_;
  std::vector<std::size_t> fail_;
  std::size_t matched_ = 0;
  std::uint64_t passed_ = 0;
  std::uint64_t seen_ = 0;
};

// The compressed picture read whole (to its end-of-image marker when it stands in the
// program text, else to its source's end of data), then its samples in the order stored.
class DctDecoder final : public Decoder {
 public:
  Result<bool> fill(Interpreter& in, FileBody& source, std::string& out) override {
    if (done_) return false;
    done_ = true;
    std::string jpeg;
    LQ_TRY(read_jpeg(in, source, jpeg));
    LQ_TRY(charge_memory(in, jpeg.size()));
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    if (!tj || jpeg.empty() || jpeg.size() > ULONG_MAX) return bad_data("DCTDecode", "could not be decoded");
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    if (tjDecompressHeader3(tj.get(), bytes, static_cast<unsigned long>(jpeg.size()), &w, &h, &subsamp, &colorspace) !=
            0 ||
        w <= 0 || h <= 0) {
      return bad_data("DCTDecode", std::string("could not be decoded: ") + tjGetErrorStr2(tj.get()));
    }
    const int channels = colorspace == TJCS_GRAY ? 1 : (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) ? 4 : 3;
    const std::uint64_t size = std::uint64_t(w) * std::uint64_t(h) * std::uint64_t(channels);
    if (std::uint64_t(w) * std::uint64_t(h) > kMaxImagePixels) {
      return ConvertError::limit("PostScript DCTDecode picture exceeds " + std::to_string(kMaxImagePixels) + " pixels");
    }
    decoded_.assign(std::size_t(size), '\0');
    const int format = channels == 1 ? TJPF_GRAY : channels == 4 ? TJPF_CMYK : TJPF_RGB;
    if (tjDecompress2(tj.get(), bytes, static_cast<unsigned long>(jpeg.size()),
                      reinterpret_cast<unsigned char*>(decoded_.data()), w, 0, h, format,
                      TJFLAG_LIMITSCANS | TJFLAG_ACCURATEDCT) != 0 &&
        tjGetErrorCode(tj.get()) == TJERR_FATAL) {
      return bad_data("DCTDecode", std::string("could not be decoded: ") + tjGetErrorStr2(tj.get()));
    }
    // Four-component pictures with Adobe's marker store their inks inverted.
    if (channels == 4 && jpeg.find("Adobe") != std::string::npos) {
      for (char& c : decoded_) c = static_cast<char>(255 - static_cast<unsigned char>(c));
    }
    out.swap(decoded_);
    return false;
  }

 private:
  static Status read_jpeg(Interpreter& in, FileBody& source, std::string& jpeg) {
    if (!source.text) {
      while (true) {
        LQ_ASSIGN_OR_RETURN(const std::size_t got, file_read(in, source, jpeg, kChunk));
        if (got == 0) return ok_status();
        if (jpeg.size() > kMaxMemoryBytes) return ConvertError::limit("PostScript DCTDecode data is too large");
      }
    }
    // In the text: marker segments by their lengths, entropy-coded data to the next marker,
    // up to the end-of-image marker.
    TextSource& t = *source.text;
    const std::string& s = *t.text;
    std::size_t at = t.at;
    if (at + 1 < s.size() && static_cast<unsigned char>(s[at]) == 0xFF &&
        static_cast<unsigned char>(s[at + 1]) == 0xD8) {
      at += 2;
      while (at + 1 < s.size()) {
        if (static_cast<unsigned char>(s[at]) != 0xFF) {
          ++at;
          continue;
        }
        const auto marker = static_cast<unsigned char>(s[at + 1]);
        if (marker == 0xD9) {
          at += 2;
          break;
        }
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
          at += marker == 0xFF ? 1 : 2;
          continue;
        }
        if (at + 3 >= s.size()) {
          at = s.size();
          break;
        }
        const std::size_t length =
            std::size_t(static_cast<unsigned char>(s[at + 2])) << 8 | static_cast<unsigned char>(s[at + 3]);
        at += 2 + length;
      }
    }
    at = std::min(at, s.size());
    jpeg.assign(s, t.at, at - t.at);
    t.at = at;
    return ok_status();
  }
  bool done_ = false;
  std::string decoded_;
};

std::optional<double> number_param(const DictRef& params, const char* key) {
  if (!params) return std::nullopt;
  const auto found = params->entries.find(key);
  if (found == params->entries.end() || !found->second.is_number()) return std::nullopt;
  return std::get<double>(found->second.v);
}

std::size_t clamped(std::optional<double> v, std::size_t fallback, std::size_t high) {
  if (!v || !(*v >= 0)) return fallback;
  return std::size_t(std::min(*v, double(high)));
}

// Flate and LZW data may be predicted; the PNG predictors are undone here, over rows of at
// most this many bytes.
constexpr std::size_t kMaxPredictedRow = 16777216;

Result<std::unique_ptr<Decoder>> predicted(std::unique_ptr<Decoder> inner, const DictRef& params) {
  const std::size_t predictor = clamped(number_param(params, "Predictor"), 1, 100);
  if (predictor < 10) return inner;
  const std::size_t colors = std::max<std::size_t>(1, clamped(number_param(params, "Colors"), 1, 32));
  const std::size_t bits = std::max<std::size_t>(1, clamped(number_param(params, "BitsPerComponent"), 8, 16));
  const std::size_t columns = std::max<std::size_t>(1, clamped(number_param(params, "Columns"), 1, 1 << 24));
  if ((colors * bits * columns + 7) / 8 > kMaxPredictedRow) {
    return ConvertError::limit("PostScript predicted rows exceed " + std::to_string(kMaxPredictedRow) + " bytes");
  }
  return std::unique_ptr<Decoder>(std::make_unique<PngPredictor>(std::move(inner), colors, bits, columns));
}

}  // namespace

Result<FileRef> make_decode_filter(Interpreter& in, std::string_view name, FileRef source, const DictRef& params,
                                   std::vector<Object>& extra) {
  std::unique_ptr<Decoder> decoder;
  if (name == "ASCIIHexDecode" || name == "AHx") {
    decoder = std::make_unique<HexDecoder>();
  } else if (name == "ASCII85Decode" || name == "A85") {
    decoder = std::make_unique<Ascii85Decoder>();
  } else if (name == "RunLengthDecode" || name == "RL") {
    decoder = std::make_unique<RunLengthDecoder>();
  } else if (name == "LZWDecode" || name == "LZW") {
    const auto early = number_param(params, "EarlyChange");
    LQ_ASSIGN_OR_RETURN(decoder, predicted(std::make_unique<LzwDecoder>(!early || *early != 0), params));
  } else if (name == "FlateDecode" || name == "Fl") {
    LQ_ASSIGN_OR_RETURN(decoder, predicted(std::make_unique<FlateDecoder>(), params));
  } else if (name == "DCTDecode" || name == "DCT") {
    decoder = std::make_unique<DctDecoder>();
  } else if (name == "CCITTFaxDecode" || name == "CCF") {
    LQ_ASSIGN_OR_RETURN(decoder, make_fax_decoder(params));
  } else if (name == "SubFileDecode") {
    Object count, eod;
    if (params) {
      if (auto found = params->entries.find("EODCount"); found != params->entries.end()) count = found->second;
      if (auto found = params->entries.find("EODString"); found != params->entries.end()) eod = found->second;
    } else if (extra.size() == 2) {
      count = extra[0];
      eod = extra[1];
    }
    const auto* text = std::get_if<StringObj>(&eod.v);
    if (!count.is_number() || !(std::get<double>(count.v) >= 0) || (!text && !std::holds_alternative<Null>(eod.v))) {
      return type_error("filter");
    }
    decoder = std::make_unique<SubFileDecoder>(std::uint64_t(std::min(std::get<double>(count.v), 1e18)),
                                               text ? text->view() : std::string_view());
  } else if (name == "ReusableStreamDecode") {
    // Read whole now; the file then reads from memory.
    auto file = std::make_shared<FileBody>();
    file->source = std::move(source);
    file->decoder = std::make_unique<SubFileDecoder>(0, std::string_view());
    LQ_TRY(file_to_text(in, *file));
    return file;
  } else {
    return FileRef{};
  }
  auto file = std::make_shared<FileBody>();
  file->source = std::move(source);
  file->decoder = std::move(decoder);
  return file;
}

}  // namespace lq::postscript
