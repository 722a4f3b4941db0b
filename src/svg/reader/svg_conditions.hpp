// The conditions under which a child of `switch` is the one drawn: its requiredExtensions
// and systemLanguage attributes. A `switch` draws the first of its direct children whose
// conditions all hold, and none of the others. requiredFeatures is no condition, as SVG 2
// and the browsers have it: its feature strings say nothing about what a viewer draws (a
// diagram editor's export asks for "Extensibility" on the empty group that keeps the
// note "Text is not SVG - cannot display" out of sight where its labels are drawn).
#pragma once

#include "xml/xml_reader.hpp"

namespace lq {

// The language pages are drawn for: a systemLanguage list naming it ("en", "en-GB") holds.
inline constexpr std::string_view kSvgUserLanguage = "en";

// Whether every condition the element states holds (one that states none holds):
// - requiredExtensions: a list of URIs; no extension is supported, so any URI fails it (an
//   empty list holds);
// - systemLanguage: a comma-separated list of language tags; it holds when one of them is
//   kSvgUserLanguage or begins with it and a hyphen, in any case (an empty list fails).
bool svg_conditions_hold(const xml::XmlTag& tag);

}  // namespace lq
