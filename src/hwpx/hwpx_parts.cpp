// HWPX part reading and BinData pictures: parts read whole under a per-part cap, and the
// package's PNG and JPEG pictures measured and kept as data URIs under byte and pixel
// budgets, entered under their file name and their file name without its extension.
#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/image_mime.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/png/png_metadata.hpp"
#include "hwpx/internal.hpp"

namespace lq::hwpx {
namespace {

// Chooses the pictures that sections may show and hands them out by name. collect_hwpx_images
// fills the table once, fetching parts through read_hwpx_part; resolve_hwpx_image later turns a
// reference into an image block. The two meet in the table key, the lower-case last path
// component, so a change to the key on one side needs the same change on the other. An unusable
// picture costs a warning, whereas a part that cannot be read fails the whole call.
constexpr std::uint64_t kMaxImageBytes = 8388608;
constexpr std::uint64_t kMaxTotalImageBytes = 33554432;
constexpr std::uint64_t kMaxTotalDataUriBytes = 50331648;
constexpr std::uint64_t kMaxImagePixels = 40000000;
constexpr std::uint64_t kMaxTotalPixels = 100000000;

ConvertError part_too_large(std::string_view name) {
  return ConvertError::limit("HWPX part '" + std::string(name) + "' exceeds " + std::to_string(kMaxPartBytes) +
                             " bytes");
}

std::string last_component(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

}  // namespace

Result<std::vector<std::uint8_t>> read_hwpx_part(const OpcPackage& package, std::string_view name) {
  const auto index = package.archive().find(name);
  if (!index) return zip_entry_not_found(name);
  // The declared size is tested first, which spares the decompression of an entry that admits to
  // being too large. The read below is capped again, and its limit error gets the same wording.
  if (package.archive().entry(*index).uncompressed_size > kMaxPartBytes) return part_too_large(name);
  auto bytes = read_package_entry(package, name, kMaxPartBytes);
  if (!bytes.ok() && bytes.error().kind == ErrorKind::LimitExceeded) return part_too_large(name);
  return bytes;
}

Result<CollectedImages> collect_hwpx_images(const OpcPackage& package, const std::vector<std::string>& names) {
  CollectedImages out;
  std::uint64_t bytes_total = 0, uri_total = 0, pixel_total = 0;
  for (const std::string& name : names) {
    LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_hwpx_part(package, name));
    // A picture over this limit but within kMaxPartBytes is skipped; one beyond kMaxPartBytes has
    // already ended the call in the read above.
    if (bytes.size() > kMaxImageBytes) {
      add_warning_to_list(out.warnings, "HWPX images exceeding the per-image byte limit were omitted");
      continue;
    }
    // The type is judged from the bytes, so a wrong file extension does no harm.
    const auto mime = sniff_image_mime(bytes);
    if (!mime || (*mime != "image/png" && *mime != "image/jpeg")) {
      add_warning_to_list(out.warnings, "unsupported HWPX BinData images were omitted; only PNG/JPEG are embedded");
      continue;
    }
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto size = probe_image_dimensions(view, *mime);
    if (!size) {
      add_warning_to_list(out.warnings, "invalid HWPX PNG/JPEG BinData images were omitted");
      continue;
    }
    // One factor is widened first so that the product is formed in 64 bits. A width or height of
    // zero gives 0 pixels and is refused below.
    const std::uint64_t pixels = std::uint64_t{size->first} * size->second;
    if (pixels < 1 || pixels > kMaxImagePixels) {
      add_warning_to_list(out.warnings, "HWPX images exceeding the pixel limit were omitted");
      continue;
    }
    HwpxImage image;
    image.width = size->first;
    image.height = size->second;
    // Taken before a JPEG's bytes are replaced: the byte budget counts the stored file, the URI
    // budget what is really embedded.
    const std::uint64_t file_bytes = bytes.size();
    // A JPEG is carried as the shared JPEG path keeps it: without its metadata when it
    // decodes in full, what decoded encoded again otherwise; its orientation turns it.
    if (*mime == "image/jpeg") {
      Result<jpeg::PageJpeg> kept = jpeg::jpeg_for_page(bytes, "HWPX image " + name, kMaxImagePixels);
      if (!kept.ok()) {
        add_warning_to_list(out.warnings, "invalid HWPX PNG/JPEG BinData images were omitted");
        continue;
      }
      if (kept->notice) add_warning_to_list(out.warnings, *kept->notice);
      bytes = std::move(kept->bytes);
      image.width = jpeg::shown_width(*kept);
      image.height = jpeg::shown_height(*kept);
      image.orientation = kept->orientation;
    }
    image.href = "data:" + std::string(*mime) + ";base64,";
    png::append_picture_base64(image.href, bytes);
    // The sums are tested before they are updated. With 90000000 pixels used, a picture of
    // 20000000 ends the collection, even if a smaller one later in the list would still fit.
    if (pixel_total + pixels > kMaxTotalPixels || bytes_total + file_bytes > kMaxTotalImageBytes ||
        uri_total + image.href.size() > kMaxTotalDataUriBytes) {
      add_warning_to_list(out.warnings, "HWPX total image budget was exceeded; remaining images were omitted");
      break;
    }
    pixel_total += pixels;
    bytes_total += file_bytes;
    uri_total += image.href.size();
    // "BinData/Image1.PNG" is entered as "image1.png" and as "image1", so a reference finds it
    // with or without the extension.
    std::string key = last_component(name);
    while (!key.empty() && (key.back() == '.' || key.back() == ' ')) key.pop_back();
    key = ascii_lower(key);
    // The copy under the short key must precede the move below. Of "image1.jpg" and "image1.png",
    // the later one in the list keeps the shared key "image1".
    if (const std::size_t dot = key.rfind('.'); dot != std::string::npos) out.table[key.substr(0, dot)] = image;
    out.table[key] = std::move(image);
  }
  return out;
}

// A missing or unknown reference adds a warning and no block, so the section carries on without
// the picture.
void resolve_hwpx_image(const std::optional<std::string>& ref, const HwpxImageTable& table,
                        std::vector<DocumentBlock>& blocks, std::vector<std::string>& warnings) {
  if (!ref) {
    add_warning_to_list(warnings, "HWPX image without binaryItemIDRef was omitted");
    return;
  }
  const auto found = table.find(ascii_lower(last_component(*ref)));
  if (found == table.end()) {
    add_warning_to_list(warnings, "HWPX image BinData reference was missing or unsupported");
    return;
  }
  DocumentBlock::Image block{found->second.href, "HWPX image", found->second.width, found->second.height};
  block.orientation = found->second.orientation;
  blocks.push_back(DocumentBlock{std::move(block)});
}

}  // namespace lq::hwpx
