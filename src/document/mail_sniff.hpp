// Content sniffers of the mail, e-books, calendars and web archives, asked by format detection
// in its fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and
// never fails; an input that is empty, too short, not text or malformed answers no. The
// sniffers given a path open and read the file themselves; a file that cannot be opened or
// read as their format answers no.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/options.hpp"

namespace lq {

bool sniff_emlx(std::span<const std::uint8_t> head);
bool sniff_feed(std::span<const std::uint8_t> head);
bool sniff_mbox(std::span<const std::uint8_t> head);
bool sniff_msg(const Path& input_path);
bool sniff_vcard(std::span<const std::uint8_t> head);
bool sniff_warc(std::span<const std::uint8_t> head);
bool sniff_warc_gz(const Path& input_path);

// Whether one line (without its line feed) is an mbox From_ separator: "From ", a sender,
// then a weekday, month, day of 1 to 31, HH:MM:SS time and, at any later field, a four-digit
// year. Shared by the mbox sniffer and the mbox splitter.
bool is_mbox_from_line(std::string_view line);

}  // namespace lq
