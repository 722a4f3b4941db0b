/*
 * Loads package parts, splits their bytes into records and decodes the text inside them. A caller
 * gets the bytes from read_xlsb_part, then calls read_xlsb_record repeatedly with the same offset
 * until it returns an empty optional. Record bodies are views into those bytes, so the part must
 * outlive them. Strings in a body go through read_wide_string, which checks their bounds before
 * utf16le_to_utf8 converts them.
 */
#include <string>

#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"
#include "ooxml/xlsb/xlsb_records.hpp"

namespace lq::xlsb {

Result<std::vector<std::uint8_t>> read_xlsb_part(const ZipArchive& archive, std::string_view name, std::uint64_t cap) {
  const auto index = archive.find(name);
  if (!index) return ConvertError::invalid("XLSB package is missing " + std::string(name));
  const std::uint64_t declared = archive.entry(*index).uncompressed_size;
  if (declared > cap) {
    return ConvertError::limit("XLSB part '" + std::string(name) + "' exceeds " + std::to_string(cap) + " bytes");
  }
  // The archive reserves at most kMaxZipEntryReserveBytes (8 MiB) for the declared size and
  // never inflates more than one byte past the cap.
  auto bytes = archive.read_entry(*index, cap, true);
  if (!bytes.ok()) {
    // A limit hit while inflating gets the same message as an oversized declaration; other errors
    // pass through unchanged.
    if (bytes.error().kind == ErrorKind::LimitExceeded) {
      return ConvertError::limit("XLSB part '" + std::string(name) + "' exceeds " + std::to_string(cap) + " bytes");
    }
    return std::move(bytes).error();
  }
  if (bytes->size() != declared) {
    return ConvertError::invalid("XLSB part '" + std::string(name) + "' has an invalid expanded size");
  }
  return std::move(bytes).value();
}

Result<std::optional<XlsbRecord>> read_xlsb_record(Bytes part, std::size_t& pos, std::uint64_t& counter) {
  const std::size_t n = part.size();
  if (pos == n) return std::optional<XlsbRecord>{};
  if (pos > n) return ConvertError::invalid("XLSB record offset is outside the stream");
  std::size_t p = pos;
  const std::uint8_t first = part[p++];
  std::uint16_t type = first;
  if ((first & 0x80) != 0) {
    if (p == n) return ConvertError::invalid("XLSB record type is truncated");
    const std::uint8_t second = part[p++];
    if ((second & 0x80) != 0) return ConvertError::invalid("XLSB record type uses an unsupported varint");
    // The first byte holds the low seven bits: 0x9C 0x01 gives (1 << 7) | 0x1C = 156, a sheet
    // entry.
    type = static_cast<std::uint16_t>((second << 7) | (first & 0x7F));
  }
  std::uint64_t size = 0;
  for (int i = 0;; ++i) {
    if (p == n) return ConvertError::invalid("XLSB record length is truncated");
    const std::uint8_t b = part[p++];
    // Seven bits per byte, lowest first, so 0x80 0x02 is 256. Five bytes can carry 35 bits, hence
    // the 64-bit total.
    size |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) break;
    if (i == 4) return ConvertError::invalid("XLSB record length varint is too long");
  }
  if (size > kMaxRecordBytes) {
    return ConvertError::limit("XLSB record is " + std::to_string(size) + " bytes; maximum is 8388608");
  }
  // Comparing with the bytes left avoids a sum that could overflow.
  if (size > n - p) return ConvertError::invalid("XLSB record exceeds its part");
  XlsbRecord record{type, part.subspan(p, static_cast<std::size_t>(size))};
  // The offset moves only after the record has proved complete, so a malformed record leaves it
  // unchanged.
  pos = p + static_cast<std::size_t>(size);
  if (++counter > kMaxRecords) return ConvertError::limit("XLSB package exceeds 2000000 records");
  return std::optional<XlsbRecord>{record};
}

bool utf16le_to_utf8(Bytes units, std::string& out) {
  out.clear();
  out.reserve(units.size() / 2);
  const std::size_t count = units.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t u = load_u16le(units, 2 * i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 == count) return false;
      const char32_t low = load_u16le(units, 2 * (i + 1));
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Each surrogate supplies ten bits: 0xD83D 0xDE00 becomes 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The extra increment then skips the low half.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    } else {
      append_utf8(out, u);
    }
  }
  return true;
}

WideStringFault read_wide_string(Bytes body, std::uint64_t offset, std::uint64_t max_chars, WideString& out) {
  if (offset > body.size() || body.size() - offset < 4) return WideStringFault::Truncated;
  const std::uint64_t chars = load_u32le(body, offset);
  // A string over the caller's limit is reported as truncated too, so callers cannot tell the two
  // cases apart.
  if (chars > max_chars) return WideStringFault::Truncated;
  const auto units = bytes_at(body, offset + 4, 2 * chars);
  if (!units) return WideStringFault::Truncated;
  if (!utf16le_to_utf8(*units, out.text)) return WideStringFault::NotUtf16;
  out.end = offset + 4 + 2 * chars;
  return WideStringFault::None;
}

bool is_safe_part_name(std::string_view name) {
  if (name.starts_with('/') || name.find('\\') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    // Only a whole component equal to ".." is refused; a name such as "a..b" passes.
    if (name.substr(start, slash - start) == "..") return false;
    start = slash + 1;
  }
  return true;
}

}  // namespace lq::xlsb
