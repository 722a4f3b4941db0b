// Runs the E57 reader over arbitrary bytes, and over the input laid into checksummed pages
// behind a valid file header so that the XML, section and packet paths are reached often.
// Every input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "point_clouds/e57_reader.hpp"

namespace {

void render(std::string_view bytes) {
  lq::fuzz::WritingSink sink;
  lq::PointFileView view(bytes);
  lq::ConvertOptions options;
  options.max_pages = 4;
  auto result = lq::convert_e57_view(view, options, sink);
  lq::fuzz::check(!result.ok() || (sink.pages >= 1 && sink.pages <= 4));
}

void put(std::string& s, std::size_t at, std::uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) s[at + k] = static_cast<char>(value >> (8 * k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  render(bytes);
  if (size < 2 || size > 65536) return 0;
  // The input's first two bytes place the XML section; the rest is the logical content after
  // the header.
  std::string logical(48, '\0');
  logical.append(bytes.substr(2));
  logical.resize((logical.size() + 1019) / 1020 * 1020, '\0');
  const std::uint64_t pages = logical.size() / 1020;
  const std::uint64_t xml_at = 48 + (std::uint64_t{data[0]} | std::uint64_t{data[1]} << 8) % (size - 1);
  const std::uint64_t xml_physical = xml_at / 1020 * 1024 + xml_at % 1020;
  std::memcpy(logical.data(), "ASTM-E57", 8);
  put(logical, 8, 1, 4);
  put(logical, 16, pages * 1024, 8);
  put(logical, 24, xml_physical, 8);
  put(logical, 32, std::min<std::uint64_t>(logical.size() - xml_at, size), 8);
  put(logical, 40, 1024, 8);
  std::string file;
  for (std::uint64_t k = 0; k < pages; ++k) {
    const std::string_view page(logical.data() + k * 1020, 1020);
    file.append(page);
    const std::uint32_t crc = lq::crc32c(reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
    for (int s = 3; s >= 0; --s) file.push_back(static_cast<char>(crc >> (8 * s)));
  }
  render(file);
  return 0;
}
