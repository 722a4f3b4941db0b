// The "qr" format: a text file becomes one page with a QR code symbol of its trimmed text,
// encoded by libqrencode in byte mode at error-correction level M, in the smallest version
// that holds it, with the mask the standard's penalty rules choose and a 4-module quiet zone.
#include <qrencode.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/page.hpp"
#include "document/imaging/imaging.hpp"
#include "read_input.hpp"
#include "text_utf8.hpp"

namespace lq {
namespace {

constexpr int kModule = 12;
constexpr int kQuiet = 4;
// Bytes a version-40 symbol holds in byte mode at level M.
constexpr std::size_t kQrMaxBytes = 2331;

struct QrFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

std::string_view trim_white(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// A whole number of points with one decimal ("48.0").
void append_points(std::string& out, long v) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
  out += ".0";
}

PathNode filled_path(std::string id, std::string d, std::string color) {
  PathNode node;
  node.id = std::move(id);
  node.d = std::move(d);
  node.fill_rule.clear();
  node.fill = solid_paint(std::move(color), 1);
  node.stroke = no_stroke();
  return node;
}

}  // namespace

Result<Page> render_qr_page(std::string_view text) {
  // libqrencode's own limit check reports ERANGE; the text's size is checked first so that
  // the message can give both sizes.
  if (text.size() > kQrMaxBytes) {
    return ConvertError::limit("QR text of " + std::to_string(text.size()) + " bytes exceeds the " +
                               std::to_string(kQrMaxBytes) + " bytes of the largest QR symbol at level M");
  }
  // A symbol cannot hold nothing (the encoder refuses an empty segment): an empty text gives
  // the blank page of a version-1 symbol with a notice.
  if (text.empty()) {
    const long blank_side = static_cast<long>(21 + 2 * kQuiet) * kModule;
    Page blank = new_page(1, "qr", static_cast<double>(blank_side), static_cast<double>(blank_side));
    blank.embedded_source = std::string();
    std::string d = "M 0,0 H ";
    append_points(d, blank_side);
    d += " V ";
    append_points(d, blank_side);
    d += " H 0 Z";
    blank.nodes.emplace_back(filled_path("background", std::move(d), "#ffffff"));
    blank.nodes.emplace_back(filled_path("modules", std::string(), "#000000"));
    add_warning(blank, "QR text is empty; no symbol was drawn");
    return blank;
  }
  errno = 0;
  std::unique_ptr<QRcode, QrFree> code(QRcode_encodeData(
      static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
  if (!code) {
    return ConvertError::limit("QR text of " + std::to_string(text.size()) + " bytes exceeds the " +
                               std::to_string(kQrMaxBytes) + " bytes of the largest QR symbol at level M");
  }
  const int n = code->width;
  const long side = static_cast<long>(n + 2 * kQuiet) * kModule;
  Page page = new_page(1, "qr", static_cast<double>(side), static_cast<double>(side));
  page.embedded_source = std::string(text);
  std::string background = "M 0,0 H ";
  append_points(background, side);
  background += " V ";
  append_points(background, side);
  background += " H 0 Z";
  std::string modules;
  for (int r = 0; r < n; ++r) {
    const unsigned char* row = code->data + static_cast<std::size_t>(r) * n;
    for (int c = 0; c < n;) {
      if ((row[c] & 1) == 0) {
        ++c;
        continue;
      }
      const int start = c;
      while (c < n && (row[c] & 1) != 0) ++c;
      const long w = static_cast<long>(c - start) * kModule;
      modules += "M ";
      append_points(modules, (kQuiet + start) * kModule);
      modules += ',';
      append_points(modules, (kQuiet + r) * kModule);
      modules += " h ";
      append_points(modules, w);
      modules += " v ";
      append_points(modules, kModule);
      modules += " h -";
      append_points(modules, w);
      modules += " Z ";
    }
  }
  page.nodes.emplace_back(filled_path("background", std::move(background), "#ffffff"));
  page.nodes.emplace_back(filled_path("modules", std::move(modules), "#000000"));
  return page;
}

ConvertResult convert_qr(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, options.max_input_bytes, "QR input"));
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const auto bad = utf8_error_text(raw)) return ConvertError::invalid("QR file is not valid UTF-8: " + *bad);
  LQ_ASSIGN_OR_RETURN(Page page, render_qr_page(trim_white(raw)));
  LQ_TRY(sink.emit_page(std::move(page)));
  return Warnings{};
}

}  // namespace lq
