// The "terraform-plan" format: its content sniffer and its converter entry.
#include "document/json_data/json_data.hpp"

#include "sniff_head.hpp"
#include "sniff_text.hpp"

namespace lq {

bool sniff_terraform_plan(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  return h.rest_starts_with('{') && h.has("\"format_version\"") &&
         (h.has("\"resource_changes\"") || h.has("\"planned_values\""));
}

ConvertResult convert_terraform_plan(const Path& /*input_path*/, const ConvertOptions& /*options*/,
                                     PageSink& /*sink*/) {
  return no_converter(kTagTerraformPlan);
}

}  // namespace lq
