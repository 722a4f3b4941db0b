// The SVG and SVGZ input (format id "svg"): the document is checked by the sanitizer, read
// into flat geometry and rebuilt as one page of scene nodes; the input's own markup is never
// copied into the page, only kept whole as the page's embedded source.
#include "svg/svg_entries.hpp"

#include <string>

#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "svg/reader/svg_geometry.hpp"
#include "svg/svg_drawio_links.hpp"
#include "svg/svg_input_page.hpp"
#include "svg/svg_sanitizer.hpp"
#include "svg/svgz.hpp"
#include "xml/xml_encoding.hpp"

namespace lq {

Result<Page> read_svg_input_page(std::string text, const SvgReadLimits& limits) {
  // A drawing that declares an encoding of one byte a character is read as its UTF-8 text.
  LQ_ASSIGN_OR_RETURN(std::optional<std::string> decoded, xml::xml_document_as_utf8(text));
  if (decoded) text = std::move(*decoded);
  // A drawing that embeds its draw.io model keeps its links inert; they are dropped.
  std::uint64_t dropped_links = 0;
  if (auto dropped = drop_drawio_svg_links(text); dropped && dropped->links > 0) {
    text = std::move(dropped->svg);
    dropped_links = dropped->links;
  }
  std::uint64_t dropped_foreign = 0;
  if (auto dropped = drop_switch_foreign_objects(text)) {
    text = std::move(dropped->svg);
    dropped_foreign = dropped->count;
  }
  // Internal entities are written out and references to external resources left out (the
  // notice names them); the rest is checked as it stands.
  LQ_ASSIGN_OR_RETURN(SanitizedSvg clean, sanitize_svg_input(text, SvgDropScope::ExternalResources));
  text = std::move(clean.svg);
  if (auto fault = find_utf8_fault(text)) {
    return ConvertError::invalid("SVG is not valid UTF-8: " + utf8_fault_text(*fault));
  }
  LQ_ASSIGN_OR_RETURN(const SvgGeometry geometry, read_svg_geometry(text, limits));
  Page page = build_svg_input_page(geometry, std::move(text));
  if (dropped_links > 0) add_warning(page, dropped_svg_links_warning(dropped_links));
  if (dropped_foreign > 0) add_warning(page, dropped_foreign_objects_warning(dropped_foreign));
  if (auto notice = svg_external_resources_warning(clean.external)) add_warning(page, std::move(*notice));
  return page;
}

ConvertResult convert_svg(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> data,
                      read_input_bounded(input_path, options.max_input_bytes, "SVG input"));
  LQ_ASSIGN_OR_RETURN(data, gunzip_if_compressed(std::move(data), options.max_input_bytes, "SVGZ input"));
  std::string text(data.begin(), data.end());
  data = {};
  SvgReadLimits limits;
  limits.max_events = options.max_xml_events;
  LQ_ASSIGN_OR_RETURN(Page page, read_svg_input_page(std::move(text), limits));
  // The page's notices are the conversion's too.
  Warnings warnings = page.warnings;
  LQ_TRY(sink.emit_page(std::move(page)));
  return warnings;
}

}  // namespace lq
