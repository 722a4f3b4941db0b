/*
 * Sends a page through a FormatNotice wrapped around the caller's sink and returns the status that
 * its emit_page gives back.
 */
#include <optional>
#include <string>

#include "core/page_sink.hpp"
#include "diagram/bpmn/cmmn.hpp"

namespace lq {

Status finish_cmmn_page(PageSink& inner, const std::vector<std::string>& warnings, Page page) {
  FormatNotice notice(inner, std::string("cmmn"), std::string("CMMN case plan"), LabelRule::WhenTitleEmpty,
                      std::nullopt, warnings);
  return notice.emit_page(std::move(page));
}

}  // namespace lq
