#include "ooxml/xlsx/spreadsheet_entries.hpp"

namespace lq {

ConvertResult convert_xls(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xls"); }

}  // namespace lq
