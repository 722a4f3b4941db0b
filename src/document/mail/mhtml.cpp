// The "mhtml" format: its converter entry.
#include "document/mail/mail.hpp"

namespace lq {

ConvertResult convert_mhtml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagMhtml);
}

}  // namespace lq
