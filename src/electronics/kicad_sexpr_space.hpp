// White space and comments of KiCad S-expression text, shared by the S-expression reader
// and the content sniffers of the KiCad formats.
#pragma once

#include <cstddef>
#include <string_view>

namespace lq {

// The first position at or after `position` that is neither white space (tab, line feed,
// form feed, carriage return, space) nor inside a ';' comment running to the line's end, or
// the text's length. At position 0 a UTF-8 byte-order mark is skipped as well.
std::size_t skip_sexpr_space(std::string_view text, std::size_t position);

}  // namespace lq
