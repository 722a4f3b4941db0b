// The CCITTFaxDecode filter: Group 3 (K = 0 one-dimensional, K > 0 mixed) and Group 4
// (K < 0) fax data decoded by the converter's CCITT decoder into rows of one bit a pixel,
// each row padded to a whole byte, 1 for white unless BlackIs1 (as an image or imagemask
// reads them). Its parameters are the Level 2 filter's: K, EndOfLine, EncodedByteAlign,
// Columns (1728), Rows (0: to the end of the block or of the data), EndOfBlock and BlackIs1.
// The coded data is read whole: from a filter beneath, to that filter's end of data; from
// the program text (or a string), only as far as the block goes, so the program after it
// is read on as program.
#include <algorithm>
#include <cmath>
#include <span>

#include "codec/ccitt/ccitt_decode.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

constexpr std::size_t kFaxReadChunk = 16384;
constexpr double kMaxFaxColumns = 1 << 20;

bool fax_bool_param(const DictRef& params, std::string_view key, bool fallback) {
  const Object* o = dict_entry(params, key);
  const auto* b = o ? std::get_if<bool>(&o->v) : nullptr;
  return b ? *b : fallback;
}

class CcittFilter final : public Decoder {
 public:
  explicit CcittFilter(const codec::CcittSettings& settings) : settings_(settings) {}

  Result<bool> fill(Interpreter& in, FileBody& source, std::string& out) override {
    if (done_) return false;
    done_ = true;
    const std::uint64_t max_pixels = std::uint64_t(settings_.columns) * settings_.rows;
    codec::CcittRun run;
    if (source.text) {
      // In the text: decoded where it lies, and the text read on from the end of the block.
      TextSource& t = *source.text;
      const std::size_t at = std::min(t.at, t.text->size());
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(t.text->data()) + at;
      run = codec::run_ccitt_decoder(std::span(bytes, t.text->size() - at), settings_, max_pixels);
      t.at = at + std::size_t(std::min<std::uint64_t>((run.bits_read + 7) / 8, t.text->size() - at));
    } else {
      std::string data;
      while (true) {
        LQ_ASSIGN_OR_RETURN(const std::size_t got, file_read(in, source, data, kFaxReadChunk));
        if (got == 0) break;
        LQ_TRY(charge_memory(in, got));
      }
      run = codec::run_ccitt_decoder(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                                     settings_, max_pixels);
    }
    LQ_TRY(charge_memory(in, 2 * run.pixels.size()));
    if (run.rows_done == 0 && run.failed) {
      return ConvertError::invalid("PostScript CCITTFaxDecode data could not be decoded");
    }
    // The rows decoded whole, packed eight pixels a byte.
    const std::size_t columns = settings_.columns;
    const std::size_t row_bytes = (columns + 7) / 8;
    const std::size_t rows = std::min<std::size_t>(run.rows_done, run.pixels.size() / columns);
    out.assign(rows * row_bytes, '\0');
    for (std::size_t y = 0; y < rows; ++y) {
      const std::uint8_t* row = run.pixels.data() + y * columns;
      char* packed = out.data() + y * row_bytes;
      for (std::size_t x = 0; x < columns; ++x) {
        if (row[x] == 255) packed[x / 8] = static_cast<char>(packed[x / 8] | (0x80 >> (x % 8)));
      }
    }
    return false;
  }

 private:
  codec::CcittSettings settings_;
  bool done_ = false;
};

}  // namespace

Result<std::unique_ptr<Decoder>> make_fax_decoder(const DictRef& params) {
  const double k = dict_number(params, "K", 0);
  const double columns = dict_number(params, "Columns", 1728);
  const double rows = dict_number(params, "Rows", 0);
  if (!(columns >= 1 && columns <= kMaxFaxColumns) || !(rows >= 0) || !std::isfinite(k)) {
    return ConvertError::invalid("PostScript CCITTFaxDecode parameters are out of range");
  }
  codec::CcittSettings s;
  s.coding = k < 0 ? -1 : k == 0 ? 0 : 1;
  s.k = static_cast<std::int64_t>(std::clamp(k, -1.0, 1e9));
  s.columns = static_cast<std::uint32_t>(columns);
  // Without a count of rows the data runs to the end of its block, at most a picture's pixels.
  const double most_rows = std::floor(double(kMaxImagePixels) / s.columns);
  if (rows > most_rows) {
    return ConvertError::limit("PostScript CCITTFaxDecode picture exceeds " + std::to_string(kMaxImagePixels) +
                               " pixels");
  }
  s.rows = static_cast<std::uint32_t>(rows >= 1 ? rows : std::max(1.0, most_rows));
  s.end_of_block = fax_bool_param(params, "EndOfBlock", true);
  s.end_of_line = fax_bool_param(params, "EndOfLine", false);
  s.encoded_byte_align = fax_bool_param(params, "EncodedByteAlign", false);
  s.black_is_1 = fax_bool_param(params, "BlackIs1", false);
  return std::unique_ptr<Decoder>(std::make_unique<CcittFilter>(s));
}

}  // namespace lq::postscript
