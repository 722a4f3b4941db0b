// The "vcard" format: its content sniffer and its converter entry.
#include "document/mail/mail.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/temp_file.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

// The first line that is not blank, trimmed, is BEGIN:VCARD in any ASCII letter case.
bool sniff_vcard(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  std::string_view rest = text;
  while (rest.starts_with(kBom)) rest.remove_prefix(kBom.size());
  bool answer = false;
  any_line(rest, [&](std::string_view line) {
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty()) return false;
    answer = t.size() == 11 && starts_with_ascii_ci(t, "BEGIN:VCARD");
    return true;
  });
  return answer;
}

ConvertResult convert_vcard(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagVcard);
}

}  // namespace lq
