#include "cad/cad_entries.hpp"

namespace lq {

ConvertResult convert_cad(const Path& input_path, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter_for_path(input_path); }

}  // namespace lq
