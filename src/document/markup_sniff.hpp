// Content sniffers of the markup documents, asked by format detection in its fixed order. Each
// is a pure yes-or-no question: it changes nothing, keeps nothing and never fails; an input
// that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

namespace lq {

// What the subtitle sniffer recognises.
enum class SubtitleSniff { Neither, SubRip, WebVtt };

bool sniff_docbook(std::span<const std::uint8_t> head);
bool sniff_fb2(std::span<const std::uint8_t> head);
bool sniff_flat_opc(std::span<const std::uint8_t> head);
bool sniff_org(std::span<const std::uint8_t> head);
bool sniff_rst(std::span<const std::uint8_t> head);
SubtitleSniff sniff_srt(std::span<const std::uint8_t> head);

}  // namespace lq
