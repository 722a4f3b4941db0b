// The "op2" format: its content sniffer and its converter entry.
#include "byte_cursor.hpp"
#include "document/text_records/text_records.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

// The 15 table names that mark a Nastran Output2 file, in their fixed order.
constexpr std::array<std::string_view, 15> kOp2TableNames = {"GEOM1", "GEOM2", "GEOM3", "GEOM4", "GEOMM1",
                                                             "OUGV1", "OES1",  "OQG1",  "OGPWG", "OEF1",
                                                             "OAG1",  "OPG1",  "MAT1",  "KELM",  "XSOP2DIR"};

// Whether a Fortran unformatted record starts at `p`: a length m of 1 to 64 MiB in the given
// byte order, the payload inside the bytes and the same four length bytes after it.
bool op2_framed_record_at(std::span<const std::uint8_t> b, std::size_t p, bool big_endian) {
  const std::size_t n = b.size();
  if (p > n || n - p < 8) return false;
  const std::uint32_t m = big_endian ? load_u32be(b, p) : load_u32le(b, p);
  if (m < 1 || m > 67108864u) return false;
  if (n - p - 8 < m) return false;
  return std::memcmp(b.data() + p, b.data() + p + 4 + m, 4) == 0;
}

// The framing probe: the first 256 candidate offsets 0, 4, 8, ... up to n - 13 are tried
// in little-endian order, then again in big-endian order. Whether either order frames a
// record.
bool op2_framing_found(std::span<const std::uint8_t> b) {
  if (b.size() < 13) return false;
  const std::size_t last = b.size() - 13;
  for (const bool big_endian : {false, true}) {
    std::size_t tried = 0;
    for (std::size_t p = 0; p <= last && tried < 256; p += 4, ++tried)
      if (op2_framed_record_at(b, p, big_endian)) return true;
  }
  return false;
}

}  // namespace

bool sniff_op2(std::span<const std::uint8_t> head) {
  const std::string_view view = head_view(head);
  bool named = false;
  for (std::string_view name : kOp2TableNames)
    if (name.size() <= view.size() && contains(view, name)) named = true;
  return named && op2_framing_found(head);
}

ConvertResult convert_op2(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOp2);
}

}  // namespace lq
