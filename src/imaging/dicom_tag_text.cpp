// The tag texts of DICOM messages, used on both sides of the toolkit library's table.
#include <cstdio>

#include "imaging/dicom_object.hpp"

namespace lq {

std::string dicom_missing_element_text(std::uint16_t group, std::uint16_t element) {
  char text[48];
  std::snprintf(text, sizeof text, "No such data element with tag (%04X,%04X)", group, element);
  return text;
}

std::string dicom_hex_tag(std::uint16_t group, std::uint16_t element) {
  char text[24];
  std::snprintf(text, sizeof text, "(0x%04X,0x%04X)", group, element);
  return text;
}

}  // namespace lq
