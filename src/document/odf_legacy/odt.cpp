// The "odt" format: its converter entry.
#include "document/odf_legacy/odf_legacy.hpp"
#include "odf/odf.hpp"

namespace lq {

ConvertResult convert_odt(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  return odf::convert_odt_document(input_path, options, sink);
}

}  // namespace lq
