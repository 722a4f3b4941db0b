/*
 * Reads the data set as a stream of tokens, tracks how deeply sequences and items are nested, and
 * notes where each item directly inside the root record sequence begins. A token position is
 * turned into a file offset by stepping back over the item header and adding the data set's own
 * offset. The scan ends at the close of that sequence, so what follows it is not read. The result
 * has one entry per item in stream order, which lets the caller pair entries with items by index.
 * Malformed tokens, missing items and exceeded limits give an error instead of a partial list.
 */
#include "imaging/dicomdir_offsets.hpp"

#include <string>

#include "base/byte_cursor.hpp"
#include "imaging/dicom_file_meta.hpp"
#include "imaging/dicom_tokens.hpp"

namespace lq {

Result<std::vector<std::uint32_t>> scan_directory_record_offsets(std::span<const std::uint8_t> data_set,
                                                                 std::uint64_t data_set_offset,
                                                                 std::string_view transfer_syntax_uid) {
  const TransferSyntax* syntax = find_transfer_syntax(transfer_syntax_uid);
  if (syntax == nullptr)
    return ConvertError::unsupported("unregistered DICOM transfer syntax " + std::string(transfer_syntax_uid));
  if (transfer_syntax_uid == kDeflatedExplicitLittleEndian)
    return ConvertError::invalid("invalid DICOMDIR data set: deflated data sets are not read");
  DicomTokenReader reader(data_set, syntax->big_endian, syntax->explicit_vr);
  std::vector<std::uint32_t> offsets;
  std::uint64_t tokens = 0, nesting = 0;
  bool seen = false;
  DicomToken t;
  std::string error;
  for (;;) {
    // A false result means the end of the data when error is empty, and a fault when it is not.
    const bool got = reader.next(t, error);
    if (!got && error.empty()) break;
    if (tokens < ~std::uint64_t{0}) ++tokens;
    if (tokens > 500000) return ConvertError::limit("DICOMDIR record sequence exceeds 500000 parser tokens");
    if (!got) return ConvertError::invalid("invalid DICOMDIR record sequence: " + error);
    switch (t.kind) {
      case DicomTokenKind::SequenceStart:
        // Just the sequence at nesting 0 counts; the same tag inside another sequence is deeper
        // and is passed over.
        if (nesting == 0 && t.group == 0x0004 && t.element == 0x1220) {
          if (seen) return ConvertError::invalid("DICOMDIR contains more than one root Directory Record Sequence");
          seen = true;
        }
        [[fallthrough]];
      case DicomTokenKind::PixelSequenceStart:
        ++nesting;
        if (nesting > 64) return ConvertError::limit("DICOMDIR data set nesting exceeds 64");
        break;
      case DicomTokenKind::SequenceEnd:
        // Inside the record sequence nesting is 1 between items, 2 within an item and 3 or more in
        // sequences of that item. An end at 1 therefore closes the record sequence itself.
        if (seen && nesting == 1) goto done;
        if (nesting > 0) --nesting;
        break;
      case DicomTokenKind::ItemStart:
        if (seen && nesting == 1) {
          const std::uint64_t p = t.position;
          if (p < 8) return ConvertError::invalid("DICOMDIR item offset underflowed");
          // The position lies after the item's 8-byte header (4 for the tag, 4 for the length).
          // With position 28 and a data set starting at byte 400, the tag is at 20 and the
          // recorded offset is 420.
          const std::uint64_t q = p - 8;
          const std::optional<std::uint64_t> f = checked_add(q, data_set_offset);
          if (!f) return ConvertError::limit("DICOMDIR item offset overflowed");
          if (q + 4 > data_set.size()) return ConvertError::invalid("DICOMDIR item offset exceeds the data set");
          // The four bytes of tag (FFFE,E000) in little-endian order. This confirms that the step
          // back landed on a tag, since a wrong offset would break the links between records.
          if (data_set[q] != 0xFE || data_set[q + 1] != 0xFF || data_set[q + 2] != 0x00 || data_set[q + 3] != 0xE0)
            return ConvertError::invalid("DICOMDIR item offset does not point to an Item tag");
          if (*f > 0xFFFFFFFFu) return ConvertError::limit("DICOMDIR item offset exceeds 32-bit range");
          offsets.push_back(static_cast<std::uint32_t>(*f));
          if (offsets.size() > 100000) return ConvertError::limit("DICOMDIR contains more than 100000 records");
        }
        ++nesting;
        break;
      case DicomTokenKind::ItemEnd:
        if (nesting > 0) --nesting;
        break;
      default: break;
    }
  }
done:
  if (!seen || offsets.empty()) return ConvertError::invalid("DICOMDIR contains no Directory Record Sequence items");
  return offsets;
}

}  // namespace lq
