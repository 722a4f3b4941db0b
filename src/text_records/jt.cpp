// The "jt" format: its content sniffer and its converter, which reads only the 80-byte
// version text and the byte-order marker after it and shows them with the size.
#include "text_records/text_records.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "text_records/header_file.hpp"

#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

// "Version " and a version number ("8.0", "9.5"), the form every JT header starts with.
bool has_jt_version_number(std::string_view view) {
  std::size_t at = 8;
  const std::size_t digits = at;
  while (at < view.size() && is_ascii_digit(view[at])) ++at;
  if (at == digits || at >= view.size() || view[at] != '.') return false;
  return at + 1 < view.size() && is_ascii_digit(view[at + 1]);
}

// The 80 header bytes are text (printable ASCII, padding spaces or NULs) and byte 80 is a
// byte-order marker (0 or 1): the header of a file that does not name " JT" in it.
bool has_jt_header_shape(std::string_view view) {
  if (view.size() <= 80) return false;
  const auto marker = static_cast<unsigned char>(view[80]);
  return (marker == 0 || marker == 1) &&
         std::all_of(view.begin(), view.begin() + 80, [](char c) { return c == '\0' || (c >= 0x20 && c < 0x7F); });
}

bool names_jt(std::string_view view) { return contains(view.substr(0, std::min<std::size_t>(view.size(), 96)), " JT"); }

}  // namespace

bool sniff_jt(std::span<const std::uint8_t> head) {
  if (head.size() < 8) return false;
  const std::string_view view = head_view(head);
  if (!view.starts_with("Version ")) return false;
  return names_jt(view) || (has_jt_version_number(view) && has_jt_header_shape(view));
}

std::string jt_byte_order_text(std::uint8_t marker) {
  if (marker == 0) return "little-endian marker 0";
  if (marker == 1) return "big-endian marker 1";
  return "unknown marker " + std::to_string(marker);
}

ConvertResult convert_jt(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  constexpr std::uint64_t kJtMaxInput = 2147483648;
  LQ_ASSIGN_OR_RETURN(text_records::HeaderFile file,
                      text_records::HeaderFile::open(input_path, std::min(options.max_input_bytes, kJtMaxInput), "JT"));
  if (file.size() < 80) return ConvertError::invalid("JT file is shorter than its 80-byte version header");
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), 96));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> head, file.read_prefix(count));
  const std::string_view view(reinterpret_cast<const char*>(head.data()), head.size());
  // Writers put " JT" after the number ("Version 8.1 JT") or leave it out ("Version 8.0"
  // padded with spaces); the byte-order marker at byte 80 then marks the header.
  if (!view.starts_with("Version ")) return ConvertError::invalid("JT version header does not start with 'Version '");
  if (!has_jt_version_number(view)) {
    return ConvertError::invalid("JT version header has no version number after 'Version '");
  }
  if (!names_jt(view) && !has_jt_header_shape(view)) {
    return ConvertError::invalid("JT version header names no JT version and has no byte-order marker at byte 80");
  }
  const std::string lossy = utf8_lossy(view.substr(0, 80));
  std::string_view version = lossy;
  while (!version.empty() && version.front() == '\0') version.remove_prefix(1);
  while (!version.empty() && version.back() == '\0') version.remove_suffix(1);
  version = trim_unicode_white_space(version);
  const std::string marker = head.size() > 80 ? jt_byte_order_text(head[80]) : std::string("not present");
  return text_records::render_metric_page(
      "jt", "Siemens JT header",
      "Only the fixed JT version header, byte-order marker and bounded file metadata are inspected. Model segments "
      "are never expanded or executed.",
      {{"Version", std::string(version)},
       {"Byte order", marker},
       {"File bytes", std::to_string(file.size())},
       {"Header bytes read", std::to_string(count)}},
      "JT fixed-header metadata is rendered as bounded inert rows; model segments and external resources are not "
      "decoded",
      {"JT TOC/LSG segments, tessellation, Parasolid XT B-Rep, PMI, attributes, compression and precise geometry are "
       "not decoded",
       "External references, plug-ins, scripts, textures, solver operations and file paths remain inert and are never "
       "opened"},
      options, sink);
}

}  // namespace lq
