// The Unicode characters of the CIDs of the Adobe character collections (CNS1, GB1, Japan1,
// Korea1), for CID fonts that come without a ToUnicode map: the collection's own table
// says which character each CID is. The tables are generated data
// (adobe_cid_unicode_data.cpp), each read into memory once, on its first use.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lq::pdf {

struct AdobeCidUnicodeData {
  std::string_view ordering;
  std::uint32_t cid_count = 0;
  std::string_view runs_base64;  // see scripts/make-adobe-cid-unicode.py
};
extern const AdobeCidUnicodeData kAdobeCidUnicodeData[4];

// The collection of a CIDSystemInfo's registry and ordering: an index into
// kAdobeCidUnicodeData, or none for another registry or ordering (Identity among them).
std::optional<std::uint8_t> adobe_cid_collection(std::string_view registry, std::string_view ordering);
// The character of a CID of a collection; 0 when the collection gives it none.
char32_t adobe_cid_unicode(std::uint8_t collection, std::uint32_t cid);

}  // namespace lq::pdf
