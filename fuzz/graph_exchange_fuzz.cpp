// Runs the graph exchange readers (GEXF, XGMML, GraphML and the bracketed graph text) over
// arbitrary bytes: as the document they are, and for the XML vocabularies also wrapped in
// each root and graph element, so that node, edge and label handling sees the bytes behind
// a valid head. Every page goes through the page writer. A read that succeeds emits exactly
// one page and returns its notices sorted and distinct; a read that fails emits none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diagram/graph_exchange/graph_exchange.hpp"
#include "fuzz_support.hpp"

namespace {

using Reader = lq::ConvertResult (*)(std::string_view, lq::PageSink&);

void run(Reader reader, std::string_view text) {
  lq::fuzz::WritingSink sink;
  const lq::ConvertResult result = reader(text, sink);
  if (result.ok()) {
    lq::fuzz::check(sink.pages == 1);
    lq::fuzz::check(std::is_sorted(result->begin(), result->end()));
    lq::fuzz::check(std::adjacent_find(result->begin(), result->end()) == result->end());
  } else {
    lq::fuzz::check(sink.pages == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  run(lq::convert_gexf_text, text);
  run(lq::convert_xgmml_text, text);
  run(lq::convert_graphml_text, text);
  run(lq::convert_graphgml_text, text);
  const std::string body(text);
  run(lq::convert_gexf_text, "<gexf><graph defaultedgetype=\"directed\"><nodes>" + body + "</nodes></graph></gexf>");
  run(lq::convert_xgmml_text, "<graph directed=\"1\">" + body + "</graph>");
  run(lq::convert_graphml_text, "<graphml><graph edgedefault=\"directed\">" + body + "</graph></graphml>");
  run(lq::convert_graphgml_text, "graph [ directed 1 " + body + " ]");
  const auto sorted = lq::sort_dedup_strings({body, std::string(text.substr(0, size / 2)), body});
  lq::fuzz::check(std::is_sorted(sorted.begin(), sorted.end()) && sorted.size() <= 2);
  return 0;
}
