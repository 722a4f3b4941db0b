// The presentation and drawing converter: package or flat file, a styles pass over
// styles.xml, then the content pass that emits the pages.
#include <algorithm>

#include "odf/internal.hpp"
#include "odf/odf.hpp"
#include "odf/odp_internal.hpp"

namespace lq::odf {
namespace {

const OdfInputTexts kOdpInput{
    "fodp",
    "FODP input",
    "ODP mimetype is not UTF-8: ",
    "unsupported OpenDocument presentation mimetype '",
    "OpenDocument content is not UTF-8: ",
    "ODP styles are not UTF-8: ",
    {"application/vnd.oasis.opendocument.presentation", "application/vnd.oasis.opendocument.presentation-template",
     "application/vnd.sun.xml.impress", "application/vnd.sun.xml.impress.template"},
};

const OdfInputTexts kOdgInput{
    "fodg",
    "FODP input",
    "ODP mimetype is not UTF-8: ",
    "unsupported OpenDocument drawing mimetype '",
    "OpenDocument content is not UTF-8: ",
    "ODP styles are not UTF-8: ",
    {"application/vnd.oasis.opendocument.graphics", "application/vnd.oasis.opendocument.graphics-template",
     "application/vnd.sun.xml.draw", "application/vnd.sun.xml.draw.template",
     // Written by the office suite's pre-release builds of the first OpenDocument version.
     "application/vnd.oasis.opendocument.drawing"},
};

// The producer's meta:generator text of a package's meta.xml (read under 1 MiB), or empty:
// it tells the unit of bare gradient angles. A meta part that cannot be read tells nothing.
std::string package_generator(const OpcPackage& package) {
  constexpr std::uint64_t kMaxMetaBytes = 1048576;
  constexpr std::size_t kMaxGeneratorBytes = 256;
  Result<std::optional<std::vector<std::uint8_t>>> meta = read_package_entry_opt(package, "meta.xml", kMaxMetaBytes);
  if (!meta.ok() || !meta->has_value()) return {};
  const std::string_view text(reinterpret_cast<const char*>((*meta)->data()), (*meta)->size());
  const std::size_t at = text.find("generator>");
  if (at == std::string_view::npos || at == 0 || (text[at - 1] != ':' && text[at - 1] != '<')) return {};
  const std::string_view rest = text.substr(at + 10);
  return std::string(rest.substr(0, std::min(rest.find('<'), kMaxGeneratorBytes)));
}

}  // namespace

}  // namespace lq::odf

namespace lq {

ConvertResult convert_odp_odg(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool drawing) {
  // The readers of this family are in lq::odf.
  using namespace odf;
  LQ_ASSIGN_OR_RETURN(const OdfInput input, read_odf_input(input_path, options, drawing ? kOdgInput : kOdpInput));
  OdpStyleTables tables;
  if (input.package) tables.generator = package_generator(*input.package);
  Warnings warnings;
  OdfImageTotals style_images;
  if (input.styles) {
    OdpWalkArgs styles;
    styles.text = *input.styles;
    styles.drawing = drawing;
    styles.max_events = options.max_xml_events;
    styles.tables = &tables;
    styles.images = &style_images;
    styles.package = input.package ? &*input.package : nullptr;
    styles.warnings = &warnings;
    LQ_TRY(walk_odp_xml(styles));
  }
  OdpPageContext pages;
  pages.page_limit = std::min(options.max_pages, kMaxOdpPages);
  pages.sink = &sink;
  OdfImageTotals images;
  OdpWalkArgs content;
  content.text = input.content;
  content.drawing = drawing;
  content.max_events = options.max_xml_events;
  content.tables = &tables;
  content.pages = &pages;
  content.images = &images;
  content.package = input.package ? &*input.package : nullptr;
  content.warnings = &warnings;
  content.legacy_body = input.legacy_body;
  LQ_TRY(walk_odp_xml(content));
  if (pages.page_count == 0) {
    return ConvertError::invalid(drawing ? "OpenDocument Drawing contains no pages"
                                         : "OpenDocument Presentation contains no pages");
  }
  warnings.insert(
      warnings.begin(),
      drawing ? "ODG text wrapping, master-page backgrounds, and exact font metrics are approximated"
              : "ODP text wrapping, master-page backgrounds, animation, and exact font metrics are approximated");
  return warnings;
}

}  // namespace lq
