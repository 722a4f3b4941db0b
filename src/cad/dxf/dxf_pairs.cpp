/*
 * Turns a stream of bytes into DXF group pairs. Each pair takes one code line, parsed strictly as
 * an integer, and one value line, kept as text; both come from the same line source, which serves
 * a buffered file or a text in memory. The reader carries the position, the current line and the
 * line count from call to call, so pairs can only be read forwards and in order.
 */
#include "cad/dxf/dxf_pairs.hpp"

#include <charconv>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"

namespace lq {

namespace {

// Windows-1252 characters of the bytes 0x80 to 0x9F; the undefined five keep their code.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string decode_dxf_line(std::string_view bytes) {
  // The choice is made for the whole line: a single invalid byte sends every byte of it through
  // the table.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (b < 0xA0) {
      append_utf8(out, kWindows1252High[b - 0x80]);
    } else {
      // From 0xA0 up the byte equals its Unicode code point, so 0xE9 gives U+00E9.
      append_utf8(out, b);
    }
  }
  return out;
}

std::optional<std::int64_t> parse_dxf_integer(std::string_view text, bool is_signed, std::int64_t min,
                                              std::int64_t max) {
  bool negative = false;
  // For an unsigned number a '-' is left in place and then fails the digit test.
  if (!text.empty() && (text.front() == '+' || (is_signed && text.front() == '-'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // Counted after the leading zeros are gone, so padding does not make a small number too long.
  if (text.size() > 19) return std::nullopt;
  std::uint64_t magnitude = 0;  // 19 digits always fit in 64 unsigned bits
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Nineteen digits can still exceed the signed range, so this comes before the casts.
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (value < min || value > max) return std::nullopt;
  return value;
}

Result<bool> DxfPairReader::next_line() {
  line_.clear();
  if (file_ == nullptr) {
    // A text that ends in LF gives no extra empty line after it.
    if (text_at_ >= text_.size()) return false;
    const std::size_t lf = text_.find('\n', text_at_);
    const std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
    line_.assign(text_.substr(text_at_, end - text_at_));
    text_at_ = lf == std::string_view::npos ? text_.size() : lf + 1;
    return true;
  }
  // Tells a last line without LF, which is still delivered, from the true end of input.
  bool any = false;
  for (;;) {
    if (buffer_at_ >= buffer_len_) {
      if (file_done_) return any;
      Result<std::size_t> got = file_->read_some(buffer_.data(), buffer_.size());
      if (!got) return std::move(got).error();
      buffer_at_ = 0;
      buffer_len_ = *got;
      if (buffer_len_ == 0) {
        file_done_ = true;
        return any;
      }
    }
    any = true;
    const std::string_view chunk(buffer_.data() + buffer_at_, buffer_len_ - buffer_at_);
    const std::size_t lf = chunk.find('\n');
    if (lf != std::string_view::npos) {
      line_.append(chunk.substr(0, lf));
      buffer_at_ += lf + 1;
      return true;
    }
    // No LF in the rest of the buffer: keep this part and refill, so a line may be longer than the
    // buffer.
    line_.append(chunk);
    buffer_at_ = buffer_len_;
  }
}

Result<std::optional<DxfGroupPair>> read_dxf_group_pair(DxfPairReader& reader) {
  std::int32_t code = 0;
  for (;;) {
    Result<bool> got = reader.next_line();
    if (!got) return std::move(got).error();
    if (!*got) return std::optional<DxfGroupPair>{};
    // Blank lines count too, which keeps the line number in the error below true to the file.
    if (++reader.lines_ > kDxfMaxLines) {
      return ConvertError::limit("DXF exceeds safety limit of " + std::to_string(kDxfMaxLines) + " lines");
    }
    const std::string text = decode_dxf_line(reader.line_);
    const std::string_view trimmed = trim_if(std::string_view(text), is_c_white_space);
    if (trimmed.empty()) continue;
    const std::optional<std::int64_t> parsed = parse_dxf_integer(trimmed, true, INT32_MIN, INT32_MAX);
    if (!parsed) {
      return ConvertError::invalid("DXF invalid group code '" + std::string(trimmed) + "' at line " +
                                   std::to_string(reader.lines_));
    }
    code = static_cast<std::int32_t>(*parsed);
    break;
  }
  DxfGroupPair pair;
  pair.code = code;
  Result<bool> got = reader.next_line();
  if (!got) return std::move(got).error();
  // The input ended right after a code: the pair is still delivered, and the next call reports the
  // end.
  if (!*got) return std::optional<DxfGroupPair>{std::move(pair)};
  ++reader.lines_;
  std::string_view raw = reader.line_;
  while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n')) raw.remove_suffix(1);
  std::string value = decode_dxf_line(raw);
  const std::string_view kept = trim_start_if(std::string_view(value), is_c_white_space);
  // The view covers the tail of the value, so the size difference is the number of characters to
  // skip: "  LINE " has 7, the view 5, and "LINE " remains.
  pair.value = value.substr(value.size() - kept.size());
  return std::optional<DxfGroupPair>{std::move(pair)};
}

}  // namespace lq
