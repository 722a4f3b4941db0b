// CMMN 1.1 case diagrams from a document already in memory (the path entry, convert_cmmn,
// reads the file under its byte cap and calls this), and the finisher every CMMN page
// passes through on its way to the page sink.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_cmmn_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink);

// Stamps the page with source_format "cmmn", titles it "CMMN case plan" when its title is
// empty, adds each of `warnings` unless already present and hands it to `inner`; returns
// what the inner sink returns.
Status finish_cmmn_page(PageSink& inner, const std::vector<std::string>& warnings, Page page);

}  // namespace lq
