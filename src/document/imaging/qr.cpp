// The "qr" format: its converter entry.
#include "document/imaging/imaging.hpp"

namespace lq {

ConvertResult convert_qr(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagQr);
}

}  // namespace lq
