// The shared text and number helpers in one include: number texts, image MIME types, the
// character width estimate and the name orderings.
#pragma once

#include "char_advance.hpp"
#include "image_mime.hpp"
#include "text_numbers.hpp"
#include "text_order.hpp"
