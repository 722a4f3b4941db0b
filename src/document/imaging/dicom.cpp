// The "dicom" and "dicom-sr" formats: their content sniffer and their converter entry.
#include "document/imaging/imaging.hpp"

#include <optional>

#include "document/imaging/dicom_file_meta.hpp"
#include "document/imaging/internal.hpp"

namespace lq {
namespace {

using imaging::head_file_meta;

}  // namespace

bool sniff_dicom_sr(std::span<const std::uint8_t> head) {
  const std::optional<DicomFileMeta> meta = head_file_meta(head);
  return meta && is_sr_sop_class(meta->media_storage_sop_class_uid);
}

ConvertResult convert_dicom(const Path& input_path, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter_for_path(input_path);
}

}  // namespace lq
