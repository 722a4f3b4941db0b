// The "otlp-json" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include <array>
#include <string>
#include <string_view>

#include "document/json_data/internal.hpp"
#include "json_reader.hpp"
#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {
namespace {

using json_data::is_array;
using json_data::parse_rest;

// A missing key reaches this test as a null pointer, which is_array turns down before the elements
// are read.
bool is_non_empty_array(const JsonValue* v) { return is_array(v) && !v->elements.empty(); }

}  // namespace

// A head that parses whole is judged by its members, any other by the quoted key names alone. So a
// complete {"resourceSpans":[]} answers no, since its array has no entry.
bool sniff_otlp_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{')) return false;
  static constexpr std::array<std::string_view, 4> kSignals = {"resourceSpans", "resourceMetrics", "resourceLogs",
                                                               "resourceProfiles"};
  if (const auto v = parse_rest(h)) {
    for (const std::string_view name : kSignals) {
      if (is_non_empty_array(v->member(name))) return true;
    }
    return false;
  }
  for (const std::string_view name : kSignals) {
    // A string_view cannot be joined to a literal with +, hence the std::string copy. The quotes
    // keep a longer name that merely contains this one from matching.
    if (h.has("\"" + std::string(name) + "\"")) return true;
  }
  return false;
}

ConvertResult convert_otlp_json(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) {
  return no_converter(kTagOtlpJson);
}

}  // namespace lq
