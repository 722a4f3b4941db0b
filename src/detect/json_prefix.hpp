// Whether a text is the beginning of a JSON document: what a 4096-byte head of a JSON
// file looks like. The document may be cut anywhere (inside a string, a number or a
// literal); everything before the cut must be well-formed JSON. Pure function, no
// allocation beyond a fixed nesting stack; it never fails.
#pragma once

#include <string_view>

namespace lq {

// True when `text`, after leading byte-order marks and JSON white space, opens an object or
// an array and holds no syntax error up to its end (after that value only white space or
// further objects and arrays may follow, as in a file of JSON lines). Nesting deeper than the checker follows is taken
// on trust from that depth on, as an ill-formed head that deep is no other text format.
bool is_json_text_prefix(std::string_view text);

}  // namespace lq
