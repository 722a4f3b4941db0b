// Runs the LAS reader over arbitrary bytes, over a valid 1.4 header of a colour format
// followed by the input so that the VLR, EVLR and record paths are reached often, and over a
// valid LAZ header and LASzip record whose point data is the input, so that the chunk table
// and the item models decode arbitrary bytes. Every input must end in one page or an error
// without faults.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "point_clouds/las_reader.hpp"

namespace {

void render(std::string_view bytes, std::string_view name) {
  lq::fuzz::WritingSink sink;
  lq::PointFileView view(bytes);
  auto result = lq::render_las_view(view, name, sink);
  lq::fuzz::check(!result.ok() || sink.pages == 1);
}

void put(std::string& s, std::size_t at, std::uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) s[at + k] = static_cast<char>(value >> (8 * k));
}

// A LAS file of point format 0 to 3 (point-wise chunks, version 1.2) or 6 to 8 (layered
// chunks, version 1.4) whose LAZ point data is `bytes` after the chunk table offset, with
// fixed or listed chunk sizes chosen by the input.
std::string laz_file(const std::uint8_t* data, std::string_view bytes) {
  static const unsigned kFormats[] = {0, 1, 2, 3, 6, 7, 8};
  static const std::uint16_t kRecord[] = {20, 28, 26, 34, 57, 63, 30, 36, 38};
  const unsigned format = kFormats[data[0] % 7];
  const bool layered = format >= 6;
  const unsigned extra = data[0] / 7 % 3;
  std::string items;
  auto item = [&](std::uint16_t type, std::uint16_t size) {
    std::string e(6, '\0');
    put(e, 0, type, 2);
    put(e, 2, size, 2);
    put(e, 4, layered ? 3 : 2, 2);
    items += e;
  };
  if (layered) {
    item(10, 30);
    if (format == 7) item(11, 6);
    if (format == 8) item(12, 8);
    if (extra > 0) item(13, static_cast<std::uint16_t>(extra));
  } else {
    item(6, 20);
    if (format == 1 || format == 3) item(7, 8);
    if (format >= 2) item(8, 6);
    if (extra > 0) item(0, static_cast<std::uint16_t>(extra));
  }
  std::string record(34, '\0');
  put(record, 0, layered ? 3 : 2, 2);
  put(record, 4, 2, 1);
  put(record, 5, 2, 1);
  put(record, 12, (data[1] & 0x80) != 0 ? 0xFFFFFFFFULL : 1 + data[1] % 64, 4);
  put(record, 32, items.size() / 6, 2);
  record += items;
  std::string vlr(54, '\0');
  std::memcpy(vlr.data() + 2, "laszip encoded", 14);
  put(vlr, 18, 22204, 2);
  put(vlr, 20, record.size(), 2);
  const std::size_t header = layered ? 375 : 227;
  std::string file(header, '\0');
  std::memcpy(file.data(), "LASF", 4);
  file[24] = 1;
  file[25] = layered ? 4 : 2;
  const std::size_t point_offset = header + vlr.size() + record.size();
  put(file, 94, header, 2);
  put(file, 96, point_offset, 4);
  put(file, 100, 1, 4);
  file[104] = static_cast<char>(0x80 | format);
  put(file, 105, kRecord[format] + extra, 2);
  put(file, 107, 1 + data[2] % 200, 4);
  for (int k = 0; k < 3; ++k) put(file, 131 + 8 * k, 0x3F847AE147AE147BULL, 8);  // 0.01
  std::string pointer(8, '\0');
  put(pointer, 0, point_offset + 8 + (bytes.empty() ? 0 : data[3] * 7 % bytes.size()), 8);
  return file + vlr + record + pointer + std::string(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  render(bytes, "cloud.las");
  if (size < 4) return 0;
  std::string file(375, '\0');
  std::memcpy(file.data(), "LASF", 4);
  file[24] = 1;
  file[25] = 4;
  const unsigned format = data[0] % 11;
  static const std::uint16_t kRecord[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
  put(file, 94, 375, 2);
  put(file, 96, 375 + data[1] % 64, 4);
  put(file, 100, data[2] % 2, 4);
  file[104] = static_cast<char>(format | (data[3] & 0x80));
  put(file, 105, kRecord[format], 2);
  put(file, 107, 1 + data[1] % 8, 4);
  for (int k = 0; k < 3; ++k) {
    put(file, 131 + 8 * k, 0x3F847AE147AE147BULL, 8);  // 0.01
  }
  put(file, 235, 375 + data[1] % 64 + std::uint64_t{kRecord[format]} * (1 + data[1] % 8), 8);
  put(file, 243, data[2] % 3, 4);
  file.append(bytes.substr(4));
  render(file, "cloud.laz");
  render(laz_file(data, bytes.substr(4)), "points.laz");
  return 0;
}
