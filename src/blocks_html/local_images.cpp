// Embedding of local images: references of one document that name PNG or JPEG files
// inside the document's own folder become data URIs, under per-image and per-document
// budgets. Everything left out is a notice; nothing is fetched from a network.
//
// Each file is checked by path (type and size) and then opened once by walking its
// canonical path below the document folder without following links; the type and the
// bytes come from that descriptor, so a file swapped for a link after the check is not
// followed out of the folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "base/base64.hpp"
#include "base/image_mime.hpp"
#include "blocks_html/document_blocks.hpp"
#include "blocks_html/internal.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/png/png_metadata.hpp"
#include "core/temp_file.hpp"
#include "input/local_ref.hpp"

namespace lq {
namespace {

constexpr std::uint64_t kMaxImageFileBytes = 8388608;
constexpr std::uint64_t kMaxImagePixels = 40000000;
constexpr std::uint64_t kMaxLoadedBytes = 33554432;
constexpr std::uint64_t kMaxTotalPixels = 100000000;
constexpr std::uint64_t kMaxTotalDataUriBytes = 50331648;

constexpr std::string_view kTruncatedNotice =
    "image references exceeded the supported limit; remaining images were omitted";
constexpr std::string_view kExternalNotice = "external image resources are not fetched";
constexpr std::string_view kOutsideNotice =
    "image paths outside the input directory or with unsupported URI schemes were omitted";
constexpr std::string_view kMissingNotice = "missing local image resources were omitted";
constexpr std::string_view kNonFileNotice = "non-file image resources were omitted";
constexpr std::string_view kTooLargeNotice = "local image resources exceeding the per-image byte limit were omitted";
constexpr std::string_view kGrewNotice =
    "local image resources expanded beyond the per-image byte limit and were omitted";
constexpr std::string_view kUnsupportedNotice =
    "unsupported local image types were omitted; only PNG and JPEG are embedded";
constexpr std::string_view kInvalidNotice = "invalid local PNG/JPEG images were omitted";
constexpr std::string_view kPixelNotice = "HTML images exceeding the per-image pixel limit were omitted";
constexpr std::string_view kLoadedBytesNotice = "HTML images exceeding the total loaded image byte limit were omitted";
constexpr std::string_view kTotalPixelNotice = "HTML images exceeding the total decoded pixel limit were omitted";
constexpr std::string_view kTotalDataUriNotice = "HTML images exceeding the total data URI byte limit were omitted";

constexpr std::string_view kImageLabel = "local image";

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// What opening an examined file came to when the walk below the folder refused it: the
// object went away or changed kind (a notice), or the system would not open it (an error).
Result<std::string_view> classify_open_failure(const Path& path) {
  LQ_ASSIGN_OR_RETURN(CPath c, CPath::make(path));
  struct stat st {};
  if (::lstat(c.c_str(), &st) != 0) return kMissingNotice;
  if (S_ISLNK(st.st_mode)) return kOutsideNotice;
  if (!S_ISREG(st.st_mode)) return kNonFileNotice;
  if (::access(c.c_str(), R_OK) != 0) return ConvertError::from_errno(errno);
  // Readable by path, yet the walk met a link in a folder above it: not followed.
  return kOutsideNotice;
}

class Embedder {
 public:
  explicit Embedder(const Path& base) : base_(base) {}

  Status add(const std::string& reference) {
    if (!seen_.insert(reference).second) {
      // Every occurrence of an embedded image counts against the document totals.
      const auto it = out_.images.find(reference);
      if (it != out_.images.end()) charge_embedded_image(it->second, budget_, out_.warnings);
      return {};
    }
    const std::optional<Path> resolved = resolve_local_reference(base_, reference);
    if (!resolved) {
      const bool external = reference.find("://") != std::string::npos || reference.rfind("//", 0) == 0;
      return notice(external ? kExternalNotice : kOutsideNotice);
    }
    LQ_ASSIGN_OR_RETURN(CPath c, CPath::make(*resolved));
    struct stat st {};
    if (::stat(c.c_str(), &st) != 0) return notice(kMissingNotice);
    if (!S_ISREG(st.st_mode)) return notice(kNonFileNotice);
    if (static_cast<std::uint64_t>(st.st_size) > kMaxImageFileBytes) return notice(kTooLargeNotice);

    std::optional<InputFile> file = open_resolved_local_file(base_, *resolved);
    if (!file) {
      LQ_ASSIGN_OR_RETURN(std::string_view why, classify_open_failure(*resolved));
      return notice(why);
    }
    Result<std::vector<std::uint8_t>> read = file->read_bounded(kMaxImageFileBytes, kImageLabel);
    if (!read.ok()) {
      if (read.error().kind == ErrorKind::LimitExceeded) return notice(kGrewNotice);
      return std::move(read).error();
    }
    std::vector<std::uint8_t> bytes = std::move(read).value();
    file.reset();

    const std::optional<std::string_view> mime = sniff_image_mime(bytes);
    if (!mime || (*mime != "image/png" && *mime != "image/jpeg")) return notice(kUnsupportedNotice);
    const std::string_view payload(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto size = probe_image_dimensions(payload, *mime);
    if (!size) return notice(kInvalidNotice);
    auto [width, height] = *size;
    if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxImagePixels) return notice(kPixelNotice);
    if (saturating_add(loaded_bytes_, bytes.size()) > kMaxLoadedBytes) return notice(kLoadedBytesNotice);
    const std::uint64_t file_bytes = bytes.size();

    // A JPEG is carried as the shared JPEG path keeps it: its compressed picture without its
    // metadata when it decodes in full, else what decoded encoded again.
    std::uint16_t orientation = 1;
    if (*mime == "image/jpeg") {
      Result<jpeg::PageJpeg> kept = jpeg::jpeg_for_page(bytes, "local image " + reference, kMaxImagePixels);
      if (!kept.ok()) return notice(kInvalidNotice);
      if (kept->notice) add_warning_to_list(out_.warnings, *kept->notice);
      bytes = std::move(kept->bytes);
      width = jpeg::shown_width(*kept);
      height = jpeg::shown_height(*kept);
      orientation = kept->orientation;
    }

    // The data URI's length is known before encoding, so a refused image is never encoded.
    std::string uri = "data:";
    uri += *mime;
    uri += ";base64,";
    const std::uint64_t length = uri.size() + 4 * ((bytes.size() + 2) / 3);
    if (!charge_image_budget(width, height, length, budget_, out_.warnings)) return {};
    loaded_bytes_ += file_bytes;
    uri.reserve(static_cast<std::size_t>(length));
    png::append_picture_base64(uri, bytes);
    out_.images.emplace(reference, EmbeddedImage{std::move(uri), width, height, orientation});
    return {};
  }

  Status notice(std::string_view text) {
    add_warning_to_list(out_.warnings, text);
    return {};
  }

  LocalImages take() { return std::move(out_); }

 private:
  const Path& base_;
  LocalImages out_;
  ConversionBudget budget_;
  std::uint64_t loaded_bytes_ = 0;
  std::unordered_set<std::string> seen_;
};

}  // namespace

Result<LocalImages> embed_local_image(const Path& base_dir, const std::vector<std::string>& references,
                                      bool truncated) {
  // The descriptor walk starts from the canonical folder; callers normally pass it already.
  Path base = base_dir;
  if (auto c = CPath::make(base_dir); c.ok()) {
    if (char* real = ::realpath(c->c_str(), nullptr)) {
      base = real;
      std::free(real);
    }
  }
  Embedder embedder(base);
  if (truncated) LQ_TRY(embedder.notice(kTruncatedNotice));
  for (const std::string& reference : references) LQ_TRY(embedder.add(reference));
  return embedder.take();
}

DocumentBlock::Image image_block(const EmbeddedImage& image, std::string alt) {
  DocumentBlock::Image block{image.data_uri, std::move(alt), image.width, image.height};
  block.orientation = image.orientation;
  return block;
}

bool charge_image_budget(std::uint32_t width, std::uint32_t height, std::uint64_t data_uri_length,
                         ConversionBudget& budget, std::vector<std::string>& warnings) {
  const std::uint64_t pixels = saturating_add(budget.image_pixels, std::uint64_t{width} * height);
  if (pixels > kMaxTotalPixels) {
    add_warning_to_list(warnings, kTotalPixelNotice);
    return false;
  }
  const std::uint64_t bytes = saturating_add(budget.image_bytes, data_uri_length);
  if (bytes > kMaxTotalDataUriBytes) {
    add_warning_to_list(warnings, kTotalDataUriNotice);
    return false;
  }
  budget.image_pixels = pixels;
  budget.image_bytes = bytes;
  return true;
}

bool charge_embedded_image(const EmbeddedImage& image, ConversionBudget& budget, std::vector<std::string>& warnings) {
  return charge_image_budget(image.width, image.height, image.data_uri.size(), budget, warnings);
}

}  // namespace lq
