// Content sniffers of the mail, e-books, calendars and web archives, asked by format detection
// in its fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and
// never fails; an input that is empty, too short, not text or malformed answers no. The
// sniffers given a path open and read the file themselves; a file that cannot be opened or
// read as their format answers no.
#pragma once

#include <cstdint>
#include <span>

#include "core/options.hpp"

namespace lq {

bool sniff_emlx(std::span<const std::uint8_t> head);
bool sniff_feed(std::span<const std::uint8_t> head);
bool sniff_mbox(std::span<const std::uint8_t> head);
bool sniff_msg(const Path& input_path);
bool sniff_vcard(std::span<const std::uint8_t> head);
bool sniff_warc(std::span<const std::uint8_t> head);
bool sniff_warc_gz(const Path& input_path);

}  // namespace lq
