// Reading the generated collection tables: Base64 text of LEB128 runs, decoded into one
// array of characters by CID the first time a collection is asked for (on any thread).
#include "pdf/pdf_fonts/adobe_cid_unicode.hpp"

#include <array>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "base/base64.hpp"

namespace lq::pdf {
namespace {

constexpr std::size_t kCollections = std::size(kAdobeCidUnicodeData);

struct DecodedTable {
  std::once_flag once;
  std::vector<char32_t> chars;
};

std::array<DecodedTable, kCollections>& tables() {
  static std::array<DecodedTable, kCollections> decoded;
  return decoded;
}

// One unsigned LEB128 number at `at`; none past the end or past 32 bits.
std::optional<std::uint32_t> read_number(const std::string& bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 35 && at < bytes.size(); shift += 7) {
    const auto byte = static_cast<std::uint8_t>(bytes[at++]);
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) {
      if (value > 0xFFFFFFFFu) return std::nullopt;
      return static_cast<std::uint32_t>(value);
    }
  }
  return std::nullopt;
}

std::vector<char32_t> decode_table(const AdobeCidUnicodeData& data) {
  std::vector<char32_t> chars(data.cid_count, 0);
  const auto bytes = decode_base64_strict(data.runs_base64);
  const std::string* runs = std::get_if<std::string>(&bytes);
  if (runs == nullptr) return chars;
  std::size_t at = 0;
  std::uint64_t end = 0;
  std::int64_t previous = 0;
  while (at < runs->size()) {
    const std::optional<std::uint32_t> gap = read_number(*runs, at);
    const std::optional<std::uint32_t> length = read_number(*runs, at);
    const std::optional<std::uint32_t> delta = read_number(*runs, at);
    if (!gap || !length || !delta) break;
    const std::int64_t step = (*delta & 1) ? -static_cast<std::int64_t>((*delta + 1) / 2) : *delta / 2;
    const std::uint64_t first = end + *gap;
    const std::int64_t code = previous + step;
    const std::uint64_t count = std::uint64_t{*length} + 1;
    if (code < 0 || first + count > chars.size() || code + static_cast<std::int64_t>(count) > 0x110000) break;
    for (std::uint64_t k = 0; k < count; ++k)
      chars[first + k] = static_cast<char32_t>(code + static_cast<std::int64_t>(k));
    end = first + count;
    previous = code;
  }
  return chars;
}

}  // namespace

std::optional<std::uint8_t> adobe_cid_collection(std::string_view registry, std::string_view ordering) {
  if (registry != "Adobe") return std::nullopt;
  for (std::size_t i = 0; i < kCollections; ++i) {
    if (kAdobeCidUnicodeData[i].ordering == ordering) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

char32_t adobe_cid_unicode(std::uint8_t collection, std::uint32_t cid) {
  if (collection >= kCollections) return 0;
  DecodedTable& table = tables()[collection];
  std::call_once(table.once, [&] { table.chars = decode_table(kAdobeCidUnicodeData[collection]); });
  const char32_t c = cid < table.chars.size() ? table.chars[cid] : 0;
  return c == 0xFFFD ? 0 : c;  // a table's own mark for a CID of no character (CNS1's .notdef)
}

}  // namespace lq::pdf
