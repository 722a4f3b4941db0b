// The "dwg" format: its content sniffer and its converter, which reads only the six-byte
// version code at the start of a drawing and shows it with its release name and the size.
#include "text_records/text_records.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_utf8.hpp"
#include "text_records/header_file.hpp"

#include "sniff/sniff_lines.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

// Recognises a drawing by its first six bytes, "AC10" and two ASCII digits, and turns that code
// into a short page of rows. Detection and conversion share the one test, so the converter refuses
// what the sniffer would refuse. The release lookup only adds a name: a well-formed code outside
// its table still converts. The converter asks for six bytes of content and takes the size from
// the opened file.
bool sniff_dwg(std::span<const std::uint8_t> head) {
  return head.size() >= 6 && std::memcmp(head.data(), "AC10", 4) == 0 && is_ascii_digit(static_cast<char>(head[4])) &&
         is_ascii_digit(static_cast<char>(head[5]));
}

// Matches the whole code exactly, so "AC1015" finds a name while "AC1016" gives no value. The
// returned view points at a string literal and stays valid for the whole run.
std::optional<std::string_view> dwg_release_name(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kReleases = {{
      {"AC1002", "AutoCAD R2.5"},
      {"AC1003", "AutoCAD R2.6"},
      {"AC1004", "AutoCAD R9"},
      {"AC1006", "AutoCAD R10"},
      {"AC1009", "AutoCAD R11/R12"},
      {"AC1012", "AutoCAD R13"},
      {"AC1014", "AutoCAD R14"},
      {"AC1015", "AutoCAD 2000/2000i/2002"},
      {"AC1018", "AutoCAD 2004/2005/2006"},
      {"AC1021", "AutoCAD 2007/2008/2009"},
      {"AC1024", "AutoCAD 2010/2011/2012"},
      {"AC1027", "AutoCAD 2013\u20132017"},
      {"AC1032", "AutoCAD 2018\u20132024"},
  }};
  for (const auto& [key, name] : kReleases)
    if (key == code) return name;
  return std::nullopt;
}

ConvertResult convert_dwg(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // The options can lower this cap but not raise it, since the smaller of the two goes to open.
  constexpr std::uint64_t kDwgMaxInput = 2147483648;
  LQ_ASSIGN_OR_RETURN(
      text_records::HeaderFile file,
      text_records::HeaderFile::open(input_path, std::min(options.max_input_bytes, kDwgMaxInput), "DWG"));
  LQ_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> head, file.read_prefix(6));
  const std::string code(head.begin(), head.end());
  // Must come before the next check, which quotes the code in its message: bytes that are not
  // valid UTF-8 would otherwise end up in the error text.
  if (!is_valid_utf8(code)) return ConvertError::invalid("DWG version header is not ASCII");
  if (!sniff_dwg(head)) return ConvertError::invalid("unsupported or invalid DWG version header '" + code + "'");
  const std::string release(dwg_release_name(code).value_or("unknown AutoCAD release"));
  return text_records::render_metric_page(
      "dwg", "Autodesk DWG header",
      "Only the fixed six-byte DWG version identifier and bounded file metadata are inspected. The binary drawing "
      "database is never executed or expanded.",
      {{"Version code", code},
       {"Release", release},
       {"File bytes", std::to_string(file.size())},
       {"Header bytes read", "6"}},
      "DWG version/header metadata is rendered as bounded inert rows; binary entities and external resources are not "
      "decoded",
      {"DWG sections, entities, blocks, layers, proxy graphics, text, styles, thumbnails, and object maps are not "
       "decoded",
       "Embedded objects, VBA/ActiveX content, external references, file paths, and plotting/solver operations remain "
       "inert"},
      options, sink);
}

}  // namespace lq
