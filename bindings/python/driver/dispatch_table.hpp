// The dispatch table and the call into one converter entry per format tag. It lives with the
// drivers: it reaches the entries of every family, which the core below them must not.
#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "core/converter.hpp"

namespace lq {

enum class CallShape {
  Path,            // input path, options, page sink
  PathLabel,       // input path, options, the fixed label "doc", page sink
  PathTag,         // input path, options, the tag itself, page sink
  PathFlag0,       // input path, options, page sink, variant flag 0
  PathFlag1,       // ... variant flag 1
  PathTexts,       // input path, options, page sink, the fixed texts of the tag
  File,            // open input file, options, directory sink
  FileBytes,       // open input file, max_input_bytes, directory sink
  FileBytesPages,  // open input file, max_input_bytes, max_pages, directory sink
  FileFlag0,       // open input file, options, directory sink, variant flag 0
  FileFlag1,       // ... variant flag 1
  ByExtension,     // one of two entries, chosen by the file-name extension
};

using PathEntry = ConvertResult (*)(const Path&, const ConvertOptions&, PageSink&);
using PathLabelEntry = ConvertResult (*)(const Path&, const ConvertOptions&, std::string_view, PageSink&);
using PathTagEntry = ConvertResult (*)(const Path&, const ConvertOptions&, FormatTag, PageSink&);
using PathFlagEntry = ConvertResult (*)(const Path&, const ConvertOptions&, PageSink&, bool);
using FileEntry = ConvertResult (*)(InputFile&, const ConvertOptions&, DirectoryPageSink&);
using FileBytesEntry = ConvertResult (*)(InputFile&, std::uint64_t, DirectoryPageSink&);
using FileBytesPagesEntry = ConvertResult (*)(InputFile&, std::uint64_t, std::uint64_t, DirectoryPageSink&);
using FileFlagEntry = ConvertResult (*)(InputFile&, const ConvertOptions&, DirectoryPageSink&, bool);

// Two entries chosen by extension: `when_match` for the named extension (ASCII case
// ignored), `otherwise` for any other name, including none.
struct ByExtension {
  const char* extension;
  PathEntry when_match;
  std::variant<PathEntry, FileEntry> otherwise;
};

using EntryFn = std::variant<PathEntry, PathLabelEntry, PathTagEntry, PathFlagEntry, FileEntry, FileBytesEntry,
                             FileBytesPagesEntry, FileFlagEntry, ByExtension>;

struct DispatchRow {
  FormatTag tag;
  std::string_view id;     // the tag's format id, as listed in core/format_ids.def
  std::string_view entry;  // the entry's name, for tests and messages
  CallShape shape;
  EntryFn fn;
};

std::span<const DispatchRow> dispatch_rows();

// Calls the one converter entry of the tag. Rows of the file shapes open the input file
// first (read-only); a failed open is an Io error.
ConvertResult dispatch_converter(FormatTag tag, const Path& input, const ConvertOptions& options,
                                 DirectoryPageSink& sink);

}  // namespace lq
