// The budgeted structural walk of a DICOM data set, run over the data set bytes before the
// toolkit builds anything in memory: tokens, elements and items, nesting depth, metadata
// bytes, nested pixel data and the encapsulated document are counted against fixed limits.
// It keeps no value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq {

struct DataSetWalkMode {
  bool require_pixel_data = false;
  bool allow_encapsulated_document = false;
};

// A private element whose value is over the per-element limit: skipped, not loaded.
struct SkippedPrivateElement {
  std::uint16_t group = 0;
  std::uint16_t element = 0;
  std::uint32_t length = 0;
};

struct DataSetWalk {
  std::vector<SkippedPrivateElement> skipped_private;
  // The end of the top-level Pixel Data element, when the walk stopped there: what follows it
  // (padding, signatures) is neither walked nor handed to the toolkit.
  std::optional<std::uint64_t> pixel_data_end;
  // What the top-level Pixel Data holds: its value length when native, else its fragments and
  // the entries of its Basic Offset Table.
  std::uint64_t pixel_data_length = 0;
  std::uint64_t pixel_fragments = 0;
  std::uint64_t pixel_offset_entries = 0;
  bool pixel_data_encapsulated = false;
  // Offsets in the data set of the VR codes that are none of the standard's: they were read as
  // UN, and the caller writes "UN" there before the toolkit reads the bytes.
  std::vector<std::uint64_t> unknown_vr_offsets;
};

// Writes "UN" over each unknown VR code the walk found.
// The SOP Class UID (0008,0016) of the data set's top level, read without loading the data
// set, for a file whose File Meta Information does not name its class; nothing when the data
// set does not hold one before its Pixel Data.
std::optional<std::string> data_set_sop_class(std::span<const std::uint8_t> data_set,
                                              std::string_view transfer_syntax_uid);

void rewrite_unknown_vrs(std::span<std::uint8_t> data_set, const DataSetWalk& walk);

// "Tag(0xGGGG, 0xEEEE)" in upper-case hexadecimal.
std::string dicom_tag_text(std::uint16_t group, std::uint16_t element);

Result<DataSetWalk> walk_dicom_data_set(std::span<const std::uint8_t> data_set, std::string_view transfer_syntax_uid,
                                        DataSetWalkMode mode);

}  // namespace lq
