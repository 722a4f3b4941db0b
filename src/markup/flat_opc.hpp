// The Flat OPC reader's steps, for its converter entry and its fuzz target: the strict
// one-pass read of the parts, the choice of the main part and the in-memory package.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq {

struct FlatOpcPart {
  std::string name;  // normalised: no leading '/', safe segments only
  std::string data;  // the part's XML as written, or its decoded Base64
};

enum class FlatOpcMainKind { Word, Spreadsheet, Presentation };

// Every part of the document in order, or the first fault; bounded by one budget of 500000
// parser events and by the part, payload and total byte limits.
Result<std::vector<FlatOpcPart>> read_flat_opc_parts(std::string_view text);
// Exactly one of word/document.xml, xl/workbook.xml and ppt/presentation.xml.
Result<FlatOpcMainKind> flat_opc_main_kind(const std::vector<FlatOpcPart>& parts);
// A ZIP archive of the parts in order, each entry named by its part name.
Result<std::vector<std::uint8_t>> build_flat_opc_package(const std::vector<FlatOpcPart>& parts);

}  // namespace lq
