// The Adobe collections' CID tables: known CIDs of each, the ends of the tables, and the
// collections a CIDSystemInfo names.
#include "pdf/pdf_fonts/adobe_cid_unicode.hpp"

#include <gtest/gtest.h>

namespace lq::pdf {
namespace {

TEST(AdobeCidUnicode, KnownCidsOfEachCollection) {
  const auto cns = adobe_cid_collection("Adobe", "CNS1");
  const auto gb = adobe_cid_collection("Adobe", "GB1");
  const auto japan = adobe_cid_collection("Adobe", "Japan1");
  const auto korea = adobe_cid_collection("Adobe", "Korea1");
  ASSERT_TRUE(cns && gb && japan && korea);
  EXPECT_EQ(adobe_cid_unicode(*cns, 0x2F4A), U'\u7000');
  EXPECT_EQ(adobe_cid_unicode(*cns, 0x3CB2), U'\U000203A7');  // a surrogate pair in the CMap
  EXPECT_EQ(adobe_cid_unicode(*gb, 0x0D21), U'\u8BBE');
  EXPECT_EQ(adobe_cid_unicode(*japan, 1), U' ');
  EXPECT_EQ(adobe_cid_unicode(*japan, 0x0CE3), U'\u732B');
  EXPECT_EQ(adobe_cid_unicode(*korea, 0x0D22), U'\uD674');
  // CID 0 is .notdef in every collection; CIDs past a table have no character.
  EXPECT_EQ(adobe_cid_unicode(*cns, 0), 0u);
  EXPECT_EQ(adobe_cid_unicode(*gb, 0xFFFF), 0u);
  EXPECT_EQ(adobe_cid_unicode(9, 1), 0u);
}

TEST(AdobeCidUnicode, OnlyTheAdobeCollectionsAreKnown) {
  EXPECT_FALSE(adobe_cid_collection("Adobe", "Identity"));
  EXPECT_FALSE(adobe_cid_collection("Lantern", "GB1"));
  EXPECT_FALSE(adobe_cid_collection("Adobe", "gb1"));
}

}  // namespace
}  // namespace lq::pdf
