// The page-tree walk of our own over arbitrary bytes: the input is the file, its objects
// are wherever "n g obj" headers stand, and the part after a line "OBJSTM count first" is
// one object stream (number 9999) holding every object without a header. Every input must
// end as a page list, no answer or the cycle error, without faults or unbounded work.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "pdf/objects/page_tree.hpp"

namespace {

constexpr std::uint32_t kStreamNumber = 9999;

bool digit(char c) { return c >= '0' && c <= '9'; }

// Reads an unsigned decimal at `i` (moving past it); nothing when there is none.
std::optional<std::uint64_t> number_at(std::string_view s, std::size_t& i) {
  if (i >= s.size() || !digit(s[i])) return std::nullopt;
  std::uint64_t v = 0;
  for (; i < s.size() && digit(s[i]) && v < (std::uint64_t{1} << 40); ++i)
    v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::map<std::pair<std::uint32_t, std::uint16_t>, std::uint64_t> headers;
  for (std::size_t at = text.find(" obj"); at != std::string_view::npos; at = text.find(" obj", at + 1)) {
    // Back over "n g" before " obj".
    std::size_t g_end = at, g = at;
    while (g > 0 && digit(text[g - 1])) --g;
    if (g == g_end || g < 2 || text[g - 1] != ' ') continue;
    std::size_t n = g - 1;
    while (n > 0 && digit(text[n - 1])) --n;
    if (n == g - 1) continue;
    std::size_t i = n;
    auto number = number_at(text, i);
    i = g;
    auto generation = number_at(text, i);
    if (!number || !generation || *number > 0xFFFFFFFFu || *generation > 0xFFFFu) continue;
    headers[{static_cast<std::uint32_t>(*number), static_cast<std::uint16_t>(*generation)}] = n;
  }
  std::optional<lq::pdf::ObjectStreamData> stream;
  if (std::size_t at = text.find("OBJSTM "); at != std::string_view::npos) {
    std::size_t i = at + 7;
    auto count = number_at(text, i);
    if (i < text.size()) ++i;
    auto first = number_at(text, i);
    std::size_t line_end = text.find('\n', i);
    if (count && first && line_end != std::string_view::npos) {
      stream = lq::pdf::ObjectStreamData{lq::pdf::Bytes(data + line_end + 1, data + size), *count, *first};
    }
  }
  lq::pdf::PageTreeSource source;
  source.file = std::span<const std::uint8_t>(data, size);
  source.root = lq::pdf::PdfObjectId{1, 0};
  source.locate = [&](lq::pdf::PdfObjectId id) -> std::optional<lq::pdf::XrefPlace> {
    if (auto it = headers.find({id.number, id.generation}); it != headers.end()) {
      return lq::pdf::XrefPlace{lq::pdf::XrefPlace::Kind::Offset, it->second, 0};
    }
    if (stream && id.generation == 0) return lq::pdf::XrefPlace{lq::pdf::XrefPlace::Kind::InStream, 0, kStreamNumber};
    return std::nullopt;
  };
  source.object_stream = [&](std::uint32_t number) -> std::optional<lq::pdf::ObjectStreamData> {
    if (number != kStreamNumber || !stream) return std::nullopt;
    return stream;
  };
  (void)lq::pdf::walk_page_tree(source);
  return 0;
}
