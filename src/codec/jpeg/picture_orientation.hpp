// The eight orientations of Exif and TIFF pictures as page transforms: a picture is drawn as
// stored and its node's transform turns or mirrors it, so the pixels (or a JPEG's compressed
// picture) stay as they are.
#pragma once

#include <cstdint>

#include "core/page.hpp"

namespace lq {

// Orientations 5 to 8 turn the picture a quarter: its shown width is its stored height.
constexpr bool orientation_turns_quarter(std::uint32_t orientation) { return orientation >= 5 && orientation <= 8; }

// The transform that draws a picture of w x h units (its stored rows from the top) as the
// orientation shows it, each unit sx x sy points, in the box from the origin to its shown
// size: 1 as stored, 2 mirrored left to right, 3 turned half, 4 mirrored top to bottom, 5
// mirrored about the diagonal, 6 turned a quarter clockwise, 7 mirrored about the other
// diagonal, 8 turned a quarter anticlockwise. Any other value draws as 1.
Transform orientation_transform(std::uint32_t orientation, double sx, double sy, double w, double h);

// Turns an image node whose x, y, width and height give the box the picture is shown in
// (under its transform): the node draws the stored picture, sides swapped for a quarter
// turn, and its transform turns it into that box.
void orient_image_node(ImageNode& node, std::uint32_t orientation);

}  // namespace lq
