/*
 * Walks the File Meta group of a DICOM file held in memory and returns its UIDs and the offset
 * where the data set starts. The group length element at offset 132 fixes where the group ends,
 * and the loop then reads element after element up to that point, each one giving the offset of
 * the next. A failed check returns at once as an error value, so a returned `DicomFileMeta` names
 * a transfer syntax that is in the registry. The registry lookup and the Structured Report test
 * compare UID text exactly, so padding has to be stripped before they are called.
 */
#include "imaging/dicom_file_meta.hpp"

#include <array>
#include <optional>

#include "base/byte_cursor.hpp"
#include "base/text_utf8.hpp"

namespace lq {

namespace {

constexpr std::uint32_t kMaxGroupLength = 1048576;
// The messages that report this limit and the group length limit spell the numbers out, so text
// and constant have to change together.
constexpr unsigned kMaxMetaElements = 256;
constexpr std::uint64_t kFirstElementOffset = 132;
// The group length element takes 12 bytes from offset 132, 8 of header and 4 of value, and its
// count starts after itself: 132 + 12 = 144.
constexpr std::uint64_t kGroupStart = 144;
constexpr std::size_t kMaxUidLength = 64;

// Each row is UID, big-endian, explicit VR. Only the first row has implicit VR and only the third
// is big-endian. The array size has to grow with the table, as surplus rows do not compile.
constexpr std::array<TransferSyntax, 46> kTransferSyntaxes = {{
    {"1.2.840.10008.1.2", false, false},        {"1.2.840.10008.1.2.1", false, true},
    {"1.2.840.10008.1.2.2", true, true},        {"1.2.840.10008.1.2.1.98", false, true},
    {"1.2.840.10008.1.2.1.99", false, true},    {"1.2.840.10008.1.2.4.50", false, true},
    {"1.2.840.10008.1.2.4.51", false, true},    {"1.2.840.10008.1.2.4.57", false, true},
    {"1.2.840.10008.1.2.4.70", false, true},    {"1.2.840.10008.1.2.4.80", false, true},
    {"1.2.840.10008.1.2.4.81", false, true},    {"1.2.840.10008.1.2.4.90", false, true},
    {"1.2.840.10008.1.2.4.91", false, true},    {"1.2.840.10008.1.2.4.92", false, true},
    {"1.2.840.10008.1.2.4.93", false, true},    {"1.2.840.10008.1.2.4.94", false, true},
    {"1.2.840.10008.1.2.4.95", false, true},    {"1.2.840.10008.1.2.4.100", false, true},
    {"1.2.840.10008.1.2.4.100.1", false, true}, {"1.2.840.10008.1.2.4.101", false, true},
    {"1.2.840.10008.1.2.4.101.1", false, true}, {"1.2.840.10008.1.2.4.102", false, true},
    {"1.2.840.10008.1.2.4.102.1", false, true}, {"1.2.840.10008.1.2.4.103", false, true},
    {"1.2.840.10008.1.2.4.103.1", false, true}, {"1.2.840.10008.1.2.4.104", false, true},
    {"1.2.840.10008.1.2.4.104.1", false, true}, {"1.2.840.10008.1.2.4.105", false, true},
    {"1.2.840.10008.1.2.4.105.1", false, true}, {"1.2.840.10008.1.2.4.106", false, true},
    {"1.2.840.10008.1.2.4.106.1", false, true}, {"1.2.840.10008.1.2.4.107", false, true},
    {"1.2.840.10008.1.2.4.108", false, true},   {"1.2.840.10008.1.2.4.110", false, true},
    {"1.2.840.10008.1.2.4.111", false, true},   {"1.2.840.10008.1.2.4.112", false, true},
    {"1.2.840.10008.1.2.4.201", false, true},   {"1.2.840.10008.1.2.4.202", false, true},
    {"1.2.840.10008.1.2.4.203", false, true},   {"1.2.840.10008.1.2.4.204", false, true},
    {"1.2.840.10008.1.2.4.205", false, true},   {"1.2.840.10008.1.2.5", false, true},
    {"1.2.840.10008.1.2.7.1", false, true},     {"1.2.840.10008.1.2.7.2", false, true},
    {"1.2.840.10008.1.2.7.3", false, true},     {"1.2.840.10008.1.2.8.1", false, true},
}};

// The value representations whose explicit header carries a 32-bit length.
bool has_long_header(const char vr[2]) {
  static constexpr std::array<std::string_view, 11> kLong = {"OB", "OD", "OF", "OL", "OV", "OW",
                                                             "SQ", "UC", "UN", "UR", "UT"};
  const std::string_view code(vr, 2);
  for (std::string_view v : kLong)
    if (v == code) return true;
  return false;
}

bool vr_is(const MetaElement& e, std::string_view code) { return std::string_view(e.vr, 2) == code; }

// The UID text of a (0002,0002) or (0002,0010) element.
Result<std::string> read_uid(const MetaElement& e, std::string_view label) {
  const std::string prefix = "DICOM " + std::string(label);
  if (!vr_is(e, "UI")) return ConvertError::invalid(prefix + " must use UI value representation");
  std::string_view text(reinterpret_cast<const char*>(e.value.data()), e.value.size());
  if (!is_valid_utf8(text)) return ConvertError::invalid(prefix + " is not ASCII");
  while (!text.empty() && (text.front() == '\0' || text.front() == ' ')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.remove_suffix(1);
  // The length is checked once the padding is gone, so a 17-character UID stored as 18 bytes with
  // a NUL counts as 17. A value of padding alone ends up empty and is refused.
  bool valid = !text.empty() && text.size() <= kMaxUidLength;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.')) valid = false;
  if (!valid) return ConvertError::invalid(prefix + " is invalid");
  return std::string(text);
}

}  // namespace

// The pointer refers to a table entry that lives as long as the program, so callers may keep it.
const TransferSyntax* find_transfer_syntax(std::string_view uid) {
  for (const TransferSyntax& ts : kTransferSyntaxes)
    if (ts.uid == uid) return &ts;
  return nullptr;
}

Result<MetaElement> read_explicit_le_element(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  ByteCursor c(bytes);
  // Eight bytes are the shortest header: 4 for the tag, 2 for the VR and 2 for a 16-bit length.
  if (!c.seek(offset) || c.remaining() < 8) return ConvertError::invalid("truncated explicit-VR DICOM element header");
  MetaElement e;
  e.group = c.u16le();
  e.element = c.u16le();
  e.vr[0] = static_cast<char>(c.u8());
  e.vr[1] = static_cast<char>(c.u8());
  if (has_long_header(e.vr)) {
    // Six bytes are used up by now; the long form still needs 2 reserved bytes and a 32-bit
    // length, which makes 12 in all.
    if (c.remaining() < 6) return ConvertError::invalid("truncated long explicit-VR DICOM header");
    c.skip(2);  // reserved
    e.length = c.u32le();
  } else {
    e.length = c.u16le();
  }
  e.value = c.bytes(e.length);
  if (!c.ok()) return ConvertError::invalid("explicit-VR DICOM element exceeds the file");
  e.next = c.position();
  return e;
}

Result<DicomFileMeta> read_dicom_file_meta(std::span<const std::uint8_t> bytes) {
  Result<MetaElement> first = read_explicit_le_element(bytes, kFirstElementOffset);
  if (!first.ok()) return std::move(first).error();
  if (first->group != 0x0002 || first->element != 0x0000 || !vr_is(*first, "UL") || first->length != 4)
    return ConvertError::invalid("DICOM File Meta Information must start with (0002,0000) UL");
  const std::uint32_t group_length = load_u32le(bytes, kFirstElementOffset + 8);
  if (group_length > kMaxGroupLength) return ConvertError::limit("DICOM File Meta Information exceeds 1048576 bytes");
  // The sum is done in 64 bits and cannot wrap. A group length of 200 gives 144 + 200 = 344, the
  // offset of the first data set byte.
  const std::uint64_t end = kGroupStart + group_length;
  if (end > bytes.size()) return ConvertError::invalid("DICOM File Meta Information exceeds the file");

  std::optional<std::string> transfer_syntax;
  std::optional<std::string> sop_class;
  unsigned count = 1;  // the group length element
  std::uint64_t offset = kGroupStart;
  // Every element read moves the offset on by at least its 8-byte header, so the loop ends even
  // when values are empty.
  while (offset < end) {
    if (++count > kMaxMetaElements)
      return ConvertError::limit("DICOM File Meta Information contains more than 256 elements");
    Result<MetaElement> e = read_explicit_le_element(bytes, offset);
    if (!e.ok()) return std::move(e).error();
    // An element that straddles the end of the group is refused, so the loop can only finish with
    // `offset` equal to `end`.
    if (e->group != 0x0002 || e->next > end)
      return ConvertError::invalid("DICOM File Meta Information has an invalid group or length");
    // A repeated UID element replaces the earlier one. Other elements are stepped over once their
    // header, group and length have passed.
    if (e->element == 0x0010) {
      Result<std::string> uid = read_uid(*e, "Transfer Syntax UID");
      if (!uid.ok()) return std::move(uid).error();
      transfer_syntax = std::move(uid).value();
    } else if (e->element == 0x0002) {
      Result<std::string> uid = read_uid(*e, "Media Storage SOP Class UID");
      if (!uid.ok()) return std::move(uid).error();
      sop_class = std::move(uid).value();
    }
    offset = e->next;
  }
  if (!transfer_syntax) return ConvertError::invalid("DICOM Transfer Syntax UID (0002,0010) is missing");
  if (find_transfer_syntax(*transfer_syntax) == nullptr)
    return ConvertError::unsupported("DICOM Transfer Syntax " + *transfer_syntax + " is not registered");
  DicomFileMeta meta;
  if (sop_class) meta.media_storage_sop_class_uid = std::move(*sop_class);
  meta.transfer_syntax_uid = std::move(*transfer_syntax);
  meta.data_set_offset = end;
  return meta;
}

bool is_sr_sop_class(std::string_view uid) {
  static constexpr std::string_view kPrefix = "1.2.840.10008.5.1.4.1.1.88.";
  static constexpr std::array<std::string_view, 19> kSuffixes = {
      "11", "22", "33", "34", "35", "40", "50", "65", "67", "68", "69", "70", "71", "72", "73", "74", "75", "76", "77"};
  // The prefix has 27 characters and each suffix 2, so only a UID of 29 can match; a longer suffix
  // would need this test changed.
  if (uid.size() != 29 || !uid.starts_with(kPrefix)) return false;
  const std::string_view suffix = uid.substr(kPrefix.size());
  for (std::string_view s : kSuffixes)
    if (s == suffix) return true;
  return false;
}

}  // namespace lq
