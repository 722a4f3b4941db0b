/*
 * Builds a draw.io file from the pages, and recovers the diagrams embedded in an SVG that came
 * from draw.io. read_embedded_diagram_source finds the source in the root element's content
 * attribute, decodes it if needed and passes it to capture_diagrams, which cuts out the diagram
 * elements as raw text. write_drawio_mxfile puts the diagrams held by a page into the output
 * unchanged, and wraps the SVG of a page without any in a diagram with one image cell.
 */
#include "reverse/drawio_writer.hpp"

#include <cmath>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_attr.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

// The draw.io reader's decoder of percent-encoded diagram sources (src/drawio): "%XY" with two
// hexadecimal digits becomes that byte, nothing else is decoded, and a result that is not
// UTF-8 fails with "drawio diagram is not UTF-8 after decoding: ...".
namespace drawio {
Result<std::string> percent_decode_diagram(std::string_view bytes);
}  // namespace drawio

namespace {

// Converts points to whole pixels at 96 to 72, so 72 points give 96. Zero, negative and NaN sizes
// become 1, and the upper bound keeps the value within long long for the cast.
std::string pixel_text(double points) {
  double pixels = std::round(points * 4.0 / 3.0);
  if (!(pixels >= 1)) pixels = 1;
  if (pixels > 1e15) pixels = 1e15;
  return std::to_string(static_cast<long long>(pixels));
}

// Walks the XML events and copies the source text between a diagram's opening and closing tags,
// tags included, so its inner markup and spacing stay byte for byte. It fails on malformed XML and
// when no mxfile or no diagram was found.
Result<std::vector<std::string>> capture_diagrams(std::string_view text) {
  xml::XmlReader reader(text);
  std::vector<std::string> diagrams;
  bool saw_mxfile = false;
  bool capturing = false;
  // Counts the elements open inside the diagram being captured. In <diagram><a></a></diagram> it
  // goes to 1 at <a>, back to 0 at </a>, and the closing tag met at 0 ends the capture.
  std::size_t depth = 0;
  std::size_t capture_start = 0;
  std::size_t event_start = 0;  // the position after the previous event
  for (;;) {
    auto next = reader.next();
    if (!next.ok()) {
      return ConvertError::invalid("embedded diagram source is not valid XML: " + next.error().message);
    }
    const xml::XmlEvent& event = *next;
    if (event.kind == xml::XmlEventKind::Eof) break;
    const std::size_t event_end = event.offset + event.raw.size();
    switch (event.kind) {
      case xml::XmlEventKind::Start: {
        const std::string_view local = event.tag.local_name();
        if (local == "diagram") {
          if (capturing) {
            ++depth;
          } else {
            capturing = true;
            depth = 0;
            // The end of the previous event is where this tag begins, so the cut includes the
            // opening tag itself.
            capture_start = event_start;
          }
        } else if (local == "mxfile") {
          saw_mxfile = true;
        } else if (capturing) {
          ++depth;
        }
        break;
      }
      case xml::XmlEventKind::End:
        if (capturing && depth == 0 && event.tag.local_name() == "diagram") {
          diagrams.emplace_back(text.substr(capture_start, event_end - capture_start));
          capturing = false;
        } else if (capturing && depth > 0) {
          --depth;
        }
        break;
      // Processing instructions are refused together with document types, under the same message.
      case xml::XmlEventKind::ProcessingInstruction:
      case xml::XmlEventKind::DocType:
        return ConvertError::invalid("embedded diagram source may not declare a document type");
      default: break;
    }
    event_start = event_end;
  }
  if (!saw_mxfile || diagrams.empty()) {
    return ConvertError::invalid("embedded diagram source is not an mxfile with diagrams");
  }
  return diagrams;
}

}  // namespace

Result<std::vector<std::string>> read_embedded_diagram_source(std::string_view svg) {
  xml::XmlReader reader(svg);
  for (;;) {
    LQ_ASSIGN_OR_RETURN(xml::XmlEvent event, reader.next());
    if (event.kind == xml::XmlEventKind::Eof) return std::vector<std::string>();
    if (!event.is_tag()) continue;
    // The first tag decides: if it is not svg, or has no content attribute or a blank one, the
    // page counts as having no source, which is not an error.
    if (event.tag.local_name() != "svg") return std::vector<std::string>();
    const std::optional<std::string> content = xml::attr_local(event.tag, "content");
    if (!content || trim_unicode_white_space(*content).empty()) return std::vector<std::string>();
    // Measured before decoding, which is enough because percent-decoding can shrink the text but
    // not lengthen it. The limit is 32 MiB.
    if (content->size() > kMaxEmbeddedDiagramBytes) {
      return ConvertError::limit("embedded diagram source is " + std::to_string(content->size()) +
                                 " bytes; maximum is " + std::to_string(kMaxEmbeddedDiagramBytes) + " bytes");
    }
    std::size_t lead = 0;
    while (lead < content->size() && is_xml_white_space((*content)[lead])) ++lead;
    // A source that starts with '<' after any white space is plain XML and must not be decoded,
    // since a literal %41 in it would turn into A. Other text, such as %3Cmxfile..., is decoded
    // first.
    if (lead < content->size() && (*content)[lead] == '<') return capture_diagrams(*content);
    LQ_ASSIGN_OR_RETURN(std::string decoded, drawio::percent_decode_diagram(*content));
    return capture_diagrams(decoded);
  }
}

std::string write_drawio_mxfile(const std::vector<ReversePage>& pages) {
  std::string body;
  // Counts diagrams, not pages: a page holding two diagrams followed by a plain page gives 3,
  // while the plain page's id is still page-2.
  std::size_t count = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const ReversePage& page = pages[i];
    if (!page.diagrams.empty()) {
      for (const std::string& diagram : page.diagrams) body += diagram;
      count += page.diagrams.size();
      continue;
    }
    const std::string k = std::to_string(i + 1);
    const std::string w = pixel_text(page.width);
    const std::string h = pixel_text(page.height);
    body += "<diagram id=\"page-" + k + "\" name=\"Page " + k + "\"><mxGraphModel dx=\"" + w + "\" dy=\"" + h +
            "\" grid=\"0\" gridSize=\"10\" guides=\"1\" tooltips=\"1\" connect=\"1\" arrows=\"1\" fold=\"1\" "
            "page=\"1\" pageScale=\"1\" pageWidth=\"" +
            w + "\" pageHeight=\"" + h +
            "\" math=\"0\" shadow=\"0\"><root><mxCell id=\"0\"/><mxCell id=\"1\" parent=\"0\"/><mxCell id=\"page-" + k +
            "-image\" value=\"\" style=\"shape=image;verticalLabelPosition=bottom;verticalAlign=top;imageAspect=0;"
            "aspect=fixed;image=data:image/svg+xml," +
            base64_encode_text(page.svg) + "\" vertex=\"1\" parent=\"1\"><mxGeometry x=\"0\" y=\"0\" width=\"" + w +
            "\" height=\"" + h + "\" as=\"geometry\"/></mxCell></root></mxGraphModel></diagram>";
    ++count;
  }
  return "<mxfile host=\"lanternquill\" agent=\"lanternquill 2.0.0\" type=\"device\" pages=\"" + std::to_string(count) +
         "\">" + body + "</mxfile>\n";
}

}  // namespace lq
