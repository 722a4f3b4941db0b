// The "sqlite" format: its converter entry.
#include "document/json_data/json_data.hpp"

namespace lq {

ConvertResult convert_sqlite(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagSqlite);
}

}  // namespace lq
