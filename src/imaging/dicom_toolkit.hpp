// The DICOM toolkit (GDCM) and the code that calls it (the data set in dicom_object.cpp, the
// pixel decoding in dicom_pixels.cpp, the dictionary lookup in dicom_dictionary.cpp) form a
// shared object of their own, `lq_dicom.so`, placed beside the module and loaded on the first
// DICOM file: loading the toolkit builds its data dictionary, which cost a fifth of the
// module's start-up. The module reaches that code through the table below; the functions of
// dicom_object.hpp and dicom_convert.hpp keep their declarations, and the module's
// definitions of them (dicom_toolkit.cpp, which defines nothing else, so that the library's
// link never takes it in place of the real ones) call through the table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "imaging/dicom_convert.hpp"
#include "imaging/dicom_object.hpp"

namespace lq {

// Whether the data dictionary gives the tag the sequence VR (implicit-VR data sets name
// their sequences of defined length nowhere else). False when the toolkit cannot be loaded:
// the data set's parse then reports that.
bool dicom_dictionary_sequence(std::uint16_t group, std::uint16_t element);

// Changed whenever the table or a type it passes changes; the module refuses a library built
// for another layout.
inline constexpr std::uint32_t kDicomToolkitLayout = 2;

struct DicomToolkit {
  std::uint32_t layout;
  Result<DicomObject> (*open)(std::span<const std::uint8_t> data_set, std::string_view sop_class,
                              std::string_view transfer_syntax, const std::string& error_prefix);
  bool (*has)(const DicomObject&, std::uint16_t group, std::uint16_t element);
  Result<std::string> (*text)(const DicomObject&, std::uint16_t group, std::uint16_t element);
  Result<std::vector<std::string>> (*text_values)(const DicomObject&, std::uint16_t group, std::uint16_t element);
  Result<std::uint64_t> (*unsigned_value)(const DicomObject&, std::uint16_t group, std::uint16_t element,
                                          std::uint64_t max);
  Result<std::span<const std::uint8_t>> (*bytes)(const DicomObject&, std::uint16_t group, std::uint16_t element);
  bool (*is_sequence)(const DicomObject&, std::uint16_t group, std::uint16_t element);
  Result<std::size_t> (*item_count)(const DicomObject&, std::uint16_t group, std::uint16_t element);
  Result<DicomObject> (*item)(const DicomObject&, std::uint16_t group, std::uint16_t element, std::size_t index);
  void (*remove)(DicomObject&, std::uint16_t group, std::uint16_t element);
  const gdcm::DataElement* (*element)(const DicomObject&, std::uint16_t group, std::uint16_t element);
  bool (*dictionary_sequence)(std::uint16_t group, std::uint16_t element);
  Status (*check_jpeg2000_frames)(const DicomObject&, ImagePixelAttributes&, std::vector<std::string>&);
  Result<DecodedPixelData> (*decode_pixel_data)(const DicomObject&, const ImagePixelAttributes&,
                                                std::string_view transfer_syntax_uid);
  Result<FrameImage> (*frame_image)(const DecodedPixelData&, std::uint32_t index);
  Result<std::string> (*encode_frame_png)(const FrameImage&, std::uint32_t index);
};

}  // namespace lq

// The library's one exported name.
extern "C" const lq::DicomToolkit* lq_dicom_toolkit();
