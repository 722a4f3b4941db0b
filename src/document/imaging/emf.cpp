// The "emf" format: its converter entry.
#include "document/imaging/imaging.hpp"

namespace lq {

ConvertResult convert_emf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagEmf);
}

}  // namespace lq
