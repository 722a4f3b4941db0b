// Routes arbitrary bytes to the JSON data readers (the first byte picks the reader, the rest
// is its input): the generic viewer, both JSON Text Sequence forms, SPDX and LCOV from
// memory, and every vocabulary reader from a private temporary file. Each must end in pages
// or an error without faults.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "json_data/json_data.hpp"

namespace {

using PathEntry = lq::ConvertResult (*)(const lq::Path&, const lq::ConvertOptions&, lq::PageSink&);

constexpr PathEntry kPathReaders[] = {lq::convert_jsonpatch,  lq::convert_avro,           lq::convert_jsonld,
                                      lq::convert_openlabel,  lq::convert_fhir_json,      lq::convert_iiif,
                                      lq::convert_jsonfeed,   lq::convert_otlp_json,      lq::convert_ocel_json,
                                      lq::convert_cyclonedx,  lq::convert_terraform_plan, lq::convert_stix_json,
                                      lq::convert_taxii_json, lq::convert_sarif,          lq::convert_compose,
                                      lq::convert_cityjson,   lq::convert_csl_json};
constexpr std::size_t kTextReaders = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pick = data[0] % (kTextReaders + std::size(kPathReaders));
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  lq::ConvertOptions options;
  options.max_pages = 4;
  lq::fuzz::WritingSink sink;
  switch (pick) {
    case 0: (void)lq::convert_json_text(text, options, sink); break;
    case 1: (void)lq::convert_jsonseq_text(text, false, options, sink); break;
    case 2: (void)lq::convert_jsonseq_text(text, true, options, sink); break;
    case 3: (void)lq::convert_spdx_text(text, options, sink); break;
    case 4: (void)lq::convert_lcov_text(text, options, sink); break;
    default:
      lq::fuzz::with_temp_file(data + 1, size - 1, "in", [&](const std::string& path) {
        (void)kPathReaders[pick - kTextReaders](path, options, sink);
      });
  }
  return 0;
}
