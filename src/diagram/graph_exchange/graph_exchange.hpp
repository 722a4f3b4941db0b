// The graph exchange readers on text already in memory: GEXF, XGMML and GraphML (XML
// vocabularies read as one stream of parser events) and the bracketed Graph Modelling
// Language text. Each builds one graph, has the shared graph renderer draw it into one page,
// stamps the page and emits it into the sink; the path entries (convert_gexf, ...) read the
// file under its byte cap and call these. Every failure is a ConvertError and then no page
// has been emitted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_gexf_text(std::string_view bytes, PageSink& sink);
ConvertResult convert_xgmml_text(std::string_view bytes, PageSink& sink);
ConvertResult convert_graphml_text(std::string_view bytes, PageSink& sink);
ConvertResult convert_graphgml_text(std::string_view bytes, PageSink& sink);

// The notice lists of summary readers in their reported order: ascending byte order (a
// stable sort), each distinct text once.
std::vector<std::string> sort_dedup_strings(std::vector<std::string> list);

}  // namespace lq
