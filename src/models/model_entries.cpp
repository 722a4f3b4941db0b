/*
 * Hands VRML, AMF and OFF input on to its readers; VRML and OFF give up the open file itself, so
 * callers must not count on `input` afterwards, while AMF is read whole into memory first.
 */
#include "models/model_entries.hpp"

#include <algorithm>

#include "core/read_input.hpp"
#include "models/mesh/mesh_readers.hpp"

namespace lq {

ConvertResult convert_vrml(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink) {
  return convert_vrml_file(std::move(input), options, sink);
}

ConvertResult convert_amf(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  // A caller's limit above 134217728 bytes (128 MiB) has no effect.
  Result<std::vector<std::uint8_t>> bytes =
      read_input_bounded(input_path, std::min<std::uint64_t>(options.max_input_bytes, 134217728), "AMF input");
  if (!bytes) return std::move(bytes).error();
  return convert_amf_bytes(std::move(*bytes), options, sink);
}

ConvertResult convert_off(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink) {
  return convert_off_file(std::move(input), options, sink);
}

}  // namespace lq
