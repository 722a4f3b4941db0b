// The "po" format: its content sniffer and its converter entry.
#include "document/text_records/text_records.hpp"

#include <string>
#include <string_view>

#include "sniff_lines.hpp"
#include "sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using sniff::for_each_line;

}  // namespace

bool sniff_po(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool msgid = false;
  bool msgstr = false;
  int seen = 0;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view rest = skip_unicode_white_space(line);
    // The blank after the keyword is part of the match, so a "msgid_plural" line does not set the
    // flag.
    if (rest.starts_with("msgid ")) msgid = true;
    // The bracket form takes in plural translations such as "msgstr[0]".
    if (rest.starts_with("msgstr ") || rest.starts_with("msgstr[")) msgstr = true;
    // The walk ends once both keywords were seen, in either order, or after the 128th line, which
    // is itself still tested.
    return !(msgid && msgstr) && ++seen < 128;
  });
  return msgid && msgstr;
}

ConvertResult convert_po(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagPo);
}

}  // namespace lq
