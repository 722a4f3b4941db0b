// Whole-image JPEG 2000 decoding from bytes held in memory (a raw codestream or a JP2
// file), with the codec's default parameters: full resolution, all quality layers, no
// region. Callers validate the header and size their limits with extract_jp2_codestream
// (jpeg2000_header.hpp) first. The codec's messages are collected, never printed, and no
// type of the codec library crosses this header: the decoded image is our own record of
// planes of 32-bit samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "codec/jpeg2000/jpeg2000_header.hpp"
#include "core/error.hpp"

namespace lq::codec {

// The colour space the codestream (or the JP2 colour specification) gives the image:
// Unknown when the codec does not support the one named, Other for a value it reports that
// is none of these.
enum class Jpeg2000ColorSpace : std::uint8_t { Unknown, Unspecified, Srgb, Gray, Sycc, Eycc, Cmyk, Other };

// One decoded component. `samples` holds width x height samples row by row, as the codec
// gives them (within `precision` bits, signed when `is_signed`). `alpha` is the channel
// type the JP2 channel definition gives the component: 0 colour, 1 opacity, 2
// premultiplied opacity, other values as the file writes them (0 without a definition).
struct Jpeg2000Plane {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t precision = 0;
  bool is_signed = false;
  std::uint16_t alpha = 0;
  std::span<const std::int32_t> samples;
};

// A decoded image: it owns the samples its planes view (released with it); it moves, and
// the planes' samples stay where they are when it does; it does not copy.
class Jpeg2000Image {
 public:
  Jpeg2000Image(Jpeg2000Image&&) noexcept = default;
  Jpeg2000Image& operator=(Jpeg2000Image&&) noexcept = default;
  Jpeg2000Image(const Jpeg2000Image&) = delete;
  Jpeg2000Image& operator=(const Jpeg2000Image&) = delete;
  ~Jpeg2000Image() = default;

  std::span<const Jpeg2000Plane> planes() const { return planes_; }
  Jpeg2000ColorSpace color_space() const { return color_space_; }

 private:
  friend Result<Jpeg2000Image> decode_jpeg2000(std::span<const std::uint8_t> data);
  using Storage = std::unique_ptr<void, void (*)(void*)>;
  explicit Jpeg2000Image(Storage storage) : storage_(std::move(storage)) {}

  Storage storage_;  // the codec's image, which holds the samples
  std::vector<Jpeg2000Plane> planes_;
  Jpeg2000ColorSpace color_space_ = Jpeg2000ColorSpace::Unspecified;
};

// The decoded image, or an InvalidInput error whose message is the codec's own text (the
// first error it reported, or what step failed): callers word their error around it.
Result<Jpeg2000Image> decode_jpeg2000(std::span<const std::uint8_t> data);

// Indices of the planes whose channel type is 1 (opacity), ascending.
std::vector<std::size_t> alpha_component_indices(const Jpeg2000Image& image);
// Indices 0 to n - 1 without the alpha index, ascending.
std::vector<std::size_t> color_component_indices(const Jpeg2000Image& image, std::optional<std::size_t> alpha);

}  // namespace lq::codec
