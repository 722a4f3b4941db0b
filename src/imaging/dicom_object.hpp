// The in-memory DICOM data set, built by the DICOM toolkit from a whole Part 10 file after the
// structural walk has accepted it, and the small typed readers the DICOM converters use:
// lookup by tag, the text form of a value, its first value as an unsigned integer, its bytes
// and the items of a sequence. Toolkit exceptions are caught here; failures are values whose
// texts are written by this code, so that a toolkit update cannot change a message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace gdcm {
class DataSet;
class DataElement;
class File;
}  // namespace gdcm

namespace lq {

// The reasons that follow "is invalid: " and "is not text: " in messages.
inline constexpr std::string_view kDicomNotConvertible = "the value cannot be converted to the requested type";
inline constexpr std::string_view kDicomNotSequence = "the value is not a data set sequence";
inline constexpr std::string_view kDicomNoSuchItem = "the requested item index does not exist";
// "No such data element with tag (GGGG,EEEE)".
std::string dicom_missing_element_text(std::uint16_t group, std::uint16_t element);
// "(0xGGGG,0xEEEE)".
std::string dicom_hex_tag(std::uint16_t group, std::uint16_t element);

// A value's reading failed: the reason text.
struct DicomReadFault {
  std::string reason;
};

class DicomObject {
 public:
  // Parses a data set whose File Meta Information was read and checked already: the toolkit
  // reads a File Meta group made from the two UIDs, then the data set bytes (not copied).
  static Result<DicomObject> open(std::span<const std::uint8_t> data_set, std::string_view sop_class,
                                  std::string_view transfer_syntax, const std::string& error_prefix);

  bool has(std::uint16_t group, std::uint16_t element) const;
  // The text form of a present element: values joined with a backslash, each value's
  // trailing white space and NUL padding removed; none for a sequence or encapsulated data.
  Result<std::string> text(std::uint16_t group, std::uint16_t element) const;
  // The text values one by one (the same rules), for multi-valued texts.
  Result<std::vector<std::string>> text_values(std::uint16_t group, std::uint16_t element) const;
  // The first value of a present element as an unsigned integer of at most `max`.
  Result<std::uint64_t> unsigned_value(std::uint16_t group, std::uint16_t element, std::uint64_t max) const;
  // The raw bytes of a present element (not a sequence).
  Result<std::span<const std::uint8_t>> bytes(std::uint16_t group, std::uint16_t element) const;
  // Whether a present element holds a sequence of items.
  bool is_sequence(std::uint16_t group, std::uint16_t element) const;
  // The number of items of a present sequence, or the not-a-sequence reason.
  Result<std::size_t> item_count(std::uint16_t group, std::uint16_t element) const;
  // Item i (from 0) of a present sequence.
  Result<DicomObject> item(std::uint16_t group, std::uint16_t element, std::size_t index) const;
  // Removes a top-level element (used for skipped oversized private values).
  void remove(std::uint16_t group, std::uint16_t element);

  const gdcm::DataSet& data_set() const { return *data_set_; }
  const gdcm::DataElement* element(std::uint16_t group, std::uint16_t element) const;

 private:
  DicomObject(std::shared_ptr<gdcm::File> file, const gdcm::DataSet* data_set)
      : file_(std::move(file)), data_set_(data_set) {}
  std::shared_ptr<gdcm::File> file_;  // owns the data set and every item of it
  std::shared_ptr<const void> keep_;  // a sequence parsed on demand that holds this item
  const gdcm::DataSet* data_set_;
};

}  // namespace lq
