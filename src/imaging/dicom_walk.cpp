/*
 * Checks the structure and size of a DICOM data set from its token stream before the data is
 * handed on, and offers two helpers that work on the same raw bytes. The walk pulls tokens from a
 * DicomTokenReader and passes them to a DataSetBudget, which keeps running totals and fills the
 * DataSetWalk result. It ends at the top-level pixel data, at the end of the data, or with an
 * error at the first broken limit. A separate, lighter scan finds the SOP class, and the VR
 * rewrite uses offsets that an earlier walk recorded.
 */
#include "imaging/dicom_walk.hpp"

#include <algorithm>
#include <cstdio>

#include "imaging/dicom_file_meta.hpp"
#include "imaging/dicom_tokens.hpp"

namespace lq {

namespace {

// The limits are inclusive, as each check uses "greater than". Several error texts below spell the
// numbers out, so a changed limit needs its message changed too.
constexpr std::uint64_t kMaxTokens = 500000;
constexpr std::uint64_t kMaxEntries = 100000;
constexpr std::uint64_t kMaxDepth = 64;
constexpr std::uint64_t kMaxMetadataBytes = 33554432;
constexpr std::uint64_t kMaxNestedPixelBytes = 134217728;
constexpr std::uint64_t kMaxDocumentBytes = 67108864;
constexpr std::uint64_t kMaxElementBytes = 8388608;
constexpr std::uint64_t kMaxOffsetTableEntries = 33554432;

// Adds without wrapping: a sum past the 64-bit maximum stays at the maximum, so a huge length
// cannot bring a total back under its limit. For example, 2^64-3 plus 5 gives 2^64-1, not 2.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > ~std::uint64_t{0} - b ? ~std::uint64_t{0} : a + b;
}

ConvertError nested_pixels() { return ConvertError::limit("nested DICOM Pixel Data exceeds the input-size limit"); }

}  // namespace

std::string dicom_tag_text(std::uint16_t group, std::uint16_t element) {
  // The text is always 19 characters plus the terminator, since a 16-bit value never needs more
  // than four hexadecimal digits.
  char text[24];
  std::snprintf(text, sizeof text, "Tag(0x%04X, 0x%04X)", group, element);
  return text;
}

namespace {

// The budgets of one data set walk as its tokens arrive. A handler that returns true has
// found where the pixel data ends and finished the walk.
class DataSetBudget {
 public:
  // Keeps a reference to `walk`, which must outlive the budget.
  DataSetBudget(DataSetWalk& walk, DataSetWalkMode mode) : walk_(walk), mode_(mode) {}

  // The order of the checks matters: pixel data and the encapsulated document are taken out first
  // because they have larger limits of their own and do not count towards the metadata total.
  // Everything else must pass the per-element limit and then the running total. Four values of
  // 8388608 bytes reach 33554432 exactly and pass; one more byte fails.
  Result<bool> element_header(const DicomToken& t) {
    entries_ = sat_add(entries_, 1);
    if (entries_ > kMaxEntries) return ConvertError::limit("DICOM data set exceeds 100000 elements");
    if (t.length == kDicomUndefinedLength)
      return ConvertError::invalid("DICOM element has an undefined primitive length");
    // Pixel Data, Float Pixel Data and Double Float Pixel Data.
    if (t.group == 0x7FE0 && (t.element == 0x0010 || t.element == 0x0008 || t.element == 0x0009))
      return pixel_data_element(t);
    if (t.group == 0x0042 && t.element == 0x0011) {
      LQ_TRY(encapsulated_document(t));
      return false;
    }
    if (t.length > kMaxElementBytes) {
      // One oversized vendor blob does not make the object unreadable: a private value is
      // skipped (and named in a notice) instead of failing the whole file.
      if (t.group % 2 == 1) {
        // An odd group number marks a private element. It has been counted as an entry, but its
        // length is left out of the metadata total.
        walk_.skipped_private.push_back({t.group, t.element, t.length});
        return false;
      }
      return ConvertError::limit("DICOM metadata element " + dicom_tag_text(t.group, t.element) +
                                 " exceeds 8388608 bytes");
    }
    metadata_ = sat_add(metadata_, t.length);
    if (metadata_ > kMaxMetadataBytes) return ConvertError::limit("DICOM metadata values exceed 33554432 bytes");
    return false;
  }

  // Sequences and items each take one nesting level, so 32 nested sequences with an item open in
  // each reach depth 64, and a 33rd sequence is refused. An undefined length passes the size check
  // and adds nothing to the byte total.
  Status sequence_or_item_start(const DicomToken& t) {
    const std::uint64_t cap = in_pixels_ ? kMaxNestedPixelBytes : kMaxMetadataBytes;
    if (t.length != kDicomUndefinedLength && t.length > cap)
      return ConvertError::limit("DICOM sequence/item exceeds " + std::to_string(cap) + " bytes");
    depth_ = sat_add(depth_, 1);
    if (depth_ > kMaxDepth) return ConvertError::limit("DICOM sequence nesting exceeds 64");
    entries_ = sat_add(entries_, 1);
    if (entries_ > kMaxEntries) return ConvertError::limit("DICOM data set exceeds 100000 elements/items");
    if (in_pixels_) {
      nested_pixels_bytes_ = sat_add(nested_pixels_bytes_, t.length == kDicomUndefinedLength ? 0 : t.length);
      if (nested_pixels_bytes_ > kMaxNestedPixelBytes) return nested_pixels();
    }
    return ok_status();
  }

  // An encapsulated pixel sequence: the top-level one ends the walk once its item structure
  // is read through to its end; a nested one is budgeted as nested pixels.
  Result<bool> pixel_sequence_start(DicomTokenReader& reader, DicomToken& t, std::string& error) {
    if (depth_ == 0) {
      // The fragments are not budgeted here, but their item structure is checked, so that the
      // toolkit only ever reads a well-formed pixel sequence.
      for (;;) {
        // Here even a plain end of data is an error, because the sequence must be closed; an empty
        // `error` therefore gets its own text.
        if (!reader.next(t, error))
          return ConvertError::invalid("invalid DICOM data set structure: " +
                                       (error.empty() ? std::string("the Pixel Data sequence is not closed") : error));
        if (t.kind == DicomTokenKind::SequenceEnd) break;
        if (t.kind == DicomTokenKind::OffsetTable) walk_.pixel_offset_entries = t.count;
        if (t.kind == DicomTokenKind::ItemValue) ++walk_.pixel_fragments;
      }
      walk_.pixel_data_encapsulated = true;
      // The token is now the SequenceEnd, whose position lies just after its header, so the
      // recorded end includes the closing delimiter.
      walk_.pixel_data_end = t.position;
      return true;
    }
    if (in_pixels_) return ConvertError::invalid("nested encapsulated DICOM Pixel Data sequences are invalid");
    depth_ = sat_add(depth_, 1);
    nested_pixels_bytes_ = sat_add(nested_pixels_bytes_, 8);
    if (nested_pixels_bytes_ > kMaxNestedPixelBytes) return nested_pixels();
    if (depth_ > kMaxDepth) return ConvertError::limit("DICOM sequence nesting exceeds 64");
    entries_ = sat_add(entries_, 1);
    in_pixels_ = true;
    // Remembers the level of this sequence so that sequence_end can tell its end from that of a
    // deeper one. Opened at depth 2, it sits at level 3, and only a SequenceEnd seen at depth 3
    // leaves pixel mode.
    pixel_depth_ = depth_;
    if (entries_ > kMaxEntries) return ConvertError::limit("DICOM data set exceeds 100000 elements/items");
    return false;
  }

  Status offset_table(const DicomToken& t) {
    if (in_pixels_) {
      if (t.count > kMaxOffsetTableEntries)
        return ConvertError::limit("nested DICOM offset table exceeds the input-size limit");
      return ok_status();
    }
    metadata_ = sat_add(metadata_, t.count * 4);
    if (metadata_ > kMaxMetadataBytes)
      return ConvertError::limit("DICOM metadata and nested pixel fragments exceed 33554432 bytes");
    return ok_status();
  }

  // Within nested pixels only the size of the single fragment is checked here; the running total
  // grows from the item lengths in sequence_or_item_start.
  Status item_value(const DicomToken& t) {
    if (in_pixels_) {
      if (t.count > kMaxNestedPixelBytes)
        return ConvertError::limit("nested DICOM pixel fragment exceeds the input-size limit");
      return ok_status();
    }
    if (t.count > kMaxElementBytes) return ConvertError::limit("DICOM encapsulated fragment exceeds 8388608 bytes");
    metadata_ = sat_add(metadata_, t.count);
    if (metadata_ > kMaxMetadataBytes)
      return ConvertError::limit("DICOM metadata and nested pixel fragments exceed 33554432 bytes");
    return ok_status();
  }

  void item_end() {
    // The depth is unsigned, so the guard keeps an unmatched end from wrapping it to a huge value.
    if (depth_ > 0) --depth_;
  }

  void sequence_end() {
    // Must compare before the decrement below, as `pixel_depth_` was stored with the sequence's
    // own level included.
    if (in_pixels_ && depth_ == pixel_depth_) in_pixels_ = false;
    if (depth_ > 0) --depth_;
  }

 private:
  // Pixel Data at the top level ends the walk; nested in a sequence it is budgeted.
  Result<bool> pixel_data_element(const DicomToken& t) {
    if (depth_ == 0) {
      if (mode_.allow_encapsulated_document)
        return ConvertError::invalid("DICOM Encapsulated PDF Storage unexpectedly contains Pixel Data");
      // The token's position is just after the element header, so a value of 512 bytes at position
      // 1000 ends at 1512.
      walk_.pixel_data_end = t.position + t.length;
      walk_.pixel_data_length = t.length;
      return true;
    }
    nested_pixels_bytes_ = sat_add(nested_pixels_bytes_, t.length);
    // The single length is tested as well as the total, and either one over the limit fails the
    // walk.
    if (t.length > kMaxNestedPixelBytes || nested_pixels_bytes_ > kMaxNestedPixelBytes) return nested_pixels();
    return false;
  }

  Status encapsulated_document(const DicomToken& t) {
    if (!mode_.allow_encapsulated_document)
      return ConvertError::unsupported("Encapsulated Document is supported only for DICOM Encapsulated PDF Storage");
    // A VR whose first byte is zero, the token's default, is accepted, so the OB rule binds only
    // elements that carry a VR.
    if (std::string_view(t.vr, 2) != "OB" && t.vr[0] != 0)
      return ConvertError::invalid("DICOM Encapsulated Document must use the OB value representation");
    if (document_seen_) return ConvertError::invalid("DICOM contains more than one Encapsulated Document value");
    document_seen_ = true;
    if (t.length > kMaxDocumentBytes) return ConvertError::limit("DICOM Encapsulated Document exceeds 67108864 bytes");
    return ok_status();
  }

  DataSetWalk& walk_;
  const DataSetWalkMode mode_;
  std::uint64_t entries_ = 0, depth_ = 0, metadata_ = 0, nested_pixels_bytes_ = 0;
  bool in_pixels_ = false;
  std::uint64_t pixel_depth_ = 0;
  bool document_seen_ = false;
};

}  // namespace

// The transfer syntax is looked up only for its byte order and VR explicitness, which the reader
// needs; an unregistered one is refused before any byte is read.
Result<DataSetWalk> walk_dicom_data_set(std::span<const std::uint8_t> data_set, std::string_view transfer_syntax_uid,
                                        DataSetWalkMode mode) {
  const TransferSyntax* syntax = find_transfer_syntax(transfer_syntax_uid);
  if (syntax == nullptr)
    return ConvertError::unsupported("DICOM Transfer Syntax " + std::string(transfer_syntax_uid) +
                                     " is not registered");
  DicomTokenReader reader(data_set, syntax->big_endian, syntax->explicit_vr);
  DataSetWalk walk;
  DataSetBudget budget(walk, mode);
  std::uint64_t tokens = 0;
  DicomToken t;
  std::string error;
  bool done = false;
  while (!done) {
    const bool got = reader.next(t, error);
    // False with an empty error is the normal end of the data; false with a text is a fault,
    // reported after the token limit has been checked.
    if (!got && error.empty()) break;
    tokens = sat_add(tokens, 1);
    if (tokens > kMaxTokens) return ConvertError::limit("DICOM data set exceeds 500000 structural tokens");
    if (!got) return ConvertError::invalid("invalid DICOM data set structure: " + error);
    switch (t.kind) {
      case DicomTokenKind::ElementHeader: {
        // True means the top-level pixel data was reached, which ends the loop; an error leaves
        // the function at once.
        LQ_ASSIGN_OR_RETURN(done, budget.element_header(t));
        break;
      }
      case DicomTokenKind::PrimitiveValue: break;
      case DicomTokenKind::SequenceStart:
      case DicomTokenKind::ItemStart: LQ_TRY(budget.sequence_or_item_start(t)); break;
      case DicomTokenKind::PixelSequenceStart: {
        LQ_ASSIGN_OR_RETURN(done, budget.pixel_sequence_start(reader, t, error));
        break;
      }
      case DicomTokenKind::OffsetTable: LQ_TRY(budget.offset_table(t)); break;
      case DicomTokenKind::ItemValue: LQ_TRY(budget.item_value(t)); break;
      case DicomTokenKind::ItemEnd: budget.item_end(); break;
      case DicomTokenKind::SequenceEnd: budget.sequence_end(); break;
    }
  }
  // `done` is still false only when the data ran out before any top-level pixel data.
  if (!done && mode.require_pixel_data)
    return ConvertError::unsupported("DICOM data set does not contain a Pixel Data element");
  walk.unknown_vr_offsets = reader.unknown_vr_offsets();
  return walk;
}

// Scans tokens at the top level only and gives up quietly: an unknown syntax, a structural fault,
// the token limit or an empty value all return nothing, without telling the caller which it was.
std::optional<std::string> data_set_sop_class(std::span<const std::uint8_t> data_set,
                                              std::string_view transfer_syntax_uid) {
  const TransferSyntax* syntax = find_transfer_syntax(transfer_syntax_uid);
  if (syntax == nullptr) return std::nullopt;
  DicomTokenReader reader(data_set, syntax->big_endian, syntax->explicit_vr);
  DicomToken t;
  std::string error;
  // Counts sequences but not items, which is enough to tell the top level from nested elements, so
  // a (0008,0016) inside a sequence is ignored.
  std::uint64_t depth = 0;
  for (std::uint64_t tokens = 0; tokens < kMaxTokens && reader.next(t, error); ++tokens) {
    switch (t.kind) {
      case DicomTokenKind::SequenceStart:
      case DicomTokenKind::PixelSequenceStart: ++depth; break;
      case DicomTokenKind::SequenceEnd:
        if (depth > 0) --depth;
        break;
      case DicomTokenKind::ElementHeader:
        if (depth != 0) break;
        if (t.group > 0x0008 || (t.group == 0x0008 && t.element > 0x0016)) return std::nullopt;  // ascending order
        // 64 characters is the longest UID DICOM allows. The bounds test is needed because a token
        // carries only a length, and the bytes are read straight from the data set; the 64-bit sum
        // cannot wrap with a 32-bit length.
        if (t.group == 0x0008 && t.element == 0x0016 && t.length <= 64 && t.position + t.length <= data_set.size()) {
          // DICOM pads values to an even length, so trailing NULs and spaces are trimmed: the
          // eight bytes of "1.2.840" plus a NUL give "1.2.840".
          std::string uid(reinterpret_cast<const char*>(data_set.data() + t.position), t.length);
          while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' ')) uid.pop_back();
          if (uid.empty()) return std::nullopt;
          return uid;
        }
        break;
      default: break;
    }
  }
  return std::nullopt;
}

// Must be given the same bytes that were walked, as the offsets count from their start. The codes
// are overwritten in place and nothing moves, so the walk's other offsets, such as the pixel data
// end, stay valid.
void rewrite_unknown_vrs(std::span<std::uint8_t> data_set, const DataSetWalk& walk) {
  for (const std::uint64_t at : walk.unknown_vr_offsets) {
    // Both letters must fit: in a span of 100 bytes, offset 98 is written and offset 99 is
    // skipped.
    if (at + 2 > data_set.size()) continue;
    data_set[at] = 'U';
    data_set[at + 1] = 'N';
  }
}

}  // namespace lq
