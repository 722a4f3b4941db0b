// Finding and decoding the diagrams of a draw.io file: the first pass over the file keeps
// only the raw text of each diagram; a compressed diagram is Base64 of raw DEFLATE of
// (usually percent-encoded) XML, inflated under the entry byte budget so that a small file
// cannot expand without limit.
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <variant>

#include "ascii.hpp"
#include "drawio/internal.hpp"
#include "reverse/svg_sanitizer.hpp"
#include "reverse/svg_sanitizer_internal.hpp"
#include "text_utf8.hpp"
#include "xml/xml_attr.hpp"

namespace lq::drawio {

namespace {

constexpr std::string_view kExpected = "; expected an mxfile with at least one diagram, or a bare mxGraphModel";
constexpr std::size_t kInflateChunk = std::size_t(1) << 16;

struct InflateFault {
  bool over_limit = false;
  std::string description;
};

// Raw DEFLATE (no zlib or gzip wrapper), stopped after max_bytes + 1 output bytes.
std::variant<std::string, InflateFault> inflate_raw_bounded(std::string_view data, std::uint64_t max_bytes) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return InflateFault{false, "the decoder could not start"};
  struct Closer {
    z_stream* z;
    ~Closer() { inflateEnd(z); }
  } closer{&z};
  const std::uint64_t stop = max_bytes == std::numeric_limits<std::uint64_t>::max() ? max_bytes : max_bytes + 1;
  std::string out;
  std::size_t in_pos = 0;
  for (;;) {
    if (z.avail_in == 0 && in_pos < data.size()) {
      const std::size_t piece = std::min<std::size_t>(data.size() - in_pos, std::size_t(1) << 30);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + in_pos));
      z.avail_in = static_cast<uInt>(piece);
      in_pos += piece;
    }
    const std::uint64_t room = stop - out.size();
    if (room == 0) break;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, kInflateChunk));
    const std::size_t old = out.size();
    out.resize(old + want);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + old);
    z.avail_out = static_cast<uInt>(want);
    const int code = inflate(&z, Z_NO_FLUSH);
    out.resize(old + (want - z.avail_out));
    if (code == Z_STREAM_END) break;
    if (code == Z_BUF_ERROR && z.avail_in == 0 && in_pos >= data.size()) {
      // Draw.io writers end their streams properly; a stream cut short still holds what it
      // decoded, but its end marker is missing.
      return InflateFault{false, "stream ends before its end marker"};
    }
    if (code == Z_MEM_ERROR) return InflateFault{false, "the decoder is out of memory"};
    if (code != Z_OK && code != Z_BUF_ERROR) {
      return InflateFault{false, z.msg != nullptr ? std::string(z.msg) : "invalid deflate data"};
    }
  }
  if (out.size() > max_bytes) return InflateFault{true, {}};
  return out;
}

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
  auto decoded = sanitizer_detail::decode_base64_strict(compact);
  if (auto* fault = std::get_if<sanitizer_detail::Base64Fault>(&decoded)) {
    return ConvertError::invalid(std::string(what) + " is not valid base64: " + fault->description);
  }
  auto inflated = inflate_raw_bounded(std::get<std::string>(decoded), max_bytes);
  if (auto* fault = std::get_if<InflateFault>(&inflated)) {
    if (fault->over_limit) {
      return ConvertError::limit(std::string(what) + " expands past " + std::to_string(max_bytes) + " bytes");
    }
    return ConvertError::invalid(std::string(what) + " is not deflate data: " + fault->description);
  }
  return std::move(std::get<std::string>(inflated));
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

Result<std::vector<DrawioDiagram>> find_drawio_diagrams(std::string input, const ConvertOptions& options) {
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

}  // namespace lq::drawio
