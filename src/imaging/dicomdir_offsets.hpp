// The DICOMDIR record offset scanner: the file offsets of the Item tags of the root Directory
// Record Sequence, in sequence order, read from the data set's token stream (the links between
// directory records are such offsets).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq {

Result<std::vector<std::uint32_t>> scan_directory_record_offsets(std::span<const std::uint8_t> data_set,
                                                                 std::uint64_t data_set_offset,
                                                                 std::string_view transfer_syntax_uid);

}  // namespace lq
