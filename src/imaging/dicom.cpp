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
#include "base/read_input.hpp"
#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "imaging/dicom_convert.hpp"
#include "imaging/dicom_file_meta.hpp"
#include "imaging/dicom_walk.hpp"
#include "imaging/imaging.hpp"
#include "imaging/internal.hpp"

namespace lq {
namespace {

using imaging::head_file_meta;

constexpr std::uint64_t kDicomInputCap = 134217728;
constexpr std::uint32_t kMaxFrames = 1024;
constexpr std::uint64_t kMaxFramePixels = 20000000;
constexpr std::uint64_t kMaxAllPixels = 100000000;
constexpr std::uint64_t kMaxDecodedBytes = 134217728;
constexpr std::uint64_t kMaxFramePng = 67108864;
constexpr std::uint64_t kMaxAllHrefs = 536870912;
constexpr std::string_view kEncapsulatedPdfStorage = "1.2.840.10008.5.1.4.1.1.104.1";
constexpr std::string_view kRefusedSyntaxes[] = {"1.2.840.10008.1.2.4.92", "1.2.840.10008.1.2.4.93",
                                                 "1.2.840.10008.1.2.4.201", "1.2.840.10008.1.2.4.202",
                                                 "1.2.840.10008.1.2.4.203"};

// (0028,0008): 1 when absent; digits with one optional leading "+".
Result<std::uint32_t> read_number_of_frames(const DicomObject& ds) {
  if (!ds.has(0x0028, 0x0008)) return std::uint32_t{1};
  const std::string prefix = "DICOM Number of Frames is invalid: ";
  Result<std::string> text = ds.text(0x0028, 0x0008);
  if (!text.ok()) return ConvertError::invalid(prefix + text.error().message);
  const std::string_view trimmed = trim_unicode_white_space(*text);
  std::string_view digits = trimmed;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (trimmed.empty()) return ConvertError::invalid(prefix + "the value is empty");
  const bool all_digits =
      !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!all_digits) return ConvertError::invalid(prefix + "'" + std::string(trimmed) + "' is not a whole number");
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size())
    return ConvertError::invalid(prefix + "'" + std::string(trimmed) + "' is too large");
  return value;
}

Result<ImagePixelAttributes> read_image_attributes(const DicomObject& ds) {
  ImagePixelAttributes a;
  LQ_ASSIGN_OR_RETURN(a.rows, required_image_u16(ds, 0x0010, "Rows"));
  LQ_ASSIGN_OR_RETURN(a.columns, required_image_u16(ds, 0x0011, "Columns"));
  LQ_ASSIGN_OR_RETURN(a.samples_per_pixel, required_image_u16(ds, 0x0002, "Samples per Pixel"));
  LQ_ASSIGN_OR_RETURN(a.bits_allocated, required_image_u16(ds, 0x0100, "Bits Allocated"));
  LQ_ASSIGN_OR_RETURN(a.bits_stored, required_image_u16(ds, 0x0101, "Bits Stored"));
  LQ_ASSIGN_OR_RETURN(a.high_bit, required_image_u16(ds, 0x0102, "High Bit"));
  LQ_ASSIGN_OR_RETURN(a.pixel_representation, required_image_u16(ds, 0x0103, "Pixel Representation"));
  LQ_ASSIGN_OR_RETURN(a.photometric_interpretation,
                      required_text_attribute(ds, 0x0028, 0x0004, "Photometric Interpretation"));
  LQ_ASSIGN_OR_RETURN(a.number_of_frames, read_number_of_frames(ds));
  return a;
}

Status validate_image(const DicomObject& ds, ImagePixelAttributes& a, const ConvertOptions& options) {
  if (a.rows == 0 || a.columns == 0)
    return ConvertError::limit("DICOM image dimensions " + std::to_string(a.columns) + "x" + std::to_string(a.rows) +
                               " are outside the supported range");
  if (a.samples_per_pixel != 1 && a.samples_per_pixel != 3)
    return ConvertError::unsupported("DICOM Samples per Pixel " + std::to_string(a.samples_per_pixel) +
                                     " is unsupported; only grayscale or RGB images are rendered");
  if ((a.bits_allocated != 8 && a.bits_allocated != 16) || a.pixel_representation > 1 || a.bits_stored == 0 ||
      a.bits_stored > a.bits_allocated || a.high_bit != a.bits_stored - 1)
    return ConvertError::unsupported(
        "DICOM pixel depth or representation is unsupported; expected 8/16-bit integer samples");
  if (a.samples_per_pixel == 3) {
    LQ_ASSIGN_OR_RETURN(a.planar_configuration, required_image_u16(ds, 0x0006, "Planar Configuration"));
    if (a.planar_configuration >= 2) return ConvertError::invalid("DICOM Planar Configuration must be 0 or 1");
  }
  const std::string& pi = a.photometric_interpretation;
  std::uint16_t needed = 0;
  if (pi == "MONOCHROME1" || pi == "MONOCHROME2" || pi == "PALETTE COLOR") needed = 1;
  if (pi == "RGB" || pi == "YBR_FULL" || pi == "YBR_FULL_422") needed = 3;
  if (needed == 0) return ConvertError::unsupported("DICOM Photometric Interpretation '" + pi + "' is unsupported");
  if (needed != a.samples_per_pixel)
    return ConvertError::invalid("DICOM Samples per Pixel and Photometric Interpretation disagree");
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
  const std::uint64_t decoded = (a.bits_allocated / 8) * std::uint64_t{a.samples_per_pixel} * all_pixels;
  if (decoded > kMaxDecodedBytes)
    return ConvertError::limit("DICOM decoded samples require " + std::to_string(decoded) +
                               " bytes; maximum is 134217728");
  return ok_status();
}

ConvertResult convert_dicom_image(const DicomObject& ds, const DicomFileMeta& meta, const ConvertOptions& options,
                                  PageSink& sink, const DataSetWalk& walk) {
  LQ_ASSIGN_OR_RETURN(ImagePixelAttributes a, read_image_attributes(ds));
  LQ_TRY(validate_image(ds, a, options));
  const std::string& ts = meta.transfer_syntax_uid;
  if (ts == "1.2.840.10008.1.2.4.90" || ts == "1.2.840.10008.1.2.4.91") LQ_TRY(check_jpeg2000_frames(ds, a));
  const bool icc = ds.has(0x0028, 0x2000);
  LQ_ASSIGN_OR_RETURN(DecodedPixelData decoded, decode_dicom_pixel_data(ds, a, ts));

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
  for (const SkippedPrivateElement& e : walk.skipped_private)
    warnings.push_back("DICOM private element " + dicom_tag_text(e.group, e.element) + " of " +
                       std::to_string(e.length) + " bytes exceeds 8388608 bytes and was skipped");

  std::uint64_t href_total = 0;
  for (std::uint32_t i = 0; i < a.number_of_frames; ++i) {
    const std::uint64_t n = std::uint64_t{i} + 1;
    LQ_ASSIGN_OR_RETURN(FrameImage image, dicom_frame_image(decoded, i));
    LQ_ASSIGN_OR_RETURN(std::string png, encode_frame_png(image, i));
    if (png.size() > kMaxFramePng)
      return ConvertError::limit("DICOM frame " + std::to_string(n) + " PNG exceeds 67108864 bytes");
    std::string href = "data:image/png;base64,";
    append_base64(href, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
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

}  // namespace

bool sniff_dicom_sr(std::span<const std::uint8_t> head) {
  const std::optional<DicomFileMeta> meta = head_file_meta(head);
  return meta && is_sr_sop_class(meta->media_storage_sop_class_uid);
}

ConvertResult convert_dicom_bytes(std::vector<std::uint8_t> bytes, const ConvertOptions& options, PageSink& sink) {
  if (bytes.size() < 132 || std::memcmp(bytes.data() + 128, "DICM", 4) != 0)
    return ConvertError::unsupported(
        "only DICOM Part 10 files with the 128-byte preamble and DICM prefix are supported");
  LQ_ASSIGN_OR_RETURN(DicomFileMeta meta, read_dicom_file_meta(bytes));
  if (meta.media_storage_sop_class_uid == kMediaStorageDirectoryStorage)
    return ConvertError::unsupported("DICOMDIR must be converted as a media file set, not as an image object");
  const bool pdf = meta.media_storage_sop_class_uid == kEncapsulatedPdfStorage;
  const bool sr = is_sr_sop_class(meta.media_storage_sop_class_uid);
  DataSetWalkMode mode;
  mode.require_pixel_data = !pdf && !sr;
  mode.allow_encapsulated_document = pdf;
  const std::span<const std::uint8_t> data_set =
      std::span<const std::uint8_t>(bytes).subspan(static_cast<std::size_t>(meta.data_set_offset));
  LQ_ASSIGN_OR_RETURN(DataSetWalk walk, walk_dicom_data_set(data_set, meta.transfer_syntax_uid, mode));
  // Images of these syntaxes are refused before the toolkit opens the file, which does not
  // know every one of them.
  if (mode.require_pixel_data) {
    for (std::string_view refused : kRefusedSyntaxes)
      if (meta.transfer_syntax_uid == refused)
        return ConvertError::unsupported(
            "DICOM JPEG 2000 Part 2 and High-Throughput JPEG 2000 transfer syntaxes are not supported (" +
            meta.transfer_syntax_uid + ")");
  }
  const std::span<const std::uint8_t> parsed =
      walk.pixel_data_end ? data_set.first(static_cast<std::size_t>(*walk.pixel_data_end)) : data_set;
  Result<DicomObject> opened =
      DicomObject::open(parsed, meta.media_storage_sop_class_uid, meta.transfer_syntax_uid, "invalid DICOM file: ");
  std::vector<std::uint8_t>().swap(bytes);
  if (!opened.ok()) return std::move(opened).error();
  DicomObject ds = std::move(opened).value();
  for (const SkippedPrivateElement& e : walk.skipped_private) ds.remove(e.group, e.element);
  LQ_ASSIGN_OR_RETURN(std::string sop_class, required_text_attribute(ds, 0x0008, 0x0016, "SOP Class UID"));
  if (sop_class != meta.media_storage_sop_class_uid)
    return ConvertError::invalid("DICOM Media Storage SOP Class UID does not match the data set SOP Class UID");
  if (pdf) return render_dicom_encapsulated_pdf(ds, options, sink);
  if (sr) return render_dicom_sr(ds, options, sink, sop_class);
  return convert_dicom_image(ds, meta, options, sink, walk);
}

ConvertResult convert_dicom(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                      read_input_bounded(input_path, std::min(options.max_input_bytes, kDicomInputCap), "DICOM input"));
  return convert_dicom_bytes(std::move(bytes), options, sink);
}

}  // namespace lq
