// The "openscad" format: its content sniffer and its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

#include <string>

#include "document/xml_vocab_support.hpp"
#include "sniff_text.hpp"
#include "xml/xml_reader.hpp"

namespace lq {
namespace {

using vocab_sniff::contains_any;

}  // namespace

bool sniff_openscad(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  // OpenSCAD source never begins with '<'; markup that mentions translate( does.
  if (begins_like_markup(text)) return false;
  const bool call = contains_any(
      text, {"cube(", "sphere(", "cylinder(", "translate(", "rotate(", "linear_extrude(", "import("});
  const bool line = call ? false : vocab_sniff::any_line(text, 0, [](std::string_view raw) {
    const std::string_view stripped = skip_unicode_white_space(raw);
    return stripped.starts_with("module ") || stripped.starts_with("function ") || stripped.starts_with("use <") ||
           stripped.starts_with("include <");
  });
  if (!call && !line) return false;
  return contains_any(text, {"{", ";"});
}

ConvertResult convert_openscad(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("openscad"); }

}  // namespace lq
