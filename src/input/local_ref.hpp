// References from a document to files beside it (image sources, buffers, topic links).
// A reference is followed only when it names an existing object inside the directory that
// holds the document: nothing remote, nothing absolute, no "..", no link that leads out.
// Every refusal is "nothing"; the caller decides between a notice and skipping the item.
// No shared state; safe on any thread. The answers reflect the file system at the call.
#pragma once

#include <optional>
#include <string_view>

#include "core/input_file.hpp"
#include "core/options.hpp"

namespace lq {

// The canonical absolute path of the referenced object, or nothing. The reference is
// refused when it is blank; begins with '/' or '\'; contains ':' anywhere; after cutting
// at the first '?' or '#', reading '\' as '/' and decoding %XX escapes, has a bad escape,
// is not UTF-8, holds a control character (U+0000-U+001F, U+007F-U+009F), a ':' or a
// leading '/', or has a ".." component; or when the canonical base or target does not
// exist, or the target does not lie inside the canonical base, component by component.
// The result may be the base directory itself or a sub-directory.
std::optional<Path> resolve_local_reference(const Path& base_dir, std::string_view reference);

// Resolves as above and opens the result as a regular file, read-only. The file is opened
// by walking the canonical path from the canonical base one component at a time without
// following links, so a component swapped for a link after the check is refused instead
// of followed out of the folder; it is opened non-blocking and checked with fstat, so a
// FIFO or device is refused without blocking. The descriptor is returned in blocking mode.
std::optional<InputFile> open_local_reference(const Path& base_dir, std::string_view reference);

// Opens a canonical path that resolve_local_reference returned for the same canonical base
// directory, with the same walk and checks as open_local_reference.
std::optional<InputFile> open_resolved_local_file(const Path& canonical_base, const Path& canonical_path);

}  // namespace lq
