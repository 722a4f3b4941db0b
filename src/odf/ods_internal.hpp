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

}  // namespace lq::odf
