#include "table/table_entries.hpp"

namespace lq {

ConvertResult convert_csv(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("csv"); }

}  // namespace lq
