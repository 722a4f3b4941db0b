// The translation catalog of an XLIFF 1.2 or 2.0 document, as the streaming reader builds
// it: files, their units with group path, flags, segments, notes and contexts, and the
// counts of what was simplified on the way (which the converter turns into warnings).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/options.hpp"

namespace lq {

struct XliffSegment {
  std::optional<std::string> source;
  std::optional<std::string> target;
  std::optional<std::string> source_language;
  std::optional<std::string> target_language;
  std::optional<std::string> state;         // a 2.0 segment's or ignorable's state
  std::optional<std::string> target_state;  // a 1.2 target's state
  bool ignorable = false;
};

struct XliffUnit {
  std::string group_path;
  std::vector<XliffSegment> segments;
  std::vector<std::string> notes;
  std::vector<std::string> contexts;
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> translate;
  std::optional<std::string> approved;
};

struct XliffFile {
  std::vector<XliffUnit> units;
  std::optional<std::string> original;
  std::optional<std::string> source_language;
  std::optional<std::string> target_language;
};

// Saturating counts.
struct XliffCounters {
  std::uint64_t units_without_segments = 0;
  std::uint64_t empty_targets = 0;
  std::uint64_t inline_codes = 0;
  std::uint64_t skipped_structures = 0;
  std::uint64_t truncated_group_paths = 0;
};

struct XliffCatalog {
  std::vector<XliffFile> files;
  std::optional<std::string> src_lang;
  std::optional<std::string> trg_lang;
  XliffCounters counters;
};

// Reads a whole document (UTF-8 text) in one pass over the XML events, under the event
// budget of the options and the reader's own limits. Nothing is fetched or resolved: a
// document type declaration is refused and only the five predefined entities and character
// references are known.
Result<XliffCatalog> read_xliff_catalog(std::string_view text, const ConvertOptions& options);

}  // namespace lq
