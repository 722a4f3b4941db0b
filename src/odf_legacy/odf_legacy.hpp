// Content sniffers of the OpenDocument and legacy Office files, asked by format detection in
// its fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and
// never fails; an input that is empty, too short, not text or malformed answers no. The
// sniffers given a whole input (a file, or a file's bytes in memory) read it through the
// input's views; an input that cannot be read as their format answers no.
//
// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/converter.hpp"
#include "core/options.hpp"
#include "sniff/detect_input.hpp"

namespace lq {

bool sniff_doc(const DetectInput& input);
bool sniff_ods(const DetectInput& input);
bool sniff_ppt(const DetectInput& input);
bool sniff_vsd(const DetectInput& input);

ConvertResult convert_ppt(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_doc(const Path& input_path, const ConvertOptions& options, std::string_view label,
                          PageSink& sink);
ConvertResult convert_odt(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ods(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_odp_odg(const Path& input_path, const ConvertOptions& options, PageSink& sink, bool variant);
ConvertResult convert_vsd(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
