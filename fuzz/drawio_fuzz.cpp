// Runs the draw.io converter over arbitrary bytes, twice: as the file it is, and with the
// bytes wrapped as a compressed diagram (Base64 of raw DEFLATE) inside an mxfile, so that
// the decoder and the model parse see the same inputs behind the compression. Every page is
// serialised by the page writer. The style parser and its readers, the colour reader and
// the HTML label reader get the bytes on their own too.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "drawio/internal.hpp"
#include "fuzz_support.hpp"

namespace {

std::string deflate_raw(std::string_view bytes) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lq::ConvertOptions options;
  options.max_pages = 4;
  options.max_xml_events = 200000;
  options.max_zip_entry_bytes = 1 << 20;
  options.embed_drawio_source = size % 2 == 0;
  {
    lq::fuzz::WritingSink sink;
    (void)lq::drawio::convert_drawio_text(std::string(text), options, sink);
  }
  {
    lq::fuzz::WritingSink sink;
    const std::string wrapped =
        "<mxfile><diagram name=\"a\">" + lq::base64_encode_text(deflate_raw(text)) + "</diagram></mxfile>";
    (void)lq::drawio::convert_drawio_text(wrapped, options, sink);
  }
  const lq::drawio::DrawioStyle style = lq::drawio::parse_drawio_style(text);
  for (const auto& [key, value] : style.values) {
    (void)lq::drawio::style_number_or(style, key, 0);
    (void)lq::drawio::style_flag(style, key);
    (void)lq::drawio::parse_drawio_color(value);
  }
  (void)lq::drawio::cell_shape_kind(style);
  (void)lq::drawio::parse_html_label(text, lq::drawio::label_base_style(style));
  (void)lq::drawio::percent_decode_diagram(text);
  return 0;
}
