// Content sniffers of the text records and localisation files, asked by format detection in
// its fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and
// never fails; an input that is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

namespace lq {

bool sniff_bib(std::span<const std::uint8_t> head);
bool sniff_dwg(std::span<const std::uint8_t> head);
bool sniff_energyplus_epw(std::span<const std::uint8_t> head);
bool sniff_energyplus_idf(std::span<const std::uint8_t> head);
bool sniff_fds(std::span<const std::uint8_t> head);
bool sniff_jt(std::span<const std::uint8_t> head);
bool sniff_op2(std::span<const std::uint8_t> head);
bool sniff_po(std::span<const std::uint8_t> head);
bool sniff_ris(std::span<const std::uint8_t> head);
bool sniff_ttml(std::span<const std::uint8_t> head);
bool sniff_xliff(std::span<const std::uint8_t> head);

}  // namespace lq
