// The "fits" format: its converter entry.
#include "document/imaging/imaging.hpp"

namespace lq {

ConvertResult convert_fits(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagFits);
}

}  // namespace lq
