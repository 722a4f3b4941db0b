// The spreadsheet reader's content walk. Private to this folder.
#pragma once

#include <optional>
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

// The pages the sheets may fill: the page they print on and how many are allowed.
struct OdsPageBudget {
  PageGeometry page;
  std::uint64_t max_pages = 0;
};

// One pass over content.xml (or a flat file): per sheet a level-2 heading, the cell table
// and the sheet's pictures. `package` is null for a flat file.
// With `legacy_body` the office body element itself is the spreadsheet (OpenOffice 1.x).
// With a budget, rows whose least height (from their repeat counts and the length of their
// texts, wrapped_table_row_bounds) passes the budget's pages are refused before they are
// copied, with the layout's page limit, as the layout would refuse them after laying out.
Result<OdsContent> walk_ods_content(std::string_view content, std::uint64_t max_events, const OpcPackage* package,
                                    bool legacy_body = false,
                                    const std::optional<OdsPageBudget>& budget = std::nullopt);

// The page the first sheet prints on: the page layout (size and margins) of the master page
// its table style names, else of the master page "Default", else of the first master page;
// A4 when none has a layout or the styles do not read. `package` is null for a flat file,
// whose one document holds the master pages.
PageGeometry ods_page_geometry(std::string_view content, const OpcPackage* package, std::uint64_t max_events);

}  // namespace lq::odf
