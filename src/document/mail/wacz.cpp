// The "wacz" format: its converter entry.
#include "document/mail/mail.hpp"

namespace lq {

ConvertResult convert_wacz(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagWacz);
}

}  // namespace lq
