// The "op2" format: its content sniffer and its converter, a preflight of Nastran Output2
// result files: the first 16 MiB are checked for Fortran record framing, the framed records
// counted and the known table names looked for. No table or value is decoded.
#include "base/byte_cursor.hpp"
#include "text_records/text_records.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_records/header_file.hpp"

#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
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
// in little-endian order, then again in big-endian order. The first order that frames a
// record (true for big-endian), or nothing.
std::optional<bool> op2_framing_order(std::span<const std::uint8_t> b) {
  if (b.size() < 13) return std::nullopt;
  const std::size_t last = b.size() - 13;
  for (const bool big_endian : {false, true}) {
    std::size_t tried = 0;
    for (std::size_t p = 0; p <= last && tried < 256; p += 4, ++tried)
      if (op2_framed_record_at(b, p, big_endian)) return big_endian;
  }
  return std::nullopt;
}

bool op2_framing_found(std::span<const std::uint8_t> b) { return op2_framing_order(b).has_value(); }

}  // namespace

bool sniff_op2(std::span<const std::uint8_t> head) {
  const std::string_view view = head_view(head);
  bool named = false;
  for (std::string_view name : kOp2TableNames)
    if (name.size() <= view.size() && contains(view, name)) named = true;
  return named && op2_framing_found(head);
}

ConvertResult convert_op2(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  constexpr std::uint64_t kOp2MaxInput = 2147483648;
  constexpr std::uint64_t kOp2Prefix = 16777216;
  constexpr std::uint64_t kOp2MaxRecords = 100000;
  LQ_ASSIGN_OR_RETURN(
      text_records::HeaderFile file,
      text_records::HeaderFile::open(input_path, std::min(options.max_input_bytes, kOp2MaxInput), "OP2"));
  const auto prefix_size = static_cast<std::size_t>(std::min(file.size(), kOp2Prefix));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> prefix, file.read_prefix(prefix_size));
  const std::optional<bool> order = op2_framing_order(prefix);
  if (!order) return ConvertError::invalid("OP2 record framing was not recognized in the bounded prefix");
  std::size_t offset = 0;
  std::uint64_t records = 0;
  while (prefix.size() - offset >= 8 && records < kOp2MaxRecords) {
    if (op2_framed_record_at(prefix, offset, *order)) {
      const std::uint32_t m = *order ? load_u32be(prefix, offset) : load_u32le(prefix, offset);
      offset += static_cast<std::size_t>(m) + 8;
      ++records;
    } else {
      offset += 4;
    }
  }
  offset = std::min(offset, prefix.size());
  const std::string_view view(reinterpret_cast<const char*>(prefix.data()), prefix.size());
  std::string tables;
  for (std::string_view name : kOp2TableNames) {
    if (view.find(name) == std::string_view::npos) continue;
    if (!tables.empty()) tables += ", ";
    tables += name;
  }
  if (tables.empty()) tables = "none recognized";
  Warnings warnings = {
      "OP2 table schemas, model geometry, element connectivity, result vectors, precision variants, and subcase "
      "semantics are not decoded",
      "External references, solver commands, DMAP/user code, file paths, and result post-processing remain inert and "
      "are never executed"};
  if (file.size() > kOp2Prefix) warnings.emplace_back("OP2 preflight scanned only the first 16777216 bytes");
  LQ_ASSIGN_OR_RETURN(
      Warnings result,
      text_records::render_metric_page(
          "op2", "Nastran OP2 preflight",
          "The bounded prefix is checked for conservative OP2 record framing and known table labels. Binary model and "
          "result payloads are never expanded.",
          {{"File bytes", std::to_string(file.size())},
           {"Scan bytes", std::to_string(offset)},
           {"Record byte order", *order ? "big-endian" : "little-endian"},
           {"Framed records", std::to_string(records)},
           {"Recognized tables", tables}},
          "Nastran Output2 record metadata is rendered as bounded inert rows; model/result payloads are not decoded",
          warnings, options, sink));
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

}  // namespace lq
