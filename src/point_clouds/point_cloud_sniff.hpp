// Content sniffers of the point clouds, asked by format detection in its fixed order. Each is
// a pure yes-or-no question: it changes nothing, keeps nothing and never fails; an input that
// is empty, too short, not text or malformed answers no.
#pragma once

#include <cstdint>
#include <span>

namespace lq {

bool sniff_pcd(std::span<const std::uint8_t> head);
bool sniff_pts(std::span<const std::uint8_t> head);
bool sniff_ptx(std::span<const std::uint8_t> head);
bool sniff_xyz(std::span<const std::uint8_t> head);

}  // namespace lq
