// In-place reading of white-space separated number lists, for readers that split many
// lines: the pieces split_number_list gives, without a vector per line.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace lq {

// The same pieces as split_number_list into `pieces`, which is cleared first, so that a
// reader splitting many lines can keep one buffer.
void split_number_list_into(std::string_view text, std::vector<std::string_view>& pieces);
// The next such piece of `text` from byte `at` on, advancing `at` past it; an empty view
// when no piece is left.
std::string_view next_number_list_piece(std::string_view text, std::size_t& at);

}  // namespace lq
