// The "mobi" format: its converter entry.
#include "document/mail/mail.hpp"

namespace lq {

ConvertResult convert_mobi(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagMobi);
}

}  // namespace lq
