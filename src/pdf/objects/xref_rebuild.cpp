// Repair of a document whose cross-reference table cannot be read: every "N G obj" header
// is found in one linear scan and a new table and trailer are appended to a copy of the
// input. Also the raw search for the name Encrypt that decides whether repair is tried.
#include "pdf/objects/xref_rebuild.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/ascii.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

constexpr std::uint32_t kMaxRebuiltObjectNumber = 500000;

bool is_delimiter_or_white(std::uint8_t c) {
  return is_ascii_white_space(c) || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']';
}
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

template <class T>
std::optional<T> parse_decimal(std::span<const std::uint8_t> digits) {
  T value = 0;
  auto* b = reinterpret_cast<const char*>(digits.data());
  auto [ptr, ec] = std::from_chars(b, b + digits.size(), value);
  if (ec != std::errc() || ptr != b + digits.size()) return std::nullopt;
  return value;
}

void append_padded(std::string& out, std::uint64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
  out += digits;
}

}  // namespace

bool contains_encrypt_name(std::span<const std::uint8_t> data) {
  static constexpr std::string_view kEncrypt = "Encrypt";
  const std::size_t n = data.size();
  std::size_t i = 0;
  while (i < n) {
    if (data[i] != '/') {
      ++i;
      continue;
    }
    // The token after the slash runs to the next delimiter or white space; it never holds a
    // slash, so the scan goes on from where the token ended and stays linear.
    std::size_t j = i + 1;
    std::string token;
    bool bad_escape = false;
    while (j < n && !is_delimiter_or_white(data[j])) {
      std::uint8_t c = data[j];
      if (c == '#') {
        if (j + 2 < n && ascii_hex_value(data[j + 1]) >= 0 && ascii_hex_value(data[j + 2]) >= 0) {
          if (token.size() <= kEncrypt.size()) {
            token.push_back(static_cast<char>(ascii_hex_value(data[j + 1]) * 16 + ascii_hex_value(data[j + 2])));
          }
          j += 3;
          continue;
        }
        bad_escape = true;
      }
      if (token.size() <= kEncrypt.size()) token.push_back(static_cast<char>(c));
      ++j;
    }
    if (!bad_escape && token == kEncrypt) return true;
    i = j > i + 1 ? j : i + 1;
  }
  return false;
}

std::optional<Bytes> rebuild_xref_table(std::span<const std::uint8_t> data, std::optional<PdfObjectId> root_hint) {
  const std::size_t n = data.size();
  if (n <= 7) return std::nullopt;
  struct Entry {
    std::uint16_t generation;
    std::uint64_t offset;
  };
  std::unordered_map<std::uint32_t, Entry> objects;
  std::uint32_t highest = 0;
  for (std::size_t pos = 0; pos + 3 <= n; ++pos) {
    if (data[pos] != 'o' || data[pos + 1] != 'b' || data[pos + 2] != 'j') continue;
    if (pos + 3 < n && !is_delimiter_or_white(data[pos + 3])) continue;
    // Backwards: white space, generation digits, white space, object number digits, and a
    // delimiter, white space or the start of the data in front.
    std::size_t k = pos;
    std::size_t ws = 0;
    while (k > 0 && is_ascii_white_space(data[k - 1])) --k, ++ws;
    if (ws == 0) continue;
    std::size_t gen_end = k;
    while (k > 0 && is_digit(data[k - 1])) --k;
    if (k == gen_end) continue;
    std::size_t gen_start = k;
    ws = 0;
    while (k > 0 && is_ascii_white_space(data[k - 1])) --k, ++ws;
    if (ws == 0) continue;
    std::size_t num_end = k;
    while (k > 0 && is_digit(data[k - 1])) --k;
    if (k == num_end) continue;
    std::size_t num_start = k;
    if (num_start > 0 && !is_delimiter_or_white(data[num_start - 1])) continue;
    auto generation = parse_decimal<std::uint16_t>(data.subspan(gen_start, gen_end - gen_start));
    auto number = parse_decimal<std::uint32_t>(data.subspan(num_start, num_end - num_start));
    if (!generation || !number || *number < 1 || *number > kMaxRebuiltObjectNumber) continue;
    objects[*number] = Entry{*generation, num_start};
    highest = std::max(highest, *number);
    pos += 2;
  }
  if (objects.empty()) return std::nullopt;
  std::optional<std::pair<std::uint32_t, Entry>> root;
  if (root_hint) {
    const auto hinted = objects.find(root_hint->number);
    if (hinted != objects.end() && hinted->second.generation == root_hint->generation) root = *hinted;
  }
  if (!root) {
    static constexpr std::string_view kCatalog = "/Catalog";
    auto catalog_it = std::search(data.begin(), data.end(), kCatalog.begin(), kCatalog.end());
    if (catalog_it == data.end()) return std::nullopt;
    const std::uint64_t catalog_offset = static_cast<std::uint64_t>(catalog_it - data.begin());
    for (const auto& [number, entry] : objects) {
      if (entry.offset > catalog_offset) continue;
      if (!root || entry.offset > root->second.offset) root = std::make_pair(number, entry);
    }
  }
  if (!root) return std::nullopt;

  Bytes out(data.begin(), data.end());
  std::string table;
  if (data.back() != '\n') table.push_back('\n');
  const std::uint64_t xref_offset = out.size() + table.size();
  const std::uint64_t size = std::uint64_t{highest} + 1;
  // One subsection a run of consecutive numbers found, so that the table grows with the
  // objects the file holds, not with the highest number it names.
  std::vector<std::uint32_t> numbers;
  numbers.reserve(objects.size());
  for (const auto& [number, entry] : objects) numbers.push_back(number);
  std::sort(numbers.begin(), numbers.end());
  table.reserve(table.size() + 64 + numbers.size() * 40);
  table += "xref\n0 1\n0000000000 65535 f \n";
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t run_end = i + 1;
    while (run_end < numbers.size() && numbers[run_end] == numbers[run_end - 1] + 1) ++run_end;
    table += std::to_string(numbers[i]) + " " + std::to_string(run_end - i) + "\n";
    for (; i < run_end; ++i) {
      const Entry& entry = objects.at(numbers[i]);
      append_padded(table, entry.offset, 10);
      table.push_back(' ');
      append_padded(table, entry.generation, 5);
      table += " n \n";
    }
  }
  table += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root->first) + " " +
           std::to_string(root->second.generation) + " R >>\nstartxref\n" + std::to_string(xref_offset) + "\n%%EOF\n";
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

}  // namespace lq::pdf
