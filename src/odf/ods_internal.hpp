// The spreadsheet reader's content walk. Private to this folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "blocks_html/document_blocks.hpp"
#include "core/error.hpp"
#include "zip/opc_package.hpp"

namespace lq::odf {

struct OdsContent {
  std::vector<DocumentBlock> blocks;
  std::vector<std::string> warnings;
};

// One pass over content.xml (or a flat file): per sheet a level-2 heading, the cell table
// and the sheet's pictures. `package` is null for a flat file.
// With `legacy_body` the office body element itself is the spreadsheet (OpenOffice 1.x).
Result<OdsContent> walk_ods_content(std::string_view content, std::uint64_t max_events, const OpcPackage* package,
                                    bool legacy_body = false);

// The page the first sheet prints on: the page layout (size and margins) of the master page
// its table style names, else of the master page "Default", else of the first master page;
// A4 when none has a layout or the styles do not read. `package` is null for a flat file,
// whose one document holds the master pages.
PageGeometry ods_page_geometry(std::string_view content, const OpcPackage* package, std::uint64_t max_events);

}  // namespace lq::odf
