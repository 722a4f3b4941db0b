// The "dicom" and "dicom-sr" formats: their content sniffer and their converter. A Part 10
// file is checked (prefix, File Meta Information, the budgeted walk of its data set), parsed
// by the toolkit and then handed to the Structured Report or encapsulated PDF renderer, or
// rendered as images: one page per frame holding the frame's 8-bit display image as PNG.
// Patient, study and series attributes are never read.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

#include "base/base64.hpp"
#include "base/inflate.hpp"
#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "core/read_input.hpp"
#include "imaging/dicom_convert.hpp"
#include "imaging/dicom_file_meta.hpp"
#include "imaging/dicom_walk.hpp"
#include "imaging/imaging.hpp"
#include "imaging/internal.hpp"

namespace lq {
namespace {

using imaging::head_file_meta;

// Caps the bytes read from the file and, separately, the size of a deflated data set once
// inflated, so a small file cannot grow past 128 MiB in memory.
constexpr std::uint64_t kDicomInputCap = 134217728;
// Frame counts taken from the Pixel Data are clamped to one above this value, so a count that is
// too large stays too large and is refused by `validate_image`.
constexpr std::uint32_t kMaxFrames = 1024;
// The error texts spell this limit and the ones around it out as plain digits, so a changed value
// needs its message changed too.
constexpr std::uint64_t kMaxFramePixels = 20000000;
constexpr std::uint64_t kMaxAllPixels = 100000000;
constexpr std::uint64_t kMaxDecodedBytes = 134217728;
constexpr std::uint64_t kMaxFramePng = 67108864;
// Counts base64 text with its data URI prefix, not PNG bytes. Base64 turns 3 bytes into 4
// characters, so about 384 MiB of PNG data reaches the cap.
constexpr std::uint64_t kMaxAllHrefs = 536870912;
constexpr std::string_view kEncapsulatedPdfStorage = "1.2.840.10008.5.1.4.1.1.104.1";
constexpr std::string_view kSecondaryCaptureImageStorage = "1.2.840.10008.5.1.4.1.1.7";
// Compared as whole strings, and for images only: a Structured Report or encapsulated PDF with one
// of these syntaxes is not stopped by this list.
constexpr std::string_view kRefusedSyntaxes[] = {"1.2.840.10008.1.2.4.92", "1.2.840.10008.1.2.4.93",
                                                 "1.2.840.10008.1.2.4.201", "1.2.840.10008.1.2.4.202",
                                                 "1.2.840.10008.1.2.4.203"};

// Decides two things: whether the YBR_RCT and YBR_ICT colour names are accepted, and whether the
// codestreams are checked before decoding.
bool is_jpeg2000_syntax(std::string_view uid) {
  return uid == "1.2.840.10008.1.2.4.90" || uid == "1.2.840.10008.1.2.4.91";
}

// (0028,0008): 1 when absent; digits with one optional leading "+". A value that is no whole
// number (empty, "1A", "3.0", too large) is kept in `malformed`: the frames are then counted
// from the Pixel Data.
Result<std::uint32_t> read_number_of_frames(const DicomObject& ds, std::optional<std::string>& malformed) {
  if (!ds.has(0x0028, 0x0008)) return std::uint32_t{1};
  Result<std::string> text = ds.text(0x0028, 0x0008);
  if (!text.ok()) return ConvertError::invalid("DICOM Number of Frames is invalid: " + text.error().message);
  const std::string_view trimmed = trim_unicode_white_space(*text);
  std::string_view digits = trimmed;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // `all_of` is true for an empty range, so emptiness is tested separately. "+12" arrives here as
  // "12", while "++12" still has a sign and fails.
  const bool all_digits =
      !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Each test catches something of its own: 4294967296 is all digits but overflows 32 bits and
  // sets `ec`, while "3.0" stops the parse at the point, before the end of the text.
  if (!all_digits || ec != std::errc() || end != digits.data() + digits.size()) {
    // The cut at 64 bytes keeps the later warning short. It can fall inside a multi-byte
    // character, which is why the text goes through the lossy conversion.
    malformed = utf8_lossy(trimmed.substr(0, 64));
    // This zero is a placeholder that the caller must replace whenever `malformed` is set. A
    // stored "0" also returns zero but leaves `malformed` empty, and is then refused as out of
    // range.
    return std::uint32_t{0};
  }
  return value;
}

// The frames a Pixel Data holds when Number of Frames does not say: whole frames of a native
// value, the Basic Offset Table's entries of an encapsulated one, else one.
std::uint32_t frames_in_pixel_data(const DataSetWalk& walk, const ImagePixelAttributes& a) {
  // An empty offset table gives 1, and 5000 entries give 1025, which is over the limit. Clamping
  // before the cast also keeps a huge count from wrapping into a small valid one.
  if (walk.pixel_data_encapsulated)
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(walk.pixel_offset_entries, 1, kMaxFrames + 1));
  // In YBR_FULL_422 two neighbouring pixels share one Cb and one Cr, so two pixels take four
  // samples: two per pixel, although Samples per Pixel says 3.
  const std::uint64_t samples = a.photometric_interpretation == "YBR_FULL_422" ? 2 : a.samples_per_pixel;
  // The attributes are not validated yet at this point. Four 16-bit factors still fit in 64 bits,
  // but any of them may be zero, hence the guard before the division.
  const std::uint64_t frame_bits = std::uint64_t{a.rows} * a.columns * samples * a.bits_allocated;
  if (frame_bits == 0) return 1;
  // Working in bits lets 1-bit images count correctly, and the division drops a trailing partial
  // frame. A 512x512 image of one 16-bit sample has 4194304 bits per frame, so 1572864 bytes hold
  // 3 frames.
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(walk.pixel_data_length * 8 / frame_bits, 1, kMaxFrames + 1));
}

// Only reads: the first missing or unreadable attribute ends it with an error, while odd but
// readable values pass through to `validate_image`. Planar Configuration is left for that step
// because it is required for three-sample images only.
Result<ImagePixelAttributes> read_image_attributes(const DicomObject& ds,
                                                   std::optional<std::string>& malformed_frames) {
  ImagePixelAttributes a;
  LQ_ASSIGN_OR_RETURN(a.rows, required_image_u16(ds, 0x0010, "Rows"));
  LQ_ASSIGN_OR_RETURN(a.columns, required_image_u16(ds, 0x0011, "Columns"));
  LQ_ASSIGN_OR_RETURN(a.samples_per_pixel, required_image_u16(ds, 0x0002, "Samples per Pixel"));
  LQ_ASSIGN_OR_RETURN(a.bits_allocated, required_image_u16(ds, 0x0100, "Bits Allocated"));
  // Float samples have no Bits Stored, High Bit or Pixel Representation of their own.
  a.float_samples = !ds.has(0x7FE0, 0x0010) && (ds.has(0x7FE0, 0x0008) || ds.has(0x7FE0, 0x0009));
  // Integer Pixel Data wins when both kinds are present. For float data the missing fields are
  // filled in from Bits Allocated, so 32 gives 32 bits stored and high bit 31.
  if (a.float_samples) {
    a.bits_stored = a.bits_allocated;
    // Without the zero case the subtraction would wrap to 65535. A Bits Allocated of 0 is refused
    // later as a float depth mismatch.
    a.high_bit = a.bits_allocated == 0 ? 0 : static_cast<std::uint16_t>(a.bits_allocated - 1);
  } else {
    LQ_ASSIGN_OR_RETURN(a.bits_stored, required_image_u16(ds, 0x0101, "Bits Stored"));
    LQ_ASSIGN_OR_RETURN(a.high_bit, required_image_u16(ds, 0x0102, "High Bit"));
    LQ_ASSIGN_OR_RETURN(a.pixel_representation, required_image_u16(ds, 0x0103, "Pixel Representation"));
  }
  LQ_ASSIGN_OR_RETURN(a.photometric_interpretation,
                      required_text_attribute(ds, 0x0028, 0x0004, "Photometric Interpretation"));
  LQ_ASSIGN_OR_RETURN(a.number_of_frames, read_number_of_frames(ds, malformed_frames));
  return a;
}

// Must run after a malformed frame count has been replaced and before any pixel is decoded, since
// its limits bound what the decoder is asked to produce. `a` is not const because Planar
// Configuration is filled in here.
Status validate_image(const DicomObject& ds, ImagePixelAttributes& a, std::string_view transfer_syntax,
                      const ConvertOptions& options) {
  if (a.rows == 0 || a.columns == 0)
    return ConvertError::limit("DICOM image dimensions " + std::to_string(a.columns) + "x" + std::to_string(a.rows) +
                               " are outside the supported range");
  if (a.samples_per_pixel != 1 && a.samples_per_pixel != 3)
    return ConvertError::unsupported("DICOM Samples per Pixel " + std::to_string(a.samples_per_pixel) +
                                     " is unsupported; only grayscale or RGB images are rendered");
  // 1-bit samples (segmentations) are black and white, packed eight to a byte.
  const bool bitmap = a.bits_allocated == 1 && a.bits_stored == 1 && a.samples_per_pixel == 1;
  // Float data must match the width of its element; if both float elements exist, (7FE0,0008)
  // decides. Integer samples must sit in the low bits: 12 bits stored in 16 pass with high bit 11
  // and are refused with high bit 15.
  if (a.float_samples) {
    const bool bits_match = ds.has(0x7FE0, 0x0008) ? a.bits_allocated == 32 : a.bits_allocated == 64;
    if (!bits_match || a.samples_per_pixel != 1)
      return ConvertError::unsupported(
          "DICOM float pixel data is supported as one 32-bit (Float Pixel Data) or 64-bit (Double Float Pixel Data) "
          "sample per pixel");
  } else if ((a.bits_allocated != 8 && a.bits_allocated != 16 && a.bits_allocated != 32 && !bitmap) ||
             a.pixel_representation > 1 || a.bits_stored == 0 || a.bits_stored > a.bits_allocated ||
             a.high_bit != a.bits_stored - 1)
    return ConvertError::unsupported(
        "DICOM pixel depth or representation is unsupported; expected 1-bit or 8/16/32-bit integer samples");
  // Single-sample images keep the default value, so a grayscale file without this attribute is not
  // rejected.
  if (a.samples_per_pixel == 3) {
    LQ_ASSIGN_OR_RETURN(a.planar_configuration, required_image_u16(ds, 0x0006, "Planar Configuration"));
    if (a.planar_configuration >= 2) return ConvertError::invalid("DICOM Planar Configuration must be 0 or 1");
  }
  const std::string& pi = a.photometric_interpretation;
  // Stays 0 for a colour name outside the lists below, which is reported as unsupported. A known
  // name with the wrong sample count, such as RGB with 1 sample, is reported as invalid instead.
  std::uint16_t needed = 0;
  if (pi == "MONOCHROME1" || pi == "MONOCHROME2" || pi == "PALETTE COLOR") needed = 1;
  if (pi == "RGB" || pi == "YBR_FULL" || pi == "YBR_FULL_422") needed = 3;
  // The reversible and irreversible colour transforms of a JPEG 2000 codestream, which its
  // decoder undoes.
  if ((pi == "YBR_RCT" || pi == "YBR_ICT") && is_jpeg2000_syntax(transfer_syntax)) needed = 3;
  if (needed == 0) return ConvertError::unsupported("DICOM Photometric Interpretation '" + pi + "' is unsupported");
  if (bitmap && pi != "MONOCHROME1" && pi != "MONOCHROME2")
    return ConvertError::unsupported("DICOM 1-bit samples are supported for monochrome images only");
  if (needed != a.samples_per_pixel)
    return ConvertError::invalid("DICOM Samples per Pixel and Photometric Interpretation disagree");
  // Widened to 64 bits for the products below: 1024 frames of 20000000 pixels is 20480000000,
  // which does not fit in 32 bits. The per-frame checks come first and so bound the totals.
  const std::uint64_t frames = a.number_of_frames;
  if (frames == 0 || frames > kMaxFrames)
    return ConvertError::limit("DICOM Number of Frames " + std::to_string(frames) +
                               " is outside the supported range: it must be between 1 and 1024");
  if (frames > options.max_pages)
    return ConvertError::limit("DICOM contains " + std::to_string(frames) + " frames, exceeding the page limit " +
                               std::to_string(options.max_pages));
  const std::uint64_t frame_pixels = std::uint64_t{a.rows} * a.columns;
  if (frame_pixels > kMaxFramePixels)
    return ConvertError::limit("DICOM frame contains " + std::to_string(frame_pixels) + " pixels; maximum is 20000000");
  const std::uint64_t all_pixels = frame_pixels * frames;
  if (all_pixels > kMaxAllPixels)
    return ConvertError::limit("DICOM frames contain " + std::to_string(all_pixels) + " pixels; maximum is 100000000");
  // A 1-bit sample counts as a whole byte, since 1 / 8 would give 0. A 4000x4000 RGB frame of
  // 16-bit samples takes 2 * 3 * 16000000 = 96000000 bytes and passes; two such frames fail here,
  // although their 32000000 pixels are within the pixel limit.
  const std::uint64_t decoded =
      std::max<std::uint64_t>(a.bits_allocated / 8, 1) * std::uint64_t{a.samples_per_pixel} * all_pixels;
  if (decoded > kMaxDecodedBytes)
    return ConvertError::limit("DICOM decoded samples require " + std::to_string(decoded) +
                               " bytes; maximum is 134217728");
  return ok_status();
}

// Settles the frame count, validates, decodes, then emits one page at a time. The order matters
// because each step relies on the attributes the earlier ones have settled.
ConvertResult convert_dicom_image(const DicomObject& ds, const DicomFileMeta& meta, const ConvertOptions& options,
                                  PageSink& sink, const DataSetWalk& walk, const Warnings& lenient) {
  std::optional<std::string> malformed_frames;
  LQ_ASSIGN_OR_RETURN(ImagePixelAttributes a, read_image_attributes(ds, malformed_frames));
  // A copy, because `lenient` is const and this method adds notes of its own before the warnings
  // are put together.
  Warnings read_notes = lenient;
  if (malformed_frames) {
    // Needs the rows, columns and depth read just above, and must come before `validate_image`,
    // which would refuse the placeholder count of 0.
    a.number_of_frames = frames_in_pixel_data(walk, a);
    read_notes.push_back("DICOM Number of Frames '" + *malformed_frames + "' is not a whole number; the " +
                         std::to_string(a.number_of_frames) + (a.number_of_frames == 1 ? " frame" : " frames") +
                         " the Pixel Data holds were read");
  }
  const std::string& ts = meta.transfer_syntax_uid;
  LQ_TRY(validate_image(ds, a, ts, options));
  if (is_jpeg2000_syntax(ts)) LQ_TRY(check_jpeg2000_frames(ds, a, read_notes));
  const bool icc = ds.has(0x0028, 0x2000);
  LQ_ASSIGN_OR_RETURN(DecodedPixelData decoded, decode_dicom_pixel_data(ds, a, ts));

  // Assembled only after decoding so that the decoder's notes can be included. The list is
  // complete before the first page is built, because a copy goes on each page.
  Warnings warnings;
  warnings.emplace_back(
      "DICOM patient/study metadata is not written to SVG; burned-in pixel annotations are not removed, so this "
      "preview is not de-identification");
  warnings.emplace_back(
      "DICOM patient orientation and physical pixel spacing are not applied; frames retain their stored pixel "
      "orientation and size");
  if (a.bits_allocated > 8)
    warnings.emplace_back(
        "DICOM samples are converted to 8-bit display images using the available Modality/VOI "
        "transformations");
  if (a.number_of_frames > 1)
    warnings.push_back("DICOM multi-frame image was emitted as " + std::to_string(a.number_of_frames) +
                       " sequential SVG pages");
  if (icc) warnings.emplace_back("DICOM ICC color profile is not applied");
  warnings.insert(warnings.end(), read_notes.begin(), read_notes.end());
  warnings.insert(warnings.end(), decoded.notes.begin(), decoded.notes.end());
  for (const SkippedPrivateElement& e : walk.skipped_private)
    warnings.push_back("DICOM private element " + dicom_tag_text(e.group, e.element) + " of " +
                       std::to_string(e.length) + " bytes exceeds 8388608 bytes and was skipped");

  std::uint64_t href_total = 0;
  // Converting, encoding and emitting inside one loop means the PNG text of a single frame is held
  // here at a time. An error on frame 3 is returned after pages 1 and 2 have already gone to the
  // sink.
  for (std::uint32_t i = 0; i < a.number_of_frames; ++i) {
    // The decoder and encoder count frames from 0, while page numbers, titles, node ids and the
    // messages here count from 1.
    const std::uint64_t n = std::uint64_t{i} + 1;
    LQ_ASSIGN_OR_RETURN(FrameImage image, dicom_frame_image(decoded, i));
    LQ_ASSIGN_OR_RETURN(std::string png, encode_frame_png(image, i));
    // Checked before the base64 step, which makes the data a third larger.
    if (png.size() > kMaxFramePng)
      return ConvertError::limit("DICOM frame " + std::to_string(n) + " PNG exceeds 67108864 bytes");
    std::string href = "data:image/png;base64,";
    append_base64(href, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    // Runs over all frames. A PNG of exactly 67108864 bytes becomes 89478510 characters with its
    // prefix, so five such frames fit and the sixth is refused.
    href_total += href.size();
    if (href_total > kMaxAllHrefs)
      return ConvertError::limit("DICOM frames exceed 536870912 bytes of embedded PNG data");
    Page page = new_page(n, "dicom", image.width, image.height);
    page.title = "DICOM Image Frame " + std::to_string(n);
    page.description = "DICOM image frame " + std::to_string(n) + " (" + std::to_string(image.width) + "x" +
                       std::to_string(image.height) + ")";
    for (const std::string& w : warnings) add_warning_str(page, w);
    ImageNode node;
    node.id = "dicom-frame-" + std::to_string(n);
    node.href = std::move(href);
    node.width = image.width;
    node.height = image.height;
    node.meta.semantic_role = "dicom:image-frame";
    page.nodes.emplace_back(std::move(node));
    LQ_TRY(sink.emit_page(std::move(page)));
  }
  return warnings;
}

// Inflates a deflated data set in place of the file's bytes: the result is the explicit-VR
// little-endian data set alone, under the same cap as the file.
Status inflate_data_set(std::vector<std::uint8_t>& bytes, DicomFileMeta& meta) {
  // The offset must not lie past the end of `bytes`, as `subspan` requires. The span points into
  // `bytes`, so the output goes to a separate vector and the swap waits until inflation is done.
  const std::span<const std::uint8_t> deflated =
      std::span<const std::uint8_t>(bytes).subspan(static_cast<std::size_t>(meta.data_set_offset));
  InflateOptions options;
  // DICOM stores a bare DEFLATE stream without a zlib or gzip header.
  options.format = InflateFormat::Raw;
  // The extra byte tells a data set of exactly the cap, which is accepted, from a larger one,
  // which has to show itself by exceeding the cap.
  options.max_output = kDicomInputCap + 1;
  std::vector<std::uint8_t> data_set;
  const InflateOutcome outcome = inflate_bounded(deflated, options, data_set);
  // Tested before the stop reasons so that an oversized stream is reported as a limit and not as
  // damaged data.
  if (outcome.full || data_set.size() > kDicomInputCap)
    return ConvertError::limit("DICOM deflated data set exceeds 134217728 bytes once inflated");
  if (outcome.stop == InflateStop::OutOfMemory)
    return ConvertError::limit("DICOM deflated data set cannot be inflated in memory");
  if (outcome.stop == InflateStop::CutShort)
    return ConvertError::invalid("DICOM deflated data set cannot be inflated: the stream is cut short");
  if (outcome.stop != InflateStop::Ended)
    return ConvertError::invalid("DICOM deflated data set cannot be inflated: the stream is not valid DEFLATE data");
  // These three changes belong together. The file header is gone from `bytes`, so the old offset
  // would skip real elements, and the old syntax would describe data that is no longer deflated.
  bytes.swap(data_set);
  meta.data_set_offset = 0;
  meta.transfer_syntax_uid = std::string(kExplicitLittleEndian);
  return ok_status();
}

}  // namespace

// Judges by the File Meta Information alone. A head whose meta cannot be read gives false, and the
// data set is not searched for a class as the converter does.
bool sniff_dicom_sr(std::span<const std::uint8_t> head) {
  const std::optional<DicomFileMeta> meta = head_file_meta(head);
  return meta && is_sr_sop_class(meta->media_storage_sop_class_uid);
}

// Takes the bytes by value because it works on them in place: they may be swapped for the inflated
// data set, have value representations rewritten, and are released before rendering.
ConvertResult convert_dicom_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  // The preamble is 128 bytes and the prefix 4, hence 132. The size test comes first so that
  // `memcmp` cannot read past a short buffer.
  if (bytes.size() < 132 || std::memcmp(bytes.data() + 128, "DICM", 4) != 0)
    return ConvertError::unsupported(
        "only DICOM Part 10 files with the 128-byte preamble and DICM prefix are supported");
  LQ_ASSIGN_OR_RETURN(DicomFileMeta meta, read_dicom_file_meta(bytes));
  Warnings lenient;
  // Has to precede the class lookup and the walk, since both read elements straight from `bytes`.
  if (meta.transfer_syntax_uid == kDeflatedExplicitLittleEndian) LQ_TRY(inflate_data_set(bytes, meta));
  // A File Meta Information without its Media Storage SOP Class UID: the data set's SOP
  // Class UID names the class, else the file is read as an image for its Pixel Data.
  const bool class_inferred = meta.media_storage_sop_class_uid.empty();
  // `class_inferred` was taken before the UID is filled in below, so it still tells later that a
  // warning about the class has already been added.
  if (class_inferred) {
    const std::span<const std::uint8_t> rest =
        std::span<const std::uint8_t>(bytes).subspan(static_cast<std::size_t>(meta.data_set_offset));
    if (std::optional<std::string> uid = data_set_sop_class(rest, meta.transfer_syntax_uid)) {
      meta.media_storage_sop_class_uid = std::move(*uid);
      lenient.emplace_back(
          "DICOM File Meta Information has no Media Storage SOP Class UID (0002,0002); the data set's SOP Class UID "
          "was used");
    } else {
      // This class is neither a PDF nor a report, so the walk will require Pixel Data and the file
      // takes the image path.
      meta.media_storage_sop_class_uid = std::string(kSecondaryCaptureImageStorage);
      lenient.emplace_back(
          "DICOM File Meta Information has no Media Storage SOP Class UID (0002,0002) and the data set no SOP Class "
          "UID; it was read as an image");
    }
  }
  if (meta.media_storage_sop_class_uid == kMediaStorageDirectoryStorage)
    return ConvertError::unsupported("DICOMDIR must be converted as a media file set, not as an image object");
  const bool pdf = meta.media_storage_sop_class_uid == kEncapsulatedPdfStorage;
  const bool sr = is_sr_sop_class(meta.media_storage_sop_class_uid);
  // Pixel Data is required for whatever is neither a PDF nor a report, so an unfamiliar class is
  // tried as an image and not rejected by its UID.
  DataSetWalkMode mode;
  mode.require_pixel_data = !pdf && !sr;
  mode.allow_encapsulated_document = pdf;
  // Created only after a possible inflation, because the swap there changes both the buffer and
  // the offset. It is writable for the rewrite below.
  const std::span<std::uint8_t> data_set =
      std::span<std::uint8_t>(bytes).subspan(static_cast<std::size_t>(meta.data_set_offset));
  LQ_ASSIGN_OR_RETURN(DataSetWalk walk, walk_dicom_data_set(data_set, meta.transfer_syntax_uid, mode));
  if (!walk.unknown_vr_offsets.empty()) {
    // Changes the bytes themselves, so it must happen after the walk has found the offsets and
    // before the toolkit parses the same memory.
    rewrite_unknown_vrs(data_set, walk);
    const std::size_t n = walk.unknown_vr_offsets.size();
    lenient.push_back("DICOM data set has " + std::to_string(n) + (n == 1 ? " element" : " elements") +
                      " of an unknown value representation; " + (n == 1 ? "it was" : "they were") + " read as UN");
  }
  // Images of these syntaxes are refused before the toolkit opens the file, which does not
  // know every one of them.
  if (mode.require_pixel_data) {
    for (std::string_view refused : kRefusedSyntaxes)
      if (meta.transfer_syntax_uid == refused)
        return ConvertError::unsupported(
            "DICOM JPEG 2000 Part 2 and High-Throughput JPEG 2000 transfer syntaxes are not supported (" +
            meta.transfer_syntax_uid + ")");
  }
  // When the walk reports where the Pixel Data ends, the bytes after it are left out of what the
  // toolkit parses. That end is counted from the start of the data set, not of the file.
  const std::span<const std::uint8_t> parsed =
      walk.pixel_data_end ? data_set.first(static_cast<std::size_t>(*walk.pixel_data_end)) : data_set;
  Result<DicomObject> opened =
      DicomObject::open(parsed, meta.media_storage_sop_class_uid, meta.transfer_syntax_uid, "invalid DICOM file: ");
  // Swapping with an empty vector gives the memory back, which `clear` need not do, so the file is
  // not held while pixels are decoded. `data_set` and `parsed` dangle from here on and must not be
  // used.
  std::vector<std::uint8_t>().swap(bytes);
  if (!opened.ok()) return std::move(opened).error();
  DicomObject ds = std::move(opened).value();
  // Done before any attribute is read or rendered. The image path still names these elements in
  // its warnings, using the list in `walk`.
  for (const SkippedPrivateElement& e : walk.skipped_private) ds.remove(e.group, e.element);
  // A data set without its SOP Class UID is read as the class its File Meta Information names.
  std::string sop_class = meta.media_storage_sop_class_uid;
  if (ds.has(0x0008, 0x0016)) {
    LQ_ASSIGN_OR_RETURN(sop_class, required_text_attribute(ds, 0x0008, 0x0016, "SOP Class UID"));
  } else if (!class_inferred) {
    lenient.emplace_back(
        "DICOM data set has no SOP Class UID; the Media Storage SOP Class UID of its File Meta Information was used");
  }
  // The walk mode and the renderer were chosen from the meta's UID, so a data set that names
  // another class would be rendered as the wrong kind of object.
  if (sop_class != meta.media_storage_sop_class_uid)
    return ConvertError::invalid("DICOM Media Storage SOP Class UID does not match the data set SOP Class UID");
  if (pdf) return render_dicom_encapsulated_pdf(ds, options, sink);
  if (sr) return render_dicom_sr(ds, options, sink, sop_class);
  return convert_dicom_image(ds, meta, options, sink, walk, lenient);
}

// The smaller limit wins: a caller can lower the input size through its options but cannot raise
// it above the built-in cap.
ConvertResult convert_dicom(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kDicomInputCap), "DICOM input"));
  return convert_dicom_bytes(std::move(bytes), options, sink);
}

}  // namespace lq
