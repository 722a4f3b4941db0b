#include "document/markup_entries.hpp"

namespace lq {

ConvertResult convert_markdown(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("markdown"); }

ConvertResult convert_docbook(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("docbook"); }

ConvertResult convert_flat_opc(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("flat-opc"); }

ConvertResult convert_fb2(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("fb2"); }

ConvertResult convert_rtf(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("rtf"); }

ConvertResult convert_cbz(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("cbz"); }

ConvertResult convert_jupyter(InputFile& /*input*/, const ConvertOptions& /*options*/, DirectoryPageSink& /*sink*/) { return no_converter("jupyter"); }

ConvertResult convert_quarto(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("quarto"); }

ConvertResult convert_asciidoc(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("asciidoc"); }

ConvertResult convert_rst(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("rst"); }

ConvertResult convert_org(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("org"); }

ConvertResult convert_subtitle(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/, bool variant) { return no_converter(variant ? "vtt" : "srt"); }

}  // namespace lq
