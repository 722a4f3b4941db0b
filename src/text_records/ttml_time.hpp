// The timing model of TTML subtitles: media-time clock and offset expressions in
// milliseconds, begins resolved from the parent (every container is parallel), a paragraph
// cue's end from its end or dur, and the time-range text of a cue. An expression this model
// does not understand is no error: it answers nothing, and the caller counts it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace lq {

// Milliseconds of a clock time (HH:MM:SS with an optional fraction) or an offset time
// (a number and h, m, s or ms); nothing for any other text, overflow included.
std::optional<std::uint64_t> parse_ttml_time(std::string_view text);

// The rounded milliseconds of the 1 to 9 digits of a fraction of a second.
std::optional<std::uint64_t> parse_ttml_fraction(std::string_view digits);

// Unsupported "TTML timeBase values other than media are not supported" unless the value is
// absent or "media" in any ASCII case.
Status check_ttml_time_base(const std::optional<std::string>& value);

struct TtmlBegin {
  std::uint64_t begin = 0;
  bool timing_valid = true;
  bool unsupported = false;
};
// An element's absolute begin from its parent's and its own begin value.
TtmlBegin resolve_ttml_begin(std::uint64_t parent_begin, bool parent_valid, const std::optional<std::string>& value);

struct TtmlCueEnd {
  std::optional<std::uint64_t> end;
  bool unsupported = false;
};
// A paragraph cue's end: its end value measured from the parent's begin, else its dur
// measured from its own begin, else none.
TtmlCueEnd ttml_cue_end(std::uint64_t parent_begin, std::uint64_t cue_begin, const std::optional<std::string>& end,
                        const std::optional<std::string>& dur);

// "HH:MM:SS.mmm–HH:MM:SS.mmm", or "HH:MM:SS.mmm–?" without an end.
std::string format_ttml_range(std::uint64_t begin, std::optional<std::uint64_t> end);

}  // namespace lq
