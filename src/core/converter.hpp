// The shapes of converter entries. A converter is a plain function from its input (a path
// or an opened file), the options and a page sink to its converter-level warnings or a
// ConvertError. The dispatch table (driver/dispatch_table.cpp) fixes which entry a format tag reaches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/format_tag.hpp"
#include "core/input_file.hpp"
#include "core/options.hpp"
#include "core/page_sink.hpp"

namespace lq {

// Success of a converter: the converter-level warnings that go into the report.
using Warnings = std::vector<std::string>;
using ConvertResult = Result<Warnings>;

// The message of an entry whose subsystem is not part of this build yet, naming the format
// by its tag or, for an entry handed the id, by that id.
ConvertError no_converter(FormatTag tag);
ConvertError no_converter(std::string_view format_id);

}  // namespace lq
