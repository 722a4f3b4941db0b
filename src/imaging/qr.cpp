// The "qr" format: a text file encoded as a QR code page. The encoding itself is
// libqrencode's; this file bounds the input, draws the module grid and stores the text as
// the page's embedded source.
#include "imaging/qr.hpp"

#include <qrencode.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "core/converter.hpp"
#include "core/read_input.hpp"
#include "imaging/imaging.hpp"

namespace lq {

namespace {

struct QrcodeFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};
using QrcodePtr = std::unique_ptr<QRcode, QrcodeFree>;
struct QrinputFree {
  void operator()(QRinput* input) const { QRinput_free(input); }
};

// An ASCII text needs no character set declaration; any other is declared UTF-8 by an ECI
// segment (designator 26) ahead of the bytes, so that readers do not guess another set. That
// segment costs 12 bits, one byte of the largest symbol's room.
bool is_ascii(std::string_view text) {
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

std::size_t capacity_for(std::string_view text) { return is_ascii(text) ? kQrMaxBytes : kQrMaxBytes - 1; }

ConvertError too_long(std::string_view text) {
  return ConvertError::limit("QR text of " + std::to_string(text.size()) + " bytes exceeds the largest QR symbol (" +
                             std::to_string(capacity_for(text)) + " bytes at error correction level M)");
}

void append_one_decimal(std::string& out, double value) {
  append_fixed_number(out, value, FixedForm{.decimals = 1, .trim_zeros = false});
}

// Encodes the text in byte mode at level M (UTF-8 declared when not ASCII); the version is the smallest that fits and
// the mask is the one of least penalty. An empty text is a symbol of no data segments.
Result<QrcodePtr> encode_text(std::string_view text) {
  if (text.size() > capacity_for(text)) return too_long(text);
  std::unique_ptr<QRinput, QrinputFree> input(QRinput_new2(0, QR_ECLEVEL_M));
  if (!input) return ConvertError::limit("QR encoder could not allocate its input");
  constexpr unsigned kUtf8Eci = 26;
  if (!is_ascii(text) && QRinput_appendECIheader(input.get(), kUtf8Eci) != 0) {
    return ConvertError::invalid("QR encoder refused the character set declaration");
  }
  if (!text.empty() && QRinput_append(input.get(), QR_MODE_8, static_cast<int>(text.size()),
                                      reinterpret_cast<const unsigned char*>(text.data())) != 0) {
    return ConvertError::invalid("QR encoder refused the text");
  }
  errno = 0;
  QrcodePtr code(QRcode_encodeInput(input.get()));
  if (!code) {
    if (errno == ERANGE) return too_long(text);
    return ConvertError::invalid("QR encoder failed to encode the text");
  }
  return code;
}

}  // namespace

Result<Page> render_qr_page(std::string_view text) {
  LQ_ASSIGN_OR_RETURN(QrcodePtr code, encode_text(text));
  const int width = code->width;
  const double side = (width + 2 * kQrQuietModules) * kQrModuleSize;
  Page page = new_page(1, "qr", side, side);
  page.embedded_source = std::string(text);

  PathNode background;
  background.id = "background";
  background.d = "M 0,0 H ";
  append_one_decimal(background.d, side);
  background.d += " V ";
  append_one_decimal(background.d, side);
  background.d += " H 0 Z";
  background.fill_rule.clear();
  background.fill = solid_paint("#ffffff", 1);
  background.stroke = no_stroke();

  PathNode modules;
  modules.id = "modules";
  modules.fill_rule.clear();
  modules.fill = solid_paint("#000000", 1);
  modules.stroke = no_stroke();
  // One rectangle per maximal horizontal run of dark modules, row by row; bit 0 of each
  // module byte is its colour.
  const unsigned char* data = code->data;
  for (int r = 0; r < width; ++r) {
    const unsigned char* row = data + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
    int c = 0;
    while (c < width) {
      if ((row[c] & 1) == 0) {
        ++c;
        continue;
      }
      int end = c;
      while (end < width && (row[end] & 1) != 0) ++end;
      const double w = (end - c) * kQrModuleSize;
      modules.d += "M ";
      append_one_decimal(modules.d, (kQrQuietModules + c) * kQrModuleSize);
      modules.d += ",";
      append_one_decimal(modules.d, (kQrQuietModules + r) * kQrModuleSize);
      modules.d += " h ";
      append_one_decimal(modules.d, w);
      modules.d += " v ";
      append_one_decimal(modules.d, kQrModuleSize);
      modules.d += " h -";
      append_one_decimal(modules.d, w);
      modules.d += " Z ";
      c = end;
    }
  }
  page.nodes.emplace_back(std::move(background));
  page.nodes.emplace_back(std::move(modules));
  return page;
}

ConvertResult convert_qr(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "QR input"));
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (std::optional<std::string> fault = utf8_error_text(raw)) {
    return ConvertError::invalid("QR file is not valid UTF-8: " + *fault);
  }
  LQ_ASSIGN_OR_RETURN(Page page, render_qr_page(trim_unicode_white_space(raw)));
  LQ_TRY(sink.emit_page(std::move(page)));
  return Warnings{};
}

}  // namespace lq
