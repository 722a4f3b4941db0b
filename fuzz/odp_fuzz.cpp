// Runs the presentation and drawing walker over arbitrary text, once as styles.xml and once
// as the content of each flavour, writing every page it emits with the page writer. Every
// input must end in pages or an error without faults.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.hpp"
#include "odf/odp_internal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool drawing : {false, true}) {
    lq::odf::OdpStyleTables tables;
    std::vector<std::string> warnings;
    lq::odf::OdfImageTotals images;
    lq::odf::OdpWalkArgs styles;
    styles.text = text;
    styles.drawing = drawing;
    styles.max_events = 200000;
    styles.tables = &tables;
    styles.images = &images;
    styles.warnings = &warnings;
    (void)lq::odf::walk_odp_xml(styles);
    lq::fuzz::WritingSink sink;
    lq::odf::OdpPageContext pages;
    pages.page_limit = 50;
    pages.sink = &sink;
    lq::odf::OdpWalkArgs content = styles;
    content.pages = &pages;
    (void)lq::odf::walk_odp_xml(content);
  }
  return 0;
}
