// The pictures of a PowerPoint binary presentation: the BLIP store of the document's drawing
// group (one entry per picture, its BLIP held in the entry or at an offset of the Pictures
// stream) and the data URI a shape's picture becomes. PNG, JPEG and GIF are embedded as they
// stand, a DIB gains the file header of a BMP, and EMF and WMF (inflated where compressed)
// are converted to SVG first. Every BLIP is checked against the entry's declared size and
// the stream it lies in, and embedded bytes are charged to the page and conversion budgets.
#include <algorithm>

#include "base/base64.hpp"
#include "base/byte_cursor.hpp"
#include "base/image_mime.hpp"
#include "base/inflate.hpp"
#include "codec/jpeg/page_jpeg.hpp"
#include "codec/png/png_metadata.hpp"
#include "legacy_office/internal.hpp"
#include "metafile/metafile_svg.hpp"

namespace lq::legacy_office {
namespace {

constexpr std::uint16_t kDggContainer = 0xF000;
constexpr std::uint16_t kBStoreContainer = 0xF001;
constexpr std::uint16_t kFbse = 0xF007;
constexpr std::uint16_t kBlipEmf = 0xF01A;
constexpr std::uint16_t kBlipWmf = 0xF01B;
constexpr std::uint16_t kBlipJpeg = 0xF01D;
constexpr std::uint16_t kBlipPng = 0xF01E;
constexpr std::uint16_t kBlipDib = 0xF01F;
constexpr std::uint16_t kBlipCmykJpeg = 0xF02A;
constexpr std::uint64_t kFbseFixedBytes = 36;
constexpr std::uint64_t kMetafileHeaderBytes = 34;
constexpr std::uint8_t kMetafileDeflated = 0x00;
constexpr std::uint8_t kMetafilePlain = 0xFE;

std::string data_uri(std::string_view mime, std::span<const std::uint8_t> bytes) {
  std::string out = "data:";
  out += mime;
  out += ";base64,";
  png::append_picture_base64(out, bytes);
  return out;
}

std::uint64_t data_uri_length(std::string_view mime, std::uint64_t n) { return 13 + mime.size() + (n + 2) / 3 * 4; }

// A DIB with the 14-byte file header that makes it a BMP: the pixels start after the info
// header, its colour masks and its palette.
std::optional<std::vector<std::uint8_t>> dib_as_bmp(std::span<const std::uint8_t> dib) {
  if (dib.size() < 40) return std::nullopt;
  const std::uint32_t header = load_u32le(dib, 0);
  if (header < 40 || header > dib.size()) return std::nullopt;
  const std::uint16_t bits = load_u16le(dib, 14);
  const std::uint32_t compression = load_u32le(dib, 16);
  std::uint64_t colours = load_u32le(dib, 32);
  if (colours == 0 && bits <= 8) colours = std::uint64_t{1} << bits;
  std::uint64_t offset = 14 + std::uint64_t{header} + 4 * colours;
  if (header == 40 && (compression == 3 || compression == 6)) offset += compression == 3 ? 12 : 16;
  const std::uint64_t total = 14 + dib.size();
  if (offset > total || total > UINT32_MAX) return std::nullopt;
  std::vector<std::uint8_t> out{'B', 'M'};
  for (const std::uint32_t v : {static_cast<std::uint32_t>(total), 0u, static_cast<std::uint32_t>(offset)}) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

}  // namespace

Result<std::vector<PptBlipEntry>> read_ppt_blip_store(Bytes doc, const std::optional<PptRecordHeader>& drawing_group,
                                                      std::uint64_t& budget) {
  std::vector<PptBlipEntry> out;
  if (!drawing_group) return out;
  LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> groups,
                      list_ppt_child_records(doc, drawing_group->body, drawing_group->end, budget));
  for (const PptRecordHeader& dgg : groups) {
    if (dgg.type != kDggContainer) continue;
    LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> parts,
                        list_ppt_child_records(doc, dgg.body, dgg.end, budget));
    for (const PptRecordHeader& store : parts) {
      if (store.type != kBStoreContainer) continue;
      LQ_ASSIGN_OR_RETURN(const std::vector<PptRecordHeader> entries,
                          list_ppt_child_records(doc, store.body, store.end, budget));
      for (const PptRecordHeader& e : entries) {
        PptBlipEntry entry;
        if (e.type == kFbse && e.end - e.body >= kFbseFixedBytes) {
          entry.size = load_u32le(doc, e.body + 20);
          entry.delay_offset = load_u32le(doc, e.body + 28);
          // The BLIP may follow the entry and its name inside the entry itself.
          const std::uint64_t blip_at = e.body + kFbseFixedBytes + doc[e.body + 33];
          if (blip_at + 8 <= e.end) {
            Result<PptRecordHeader> blip = read_ppt_record_header(doc, blip_at, e.end);
            if (blip.ok()) entry.embedded = *blip;
          }
        }
        out.push_back(entry);
      }
    }
  }
  return out;
}

PptPictureOutcome ppt_picture_href(const PptPictures& pictures, std::uint32_t index, ConversionBudget& budget) {
  if (index == 0 || index > pictures.store.size()) return {std::nullopt, "is not in the picture store"};
  const PptBlipEntry& entry = pictures.store[index - 1];
  Bytes source = pictures.doc;
  PptRecordHeader blip;
  if (entry.embedded) {
    blip = *entry.embedded;
  } else {
    // The BLIP lies in the Pictures stream; the entry's size must hold its record there.
    source = pictures.stream;
    if (entry.size < 8 || entry.delay_offset >= source.size() || entry.size > source.size() - entry.delay_offset) {
      return {std::nullopt, "lies outside the Pictures stream"};
    }
    Result<PptRecordHeader> read = read_ppt_record_header(source, entry.delay_offset, entry.delay_offset + entry.size);
    if (!read.ok()) return {std::nullopt, "is larger than its declared size"};
    blip = *read;
  }
  const std::uint64_t uids = (blip.instance & 1) ? 32 : 16;
  const std::span<const std::uint8_t> body = source.subspan(blip.body, blip.end - blip.body);
  std::string mime;
  std::vector<std::uint8_t> converted;
  std::span<const std::uint8_t> data;
  if (blip.type == kBlipEmf || blip.type == kBlipWmf) {
    if (body.size() < uids + kMetafileHeaderBytes) return {std::nullopt, "is cut short"};
    const std::span<const std::uint8_t> header = body.subspan(uids, kMetafileHeaderBytes);
    const std::span<const std::uint8_t> saved = body.subspan(uids + kMetafileHeaderBytes);
    const std::uint64_t full_size = load_u32le(header, 0);
    if (full_size > kMaxPptMetafileBytes) return {std::nullopt, "exceeds the metafile conversion limit"};
    std::vector<std::uint8_t> plain;
    if (header[32] == kMetafileDeflated) {
      InflateOptions options;
      options.format = InflateFormat::Zlib;
      options.max_output = kMaxPptMetafileBytes + 1;
      const InflateOutcome outcome = inflate_bounded(saved, options, plain);
      if (outcome.full) return {std::nullopt, "exceeds the metafile conversion limit"};
      if (outcome.stop != InflateStop::Ended) return {std::nullopt, "holds damaged compressed data"};
    } else if (header[32] == kMetafilePlain) {
      plain.assign(saved.begin(), saved.end());
    } else {
      return {std::nullopt, "uses an unknown compression"};
    }
    MetafileLimits limits;
    limits.max_bytes = kMaxPptMetafileBytes;
    Result<std::string> svg =
        metafile_to_svg(plain, blip.type == kBlipEmf ? MetafileKind::Emf : MetafileKind::Wmf, limits);
    if (!svg.ok()) return {std::nullopt, "could not be converted"};
    converted.assign(svg->begin(), svg->end());
    data = converted;
    mime = "image/svg+xml";
  } else if (blip.type == kBlipJpeg || blip.type == kBlipCmykJpeg || blip.type == kBlipPng || blip.type == kBlipDib) {
    if (body.size() < uids + 1) return {std::nullopt, "is cut short"};
    data = body.subspan(uids + 1);
    if (blip.type == kBlipDib) {
      std::optional<std::vector<std::uint8_t>> bmp = dib_as_bmp(data);
      if (!bmp) return {std::nullopt, "holds a damaged bitmap"};
      converted = std::move(*bmp);
      data = converted;
      mime = "image/bmp";
    } else {
      const std::optional<std::string_view> sniffed = sniff_image_mime(data);
      if (!sniffed || (*sniffed != "image/png" && *sniffed != "image/jpeg" && *sniffed != "image/gif")) {
        return {std::nullopt, "is not an image of its declared kind"};
      }
      mime = std::string(*sniffed);
    }
  } else {
    return {std::nullopt, "is of a kind that is not drawn"};
  }
  // A JPEG is carried as the shared JPEG path keeps it: without its metadata when it
  // decodes in full, what decoded encoded again otherwise; turned by its orientation.
  std::optional<jpeg::PageJpeg> kept;
  if (mime == "image/jpeg") {
    Result<jpeg::PageJpeg> page_jpeg =
        jpeg::jpeg_for_page(data, "legacy PowerPoint picture " + std::to_string(index), jpeg::kMaxPagePicturePixels);
    if (!page_jpeg.ok()) return {std::nullopt, "is a JPEG that cannot be decoded"};
    kept = std::move(*page_jpeg);
    data = kept->bytes;
  }
  const std::uint64_t bytes = data_uri_length(mime, data.size());
  if (bytes > kMaxPptPageImageBytes - std::min(budget.page_image_bytes, kMaxPptPageImageBytes) ||
      bytes > kMaxPptImageBytes - std::min(budget.image_bytes, kMaxPptImageBytes)) {
    return {std::nullopt, "exceeds the picture embedding budget"};
  }
  budget.page_image_bytes += bytes;
  budget.image_bytes += bytes;
  if (kept) return {data_uri(mime, data), {}, kept->orientation, std::move(kept->notice)};
  return {data_uri(mime, data), {}};
}

}  // namespace lq::legacy_office
