// The DICOM data set token reader: the structure of a data set (element headers and values,
// sequences, items, encapsulated pixel data with its offset table and fragments) as a stream
// of tokens, decoded with the transfer syntax's basic encoding only (byte order and VR
// explicitness; nothing is inflated or decompressed). It keeps nothing of the values: a value
// token carries its length, never its bytes, so the reader's memory is its container stack.
// Sequences and items of defined length end with synthesised end tokens, so that every
// start has its end; an item delimitation item outside any sequence is skipped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lq {

inline constexpr std::uint32_t kDicomUndefinedLength = 0xFFFFFFFF;

enum class DicomTokenKind : std::uint8_t {
  ElementHeader,   // tag, vr, length of a non-sequence element
  PrimitiveValue,  // the value of the element just announced (length only)
  SequenceStart,   // tag, length (undefined allowed)
  ItemStart,       // length (undefined allowed)
  ItemEnd,
  SequenceEnd,         // end of a sequence or of an encapsulated pixel sequence
  PixelSequenceStart,  // encapsulated Pixel Data
  OffsetTable,         // count: the Basic Offset Table's number of entries
  ItemValue,           // count: the bytes of one pixel data fragment
};

struct DicomToken {
  DicomTokenKind kind = DicomTokenKind::ElementHeader;
  std::uint16_t group = 0;
  std::uint16_t element = 0;
  char vr[2] = {0, 0};
  std::uint32_t length = 0;
  std::uint64_t count = 0;
  // The byte offset in the data set just after this token's header.
  std::uint64_t position = 0;
};

class DicomTokenReader {
 public:
  DicomTokenReader(std::span<const std::uint8_t> bytes, bool big_endian, bool explicit_vr);

  // The next token: true with `token` set; false at the end of the data (error empty) or on
  // a structural fault (error set to its description; the reader then stays at that fault).
  bool next(DicomToken& token, std::string& error);
  // The offsets of the VR codes of the explicit-VR elements read so far whose code is none of
  // the standard's: each was read as UN (reserved bytes and a 32-bit length).
  const std::vector<std::uint64_t>& unknown_vr_offsets() const { return unknown_vrs_; }

 private:
  enum class Frame : std::uint8_t { Sequence, Item, PixelSequence };
  struct Container {
    Frame frame = Frame::Sequence;
    std::uint64_t end = 0;  // kNoEnd when the length is undefined
    bool implicit_le = false;
    bool first_fragment = true;
  };
  static constexpr std::uint64_t kNoEnd = ~std::uint64_t{0};

  bool fail(std::string& error, std::string text);
  std::uint16_t u16(std::uint64_t at, bool little) const;
  std::uint32_t u32(std::uint64_t at, bool little) const;
  bool read_item_tag(DicomToken& token, std::string& error, std::uint16_t element, std::uint32_t length);
  bool read_element(DicomToken& token, std::string& error, std::uint16_t group, std::uint16_t element);
  std::uint64_t limit() const;

  std::span<const std::uint8_t> bytes_;
  bool big_endian_;
  bool explicit_vr_;
  std::uint64_t pos_ = 0;
  std::vector<Container> stack_;
  std::vector<DicomToken> pending_;  // tokens due before the next read, last first
  std::string fault_;
  std::vector<std::uint64_t> unknown_vrs_;
};

}  // namespace lq
