/*
 * Turns the bytes of a DICOM data set into a flat stream of tokens, one for each call of next(),
 * and checks on the way that elements, items and sequences nest within their lengths. A stack of
 * open containers records where each one ends and whether its content is implicit little-endian,
 * while a single position moves forward through the bytes. One header can yield several tokens;
 * the extra ones wait in a pending list that is emptied before more bytes are read. Values are
 * reported by position and not copied. A false result with an empty error is the normal end of the
 * data, and a false result with a text is a failure that every later call repeats.
 */
#include "imaging/dicom_tokens.hpp"

#include <cstring>
#include <string_view>

#include "base/byte_cursor.hpp"
#include "imaging/dicom_toolkit.hpp"

namespace lq {

namespace {

// The value representations whose explicit-VR header has two reserved bytes and a 32-bit
// length; the toolkit reads these (SV and UV among them) in that form whatever the file holds,
// so a header read here in another form would be read differently there.
bool vr_has_long_length(const char vr[2]) {
  static constexpr std::string_view kLong[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                               "SV", "UC", "UN", "UR", "UT", "UV"};
  const std::string_view code(vr, 2);
  for (std::string_view v : kLong)
    if (v == code) return true;
  return false;
}

// The value representations of the standard.
bool vr_is_known(const char vr[2]) {
  static constexpr std::string_view kKnown[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FL", "FD", "IS", "LO", "LT",
                                                "OB", "OD", "OF", "OL", "OV", "OW", "PN", "SH", "SL", "SQ", "SS", "ST",
                                                "SV", "TM", "UC", "UI", "UL", "UN", "UR", "US", "UT", "UV"};
  const std::string_view code(vr, 2);
  for (std::string_view v : kKnown)
    if (v == code) return true;
  return false;
}

}  // namespace

DicomTokenReader::DicomTokenReader(std::span<const std::uint8_t> bytes, bool big_endian, bool explicit_vr)
    : bytes_(bytes), big_endian_(big_endian), explicit_vr_(explicit_vr) {}

// Keeps the text so that later calls of next() fail the same way, and returns false so that
// callers can return its result directly. The text must not be empty, because an empty fault means
// that there is none.
bool DicomTokenReader::fail(std::string& error, std::string text) {
  fault_ = std::move(text);
  error = fault_;
  return false;
}

// The byte order is passed in because it can change inside the data: an implicit little-endian
// sequence may be nested in a big-endian data set.
std::uint16_t DicomTokenReader::u16(std::uint64_t at, bool little) const {
  return little ? load_u16le(bytes_, at) : load_u16be(bytes_, at);
}
std::uint32_t DicomTokenReader::u32(std::uint64_t at, bool little) const {
  return little ? load_u32le(bytes_, at) : load_u32be(bytes_, at);
}

// The end of the innermost container of defined length, else of the data.
std::uint64_t DicomTokenReader::limit() const {
  // Containers of undefined length are skipped: an undefined sequence inside an item ending at
  // byte 200 has the limit 200. The first defined end found is also the tightest, since each such
  // end was checked against this limit when its container was opened.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
    if (it->end != kNoEnd) return it->end;
  return bytes_.size();
}

bool DicomTokenReader::next(DicomToken& token, std::string& error) {
  error.clear();
  if (!fault_.empty()) {
    error = fault_;
    return false;
  }
  if (!pending_.empty()) {
    // Taken from the back, so tokens must be queued in reverse order.
    token = pending_.back();
    pending_.pop_back();
    return true;
  }
  for (;;) {
    // Closes one container for each call, innermost first. If an item and its sequence both end at
    // byte 100, one call gives ItemEnd and the next SequenceEnd. This must come before the
    // end-of-data test, or containers that end with the last byte would be reported as unfinished.
    if (!stack_.empty() && stack_.back().end != kNoEnd && pos_ >= stack_.back().end) {
      if (pos_ > stack_.back().end) return fail(error, "a data element crosses the end of its sequence or item");
      const Frame frame = stack_.back().frame;
      stack_.pop_back();
      token = DicomToken{};
      token.kind = frame == Frame::Item ? DicomTokenKind::ItemEnd : DicomTokenKind::SequenceEnd;
      token.position = pos_;
      return true;
    }
    if (pos_ >= bytes_.size()) {
      if (!stack_.empty()) return fail(error, "the data set ends inside a sequence or item");
      return false;
    }
    if (bytes_.size() - pos_ < 8) return fail(error, "truncated data element header");
    // Recomputed for every header, since opening or closing a container can change the byte order.
    const bool little = !big_endian_ || (!stack_.empty() && stack_.back().implicit_le);
    const std::uint16_t group = u16(pos_, little);
    const std::uint16_t element = u16(pos_ + 2, little);
    if (group == 0xFFFE) {
      const std::uint32_t length = u32(pos_ + 4, little);
      // A delimiter's length is zero; the toolkit reads one inside pixel data as a fragment of
      // that length (and allocates it), so any other is refused wherever a delimiter stands.
      if ((element == 0xE00D || element == 0xE0DD) && length != 0) {
        return fail(error, "a sequence or item delimiter has a length other than zero");
      }
      pos_ += 8;
      // Skipped only at the top level. This also guarantees that read_item_tag has an open
      // container when it looks at the top of the stack for an item delimiter.
      if (element == 0xE00D && stack_.empty()) continue;  // a stray item delimiter
      return read_item_tag(token, error, element, length);
    }
    return read_element(token, error, group, element);
  }
}

bool DicomTokenReader::read_item_tag(DicomToken& token, std::string& error, std::uint16_t element,
                                     std::uint32_t length) {
  // The position is already past the eight header bytes. This test must precede the length checks
  // below, where the unsigned subtraction from the limit would otherwise wrap to a huge number.
  if (pos_ > limit()) return fail(error, "an item header crosses the end of its sequence or item");
  token = DicomToken{};
  token.position = pos_;
  token.length = length;
  if (element == 0xE000) {
    if (stack_.empty() || stack_.back().frame == Frame::Item) return fail(error, "an item appears outside a sequence");
    Container& parent = stack_.back();
    if (parent.frame == Frame::PixelSequence) {
      if (length == kDicomUndefinedLength) return fail(error, "a pixel data fragment has an undefined length");
      if (length > limit() - pos_) return fail(error, "a pixel data fragment exceeds the data set");
      token.kind = DicomTokenKind::ItemStart;
      DicomToken value;
      value.position = pos_;
      // The first fragment is reported as the offset table and counted in four-byte entries, so 16
      // bytes give 4. Later fragments are counted in bytes.
      value.kind = parent.first_fragment ? DicomTokenKind::OffsetTable : DicomTokenKind::ItemValue;
      value.count = parent.first_fragment ? length / 4 : length;
      parent.first_fragment = false;
      DicomToken end;
      end.kind = DicomTokenKind::ItemEnd;
      pos_ += length;
      end.position = pos_;
      // The end is queued before the value so that the caller receives ItemStart, the value and
      // then ItemEnd.
      pending_.push_back(end);
      pending_.push_back(value);
      return true;
    }
    Container item;
    item.frame = Frame::Item;
    item.implicit_le = parent.implicit_le;
    if (length == kDicomUndefinedLength) {
      item.end = kNoEnd;
    } else {
      if (length > limit() - pos_) return fail(error, "an item exceeds its sequence or the data set");
      item.end = pos_ + length;
    }
    stack_.push_back(item);
    token.kind = DicomTokenKind::ItemStart;
    return true;
  }
  if (element == 0xE00D) {
    // Only an item of undefined length is closed by a delimiter; one of defined length is closed
    // by next() when its end is reached.
    if (stack_.back().frame != Frame::Item || stack_.back().end != kNoEnd)
      return fail(error, "an item delimiter appears outside an item of undefined length");
    stack_.pop_back();
    token.kind = DicomTokenKind::ItemEnd;
    return true;
  }
  if (element == 0xE0DD) {
    if (stack_.empty() || stack_.back().frame == Frame::Item || stack_.back().end != kNoEnd)
      return fail(error, "a sequence delimiter appears outside a sequence of undefined length");
    stack_.pop_back();
    token.kind = DicomTokenKind::SequenceEnd;
    return true;
  }
  return fail(error, "an item tag (FFFE," + std::string(1, "0123456789ABCDEF"[element >> 12]) +
                         std::string(1, "0123456789ABCDEF"[(element >> 8) & 15]) +
                         std::string(1, "0123456789ABCDEF"[(element >> 4) & 15]) +
                         std::string(1, "0123456789ABCDEF"[element & 15]) + ") is not valid");
}

// Starts with the position still on the tag and moves it past the header, and past the value too
// when it is a plain one. Sequences only open a container here; their content is read by later
// calls.
bool DicomTokenReader::read_element(DicomToken& token, std::string& error, std::uint16_t group, std::uint16_t element) {
  if (!stack_.empty() && stack_.back().frame != Frame::Item)
    return fail(error, "a sequence holds a data element outside an item");
  const bool implicit_le = !stack_.empty() && stack_.back().implicit_le;
  const bool little = !big_endian_ || implicit_le;
  const bool explicit_vr = explicit_vr_ && !implicit_le;
  token = DicomToken{};
  token.group = group;
  token.element = element;
  std::uint64_t header = 8;
  bool sequence = false;
  if (explicit_vr) {
    token.vr[0] = static_cast<char>(bytes_[pos_ + 4]);
    token.vr[1] = static_cast<char>(bytes_[pos_ + 5]);
    if (!vr_is_known(token.vr)) {
      // Read as UN, as the standard asks of a VR a reader does not know; the caller rewrites
      // the code to UN before the toolkit reads the data set.
      unknown_vrs_.push_back(pos_ + 4);
      token.vr[0] = 'U';
      token.vr[1] = 'N';
    }
    // Tested after the replacement above, so an unknown code is read with the long header. The
    // short form has a 16-bit length at offset 6 and takes 8 bytes; the long form has a 32-bit
    // length at offset 8 and takes 12.
    if (vr_has_long_length(token.vr)) {
      if (bytes_.size() - pos_ < 12) return fail(error, "truncated data element header");
      token.length = u32(pos_ + 8, little);
      header = 12;
    } else {
      token.length = u16(pos_ + 6, little);
    }
    const std::string_view vr(token.vr, 2);
    sequence = vr == "SQ" || (vr == "UN" && token.length == kDicomUndefinedLength);
  } else {
    token.length = u32(pos_ + 4, little);
    // Implicit headers carry no value representation, so a sequence is known by its undefined
    // length or from the dictionary.
    sequence = token.length == kDicomUndefinedLength || dicom_dictionary_sequence(group, element);
  }
  pos_ += header;
  if (pos_ > limit()) return fail(error, "a data element header crosses the end of its item");
  token.position = pos_;
  const bool pixel_data = group == 0x7FE0 && element == 0x0010;
  // Pixel Data is OB or OW (or an encapsulated sequence, which is OB of undefined length); the
  // toolkit stops the process on any other value representation there.
  if (pixel_data && explicit_vr) {
    const std::string_view vr(token.vr, 2);
    if (vr != "OB" && vr != "OW") return fail(error, "Pixel Data has the value representation " + std::string(vr));
  }
  if (pixel_data && token.length == kDicomUndefinedLength) {
    Container pixels;
    pixels.frame = Frame::PixelSequence;
    pixels.end = kNoEnd;
    pixels.implicit_le = implicit_le;
    stack_.push_back(pixels);
    token.kind = DicomTokenKind::PixelSequenceStart;
    return true;
  }
  if (sequence && !pixel_data) {
    Container seq;
    seq.frame = Frame::Sequence;
    // An undefined-length UN element holds an implicit-VR little-endian sequence.
    seq.implicit_le = implicit_le || (explicit_vr && std::string_view(token.vr, 2) == "UN");
    if (token.length == kDicomUndefinedLength) {
      seq.end = kNoEnd;
    } else {
      if (token.length > limit() - pos_) return fail(error, "a sequence exceeds its item or the data set");
      // A sequence of length zero ends where it starts, so the next call closes it at once.
      seq.end = pos_ + token.length;
    }
    stack_.push_back(seq);
    token.kind = DicomTokenKind::SequenceStart;
    if (!explicit_vr) {
      token.vr[0] = 'S';
      token.vr[1] = 'Q';
    }
    return true;
  }
  token.kind = DicomTokenKind::ElementHeader;
  if (token.length == kDicomUndefinedLength) {
    // The header is still delivered and the stored fault makes the next call fail. Only explicit
    // headers get here, since an undefined length in an implicit one has already opened a
    // sequence.
    fault_ = "a data element other than a sequence has an undefined length";
    return true;
  }
  if (token.length > limit() - pos_) return fail(error, "a data element value exceeds its item or the data set");
  DicomToken value;
  value.kind = DicomTokenKind::PrimitiveValue;
  value.group = group;
  value.element = element;
  value.length = token.length;
  value.position = pos_;
  pos_ += token.length;
  // The position has already moved past the value, so the next call delivers this token and the
  // one after it reads on from the following header. A value of length zero gets its token too.
  pending_.push_back(value);
  return true;
}

}  // namespace lq
