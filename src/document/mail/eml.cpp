// The "eml" format: its converter entry.
#include "document/mail/mail.hpp"

namespace lq {

ConvertResult convert_eml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagEml);
}

}  // namespace lq
