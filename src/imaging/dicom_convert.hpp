// The pieces of the DICOM converters that several files of this folder share: the
// required-attribute readers, the validated Image Pixel attributes, the pixel pipeline and
// the Structured Report and encapsulated PDF renderers. Private to the folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"
#include "core/error.hpp"
#include "core/options.hpp"
#include "core/page_sink.hpp"
#include "imaging/dicom_object.hpp"

namespace lq {

// A top-level attribute's text trimmed of Unicode white space, or the missing / invalid
// message naming the label.
Result<std::string> required_text_attribute(const DicomObject& ds, std::uint16_t group, std::uint16_t element,
                                            std::string_view label);
// An unsigned attribute of at most `max` (group 0028 for the image attributes).
Result<std::uint64_t> required_unsigned_attribute(const DicomObject& ds, std::uint16_t group, std::uint16_t element,
                                                  std::string_view label, std::uint64_t max);
Result<std::uint16_t> required_image_u16(const DicomObject& ds, std::uint16_t element, std::string_view label);

struct ImagePixelAttributes {
  std::uint16_t rows = 0;
  std::uint16_t columns = 0;
  std::uint16_t samples_per_pixel = 0;
  std::uint16_t bits_allocated = 0;
  std::uint16_t bits_stored = 0;
  std::uint16_t high_bit = 0;
  std::uint16_t pixel_representation = 0;
  std::string photometric_interpretation;
  std::uint16_t planar_configuration = 0;
  std::uint32_t number_of_frames = 1;
  // Float Pixel Data (32-bit) or Double Float Pixel Data (64-bit) instead of integer samples.
  bool float_samples = false;
};

// The decoded samples of every frame with the display parameters of the data set.
struct DecodedPixelData {
  ImagePixelAttributes attributes;
  std::string photometric;  // of the decoded samples
  std::uint16_t planar_configuration = 0;
  std::vector<char> samples;
  std::vector<std::pair<double, double>> rescale;  // (slope, intercept)
  std::vector<std::pair<double, double>> windows;  // (centre, width)
  std::string voi_function;
  // PALETTE COLOR: the red, green and blue tables reduced to 8 bits, and the first mapped value.
  std::vector<std::uint8_t> palette[3];
  std::int64_t palette_first = 0;
  // What decoding mended (native Pixel Data shorter than its attributes, padded), in order.
  std::vector<std::string> notes;
};

// One frame as 8-bit grey (1 channel) or RGB (3 channels), rows top to bottom.
struct FrameImage {
  std::uint32_t width = 0, height = 0, channels = 1;
  std::vector<std::uint8_t> pixels;
};

// Checks the frames' codestreams against the attributes; a codestream whose precision or
// signedness differs from Bits Stored or Pixel Representation but fits Bits Allocated sets
// the attributes it is decoded by, and a frame that is a whole JP2 file is read by its
// codestream, each noted in `notes`.
Status check_jpeg2000_frames(const DicomObject& ds, ImagePixelAttributes& attributes, std::vector<std::string>& notes);
Result<DecodedPixelData> decode_dicom_pixel_data(const DicomObject& ds, const ImagePixelAttributes& attributes,
                                                 std::string_view transfer_syntax_uid);
Result<FrameImage> dicom_frame_image(const DecodedPixelData& decoded, std::uint32_t index);
Result<std::string> encode_frame_png(const FrameImage& image, std::uint32_t index);

ConvertResult render_dicom_sr(const DicomObject& ds, const ConvertOptions& options, PageSink& sink,
                              std::string_view sop_class_uid);
ConvertResult render_dicom_encapsulated_pdf(const DicomObject& ds, const ConvertOptions& options, PageSink& sink);

// The converters over bytes already read (the fuzz targets' entries); DICOMDIR files are
// resolved inside `folder`.
ConvertResult convert_dicom_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
