// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

// The definitions leave path, options and sink unread, so the answer depends on the format id
// alone: a path that does not exist gets the same result as a valid file. Callers must look at the
// returned ConvertResult, since the sink shows no sign that the call took place.
ConvertResult convert_xmp(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xdp(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_spreadsheetml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_dmn(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xmi(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The format id is spelled with a hyphen, "dublin-core", unlike the underscore in the function
// name; code that matches ids has to use the hyphen.
ConvertResult convert_dublin_core(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ubl(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ead(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_cml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_bcfzip(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_aasx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_qif(const Path& input_path, const ConvertOptions& options, PageSink& sink);
// The one entry with an extra parameter, because it answers for two formats: variant true reports
// "xjdf" and false reports "jdf". It therefore does not fit a function pointer of the type the
// others share, and a table of such pointers needs a small wrapper that fixes the flag.
ConvertResult convert_jdf(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant);
ConvertResult convert_tmx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_tbx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_tei(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_alto(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_cda(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_pvd(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_xsd(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_opensearch(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
