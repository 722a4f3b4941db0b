#include "imaging/dicom_walk.hpp"

#include <algorithm>
#include <cstdio>

#include "imaging/dicom_file_meta.hpp"
#include "imaging/dicom_tokens.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kMaxTokens = 500000;
constexpr std::uint64_t kMaxEntries = 100000;
constexpr std::uint64_t kMaxDepth = 64;
constexpr std::uint64_t kMaxMetadataBytes = 33554432;
constexpr std::uint64_t kMaxNestedPixelBytes = 134217728;
constexpr std::uint64_t kMaxDocumentBytes = 67108864;
constexpr std::uint64_t kMaxElementBytes = 8388608;
constexpr std::uint64_t kMaxOffsetTableEntries = 33554432;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > ~std::uint64_t{0} - b ? ~std::uint64_t{0} : a + b;
}

ConvertError nested_pixels() { return ConvertError::limit("nested DICOM Pixel Data exceeds the input-size limit"); }

}  // namespace

std::string dicom_tag_text(std::uint16_t group, std::uint16_t element) {
  char text[24];
  std::snprintf(text, sizeof text, "Tag(0x%04X, 0x%04X)", group, element);
  return text;
}

Result<DataSetWalk> walk_dicom_data_set(std::span<const std::uint8_t> data_set, std::string_view transfer_syntax_uid,
                                        DataSetWalkMode mode) {
  const TransferSyntax* syntax = find_transfer_syntax(transfer_syntax_uid);
  if (syntax == nullptr)
    return ConvertError::unsupported("DICOM Transfer Syntax " + std::string(transfer_syntax_uid) +
                                     " is not registered");
  DicomTokenReader reader(data_set, syntax->big_endian, syntax->explicit_vr);
  DataSetWalk walk;
  std::uint64_t tokens = 0, entries = 0, depth = 0, metadata = 0, nested_pixels_bytes = 0;
  bool in_pixels = false;
  std::uint64_t pixel_depth = 0;
  bool document_seen = false;
  DicomToken t;
  std::string error;
  for (;;) {
    const bool got = reader.next(t, error);
    if (!got && error.empty()) break;
    tokens = sat_add(tokens, 1);
    if (tokens > kMaxTokens) return ConvertError::limit("DICOM data set exceeds 500000 structural tokens");
    if (!got) return ConvertError::invalid("invalid DICOM data set structure: " + error);
    switch (t.kind) {
      case DicomTokenKind::ElementHeader: {
        entries = sat_add(entries, 1);
        if (entries > kMaxEntries) return ConvertError::limit("DICOM data set exceeds 100000 elements");
        if (t.length == kDicomUndefinedLength)
          return ConvertError::invalid("DICOM element has an undefined primitive length");
        if (t.group == 0x7FE0 && t.element == 0x0010) {
          if (depth == 0) {
            if (mode.allow_encapsulated_document)
              return ConvertError::invalid("DICOM Encapsulated PDF Storage unexpectedly contains Pixel Data");
            walk.pixel_data_end = t.position + t.length;
            return walk;
          }
          nested_pixels_bytes = sat_add(nested_pixels_bytes, t.length);
          if (t.length > kMaxNestedPixelBytes || nested_pixels_bytes > kMaxNestedPixelBytes) return nested_pixels();
          break;
        }
        if (t.group == 0x0042 && t.element == 0x0011) {
          if (!mode.allow_encapsulated_document)
            return ConvertError::unsupported(
                "Encapsulated Document is supported only for DICOM Encapsulated PDF Storage");
          if (std::string_view(t.vr, 2) != "OB" && t.vr[0] != 0)
            return ConvertError::invalid("DICOM Encapsulated Document must use the OB value representation");
          if (document_seen) return ConvertError::invalid("DICOM contains more than one Encapsulated Document value");
          document_seen = true;
          if (t.length > kMaxDocumentBytes)
            return ConvertError::limit("DICOM Encapsulated Document exceeds 67108864 bytes");
          break;
        }
        if (t.length > kMaxElementBytes) {
          // One oversized vendor blob does not make the object unreadable: a private value is
          // skipped (and named in a notice) instead of failing the whole file.
          if (t.group % 2 == 1) {
            walk.skipped_private.push_back({t.group, t.element, t.length});
            break;
          }
          return ConvertError::limit("DICOM metadata element " + dicom_tag_text(t.group, t.element) +
                                     " exceeds 8388608 bytes");
        }
        metadata = sat_add(metadata, t.length);
        if (metadata > kMaxMetadataBytes) return ConvertError::limit("DICOM metadata values exceed 33554432 bytes");
        break;
      }
      case DicomTokenKind::PrimitiveValue: break;
      case DicomTokenKind::SequenceStart:
      case DicomTokenKind::ItemStart: {
        const std::uint64_t cap = in_pixels ? kMaxNestedPixelBytes : kMaxMetadataBytes;
        if (t.length != kDicomUndefinedLength && t.length > cap)
          return ConvertError::limit("DICOM sequence/item exceeds " + std::to_string(cap) + " bytes");
        depth = sat_add(depth, 1);
        if (depth > kMaxDepth) return ConvertError::limit("DICOM sequence nesting exceeds 64");
        entries = sat_add(entries, 1);
        if (entries > kMaxEntries) return ConvertError::limit("DICOM data set exceeds 100000 elements/items");
        if (in_pixels) {
          nested_pixels_bytes = sat_add(nested_pixels_bytes, t.length == kDicomUndefinedLength ? 0 : t.length);
          if (nested_pixels_bytes > kMaxNestedPixelBytes) return nested_pixels();
        }
        break;
      }
      case DicomTokenKind::PixelSequenceStart: {
        if (depth == 0) {
          // The fragments are not budgeted here, but their item structure is checked, so that the
          // toolkit only ever reads a well-formed pixel sequence.
          for (;;) {
            if (!reader.next(t, error))
              return ConvertError::invalid(
                  "invalid DICOM data set structure: " +
                  (error.empty() ? std::string("the Pixel Data sequence is not closed") : error));
            if (t.kind == DicomTokenKind::SequenceEnd) break;
          }
          walk.pixel_data_end = t.position;
          return walk;
        }
        if (in_pixels) return ConvertError::invalid("nested encapsulated DICOM Pixel Data sequences are invalid");
        depth = sat_add(depth, 1);
        nested_pixels_bytes = sat_add(nested_pixels_bytes, 8);
        if (nested_pixels_bytes > kMaxNestedPixelBytes) return nested_pixels();
        if (depth > kMaxDepth) return ConvertError::limit("DICOM sequence nesting exceeds 64");
        entries = sat_add(entries, 1);
        in_pixels = true;
        pixel_depth = depth;
        if (entries > kMaxEntries) return ConvertError::limit("DICOM data set exceeds 100000 elements/items");
        break;
      }
      case DicomTokenKind::OffsetTable:
        if (in_pixels) {
          if (t.count > kMaxOffsetTableEntries)
            return ConvertError::limit("nested DICOM offset table exceeds the input-size limit");
        } else {
          metadata = sat_add(metadata, t.count * 4);
          if (metadata > kMaxMetadataBytes)
            return ConvertError::limit("DICOM metadata and nested pixel fragments exceed 33554432 bytes");
        }
        break;
      case DicomTokenKind::ItemValue:
        if (in_pixels) {
          if (t.count > kMaxNestedPixelBytes)
            return ConvertError::limit("nested DICOM pixel fragment exceeds the input-size limit");
        } else {
          if (t.count > kMaxElementBytes)
            return ConvertError::limit("DICOM encapsulated fragment exceeds 8388608 bytes");
          metadata = sat_add(metadata, t.count);
          if (metadata > kMaxMetadataBytes)
            return ConvertError::limit("DICOM metadata and nested pixel fragments exceed 33554432 bytes");
        }
        break;
      case DicomTokenKind::ItemEnd:
        if (depth > 0) --depth;
        break;
      case DicomTokenKind::SequenceEnd:
        if (in_pixels && depth == pixel_depth) in_pixels = false;
        if (depth > 0) --depth;
        break;
    }
  }
  if (mode.require_pixel_data) return ConvertError::unsupported("DICOM data set does not contain a Pixel Data element");
  return walk;
}

}  // namespace lq
