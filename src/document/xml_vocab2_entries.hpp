// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

// The definitions in xml_vocab2_entries.cpp leave all three parameters unnamed, so the path is not
// opened and the options have no effect. Each passes its format id as a literal to no_converter
// and returns that result.
ConvertResult convert_xfdf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mathml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_reqif(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xbrl(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_b2mml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_gbxml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_onix(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// Its counterpart sniff_xpdl wants a Package root and the wfmc.org domain in the head.
ConvertResult convert_xpdl(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mets(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mods(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_wsdl(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_opml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_junit(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_sbml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_cellml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_sedml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// xml_vocab2_sniff.cpp has a sniffer for every other id declared here but none for omex: such a
// file is a ZIP archive, so its bytes do not begin with an XML root.
ConvertResult convert_omex(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xdmf(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_biopax(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xslt(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The id reported is "xsl-fo" with a hyphen, which a C++ name cannot hold; the other ids here
// equal the function name after convert_.
ConvertResult convert_xsl_fo(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xproc(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_wadl(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_saml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// Parameter types must stay equal in declaration and definition: a definition with changed types
// compiles as a separate overload, and callers of the declared one then fail to link.
ConvertResult convert_xacml(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
