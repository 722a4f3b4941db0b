// Images of Jupyter notebooks: Base64 PNG and JPEG payloads of outputs and attachments,
// checked by a full decode under byte and pixel budgets and re-encoded as data URIs.
#include <spng.h>
#include <turbojpeg.h>

#include <memory>
#include <variant>

#include "base/base64.hpp"
#include "base/decoder_faults.hpp"
#include "base/text_utf8.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/png/png_metadata.hpp"
#include "markup/jupyter.hpp"

namespace lq::jupyter {
namespace {

// Turns a Base64 payload into an image block with a data URI, after proving that it decodes.
// decode_notebook_image() strips white space, decodes the Base64, checks the byte totals, has the
// PNG or JPEG helper check the picture, and only then charges the budget. Sizes are tested from
// the image header before a pixel buffer is allocated. The order of checking first and charging
// last matters because the caller for attachments carries on after a failure.
constexpr std::uint64_t kMaxEncodedBytes = 44739249;
constexpr std::uint64_t kMaxNotebookImageBytes = 33554432;
// The totals cover a whole notebook: four images of the largest byte size fit. Of images with
// 40000000 pixels two fit, since a third would bring the pixel total to 120000000.
constexpr std::uint64_t kMaxNotebookImageTotal = 134217728;
constexpr std::uint64_t kMaxNotebookImagePixels = 40000000;
constexpr std::uint64_t kMaxNotebookPixelTotal = 100000000;
// A pixel count within the limit can still need too much memory: 6000 by 4000 pixels of 16-bit
// RGBA take 8 bytes each, 192000000 in all, and are refused.
constexpr std::uint64_t kMaxDecodeBuffer = 167772160;

std::string cell_prefix(std::uint64_t cell) { return "Jupyter cell " + std::to_string(cell + 1); }

// Returns only the size; the decoded pixels are thrown away, as the decode is there to prove the
// data whole and the original bytes are what gets embedded.
Result<std::pair<std::uint32_t, std::uint32_t>> decode_png(const std::string& bytes, std::uint64_t cell) {
  const std::string invalid = cell_prefix(cell) + " PNG output is invalid: ";
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx) return ConvertError::invalid(invalid + "decoder could not start");
  spng_set_chunk_limits(ctx.get(), kMaxDecodeBuffer, kMaxDecodeBuffer);
  // The decoder keeps a pointer to the bytes and makes no copy, so they must outlive the context.
  spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  spng_ihdr ihdr{};
  if (const int err = spng_get_ihdr(ctx.get(), &ihdr); err != 0)
    return ConvertError::invalid(invalid + png_fault_text(err));
  // Has to precede the allocation below, since a tiny payload can declare huge dimensions.
  LQ_TRY(check_notebook_image_pixels(ihdr.width, ihdr.height, cell));
  std::size_t size = 0;
  if (const int err = spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size); err != 0) {
    // An overflowing size is reported as a limit error; the other faults mean a malformed image.
    if (err == SPNG_EOVERFLOW) return ConvertError::limit("Jupyter PNG output dimensions overflowed");
    return ConvertError::invalid(invalid + png_fault_text(err));
  }
  if (size > kMaxDecodeBuffer)
    return ConvertError::limit(cell_prefix(cell) + " PNG output exceeds the decode buffer limit");
  std::vector<unsigned char> pixels(size, 0);
  // Finds damaged or truncated pixel data, which the header checks above cannot see.
  if (const int err = spng_decode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG, 0); err != 0) {
    return ConvertError::invalid(invalid + png_fault_text(err));
  }
  return std::make_pair(ihdr.width, ihdr.height);
}

// The JPEG as the shared JPEG path keeps it (its metadata left out; what decoded encoded
// again when it does not decode in full), after its header's size is checked.
Result<jpeg::PageJpeg> decode_jpeg(const std::string& bytes, std::uint64_t cell) {
  const std::string invalid = cell_prefix(cell) + " JPEG output is invalid: ";
  std::unique_ptr<void, decltype(&tjDestroy)> handle(tjInitDecompress(), &tjDestroy);
  if (!handle) return ConvertError::invalid(invalid + "decoder could not start");
  auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), data, static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                          &colorspace) != 0) {
    return ConvertError::invalid(invalid + tjGetErrorStr2(handle.get()));
  }
  if (width <= 0 || height <= 0) return ConvertError::invalid(cell_prefix(cell) + " JPEG output has no image header");
  LQ_TRY(check_notebook_image_pixels(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), cell));
  const bool gray = colorspace == TJCS_GRAY;
  // Widened to 64 bits before multiplying, with one byte per pixel for gray and three otherwise:
  // 4000 by 3000 in colour needs 36000000.
  const std::uint64_t size = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * (gray ? 1 : 3);
  if (size > kMaxDecodeBuffer)
    return ConvertError::limit(cell_prefix(cell) + " JPEG output exceeds the decode buffer limit");
  Result<jpeg::PageJpeg> kept = jpeg::jpeg_for_page({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                                    cell_prefix(cell) + " JPEG output", kMaxNotebookImagePixels);
  // Any failure of the shared path, whatever its kind, is reported as invalid input under this
  // cell's name.
  if (!kept.ok()) return ConvertError::invalid(invalid + kept.error().message);
  return kept;
}

}  // namespace

Result<std::uint64_t> check_notebook_image_pixels(std::uint32_t width, std::uint32_t height, std::uint64_t cell) {
  // One side is widened first because a 32-bit product could wrap: 65536 by 65536 would come out
  // as 0. A zero side gives 0 pixels and is refused as well.
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  if (pixels < 1 || pixels > kMaxNotebookImagePixels) {
    return ConvertError::limit(cell_prefix(cell) + " image exceeds " + std::to_string(kMaxNotebookImagePixels) +
                               " pixels");
  }
  return pixels;
}

Result<DocumentBlock> decode_notebook_image(const JsonValue* value, std::string_view mime, NotebookBudget& budget,
                                            std::uint64_t cell, std::vector<std::string>& notices) {
  // Image data is read like a source field, so a payload split into an array of strings is joined
  // first.
  LQ_ASSIGN_OR_RETURN(const std::string text, notebook_source_text(value, "base64 image output", cell));
  std::string compact;
  compact.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Step step = decode_utf8_at(text, i);
    // Only white space is dropped. Other characters and malformed bytes are kept, so that the
    // strict decoder reports them. The loop relies on a step length of at least 1.
    if (!(step.valid && is_unicode_white_space(step.scalar))) compact.append(text, i, step.length);
    i += step.length;
  }
  // 33554432 bytes encode to 44739244 characters, which pass. So do 44739248, which can decode to
  // slightly more than the byte limit, hence the exact test after decoding.
  if (compact.size() >= kMaxEncodedBytes)
    return ConvertError::limit(cell_prefix(cell) + " encoded image exceeds its size limit");
  auto decoded = decode_base64_strict(compact);
  if (auto* fault = std::get_if<Base64Fault>(&decoded)) {
    return ConvertError::invalid(cell_prefix(cell) + " has invalid " + std::string(mime) +
                                 " base64 data: " + fault->description);
  }
  std::string& bytes = std::get<std::string>(decoded);
  if (bytes.size() > kMaxNotebookImageBytes) {
    return ConvertError::limit(cell_prefix(cell) + " image output exceeds " + std::to_string(kMaxNotebookImageBytes) +
                               " bytes");
  }
  if (budget.image_bytes > UINT64_MAX - bytes.size())
    return ConvertError::limit("Jupyter image output byte count overflowed");
  // Held in a local, as the image may still fail; the budget itself is untouched until the end.
  const std::uint64_t byte_total = budget.image_bytes + bytes.size();
  if (byte_total > kMaxNotebookImageTotal) {
    return ConvertError::limit("Jupyter image outputs exceed " + std::to_string(kMaxNotebookImageTotal) + " bytes");
  }
  std::pair<std::uint32_t, std::uint32_t> size;
  std::optional<jpeg::PageJpeg> kept;
  if (mime == "image/png") {
    LQ_ASSIGN_OR_RETURN(size, decode_png(bytes, cell));
  } else if (mime == "image/jpeg") {
    LQ_ASSIGN_OR_RETURN(kept, decode_jpeg(bytes, cell));
    size = {kept->width, kept->height};
  } else {
    return ConvertError::unsupported("Jupyter image MIME type '" + std::string(mime) + "' is not supported");
  }
  LQ_ASSIGN_OR_RETURN(const std::uint64_t pixels, check_notebook_image_pixels(size.first, size.second, cell));
  // A sum that would wrap is pinned to the maximum, which then fails the limit test below.
  const std::uint64_t pixel_total =
      budget.image_pixels > UINT64_MAX - pixels ? UINT64_MAX : budget.image_pixels + pixels;
  if (pixel_total > kMaxNotebookPixelTotal) {
    return ConvertError::limit("Jupyter image outputs exceed " + std::to_string(kMaxNotebookPixelTotal) + " pixels");
  }
  // Both totals are stored together once every check has passed, so an attachment that is refused
  // leaves the budget for later images unchanged.
  budget.image_bytes = byte_total;
  budget.image_pixels = pixel_total;
  if (kept) {
    if (kept->notice) add_warning_to_list(notices, *kept->notice);
    // What is embedded is the kept JPEG, not the payload; the byte total was charged with the
    // payload's size. The label and block then use the shown size, while the pixel total used the
    // stored one.
    bytes.assign(kept->bytes.begin(), kept->bytes.end());
    size = {jpeg::shown_width(*kept), jpeg::shown_height(*kept)};
  }
  std::string uri = "data:" + std::string(mime) + ";base64,";
  png::append_picture_base64(uri, bytes);
  // The two escaped bytes are the UTF-8 multiplication sign. The space after them must stay: a hex
  // escape takes in every hex digit that follows it.
  std::string alt =
      std::string(mime) + " output (" + std::to_string(size.first) + " \xC3\x97 " + std::to_string(size.second) + ")";
  DocumentBlock::Image block{std::move(uri), std::move(alt), size.first, size.second};
  // A PNG gets orientation 1; a JPEG passes on the value its shared path reported.
  block.orientation = kept ? kept->orientation : 1;
  return DocumentBlock{std::move(block)};
}

}  // namespace lq::jupyter
