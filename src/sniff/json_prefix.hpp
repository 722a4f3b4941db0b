// Whether a text is the beginning of a JSON document: what a 4096-byte head of a JSON
// file looks like. The document may be cut anywhere (inside a string, a number or a
// literal); everything before the cut must be well-formed JSON. Pure function, no
// allocation beyond a fixed nesting stack; it never fails.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace lq {

// True when `text`, after leading byte-order marks and JSON white space, opens an object or
// an array and holds no syntax error up to its end (after that value only white space or
// further objects and arrays may follow, as in a file of JSON lines). Nesting deeper than the checker follows is taken
// on trust from that depth on, as an ill-formed head that deep is no other text format.
bool is_json_text_prefix(std::string_view text);

// The names of the root object's members, in text order, as written between their quotation
// marks (escapes are kept, not decoded), read by a bounded scan of `text` that skips strings
// and nested values without building them: at most `max_keys` names. A text that is cut,
// or holds a syntax error, gives the names met before that point; a root that is no object
// gives none. Minified and key-sorted documents count as any other.
std::vector<std::string_view> json_top_level_keys(std::string_view text, std::size_t max_keys = 256);

// Whether one of those names is `key`.
bool json_has_top_level_key(std::string_view text, std::string_view key);

}  // namespace lq
