// The sniffers of the detection module: small yes-or-no tests on the head of an input (its
// first bytes, at most 4096) asked by both detection paths (sniff_geojson, which the
// GeoJSON-sequence sniffer asks too, is the geospatial family's). Each is a pure function of
// its argument: it never fails, never reads a file and allocates at most a copy of the head.
// sniff_visio, sniff_chart and sniff_excalidraw take the head decoded as text; the others
// take the head bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace lq {

bool sniff_eml(std::span<const std::uint8_t> head);
bool sniff_ical(std::span<const std::uint8_t> head);
bool sniff_vcalendar(std::span<const std::uint8_t> head);
bool sniff_mhtml(std::span<const std::uint8_t> head);
bool sniff_jupyter(std::span<const std::uint8_t> head);
bool sniff_chart(std::string_view text);
bool sniff_excalidraw(std::string_view text);
bool sniff_visio(std::string_view text);
bool sniff_off(std::span<const std::uint8_t> head);
bool sniff_medit(std::span<const std::uint8_t> head);
bool sniff_medit_binary(std::span<const std::uint8_t> head);
bool sniff_abaqus(std::span<const std::uint8_t> head);
bool sniff_lsdyna(std::span<const std::uint8_t> head);
// sniff_lsdyna, or a head whose first card (past blank and '$' comment lines) is a keyword
// such as "*PART": an include deck need not open with *KEYWORD.
bool sniff_lsdyna_deck(std::span<const std::uint8_t> head);
bool sniff_nastran(std::span<const std::uint8_t> head);

}  // namespace lq
