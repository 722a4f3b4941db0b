// The tables of detection by name (detect_name_tables.cpp): suffixes, exact names and plain
// extensions with the format tag each decides. Detection reads them in its name stage; the
// module's catalog of formats lists them. Static data; the spans live for the whole program.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/format_tag.hpp"

namespace lq::detect {

struct NameRule {
  std::string_view text;
  FormatTag tag;
};

// Table A: suffixes and exact names that decide before the JUnit rule.
std::span<const NameRule> name_suffixes_before_junit();
std::span<const NameRule> exact_names();
// Table B: ".xml" suffixes that the JUnit rule overrides.
std::span<const NameRule> name_suffixes_after_junit();
// Table E: the tag of a plain extension (already lower-cased), read without the file.
std::optional<FormatTag> plain_extension_tag(std::string_view extension);
std::span<const NameRule> plain_extension_rules();

}  // namespace lq::detect
