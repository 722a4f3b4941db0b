// Content sniffers of the OpenDocument and legacy Office files, asked by format detection in
// its fixed order. Each is a pure yes-or-no question: it changes nothing, keeps nothing and
// never fails; an input that is empty, too short, not text or malformed answers no. The
// sniffers given a path open and read the file themselves; a file that cannot be opened or
// read as their format answers no.
#pragma once

#include <cstdint>
#include <span>

#include "core/options.hpp"

namespace lq {

bool sniff_doc(const Path& input_path);
bool sniff_ods(const Path& input_path);
bool sniff_ppt(const Path& input_path);
bool sniff_vsd(const Path& input_path);

}  // namespace lq
