// The descriptions of PNG and GIF decoding faults in our own words: what is wrong with the
// file, after the caller's prefix that names the format ("PNG error: ", "GIF frame error: ").
#pragma once

#include <string>

namespace lq {

// The fault behind an error code of the PNG codec (decoding or encoding).
std::string png_fault_text(int code);

// The fault behind an error code of the GIF decoder.
std::string gif_fault_text(int code);

}  // namespace lq
