// The "warc" format: its content sniffers and its converter entry.
#include "document/mail/mail.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "compound_file.hpp"
#include "core/temp_file.hpp"
#include "gzip_head.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"
#include "text_utf8.hpp"
#include "xml/xml_names.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

// Some line of the head, decoded, stripped of its carriage returns at the end and trimmed,
// begins with the WARC version prefix; the version line may stand anywhere in the head.
bool sniff_warc(std::span<const std::uint8_t> head) {
  const std::string_view bytes = head_view(head);
  std::size_t at = 0;
  while (true) {
    const std::size_t lf = bytes.find('\n', at);
    std::string_view piece = bytes.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    const std::string line = utf8_lossy(piece);
    const std::string_view t = trim_unicode_white_space(line);
    if (t.size() >= 7 && t.starts_with("WARC/1.")) return true;
    if (lf == std::string_view::npos) return false;
    at = lf + 1;
  }
}

// The first decompressed bytes (at most 4096) of a gzip file pass `sniff_warc`. The decoder
// goes on with the next gzip member when one ends; an open or decoding error answers no.
bool sniff_warc_gz(const DetectInput& input) {
  const std::optional<std::string> head = input.gzip_head(4096, GzipMembers::All);
  if (!head) return false;
  return sniff_warc({reinterpret_cast<const std::uint8_t*>(head->data()), head->size()});
}

ConvertResult convert_warc(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagWarc);
}

}  // namespace lq
