// Content sniffers of the mail, e-books, calendars and web archives, asked by format detection
// in its fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and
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

bool sniff_emlx(std::span<const std::uint8_t> head);
bool sniff_feed(std::span<const std::uint8_t> head);
bool sniff_mbox(std::span<const std::uint8_t> head);
bool sniff_msg(const DetectInput& input);
bool sniff_vcard(std::span<const std::uint8_t> head);
bool sniff_warc(std::span<const std::uint8_t> head);
bool sniff_warc_gz(const DetectInput& input);

// Whether one line (without its line feed) is an mbox From_ separator: "From ", a sender,
// then a weekday, month, day of 1 to 31, HH:MM:SS time and, at any later field, a four-digit
// year. Shared by the mbox sniffer and the mbox splitter.
bool is_mbox_from_line(std::string_view line);

ConvertResult convert_feed(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_epub(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mobi(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_eml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_emlx(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mbox(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_mhtml(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_msg(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_ical(const Path& input_path, const ConvertOptions& options, PageSink& sink,
                           std::string_view format_id, std::string_view version);
ConvertResult convert_vcard(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_warc(const Path& input_path, const ConvertOptions& options, PageSink& sink);
ConvertResult convert_wacz(const Path& input_path, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
