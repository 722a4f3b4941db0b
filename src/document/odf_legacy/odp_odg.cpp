// The "odp" and "odg" formats: their converter entry.
#include "document/odf_legacy/odf_legacy.hpp"

namespace lq {

ConvertResult convert_odp_odg(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/,
                              bool variant) {
  return no_converter(variant ? kTagOdg : kTagOdp);
}

}  // namespace lq
