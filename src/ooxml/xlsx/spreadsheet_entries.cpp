#include "ooxml/xlsx/spreadsheet_entries.hpp"

namespace lq {

ConvertResult convert_xlsb(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("xlsb"); }

}  // namespace lq
