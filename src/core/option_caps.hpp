// Fixed count caps of the data previews tied to an option: a reader keeps its cap (values,
// lines, events, rows, text bytes) while max_xml_events is at its default or below, and grows
// it in proportion when the option is raised. A refusal at such a cap names the option.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/options.hpp"

namespace lq {

// The cap itself while max_xml_events is at its default (5000000) or below, else the cap
// times the option over the default, saturating.
inline std::uint64_t preview_cap(std::uint64_t cap, const ConvertOptions& options) {
  const std::uint64_t base = ConvertOptions{}.max_xml_events;
  if (options.max_xml_events <= base) return cap;
  const unsigned __int128 grown = static_cast<unsigned __int128>(cap) * options.max_xml_events / base;
  return grown > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(grown);
}

// The words a refusal at such a cap ends with.
inline constexpr std::string_view kRaiseXmlEvents = "; raise max_xml_events to read more";

}  // namespace lq
