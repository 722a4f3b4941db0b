// The TIFF decoder of the "tiff" converter: libtiff behind a narrow boundary. It reads a
// classic or BigTIFF file through a byte source (a buffered file reader, or bytes in memory
// for the fuzz target), walks the image directories one at a time and decodes one
// directory's samples into a buffer whose layout it reports. Every allocation it makes is
// bounded by the limits set at creation, checked before libtiff is asked to read; libtiff's
// own single-allocation limit backs them. Errors are faults of four kinds, which the
// converter turns into its messages with a label.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"

namespace lq::tiff {

// Where the decoder reads from: positioned reads with seeking, and the total length.
class TiffByteSource {
 public:
  virtual ~TiffByteSource() = default;
  // Reads up to buf.size() bytes at the current position; the count read (0 at the end), or
  // nothing on a read error (whose text `failure` then gives).
  virtual std::optional<std::size_t> read(std::span<std::uint8_t> buf) = 0;
  // Moves to an absolute position; false when the position is not representable.
  virtual bool seek(std::uint64_t position) = 0;
  virtual std::uint64_t position() const = 0;
  virtual std::uint64_t size() const = 0;
  virtual std::string failure() const { return "read error"; }
};

// A file opened by path and read through a buffer of 8192 bytes; reads larger than the
// buffer go straight to the file. The file is closed when the source is dropped.
class TiffFileSource final : public TiffByteSource {
 public:
  static Result<std::unique_ptr<TiffFileSource>> open(const Path& path);
  ~TiffFileSource() override;
  TiffFileSource(const TiffFileSource&) = delete;
  TiffFileSource& operator=(const TiffFileSource&) = delete;

  std::optional<std::size_t> read(std::span<std::uint8_t> buf) override;
  bool seek(std::uint64_t position) override;
  std::uint64_t position() const override { return position_; }
  std::uint64_t size() const override { return size_; }
  std::string failure() const override { return failure_; }

 private:
  TiffFileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::optional<std::size_t> pread_some(std::span<std::uint8_t> buf, std::uint64_t at);

  static constexpr std::size_t kBufferBytes = 8192;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t buffer_start_ = 0;  // file offset of buffer_[0]
  std::size_t buffer_fill_ = 0;     // valid bytes in buffer_
  std::string failure_;
  std::uint8_t buffer_[kBufferBytes] = {};
};

// Bytes held by the caller.
class TiffMemorySource final : public TiffByteSource {
 public:
  explicit TiffMemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::size_t> read(std::span<std::uint8_t> buf) override;
  bool seek(std::uint64_t position) override;
  std::uint64_t position() const override { return position_; }
  std::uint64_t size() const override { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// Loop: the next directory is one read before (the chain of directories ends in a cycle).
enum class TiffFaultKind { Limits, Unsupported, Format, Io, Loop };

// A decoder error: its kind and the decoder's own text.
struct TiffFault {
  TiffFaultKind kind = TiffFaultKind::Format;
  std::string message;
};

// The decoder's limits: the decoded image buffer, one tag value, one compressed chunk.
struct TiffLimits {
  std::uint64_t decoding_buffer = 100663296;
  std::uint64_t tag_value = 1048576;
  std::uint64_t intermediate_buffer = 100663296;
};

// The decoder's colour model of a directory: what the photometric interpretation, the
// sample count and the alpha samples make of it, with the bits per sample.
enum class TiffModelKind { Gray, RGB, GrayA, RGBA, CMYK, CMYKA, Palette, YCbCr, Lab, Multiband };
struct TiffColorModel {
  TiffModelKind kind = TiffModelKind::Gray;
  std::uint16_t bit_depth = 8;
  std::uint16_t samples = 1;
  // Gray samples where 0 is white (photometric interpretation 0).
  bool white_is_zero = false;
  // The alpha sample is premultiplied into the colour samples.
  bool associated_alpha = false;
  // The photometric interpretation (tag 262) the model was made from.
  std::uint16_t photometric = 1;
};

// The element type of decoded samples, from the sample format and the bits per sample.
enum class TiffElement { U8, U16, U32, U64, I8, I16, I32, I64, F16, F32, F64 };
std::size_t tiff_element_size(TiffElement element);

// Decoded samples of one directory: native-endian elements of one type, as bytes.
struct TiffSampleBuffer {
  TiffElement element = TiffElement::U8;
  std::vector<std::uint8_t> bytes;
};

// Where the samples lie in the buffer: `planes` 1 for chunky storage, one per sample when
// stored plane by plane; strides in bytes (0: rows or planes follow without gaps).
struct TiffSampleLayout {
  std::uint32_t planes = 1;
  std::uint64_t row_stride = 0;
  std::uint64_t plane_stride = 0;
  std::uint64_t bytes_needed = 0;
};

// A directory's palette: 2^b entries of 16-bit red, green and blue.
struct TiffPalette {
  std::vector<std::uint16_t> red, green, blue;
};

class TiffDecoder {
 public:
  // Reads the header and the first image directory. The source must outlive the decoder.
  static std::variant<std::unique_ptr<TiffDecoder>, TiffFault> create(TiffByteSource& source, const TiffLimits& limits);
  ~TiffDecoder();
  TiffDecoder(const TiffDecoder&) = delete;
  TiffDecoder& operator=(const TiffDecoder&) = delete;

  std::uint32_t width() const;
  std::uint32_t height() const;
  std::variant<TiffColorModel, TiffFault> color_model() const;
  // Whether the directory carries an ICC profile (tag 34675).
  bool has_icc_profile() const;
  // Tags of one integer value (orientation, resolution unit) and of one rational or
  // floating-point value (resolutions); nothing when absent or unreadable.
  std::optional<std::uint64_t> tag_unsigned(std::uint32_t tag) const;
  std::optional<double> tag_float(std::uint32_t tag) const;
  // The no-data value of a geographic raster (tag 42113, a decimal number as text): samples
  // of that value mark cells without data.
  std::optional<double> no_data() const;
  // The palette of a palette-colour directory.
  std::optional<TiffPalette> palette() const;

  // The layout of the whole image as `decode` delivers it, for the given colour model.
  std::variant<TiffSampleLayout, TiffFault> layout(const TiffColorModel& model) const;
  // Decodes the image: all planes when `planes` is the layout's count, else the first only.
  // YCbCr images are delivered as 8-bit chunky RGB.
  std::variant<TiffSampleBuffer, TiffFault> decode(const TiffColorModel& model, std::uint32_t planes);
  // The element type the samples of the model decode to.
  std::variant<TiffElement, TiffFault> element(const TiffColorModel& model) const;
  // The rows a band of a chunky image is read in: a strip's or a tile row's.
  std::uint32_t band_rows() const;
  // Rows first_row (a multiple of band_rows) to first_row + rows of a chunky image, in the
  // layout of the whole image cut to those rows, so that a picture too large to hold whole
  // is read band by band. Not for YCbCr images, which the RGBA reader converts whole.
  std::variant<TiffSampleBuffer, TiffFault> decode_band(const TiffColorModel& model, std::uint32_t first_row,
                                                        std::uint32_t rows);

  bool more_directories() const;
  std::optional<TiffFault> next_directory();

  // The handle and what the callbacks share; defined in the decoder's source only.
  struct State;

 private:
  explicit TiffDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The decoder's fault as the converter reports it, under a label naming the step.
ConvertError map_tiff_error(const TiffFault& fault, std::string_view label);

}  // namespace lq::tiff
