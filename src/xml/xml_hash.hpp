// Keyed string hash for every hash table whose keys come from an input document
// (attribute names, namespace prefixes). The key is drawn at random once per process, so a
// document cannot be crafted to make the tables degrade into long collision chains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lq::xml {

// SipHash-1-3 of `bytes` under the process key.
std::uint64_t keyed_hash(std::string_view bytes);

// Transparent hasher: tables keyed by std::string can be searched with std::string_view.
struct KeyedStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return static_cast<std::size_t>(keyed_hash(s)); }
  std::size_t operator()(const std::string& s) const { return operator()(std::string_view(s)); }
  std::size_t operator()(const char* s) const { return operator()(std::string_view(s)); }
};

}  // namespace lq::xml
