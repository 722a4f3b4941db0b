// Runs the XML mesh readers over arbitrary bytes: X3D, COLLADA and AMF (plain, and the same
// bytes as the one entry of a stored ZIP archive), with every page written by the page
// writer. Every input must end in one page or an error without faults, and no page may be
// emitted by a conversion that fails.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cad/mesh/mesh_readers.hpp"
#include "fuzz_support.hpp"

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A stored (uncompressed) archive of one entry "model.amf"; the CRC is left 0, which the
// archive reader reports as a fault like any other.
std::vector<std::uint8_t> stored_zip(const std::uint8_t* data, std::size_t size) {
  static constexpr char kName[] = "model.amf";
  const auto n = static_cast<std::uint32_t>(size);
  std::vector<std::uint8_t> out;
  put32(out, 0x04034b50);
  put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
  put32(out, 0), put32(out, n), put32(out, n);
  put16(out, sizeof kName - 1), put16(out, 0);
  out.insert(out.end(), kName, kName + sizeof kName - 1);
  out.insert(out.end(), data, data + size);
  const auto central = static_cast<std::uint32_t>(out.size());
  put32(out, 0x02014b50);
  put16(out, 20), put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
  put32(out, 0), put32(out, n), put32(out, n);
  put16(out, sizeof kName - 1), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
  put32(out, 0), put32(out, 0);
  out.insert(out.end(), kName, kName + sizeof kName - 1);
  const auto central_size = static_cast<std::uint32_t>(out.size()) - central;
  put32(out, 0x06054b50);
  put16(out, 0), put16(out, 0), put16(out, 1), put16(out, 1);
  put32(out, central_size), put32(out, central);
  put16(out, 0);
  return out;
}

template <class F>
void run(F&& convert) {
  lq::fuzz::WritingSink sink;
  auto result = convert(sink);
  lq::fuzz::check(result.ok() ? sink.pages == 1 : sink.pages == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  lq::ConvertOptions options;
  options.max_xml_events = 200000;
  run([&](lq::PageSink& sink) { return lq::read_x3d_bytes(bytes, options, sink); });
  run([&](lq::PageSink& sink) { return lq::read_collada_bytes(bytes, options, sink); });
  run([&](lq::PageSink& sink) { return lq::convert_amf_bytes({data, data + size}, options, sink); });
  run([&](lq::PageSink& sink) { return lq::convert_amf_bytes(stored_zip(data, size), options, sink); });
  return 0;
}
