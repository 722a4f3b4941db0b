// The "dicomdir" format: its content sniffer and its converter entry.
#include "document/imaging/imaging.hpp"

#include <optional>

#include "document/imaging/dicom_file_meta.hpp"
#include "document/imaging/internal.hpp"

namespace lq {
namespace {

using imaging::head_file_meta;

}  // namespace

bool sniff_dicomdir(std::span<const std::uint8_t> head) {
  const std::optional<DicomFileMeta> meta = head_file_meta(head);
  return meta && meta->media_storage_sop_class_uid == kMediaStorageDirectoryStorage;
}

ConvertResult convert_dicomdir(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagDicomdir);
}

}  // namespace lq
