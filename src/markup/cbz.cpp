// The "cbz" format: its converter entry. Every PNG or JPEG member of the comic archive, in
// natural name order, becomes one page of its own pixel size showing its own bytes; images
// are only inspected (signature and header), never decoded.
#include "codec/png/png_metadata.hpp"
#include "markup/markup.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/image_mime.hpp"
#include "base/text_order.hpp"
#include "blocks_html/document_blocks.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/jpeg/picture_orientation.hpp"
#include "core/page.hpp"
#include "zip/zip_archive.hpp"

namespace lq {
namespace {

// Limits that end the conversion with an error, except kMaxCbzPixels, which for a single picture
// only drops that page. The total sizes fit together: base64 turns 3 bytes into 4, so 402653184
// image bytes become 536870912 characters before the "data:" prefixes are added.
constexpr std::uint64_t kMaxCbzEntries = 100000;
constexpr std::uint64_t kMaxCbzImageBytes = 100663296;
constexpr std::uint64_t kMaxCbzTotalBytes = 402653184;
constexpr std::uint64_t kMaxCbzNameBytes = 8388608;
constexpr std::uint64_t kMaxCbzPixels = 40000000;
constexpr std::uint64_t kMaxCbzTotalPixels = 100000000;
constexpr std::uint64_t kMaxCbzDataUriBytes = 536870912;
constexpr std::uint32_t kMaxCbzSide = 1000000;

// A candidate page noted before anything is read. The index is kept because sorting by name loses
// the archive order, and read_entry finds the member by index; size is what the archive declares,
// not what was unpacked.
struct CbzMember {
  std::string name;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
};

// Picks candidates by extension alone, case-insensitively; "page." and names without a dot are
// refused. Formats that never become pages are let through on purpose, so that convert_cbz can
// count them in its closing warning. The bytes decide later: a PNG named "a.gif" still becomes a
// page.
bool is_image_name(std::string_view name) {
  if (name.ends_with('/') || name.ends_with('\\')) return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  const std::string ext = ascii_lower(name.substr(dot + 1));
  for (const std::string_view known : {"png", "jpg", "jpeg", "gif", "bmp", "webp", "tif", "tiff"}) {
    if (ext == known) return true;
  }
  return false;
}

std::string cbz_member_label(const std::string& name) { return "CBZ image '" + name + "'"; }

// The page of one comic picture of w x h pixels as shown: the picture over the whole page,
// turned by its orientation.
Page comic_page(std::uint64_t number, std::string href, std::uint32_t w, std::uint32_t h, std::uint16_t orientation) {
  // w and h are the size as shown, after any turn, so page and image share them. The title has to
  // be set before the image copies it as alt text, and the image's size before it is oriented.
  Page page = new_page(number, "cbz", w, h);
  page.title = "Comic page " + std::to_string(number);
  page.description = "CBZ image page " + std::to_string(number);
  ImageNode image;
  image.id = "cbz-image-" + std::to_string(number);
  image.href = std::move(href);
  image.width = w;
  image.height = h;
  image.meta.semantic_role = "cbz:image";
  image.meta.alt_text = page.title;
  orient_image_node(image, orientation);
  page.nodes.emplace_back(std::move(image));
  return page;
}

}  // namespace

ConvertResult convert_cbz(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  Result<ZipArchive> opened = open_zip_archive_file(input_path, kMaxCbzEntries);
  if (!opened.ok()) {
    ConvertError error = std::move(opened).error();
    // The archive reader's entry count message is reworded for comics; 21 is the length of the
    // prefix just matched, so the two must change together.
    if (error.kind == ErrorKind::LimitExceeded && error.message.starts_with("ZIP package contains ")) {
      error.message = "CBZ archive contains " + error.message.substr(21);
    }
    return error;
  }
  const ZipArchive& archive = *opened;
  const std::uint64_t per_image_cap = std::min(options.max_zip_entry_bytes, kMaxCbzImageBytes);
  const std::uint64_t total_cap = std::min(options.max_input_bytes, kMaxCbzTotalBytes);

  std::vector<CbzMember> members;
  std::uint64_t name_bytes = 0;
  for (std::size_t i = 0; i < archive.entry_count(); ++i) {
    const ZipEntry& entry = archive.entry(i);
    if (entry.is_unix_symlink() || !is_image_name(entry.name)) continue;
    name_bytes += entry.name.size();
    if (name_bytes > kMaxCbzNameBytes) {
      return ConvertError::limit("CBZ image member names exceed " + std::to_string(kMaxCbzNameBytes) + " bytes");
    }
    // Tested before the push, so exactly max_pages candidates are accepted. Candidates that later
    // turn out to be GIF or malformed count here too.
    if (members.size() >= options.max_pages) {
      return ConvertError::limit("CBZ contains more than " + std::to_string(options.max_pages) + " image members");
    }
    members.push_back({entry.name, i, entry.uncompressed_size});
  }
  if (members.empty()) return ConvertError::invalid("CBZ archive contains no PNG or JPEG page images");
  // Stable, so members whose names compare equal stay in archive order.
  std::stable_sort(members.begin(), members.end(),
                   [](const CbzMember& a, const CbzMember& b) { return natural_order_less(a.name, b.name); });

  Warnings warnings;
  std::uint64_t image_bytes = 0, pixels = 0, uri_bytes = 0, pages = 0, other = 0, malformed = 0;
  for (const CbzMember& member : members) {
    // The declared size is checked before unpacking; the same cap goes to read_entry for data that
    // grows past it.
    if (member.size > per_image_cap) {
      return ConvertError::limit(cbz_member_label(member.name) + " is " + std::to_string(member.size) +
                                 " bytes; maximum is " + std::to_string(per_image_cap));
    }
    Result<std::vector<std::uint8_t>> read = archive.read_entry(member.index, per_image_cap);
    if (!read.ok()) {
      if (read.error().kind == ErrorKind::LimitExceeded) {
        return ConvertError::limit(cbz_member_label(member.name) + " expanded beyond " + std::to_string(per_image_cap) +
                                   " bytes");
      }
      return std::move(read).error();
    }
    const std::vector<std::uint8_t>& bytes = *read;
    // Counted before the format is known, so members that are skipped below still use up the
    // total.
    image_bytes += bytes.size();
    if (image_bytes > total_cap)
      return ConvertError::limit("CBZ image data exceeds " + std::to_string(total_cap) + " bytes");
    const std::optional<std::string_view> mime = sniff_image_mime(bytes);
    if (!mime) {
      ++malformed;
      continue;
    }
    if (*mime != "image/png" && *mime != "image/jpeg") {
      ++other;
      continue;
    }
    const auto size =
        probe_image_dimensions(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), *mime);
    if (!size) {
      ++malformed;
      continue;
    }
    auto [w, h] = *size;
    // Widened before multiplying: 100000 x 100000 would overflow 32 bits and could pass the limit.
    const std::uint64_t count = static_cast<std::uint64_t>(w) * h;
    if (w == 0 || h == 0 || count > kMaxCbzPixels) {
      // One oversized scan does not abort the comic: the page is left out and named.
      add_warning_to_list(warnings, cbz_member_label(member.name) + " is " + std::to_string(w) + "x" +
                                        std::to_string(h) + "; maximum is " + std::to_string(kMaxCbzPixels) +
                                        " pixels; the page was omitted");
      continue;
    }
    // The running total is fatal where one oversized picture is not: two pages of 40000000 pixels
    // fit, a third ends the conversion.
    pixels += count;
    if (pixels > kMaxCbzTotalPixels) {
      return ConvertError::limit("CBZ images exceed the " + std::to_string(kMaxCbzTotalPixels) + "-pixel total limit");
    }
    // A JPEG page is carried as the shared JPEG path keeps it: without its metadata when it
    // decodes in full, what decoded encoded again otherwise; the page shows it turned.
    std::optional<jpeg::PageJpeg> kept;
    if (*mime == "image/jpeg") {
      Result<jpeg::PageJpeg> page_jpeg = jpeg::jpeg_for_page(bytes, cbz_member_label(member.name), kMaxCbzPixels);
      if (!page_jpeg.ok()) {
        ++malformed;
        continue;
      }
      kept = std::move(*page_jpeg);
      if (kept->notice) add_warning_to_list(warnings, *kept->notice);
      // From here on w and h are the turned size, which the side check and the page both use.
      w = jpeg::shown_width(*kept);
      h = jpeg::shown_height(*kept);
    }
    std::string href = "data:" + std::string(*mime) + ";base64,";
    png::append_picture_base64(
        href, kept ? std::span<const std::uint8_t>(kept->bytes) : std::span<const std::uint8_t>(bytes));
    uri_bytes += href.size();
    if (uri_bytes > kMaxCbzDataUriBytes) {
      return ConvertError::limit("CBZ embedded image data exceeds " + std::to_string(kMaxCbzDataUriBytes) + " bytes");
    }
    // The pixel limit does not bound a side: 2000000 x 20 is exactly 40000000 pixels and is
    // stopped only here.
    if (w > kMaxCbzSide || h > kMaxCbzSide)
      return ConvertError::limit(cbz_member_label(member.name) + " page dimensions exceed the supported range");
    // Raised only for members that become pages, so page numbers start at 1 and have no gaps. Each
    // page goes to the sink at once, so a limit hit later can follow pages already emitted.
    ++pages;
    LQ_TRY(sink.emit_page(comic_page(pages, std::move(href), w, h, kept ? kept->orientation : 1)));
  }
  // The warnings gathered so far are not returned with this error, which is why its text mentions
  // skipped entries. An archive of only oversized pictures ends here as well.
  if (pages == 0) {
    return ConvertError::invalid(
        "CBZ archive has no valid PNG or JPEG pages; unsupported or malformed image entries may have been present");
  }
  // Oversized pages are in neither count, as each already has its own warning.
  if (other != 0)
    warnings.push_back("CBZ omitted " + std::to_string(other) + " image member(s) with formats other than PNG/JPEG");
  if (malformed != 0) {
    warnings.push_back("CBZ omitted " + std::to_string(malformed) + " malformed or uninspectable image member(s)");
  }
  return warnings;
}

}  // namespace lq
