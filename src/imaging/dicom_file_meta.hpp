// The File Meta Information of a DICOM Part 10 file: the explicit-VR little-endian element
// reader, the File Meta group reader, the transfer-syntax registry and the SOP class tests
// that the DICOM converters and the DICOM content sniffers share. Pure functions over a
// byte buffer; nothing outside the given bytes is read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

// One explicit-VR little-endian element of the File Meta group. `value` borrows from the
// buffer it was read from.
struct MetaElement {
  std::uint16_t group = 0;
  std::uint16_t element = 0;
  char vr[2] = {0, 0};
  std::span<const std::uint8_t> value;
  std::uint32_t length = 0;
  std::uint64_t next = 0;  // offset of the byte after the value
};

struct DicomFileMeta {
  std::string media_storage_sop_class_uid;  // empty when (0002,0002) is missing
  std::string transfer_syntax_uid;
  std::uint64_t data_set_offset = 0;
};

// One entry of the transfer-syntax registry.
struct TransferSyntax {
  std::string_view uid;
  bool big_endian = false;
  bool explicit_vr = true;
};

// The registry entry of a Transfer Syntax UID, or null when the UID is not registered.
const TransferSyntax* find_transfer_syntax(std::string_view uid);

// Reads the element that starts at `offset`.
Result<MetaElement> read_explicit_le_element(std::span<const std::uint8_t> bytes, std::uint64_t offset);

// Reads the File Meta group. The caller has checked that the bytes are at least 132 long and
// hold "DICM" at offset 128.
Result<DicomFileMeta> read_dicom_file_meta(std::span<const std::uint8_t> bytes);

// Whether the UID names one of the Structured Report storage classes.
bool is_sr_sop_class(std::string_view uid);

// Deflated Explicit VR Little Endian: the data set after the File Meta group is one raw
// DEFLATE stream of an explicit-VR little-endian data set.
inline constexpr std::string_view kDeflatedExplicitLittleEndian = "1.2.840.10008.1.2.1.99";
inline constexpr std::string_view kExplicitLittleEndian = "1.2.840.10008.1.2.1";

// The Media Storage Directory Storage SOP class of a DICOMDIR.
inline constexpr std::string_view kMediaStorageDirectoryStorage = "1.2.840.10008.1.3.10";

}  // namespace lq
