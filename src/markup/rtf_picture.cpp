// The RTF picture destination: the bytes of a \pict group (hexadecimal text or a \bin
// payload after its type marker) are collected under per-picture limits, checked against
// their own signature and header, and embedded as a data URI under per-document budgets.
// Every content fault omits only that picture, with a notice; syntax faults end the read.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/image_mime.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/png/png_metadata.hpp"
#include "markup/rtf_reader.hpp"

namespace lq::rtf {
namespace {

// The checks against these limits use a strict greater-than, so a value equal to its limit still
// passes. The picture, byte and pixel maxima bound one picture or its count, while the three
// totals add up over the pictures embedded so far.
constexpr std::uint64_t kMaxPictures = 10000;
constexpr std::uint64_t kMaxPictureBytes = 8388608;
constexpr std::uint64_t kMaxPicturePixels = 40000000;
constexpr std::uint64_t kMaxRtfPixelTotal = 100000000;
constexpr std::uint64_t kMaxRtfImageTotal = 33554432;
constexpr std::uint64_t kMaxRtfDataUriTotal = 50331648;
constexpr std::uint64_t kMaxScanSteps = 10000000;
constexpr double kMaxSidePoints = 100000;

// What the scan gathers about one picture group. data can be shorter than byte_count says, because
// counting goes on after collection has stopped, but it holds at most kMaxPictureBytes.
struct Picture {
  std::string data;
  std::optional<std::int32_t> width_goal;
  std::optional<std::int32_t> height_goal;
  std::optional<std::int32_t> scale_x;
  std::optional<std::int32_t> scale_y;
  std::optional<std::string_view> declared_type;
  std::uint64_t byte_count = 0;
  // The first hexadecimal digit of a pair, waiting for its second. If it is still set at the
  // closing brace, the digit count was odd and the picture is dropped.
  std::optional<int> nibble;
  bool too_large = false;
  bool malformed = false;
  bool invalid_goal_or_scale = false;
};

void append_picture_byte(Picture& picture, char byte, bool collect) {
  ++picture.byte_count;
  if (picture.byte_count > kMaxPictureBytes) {
    picture.too_large = true;
  } else if (collect) {
    picture.data.push_back(byte);
  }
}

// A missing parameter counts as invalid too, and the empty result replaces any good value an
// earlier word gave. For example \picscalex0 sets the flag, and the scale then falls back to 100
// percent.
std::optional<std::int32_t> ranged(const std::optional<std::int32_t>& value, std::int32_t high, Picture& picture) {
  if (value && *value >= 1 && *value <= high) return value;
  picture.invalid_goal_or_scale = true;
  return std::nullopt;
}

// The display size in points (goals in twips, scales in percent), at most 100000 points on
// the longer side with the proportions kept.
std::pair<std::uint32_t, std::uint32_t> display_size(const Picture& p, std::uint32_t w, std::uint32_t h) {
  // With one goal only, the other side follows the pixel proportions: 400 by 200 pixels with a
  // width goal of 2880 twips gives 144 points wide and 144 / 2 = 72 high.
  const double aspect = static_cast<double>(w) / static_cast<double>(h);
  double dw = w;
  double dh = h;
  if (p.width_goal && p.height_goal) {
    dw = *p.width_goal / 20.0;
    dh = *p.height_goal / 20.0;
  } else if (p.width_goal) {
    dw = *p.width_goal / 20.0;
    dh = dw / aspect;
  } else if (p.height_goal) {
    dh = *p.height_goal / 20.0;
    dw = aspect * dh;
  }
  // Scales multiply whatever size stands so far, be it goals or plain pixel counts, so 144 points
  // at 50 percent become 72.
  dw = dw * p.scale_x.value_or(100) / 100.0;
  dh = dh * p.scale_y.value_or(100) / 100.0;
  if (!std::isfinite(dw) || !std::isfinite(dh) || dw <= 0 || dh <= 0) return {w, h};
  // One factor shrinks both sides and never enlarges them. A goal of 100000000 twips is 5000000
  // points, so the factor is 0.02; a side of 10 points would then round to 0 and is raised to 1.
  const double factor = std::min(kMaxSidePoints / std::max(dw, dh), 1.0);
  auto side = [&](double v) { return static_cast<std::uint32_t>(std::max(1.0, std::round(v * factor))); };
  return {side(dw), side(dh)};
}

// Each early return leaves the totals untouched, so an omitted picture uses up none of the byte,
// URI or pixel budgets. Only the additions just before the block is built charge them.
void finish_rtf_picture(Picture& p, PictureTotals& totals, Reader& reader) {
  if (p.too_large) return reader.notice("RTF picture exceeded the per-image byte limit and was omitted");
  if (p.malformed || p.nibble) return reader.notice("malformed RTF picture data was omitted");
  if (!p.declared_type)
    return reader.notice("unsupported RTF picture types were omitted; only PNG and JPEG are embedded");
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(p.data.data()), p.data.size());
  const std::optional<std::string_view> sniffed = sniff_image_mime(bytes);
  if (!sniffed || (*sniffed != "image/png" && *sniffed != "image/jpeg")) {
    return reader.notice("invalid RTF PNG/JPEG picture data was omitted");
  }
  if (*sniffed != *p.declared_type) {
    reader.notice("RTF picture type marker did not match its image signature; the data signature was used");
  }
  const std::string type(*sniffed);
  // The size is probed before any JPEG decoding, which lets the pixel limits turn down a huge
  // image without the cost of decoding it.
  const auto size = probe_image_dimensions(p.data, type);
  if (!size) return reader.notice("invalid RTF PNG/JPEG picture dimensions were omitted");
  if (p.invalid_goal_or_scale) {
    reader.notice("RTF picture goal size or scale was invalid and was approximated from the image pixels");
  }
  auto [w, h] = *size;
  // Widened to 64 bits before multiplying: 65536 by 65536 would wrap to 0 in 32 bits and slip
  // under the limits.
  const std::uint64_t pixels = static_cast<std::uint64_t>(w) * h;
  if (w == 0 || h == 0 || pixels > kMaxPicturePixels || totals.pixels + pixels > kMaxRtfPixelTotal) {
    return reader.notice("RTF pictures exceeded the per-image or total pixel limit and were omitted");
  }
  // A JPEG is carried as the shared JPEG path keeps it: without its metadata when it decodes
  // in full, what decoded encoded again otherwise; its orientation turns it.
  std::optional<jpeg::PageJpeg> kept;
  if (type == "image/jpeg") {
    Result<jpeg::PageJpeg> page_jpeg = jpeg::jpeg_for_page(bytes, "RTF picture", kMaxPicturePixels);
    if (!page_jpeg.ok()) return reader.notice("invalid RTF PNG/JPEG picture dimensions were omitted");
    kept = std::move(*page_jpeg);
    if (kept->notice) reader.notice(*kept->notice);
    // From here w and h are the sides as shown, which set the display proportions. The pixel
    // budget keeps the count taken from the probed size.
    w = jpeg::shown_width(*kept);
    h = jpeg::shown_height(*kept);
  }
  // A view only: it points into kept or into p.data, so neither may change until the base64 text
  // has been written.
  const std::span<const std::uint8_t> carried = kept ? std::span<const std::uint8_t>(kept->bytes) : bytes;
  const auto [dw, dh] = display_size(p, w, h);
  if (totals.image_bytes + p.data.size() > kMaxRtfImageTotal) {
    return reader.notice("RTF pictures exceeded the total image byte limit and were omitted");
  }
  // The exact length, worked out before the string is built: "data:" is 5, ";base64," is 8, and
  // each started group of 3 bytes takes 4 characters. A PNG of 10 bytes gives 5 + 9 + 8 + 16 = 38.
  const std::uint64_t uri_length = 5 + type.size() + 8 + 4 * ((carried.size() + 2) / 3);
  if (totals.data_uri_bytes + uri_length > kMaxRtfDataUriTotal) {
    return reader.notice("RTF pictures exceeded the total data URI byte limit and were omitted");
  }
  std::string uri = "data:" + type + ";base64,";
  png::append_picture_base64(uri, carried);
  totals.image_bytes += p.data.size();
  totals.data_uri_bytes += uri.size();
  totals.pixels += pixels;
  DocumentBlock::Image block{std::move(uri), "Embedded RTF picture", dw, dh};
  block.orientation = kept ? kept->orientation : 1;
  reader.blocks.push_back(DocumentBlock{std::move(block)});
}

}  // namespace

Result<std::size_t> scan_rtf_picture(Reader& reader, std::size_t at) {
  const std::string_view in = reader.input;
  const std::size_t scan_start = at;
  if (reader.pictures.pictures < UINT64_MAX) ++reader.pictures.pictures;
  // A picture past the limit is still scanned to its closing brace, since the reader has to resume
  // after it; its bytes are counted but not stored.
  const bool kept = reader.pictures.pictures <= kMaxPictures;
  if (!kept) reader.notice("RTF picture references exceeded the supported limit; remaining pictures were omitted");
  if (!reader.first_picture_seen) {
    reader.first_picture_seen = true;
    reader.notice(
        "RTF picture anchors, crop, and text wrapping are approximated as centered flow blocks; declared goal size is "
        "used when present");
  }
  Picture p;
  // Relative to the picture group itself, so 0 means directly inside it. Words and data in nested
  // groups are passed over.
  std::size_t depth = 0;
  std::uint64_t steps = 0;
  std::uint64_t hex_skip = 0;
  std::size_t pos = at;
  while (true) {
    if (++steps > kMaxScanSteps) return ConvertError::limit("RTF picture token scan exceeds 10000000");
    if (pos >= in.size()) return ConvertError::invalid("RTF picture destination is incomplete");
    const char c = in[pos];
    if (c == '{') {
      if (++depth > 256) return ConvertError::limit("RTF picture group depth exceeds 256");
      ++pos;
    } else if (c == '}') {
      if (depth == 0) break;
      --depth;
      ++pos;
    } else if (c == '\\') {
      if (pos + 1 >= in.size()) return ConvertError::invalid("RTF picture ends after a backslash");
      const char next = in[pos + 1];
      if (is_ascii_letter(next)) {
        const ControlWord word = lex_control_word(in, pos + 1);
        pos = word.next;
        // Handled at every depth, because the payload is raw bytes that may contain braces or
        // backslashes. Reading them as RTF would upset the group depth.
        if (word.name == "bin") {
          if (!word.parameter) return ConvertError::invalid("RTF picture binary payload is missing its byte count");
          if (*word.parameter < 0)
            return ConvertError::invalid("RTF picture binary payload length must be non-negative");
          if (*word.parameter > kMaxBinaryBytes)
            return ConvertError::limit("RTF binary payload exceeds 67108864 bytes");
          const std::size_t n = static_cast<std::size_t>(*word.parameter);
          // Comparing with what remains, instead of adding n to pos, keeps the test free of
          // overflow.
          if (n > in.size() - pos) return ConvertError::invalid("RTF picture binary payload is truncated");
          if (depth == 0 && p.declared_type) {
            if (p.nibble) {
              // A raw payload cannot complete a half-read hexadecimal byte, so the picture is
              // marked malformed.
              p.malformed = true;
              p.nibble.reset();
            }
            p.byte_count += n;
            if (p.byte_count > kMaxPictureBytes) {
              p.too_large = true;
            } else if (kept) {
              p.data.append(in.substr(pos, n));
            }
          }
          pos += n;
        } else if (depth == 0) {
          const std::string& n = word.name;
          if (n == "pngblip") {
            p.declared_type = "image/png";
          } else if (n == "jpegblip" || n == "jpgblip") {
            p.declared_type = "image/jpeg";
          } else if (n == "picwgoal") {
            p.width_goal = ranged(word.parameter, 100000000, p);
          } else if (n == "pichgoal") {
            p.height_goal = ranged(word.parameter, 100000000, p);
          } else if (n == "picscalex") {
            p.scale_x = ranged(word.parameter, 10000, p);
          } else if (n == "picscaley") {
            p.scale_y = ranged(word.parameter, 10000, p);
          } else if (n == "blipuid") {
            hex_skip = 32;
          }
        }
      } else if (next == '\'') {
        if (pos + 4 > in.size()) return ConvertError::invalid("RTF picture hexadecimal escape is truncated");
        const std::string_view hex = in.substr(pos + 2, 2);
        if (static_cast<unsigned char>(hex[0]) >= 0x80 || static_cast<unsigned char>(hex[1]) >= 0x80) {
          return ConvertError::invalid("RTF picture hexadecimal escape is not ASCII");
        }
        const int hi = ascii_hex_value(hex[0]);
        const int lo = ascii_hex_value(hex[1]);
        if (hi < 0 || lo < 0) return ConvertError::invalid("RTF picture hexadecimal escape is invalid");
        if (depth == 0 && p.declared_type) append_picture_byte(p, static_cast<char>(hi * 16 + lo), kept);
        pos += 4;
      } else {
        // Both characters are stepped over together, so an escaped brace such as \{ does not
        // change the depth.
        pos += 2;
      }
    } else {
      ++pos;
      // Without a PNG or JPEG marker the digits are ignored, so another picture type ends in the
      // unsupported notice and not the malformed one.
      if (depth > 0 || !p.declared_type) continue;
      if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') continue;
      const int v = ascii_hex_value(c);
      if (hex_skip > 0) {
        if (v >= 0) {
          --hex_skip;
        } else {
          p.malformed = true;
          hex_skip = 0;
        }
      } else if (v < 0) {
        p.malformed = true;
      } else if (p.nibble) {
        // The digits 8 and 9 make 8 * 16 + 9 = 137, the byte 0x89.
        append_picture_byte(p, static_cast<char>(*p.nibble * 16 + v), kept);
        p.nibble.reset();
      } else {
        p.nibble = v;
      }
    }
  }
  ++pos;  // the closing brace
  // The token budget is charged the picture's whole length in bytes, binary payloads included.
  reader.tokens += pos - scan_start;
  if (reader.tokens > kMaxTokens) return ConvertError::limit("RTF token count exceeds 10000000");
  // The closing brace was consumed here, so the enclosing group's state is restored here as well.
  // The stack must hold the state saved when the picture's group opened.
  reader.live = reader.stack.back();
  reader.stack.pop_back();
  if (kept) finish_rtf_picture(p, reader.pictures, reader);
  LQ_TRY(reader.check_block_count());
  return pos;
}

}  // namespace lq::rtf
