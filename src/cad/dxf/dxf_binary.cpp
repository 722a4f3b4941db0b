// Binary DXF: the group stream after the sentinel rewritten as the equivalent DXF text,
// which then goes through the same pair reader, sections and page as a text file.
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/ascii.hpp"
#include "base/byte_cursor.hpp"
#include "base/text_numbers.hpp"
#include "cad/dxf/dxf_reader.hpp"

namespace lq {

namespace {

// The wire format of a group's value, which follows from its code alone; None marks a code outside
// all known ranges.
enum class BinaryValue { None, String, Chunk, Boolean, Int16, Int32, Int64, Double };

bool code_in(std::uint32_t code, std::uint32_t lo, std::uint32_t hi) { return code >= lo && code <= hi; }

// The stream carries no type marks, so this table alone decides how many bytes a value takes. A
// code put in the wrong range would misalign every group after it. 1004 and 1071 are single
// exceptions beside the string and 16-bit ranges around them.
BinaryValue binary_value_type(std::uint32_t c) {
  if (code_in(c, 0, 9) || c == 100 || c == 102 || c == 105 || code_in(c, 300, 309) || code_in(c, 320, 369) ||
      code_in(c, 390, 399) || code_in(c, 410, 419) || code_in(c, 430, 439) || code_in(c, 470, 481) ||
      code_in(c, 1000, 1003) || code_in(c, 1005, 1009)) {
    return BinaryValue::String;
  }
  if (code_in(c, 310, 319) || c == 1004) return BinaryValue::Chunk;
  if (code_in(c, 290, 299)) return BinaryValue::Boolean;
  if (code_in(c, 60, 79) || code_in(c, 170, 179) || code_in(c, 270, 289) || code_in(c, 370, 389) ||
      code_in(c, 400, 409) || code_in(c, 1060, 1070)) {
    return BinaryValue::Int16;
  }
  if (code_in(c, 90, 99) || code_in(c, 420, 429) || code_in(c, 440, 459) || c == 1071) return BinaryValue::Int32;
  if (code_in(c, 160, 169)) return BinaryValue::Int64;
  if (code_in(c, 10, 59) || code_in(c, 110, 149) || code_in(c, 210, 239) || code_in(c, 460, 469) ||
      code_in(c, 1010, 1059))
    return BinaryValue::Double;
  return BinaryValue::None;
}

ConvertError ended_inside() { return ConvertError::invalid("binary DXF ended inside a value"); }

// Reads a little-endian integer: 34 12 gives 0x1234, and FF FF as a signed 16-bit value gives -1.
// When too few bytes are left it gives nullopt and leaves `at` where it was. `at` must not lie
// beyond the end, since the unsigned subtraction would wrap.
template <class T>
std::optional<T> take_le(std::span<const std::uint8_t> bytes, std::size_t& at) {
  if (bytes.size() - at < sizeof(T)) return std::nullopt;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{bytes[at + i]} << (8 * i);
  at += sizeof(T);
  return static_cast<T>(v);
}

// The value of one group as text, from `at` on; `at` moves past it.
Result<std::string> value_text(std::span<const std::uint8_t> bytes, std::size_t& at, std::uint32_t code,
                               BinaryValue type) {
  switch (type) {
    case BinaryValue::String: {
      const auto* begin = bytes.data() + at;
      const void* nul = std::memchr(begin, 0, bytes.size() - at);
      if (nul == nullptr) return ConvertError::invalid("binary DXF string is missing its NUL terminator");
      const std::size_t len = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - begin);
      // The length excludes the NUL, and a string of exactly the maximum length still passes.
      if (len > kBinaryDxfMaxString) {
        return ConvertError::limit("binary DXF string exceeds " + std::to_string(kBinaryDxfMaxString) + " bytes");
      }
      std::string s(reinterpret_cast<const char*>(begin), len);
      // In the text form each code and each value takes one line, so a line break inside a value
      // would shift every later pair.
      if (s.find_first_of("\r\n") != std::string::npos) {
        return ConvertError::invalid("binary DXF string contains a line break");
      }
      at += len + 1;
      return s;
    }
    case BinaryValue::Chunk: {
      if (at >= bytes.size()) return ended_inside();
      // One length byte comes first, so a chunk holds at most 255 bytes. They are written as
      // upper-case hex: 02 1F A0 becomes "1FA0", and a zero length becomes an empty value line.
      const std::size_t len = bytes[at++];
      if (bytes.size() - at < len) return ended_inside();
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::string s;
      s.reserve(2 * len);
      for (std::size_t i = 0; i < len; ++i) s += kHex[bytes[at + i] >> 4], s += kHex[bytes[at + i] & 15];
      at += len;
      return s;
    }
    case BinaryValue::Boolean: {
      if (at >= bytes.size()) return ended_inside();
      const std::uint8_t b = bytes[at++];
      if (b > 1) return ConvertError::invalid("binary DXF boolean group " + std::to_string(code) + " is not 0 or 1");
      return std::string(b != 0 ? "1" : "0");
    }
    case BinaryValue::Int16: {
      const auto v = take_le<std::int16_t>(bytes, at);
      if (!v) return ended_inside();
      return std::to_string(*v);
    }
    case BinaryValue::Int32: {
      const auto v = take_le<std::int32_t>(bytes, at);
      if (!v) return ended_inside();
      return std::to_string(*v);
    }
    case BinaryValue::Int64: {
      const auto v = take_le<std::int64_t>(bytes, at);
      if (!v) return ended_inside();
      return std::to_string(*v);
    }
    case BinaryValue::Double: {
      const auto v = take_le<std::uint64_t>(bytes, at);
      if (!v) return ended_inside();
      // The eight bytes are assembled as an integer first and then reinterpreted bit for bit,
      // which keeps the byte order independent of the host.
      const double d = std::bit_cast<double>(*v);
      if (!std::isfinite(d)) {
        return ConvertError::invalid("binary DXF group " + std::to_string(code) + " contains a non-finite number");
      }
      return format_shortest_decimal(d);
    }
    case BinaryValue::None: break;
  }
  return ConvertError::unsupported("binary DXF group code " + std::to_string(code) + " has an unsupported value type");
}

}  // namespace

// Walks the groups from byte 22 on, writing each as a code line and a value line. It succeeds only
// on reaching a group 0 with the value EOF; bytes after that are not looked at, and running out of
// input earlier is an error.
Result<std::string> expand_binary_dxf(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kBinaryDxfSentinel.size() ||
      std::memcmp(bytes.data(), kBinaryDxfSentinel.data(), kBinaryDxfSentinel.size()) != 0) {
    return ConvertError::invalid("binary DXF sentinel is missing or truncated");
  }
  if (bytes.size() < 24 || bytes[22] != 0) return ConvertError::invalid("binary DXF does not begin with group code 0");
  // The first code is 0, so byte 23 tells the two layouts apart: with two-byte codes it is the
  // zero high byte, with one-byte codes it is already the first character of the value. 00 00 53
  // is wide, 00 53 is narrow.
  const bool wide_codes = bytes[23] == 0;
  std::string text;
  text.reserve(bytes.size());
  std::size_t at = 22;
  std::uint64_t groups = 0;
  while (at < bytes.size()) {
    // Counted before the group is read, so exactly the maximum number of pairs is still accepted.
    if (++groups > kBinaryDxfMaxPairs) {
      return ConvertError::limit("binary DXF contains more than " + std::to_string(kBinaryDxfMaxPairs) +
                                 " group/value pairs");
    }
    std::uint32_t code = 0;
    if (wide_codes) {
      const auto c = take_le<std::uint16_t>(bytes, at);
      if (!c) return ended_inside();
      code = *c;
    } else {
      code = bytes[at++];
      // In the narrow layout 255 is an escape for codes that do not fit a byte: FF E8 03 stands
      // for 1000.
      if (code == 255) {
        const auto c = take_le<std::uint16_t>(bytes, at);
        if (!c) return ended_inside();
        code = *c;
      }
    }
    const BinaryValue type = binary_value_type(code);
    // Without a known type the length of the value is unknown too, so the group cannot be skipped
    // and the whole conversion stops.
    if (type == BinaryValue::None) {
      return ConvertError::unsupported("binary DXF group code " + std::to_string(code) +
                                       " has an unsupported value type");
    }
    Result<std::string> value = value_text(bytes, at, code, type);
    if (!value) return std::move(value).error();
    const std::string code_text = std::to_string(code);
    // The 2 counts the two line feeds; testing before the append keeps the text within its limit
    // at all times.
    if (text.size() + code_text.size() + value->size() + 2 > kBinaryDxfMaxText) {
      return ConvertError::limit("binary DXF expands beyond " + std::to_string(kBinaryDxfMaxText) + " bytes");
    }
    text += code_text;
    text += '\n';
    text += *value;
    text += '\n';
    // Tested after the append, so the returned text ends with its own EOF pair.
    if (code == 0 && equals_ascii_ci(*value, "EOF")) return text;
  }
  return ConvertError::invalid("binary DXF ended before the EOF marker");
}

// Reads the whole file under the lower of the caller's limit and the built-in one, expands it to
// text and renders that. Nothing reaches the sink unless the expansion succeeded.
ConvertResult convert_binary_dxf(InputFile file, std::uint64_t max_input_bytes, PageSink& sink) {
  const std::uint64_t cap = std::min(max_input_bytes, kBinaryDxfMaxBytes);
  Result<std::vector<std::uint8_t>> bytes = file.read_bounded(cap, "binary DXF input");
  file = InputFile();  // closed right after the read, whatever it gave
  if (!bytes) {
    // Only the limit error is reworded, to name the cap that applied; other read errors pass
    // through unchanged.
    if (bytes.error().kind != ErrorKind::LimitExceeded) return std::move(bytes).error();
    return ConvertError::limit("binary DXF input exceeds the configured " + std::to_string(cap) + "-byte limit");
  }
  Result<std::string> text = expand_binary_dxf(*bytes);
  if (!text) return std::move(text).error();
  // The binary input is no longer needed once expanded, so its memory is given up before rendering
  // starts.
  bytes->clear();
  bytes->shrink_to_fit();
  return render_dxf_text(*text, sink);
}

}  // namespace lq
