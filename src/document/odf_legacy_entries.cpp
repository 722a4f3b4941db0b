#include "document/odf_legacy_entries.hpp"

namespace lq {

ConvertResult convert_ppt(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("ppt"); }

ConvertResult convert_doc(const Path& /*input_path*/, const ConvertOptions& /*options*/, std::string_view /*label*/, PageSink& /*sink*/) { return no_converter("doc"); }

ConvertResult convert_odt(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("odt"); }

ConvertResult convert_ods(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("ods"); }

ConvertResult convert_odp_odg(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/, bool variant) { return no_converter(variant ? "odg" : "odp"); }

ConvertResult convert_vsd(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("vsd"); }

}  // namespace lq
