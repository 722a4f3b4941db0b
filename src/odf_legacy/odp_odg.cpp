// The "odp" and "odg" formats: their converter entry.
#include "odf/odf.hpp"
#include "odf_legacy/odf_legacy.hpp"

namespace lq {

ConvertResult convert_odp_odg(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant) {
  return odf::convert_odp_odg_document(input_path, options, sink, variant);
}

}  // namespace lq
