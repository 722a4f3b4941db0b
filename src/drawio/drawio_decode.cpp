// Finding and decoding the diagrams of a draw.io file: the first pass over the file keeps
// only the raw text of each diagram; a compressed diagram is Base64 of raw DEFLATE of
// (usually percent-encoded) XML, inflated under the entry byte budget so that a small file
// cannot expand without limit.
#include <algorithm>
#include <limits>
#include <variant>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/inflate.hpp"
#include "base/text_utf8.hpp"
#include "drawio/internal.hpp"
#include "svg/svg_sanitizer.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_encoding.hpp"

namespace lq::drawio {

namespace {

constexpr std::string_view kExpected = "; expected an mxfile with at least one diagram, or a bare mxGraphModel";

}  // namespace

Result<std::string> percent_decode_diagram(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes[i] == '%' && i + 2 < bytes.size()) {
      const int hi = ascii_hex_value(bytes[i + 1]), lo = ascii_hex_value(bytes[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 3;
        continue;
      }
    }
    out.push_back(bytes[i]);
    ++i;
  }
  if (auto fault = utf8_error_text(out)) {
    return ConvertError::invalid("drawio diagram is not UTF-8 after decoding: " + *fault);
  }
  return out;
}

ConvertError drawio_utf8_error(std::string bytes, const std::string& description) {
  bytes = {};
  return ConvertError::invalid("drawio diagram is not UTF-8: " + description);
}

Result<std::string> inflate_base64_deflate(std::string_view text, std::uint64_t max_bytes, std::string_view what) {
  const std::string compact = strip_ascii_whitespace(text);
  auto decoded = decode_base64_strict(compact);
  if (auto* fault = std::get_if<Base64Fault>(&decoded)) {
    return ConvertError::invalid(std::string(what) + " is not valid base64: " + fault->description);
  }
  const std::string& compressed = std::get<std::string>(decoded);
  // One byte past the limit tells "exactly the limit" from "more".
  const std::uint64_t stop = max_bytes == std::numeric_limits<std::uint64_t>::max() ? max_bytes : max_bytes + 1;
  std::string inflated;
  const InflateOutcome outcome =
      inflate_bounded(std::span(reinterpret_cast<const std::uint8_t*>(compressed.data()), compressed.size()),
                      InflateOptions{.format = InflateFormat::Raw, .max_output = stop}, inflated);
  const auto not_deflate = [&](std::string_view description) {
    return ConvertError::invalid(std::string(what) + " is not deflate data: " + std::string(description));
  };
  switch (outcome.stop) {
    case InflateStop::CannotStart: return not_deflate("the decoder could not start");
    case InflateStop::CutShort:
      // Draw.io writers end their streams properly; a stream cut short still holds what it
      // decoded, but its end marker is missing.
      return not_deflate("stream ends before its end marker");
    case InflateStop::OutOfMemory: return not_deflate("the decoder is out of memory");
    case InflateStop::BadData:
    case InflateStop::InputFailed:
      return not_deflate(outcome.message.empty() ? "invalid deflate data" : outcome.message);
    case InflateStop::Ended:
    case InflateStop::Full: break;
  }
  if (inflated.size() > max_bytes) {
    return ConvertError::limit(std::string(what) + " expands past " + std::to_string(max_bytes) + " bytes");
  }
  return inflated;
}

Result<std::string> decode_diagram_text(std::string_view raw, std::uint64_t max_zip_entry_bytes) {
  const std::string_view trimmed = trim_ascii_white_space(raw);
  if (trimmed.empty()) return ConvertError::invalid("drawio diagram is empty");
  if (trimmed.front() == '<') return std::string(trimmed);
  LQ_ASSIGN_OR_RETURN(std::string inflated, inflate_base64_deflate(trimmed, max_zip_entry_bytes, "drawio diagram"));
  if (auto fault = utf8_error_text(inflated)) return drawio_utf8_error(std::move(inflated), *fault);
  if (!inflated.empty() && inflated.front() == '<') return inflated;
  return percent_decode_diagram(inflated);
}

namespace {

// `in_svg` is set while reading the model an SVG export carries, which is never itself read
// as another export.
Result<std::vector<DrawioDiagram>> find_diagrams(std::string input, const ConvertOptions& options, bool in_svg) {
  // A file in UTF-16 or a declared single-byte encoding is read as its UTF-8 text.
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> decoded, xml::xml_document_as_utf8(input));
  if (decoded) input = std::move(*decoded);
  std::vector<DrawioDiagram> diagrams;
  {
    xml::XmlReader reader(input);
    std::string root;
    bool root_seen = false;
    bool model_flag = false;
    bool open = false;
    std::size_t depth = 0;
    std::size_t text_start = 0;
    std::uint64_t events = 0;
    for (;;) {
      LQ_ASSIGN_OR_RETURN(const xml::XmlEvent event, reader.next());
      if (++events > options.max_xml_events) {
        return ConvertError::limit("drawio XML exceeds " + std::to_string(options.max_xml_events) + " events");
      }
      if (event.kind == xml::XmlEventKind::Eof) break;
      if (!event.is_tag() && event.kind != xml::XmlEventKind::End) continue;
      const std::string_view name = event.tag.local_name();
      if (event.is_tag() && !root_seen) {
        root_seen = true;
        root = std::string(name);
        // An SVG export of the editor holds its whole model, escaped, in the root's content
        // attribute: the diagrams are read from there.
        if (!in_svg && name == "svg") {
          if (std::optional<std::string> model = xml::attr_local(event, "content");
              model && trim_ascii_white_space(*model).starts_with('<')) {
            return find_diagrams(std::move(*model), options, true);
          }
        }
      }
      if (event.kind == xml::XmlEventKind::Start && name == "mxGraphModel") model_flag = true;
      if (!open) {
        if (event.kind == xml::XmlEventKind::Start && name == "diagram") {
          open = true;
          depth = 0;
          text_start = event.offset + event.raw.size();
          diagrams.push_back(
              {xml::attr_local(event, "id").value_or(""), xml::attr_local(event, "name").value_or(""), {}});
        }
        continue;
      }
      if (event.kind == xml::XmlEventKind::Start) {
        ++depth;
      } else if (event.kind == xml::XmlEventKind::End) {
        if (depth == 0 && name == "diagram") {
          open = false;
          diagrams.back().text = input.substr(text_start, event.offset - text_start);
        } else if (depth > 0) {
          --depth;
        }
      }
    }
    // A diagram still open at the end of input holds no complete text.
    if (open) diagrams.pop_back();
    if (diagrams.empty() && model_flag) {
      diagrams.push_back({{}, {}, std::move(input)});
    } else if (diagrams.empty()) {
      if (root == "shapes") {
        return ConvertError::unsupported(
            "input is a draw.io shape library (<shapes>), not a diagram; pass it via --stencils");
      }
      if (root == "mxlibrary") {
        return ConvertError::unsupported(
            "input is a draw.io shape library, not a diagram; it holds shapes to place, not pages to convert");
      }
      if (root_seen) return ConvertError::invalid("input is XML with a <" + root + "> root" + std::string(kExpected));
      return ConvertError::invalid("input has no XML root element" + std::string(kExpected));
    }
  }
  if (diagrams.size() > options.max_pages) {
    return ConvertError::limit("drawio file contains " + std::to_string(diagrams.size()) + " diagrams; maximum is " +
                               std::to_string(options.max_pages));
  }
  return diagrams;
}

}  // namespace

Result<std::vector<DrawioDiagram>> find_drawio_diagrams(std::string input, const ConvertOptions& options) {
  return find_diagrams(std::move(input), options, false);
}

}  // namespace lq::drawio
