// The QR code page: a text encoded as a real QR symbol (byte mode, error correction level M,
// the smallest version that holds it, the mask the standard's penalty rules choose) and
// drawn as one square page of dark-module runs inside a 4-module quiet zone.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/error.hpp"
#include "core/page.hpp"

namespace lq {

// Side of one module in page units; the quiet zone is kQrQuietModules modules wide.
inline constexpr double kQrModuleSize = 12;
inline constexpr int kQrQuietModules = 4;
// The most bytes one symbol holds in byte mode at level M (version 40); a text that is not
// ASCII holds one byte less (its UTF-8 declaration takes the room).
inline constexpr std::size_t kQrMaxBytes = 2331;

// The page of one text, numbered 1: LimitExceeded when the text is longer than the largest
// symbol holds. The text is encoded as given (the converter trims it first).
Result<Page> render_qr_page(std::string_view text);

}  // namespace lq
