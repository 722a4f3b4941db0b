// Whole-image JPEG 2000 decoding through the codec, from bytes held in memory (a raw
// codestream or a JP2 file), with the codec's default parameters: full resolution, all
// quality layers, no region. Callers validate the header and size their limits with
// extract_jp2_codestream first. The codec's messages are collected, never printed.
#pragma once

#include <openjpeg.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lq {

struct OpjImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using OpjImagePtr = std::unique_ptr<opj_image_t, OpjImageDeleter>;

// The decoded image, or nothing with `error` set to the codec's text.
OpjImagePtr decode_jpeg2000(std::span<const std::uint8_t> data, std::string& error);

// Indices of the components flagged as opacity, ascending.
std::vector<std::size_t> alpha_component_indices(const opj_image_t& image);
// Indices 0 to n - 1 without the alpha index, ascending.
std::vector<std::size_t> color_component_indices(const opj_image_t& image, std::optional<std::size_t> alpha);
// Each component's samples with their count (width x height as a 32-bit product).
struct ComponentSamples {
  const OPJ_INT32* data = nullptr;
  std::uint32_t count = 0;
};
std::vector<ComponentSamples> component_sample_slices(const opj_image_t& image);

}  // namespace lq
