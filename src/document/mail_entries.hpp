// Converter entries of this family, called by the dispatch table. An entry whose reader is
// not part of this build yet answers Unsupported, naming its format id, and emits nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/converter.hpp"

namespace lq {

ConvertResult convert_feed(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_epub(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mobi(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_eml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_emlx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mbox(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mhtml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_msg(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ical(const Path& input_path, const ConvertOptions& options, PageSink& sink, std::string_view format_id, std::string_view version);
ConvertResult convert_vcard(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_warc(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_wacz(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
