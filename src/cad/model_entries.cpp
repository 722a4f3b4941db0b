#include "cad/model_entries.hpp"

namespace lq {

ConvertResult convert_vrml(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/) { return no_converter("vrml"); }

ConvertResult convert_ifc(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/, bool variant) { return no_converter(variant ? "ifcxml" : "ifc"); }

ConvertResult convert_ifczip(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("ifczip"); }

ConvertResult convert_amf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("amf"); }

ConvertResult convert_off(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/) { return no_converter("off"); }

ConvertResult convert_sat(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("sat"); }

}  // namespace lq
