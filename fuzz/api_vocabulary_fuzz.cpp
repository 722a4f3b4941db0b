// Routes arbitrary UTF-8 text to the vocabulary readers that share the JSON reader and the
// YAML loader (the first byte picks the reader, the rest is its input): each must end in
// pages or an error without faults, whichever of its JSON and YAML paths the text takes.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "api_config/api_config.hpp"
#include "base/text_utf8.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!lq::is_valid_utf8(text)) return 0;
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  using Entry = lq::ConvertResult (*)(std::string_view, const lq::ConvertOptions&, lq::PageSink&);
  static constexpr Entry kReaders[] = {
      lq::convert_openapi_text,    lq::convert_asyncapi_text,       lq::convert_jsonschema_text,
      lq::convert_kubernetes_text, lq::convert_github_actions_text, lq::convert_cloudevents_text,
      lq::convert_json_api_text,   lq::convert_jsonmergepatch_text, lq::convert_har_text,
      lq::convert_postman_text};
  (void)kReaders[data[0] % std::size(kReaders)](text, options, sink);
  return 0;
}
