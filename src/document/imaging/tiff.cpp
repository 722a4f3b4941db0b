// The "tiff" format: its converter entry.
#include "document/imaging/imaging.hpp"

namespace lq {

ConvertResult convert_tiff(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagTiff);
}

}  // namespace lq
