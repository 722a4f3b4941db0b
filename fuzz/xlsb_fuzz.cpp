// Runs the binary workbook readers over arbitrary bytes: every structural scanner with the
// input as its part, then the whole conversion twice, once over the input as a package and
// once over a package built around it as the only worksheet. Every input must end in
// pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/out_buffer.hpp"
#include "fuzz_support.hpp"
#include "ooxml/xlsb/xlsb_records.hpp"
#include "ooxml/xlsb/xlsb_workbook.hpp"
#include "zip/zip_writer.hpp"

namespace {

using namespace lq::xlsb;

// A sheet directory naming one worksheet, and its relationships.
std::string workbook_part() {
  std::string body;
  auto put_u32 = [&body](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put_wide = [&](std::string_view ascii) {
    put_u32(static_cast<std::uint32_t>(ascii.size()));
    for (char c : ascii) {
      body.push_back(c);
      body.push_back('\0');
    }
  };
  put_u32(0);
  put_u32(1);
  put_wide("rId1");
  put_wide("Sheet1");
  std::string part;
  part += static_cast<char>(0x9C);  // 156 in two bytes
  part += static_cast<char>(0x01);
  part += static_cast<char>(body.size());
  part += body;
  part += static_cast<char>(0x90);  // 144
  part += static_cast<char>(0x01);
  part += '\0';
  part += static_cast<char>(0x9D);  // 157
  part += static_cast<char>(0x01);
  part += '\0';
  return part;
}

constexpr std::string_view kRels =
    "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.bin\"/></Relationships>";

void run_package(std::vector<std::uint8_t> bytes) {
  lq::ConvertOptions options;
  options.max_pages = 64;
  lq::fuzz::WritingSink sink;
  (void)convert_xlsb_bytes(std::move(bytes), options, sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes input(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::uint64_t counter = 0;
  (void)parse_xlsb_workbook_rels(text);
  const RelationshipMap relationships = {{"rId1", "worksheets/sheet1.bin"}, {"rId2", std::nullopt}};
  (void)parse_xlsb_workbook(input, relationships);
  auto strings = scan_xlsb_shared_strings(input);
  const std::vector<std::uint64_t> sizes = strings.ok() ? strings->sizes : std::vector<std::uint64_t>{3, 30};
  (void)scan_xlsb_worksheet(input, counter, sizes);
  (void)scan_xlsb_styles(input, counter);

  run_package(std::vector<std::uint8_t>(data, data + size));
  std::string zip;
  lq::StringTarget target(zip);
  lq::ZipWriter writer(target);
  if (writer.add_entry("xl/workbook.bin", workbook_part()).ok() &&
      writer.add_entry("xl/_rels/workbook.bin.rels", kRels).ok() &&
      writer.add_entry("xl/worksheets/sheet1.bin", text).ok() && writer.finish().ok()) {
    run_package(std::vector<std::uint8_t>(zip.begin(), zip.end()));
  }
  return 0;
}
