// The "odt" format: its converter entry.
#include "odf/odf.hpp"
#include "odf_legacy/odf_legacy.hpp"

namespace lq {

ConvertResult convert_odt(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return odf::convert_odt_document(input_path, options, sink);
}

}  // namespace lq
