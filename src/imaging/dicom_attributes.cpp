// The required-attribute readers of the DICOM converters.
#include <string>

#include "base/text_utf8.hpp"
#include "imaging/dicom_convert.hpp"

namespace lq {

namespace {

// Shared by the text and number readers, so an absent attribute is worded alike in both and stays
// distinct from one that is present but unreadable.
ConvertError missing(std::uint16_t group, std::uint16_t element, std::string_view label) {
  return ConvertError::invalid("DICOM " + std::string(label) + " " + dicom_hex_tag(group, element) +
                               " is missing: " + dicom_missing_element_text(group, element));
}

}  // namespace

// Presence is tested before reading to pick the right error. A value that is empty after trimming
// still counts as success, so callers must deal with an empty string themselves.
Result<std::string> required_text_attribute(const DicomObject& ds, std::uint16_t group, std::uint16_t element,
                                            std::string_view label) {
  if (!ds.has(group, element)) return missing(group, element, label);
  Result<std::string> text = ds.text(group, element);
  if (!text.ok()) return ConvertError::invalid("DICOM " + std::string(label) + " is invalid: " + text.error().message);
  return std::string(trim_unicode_white_space(*text));
}

// `max` is handed to the object's reader, whose failure comes back with the attribute's label
// added.
Result<std::uint64_t> required_unsigned_attribute(const DicomObject& ds, std::uint16_t group, std::uint16_t element,
                                                  std::string_view label, std::uint64_t max) {
  if (!ds.has(group, element)) return missing(group, element, label);
  Result<std::uint64_t> value = ds.unsigned_value(group, element, max);
  if (!value.ok())
    return ConvertError::invalid("DICOM " + std::string(label) + " is invalid: " + value.error().message);
  return *value;
}

// Fixes the group to 0028. The bound of 0xFFFF is what lets the cast below keep the whole value.
Result<std::uint16_t> required_image_u16(const DicomObject& ds, std::uint16_t element, std::string_view label) {
  LQ_ASSIGN_OR_RETURN(std::uint64_t value, required_unsigned_attribute(ds, 0x0028, element, label, 0xFFFF));
  return static_cast<std::uint16_t>(value);
}

}  // namespace lq
