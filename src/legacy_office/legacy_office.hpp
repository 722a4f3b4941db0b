// The legacy binary Office formats (Word 97 documents, PowerPoint 97 presentations, Visio
// drawings), each a compound file: their content sniffers, asked by format detection in its
// fixed order, and their converter entries, called by the dispatch table.
//
// A sniffer is a pure yes-or-no question: it changes nothing, keeps nothing and never fails;
// an input that is too short, too large or not a compound file of its kind answers no. It
// reads the input through the input's views.
#pragma once

#include <string_view>

#include "core/converter.hpp"
#include "core/options.hpp"
#include "sniff/detect_input.hpp"

namespace lq {

bool sniff_doc(const DetectInput& input);
bool sniff_ppt(const DetectInput& input);
bool sniff_vsd(const DetectInput& input);

ConvertResult convert_ppt(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_doc(const Path& input_path, const ConvertOptions& options, std::string_view label,
                          PageSink& sink);
ConvertResult convert_vsd(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
