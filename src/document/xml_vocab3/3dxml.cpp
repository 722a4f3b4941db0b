// The "3dxml" format: its converter entry.
#include "document/xml_vocab3/xml_vocab3.hpp"

namespace lq {

ConvertResult convert_3dxml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTag3dxml);
}

}  // namespace lq
