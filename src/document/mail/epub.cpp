// The "epub" format: its converter entry.
#include "document/mail/mail.hpp"

namespace lq {

ConvertResult convert_epub(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagEpub);
}

}  // namespace lq
