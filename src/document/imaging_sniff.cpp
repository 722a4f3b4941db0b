/*
 * Decides from the first bytes of an input whether it looks like one of several imaging or
 * scientific formats. Binary formats are matched by marker bytes at fixed offsets, with the head's
 * length checked before those bytes are read. The CIF and PDB checks turn the head into text and
 * scan a limited number of lines. The two DICOM checks share one File Meta read and differ only in
 * the SOP class they accept. HDF5 stands apart: it searches the open file and can return an error.
 * No state is kept between calls.
 */
#include "document/imaging_sniff.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "document/dicom/dicom_file_meta.hpp"
#include "hdf5_superblock.hpp"
#include "sniff_lines.hpp"
#include "sniff_text.hpp"

namespace lq {

namespace {

// The size test comes first so that memcmp does not read past a head shorter than the prefix.
bool begins_with_bytes(std::span<const std::uint8_t> head, std::string_view prefix) {
  return head.size() >= prefix.size() && std::memcmp(head.data(), prefix.data(), prefix.size()) == 0;
}

// The File Meta Information of a DICOM Part 10 head, or nothing when the head has no "DICM"
// prefix or its File Meta group does not read (it must lie wholly inside the head).
std::optional<DicomFileMeta> head_file_meta(std::span<const std::uint8_t> head) {
  // The prefix follows a 128-byte preamble and fills bytes 128 to 131, so at least 132 bytes are
  // needed.
  if (head.size() <= 131 || std::memcmp(head.data() + 128, "DICM", 4) != 0) return std::nullopt;
  Result<DicomFileMeta> meta = read_dicom_file_meta(head);
  // A read error is dropped here, so both DICOM sniffers answer no instead of failing.
  if (!meta.ok()) return std::nullopt;
  return std::move(meta).value();
}

// Whether byte `at` of a text begins a character (or is its end).
bool on_boundary(std::string_view text, std::size_t at) {
  // UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80, not a boundary, while
  // 'A' (0x41) gives 0x40, a boundary.
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The record name of a PDB line: its first 6 bytes trimmed, or the whole line trimmed when
// it is shorter or byte 6 falls inside a character.
std::string_view pdb_record_name(std::string_view line) {
  // The fixed width matters because a name may touch the next column: "HETATM10000" still gives
  // "HETATM", and "ATOM      1" gives "ATOM" after the trim.
  if (line.size() < 6 || !on_boundary(line, 6)) return sniff::trim(line);
  return sniff::trim(line.substr(0, 6));
}

}  // namespace

bool sniff_cif(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  int seen = 0;
  sniff::for_each_line(text, [&](std::string_view line) {
    // Each line overwrites found, so the scan must stop at the first match or a later line would
    // reset it. Without a match it ends after the 64th line.
    found = starts_with_ascii_ci(skip_unicode_white_space(line), "_atom_site.");
    return !found && ++seen < 64;
  });
  return found;
}

bool sniff_dicom_sr(std::span<const std::uint8_t> head) {
  const std::optional<DicomFileMeta> meta = head_file_meta(head);
  return meta && is_sr_sop_class(meta->media_storage_sop_class_uid);
}

bool sniff_dicomdir(std::span<const std::uint8_t> head) {
  const std::optional<DicomFileMeta> meta = head_file_meta(head);
  return meta && meta->media_storage_sop_class_uid == kMediaStorageDirectoryStorage;
}

Result<bool> sniff_hdf5(InputFile& file, std::uint64_t size) {
  Result<std::optional<Hdf5Superblock>> found = find_hdf5_superblock(file, size);
  // An error is passed to the caller; a search that succeeds but finds no superblock is a plain
  // false.
  if (!found.ok()) return std::move(found).error();
  return found->has_value();
}

bool sniff_jpeg2000(std::span<const std::uint8_t> head) {
  static constexpr std::array<std::uint8_t, 12> kJp2Signature = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                                 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  // The two bytes FF 4F are enough on their own; otherwise all 12 signature bytes must open the
  // head.
  if (head.size() >= 2 && head[0] == 0xFF && head[1] == 0x4F) return true;
  return head.size() >= kJp2Signature.size() &&
         std::memcmp(head.data(), kJp2Signature.data(), kJp2Signature.size()) == 0;
}

bool sniff_mrc(std::span<const std::uint8_t> head) {
  if (head.size() < 216 || std::memcmp(head.data() + 208, "MAP ", 4) != 0) return false;
  const std::uint32_t le = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                           static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
  const std::uint32_t be = static_cast<std::uint32_t>(head[3]) | static_cast<std::uint32_t>(head[2]) << 8 |
                           static_cast<std::uint32_t>(head[1]) << 16 | static_cast<std::uint32_t>(head[0]) << 24;
  // The byte order is not known yet, so the first word is read both ways and one positive reading
  // is enough. Four zero bytes fail both ways.
  return static_cast<std::int32_t>(le) > 0 || static_cast<std::int32_t>(be) > 0;
}

bool sniff_nifti(std::span<const std::uint8_t> head) {
  if (head.size() < 348) return false;
  const std::uint32_t size = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                             static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
  // 348 is 0x0000015C; stored big-endian and read here as little-endian it becomes 0x5C010000, so
  // both byte orders pass.
  if (size != 348 && size != 0x5C010000u) return false;
  // The magic is the last four bytes of the 348-byte header, "ni1" or "n+1" with a closing zero,
  // which the size check above keeps in range.
  return head[344] == 'n' && (head[345] == 'i' || head[345] == '+') && head[346] == '1' && head[347] == 0;
}

bool sniff_pdb(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  int seen = 0;
  sniff::for_each_line(text, [&](std::string_view line) {
    const std::string_view name = pdb_record_name(line);
    // Names are compared whole and in upper case. The first match ends the scan, which otherwise
    // covers at most 32 lines.
    found = name == "ATOM" || name == "HETATM" || name == "HEADER" || name == "MODEL";
    return !found && ++seen < 32;
  });
  return found;
}

bool sniff_raster(std::span<const std::uint8_t> head) {
  return begins_with_bytes(head, "GIF87a") || begins_with_bytes(head, "GIF89a");
}

}  // namespace lq
