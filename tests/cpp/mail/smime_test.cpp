// The S/MIME signed-data reader on its own: the content of definite and indefinite
// (streamed) encodings, and the structures and lengths it refuses.
#include <gtest/gtest.h>

#include <string>

#include "mail/internal.hpp"

namespace lq::mail {
namespace {

// Lays out one DER element as tag, length and content. Content under 128 bytes gets a one-byte
// length. Longer content gets 0x82 and two big-endian bytes, so 300 bytes give 82 01 2C, and
// content must stay below 65536 bytes to fit.
std::string smime_tlv(unsigned char tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  if (content.size() < 128) {
    out.push_back(static_cast<char>(content.size()));
  } else {
    out += "\x82";
    out.push_back(static_cast<char>(content.size() >> 8));
    out.push_back(static_cast<char>(content.size() & 0xFF));
  }
  return out + content;
}

const std::string kSmimeSignedOid = smime_tlv(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02");
const std::string kSmimeDataOid = smime_tlv(0x06, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01");

// Nests the smallest signed-data message around eContent: version 1, an empty digest set, the
// content info, then an empty signer set. The caller passes eContent already encoded, which lets a
// test put another tag there.
std::string smime_signed_data(const std::string& eContent) {
  const std::string encap = smime_tlv(0x30, kSmimeDataOid + smime_tlv(0xA0, eContent));
  return smime_tlv(
      0x30, kSmimeSignedOid + smime_tlv(0xA0, smime_tlv(0x30, smime_tlv(0x02, "\x01") + smime_tlv(0x31, "") + encap +
                                                                  smime_tlv(0x31, ""))));
}

TEST(SmimeSignedContent, ReadsDefiniteAndStreamedForms) {
  const std::string entity(300, 'x');
  EXPECT_EQ(smime_signed_content(smime_signed_data(smime_tlv(0x04, entity))), entity);
  // Constructed octets in pieces, all lengths indefinite.
  const std::string pieces = "\x24\x80" + smime_tlv(0x04, "ab") + smime_tlv(0x04, "cd") + std::string("\0\0", 2);
  // Zero bytes need an explicit count, since a plain literal would end at the first one. These
  // four close the A0 wrapper and then the 30 sequence.
  const std::string encap = "\x30\x80" + kSmimeDataOid + "\xA0\x80" + pieces + std::string("\0\0\0\0", 4);
  const std::string body =
      "\x30\x80" + smime_tlv(0x02, "\x01") + smime_tlv(0x31, "") + encap + smime_tlv(0x31, "") + std::string("\0\0", 2);
  EXPECT_EQ(smime_signed_content("\x30\x80" + kSmimeSignedOid + "\xA0\x80" + body + std::string("\0\0\0\0", 4)),
            "abcd");
}

TEST(SmimeSignedContent, RefusesOtherStructures) {
  const std::string good = smime_signed_data(smime_tlv(0x04, "abc"));
  EXPECT_FALSE(smime_signed_content(""));
  EXPECT_FALSE(smime_signed_content(good.substr(0, good.size() - 1)));             // cut short
  // The header claims 0xFFFFFFFF content bytes and none follow.
  EXPECT_FALSE(smime_signed_content(std::string("\x30\x84\xFF\xFF\xFF\xFF", 6)));  // length past the end
  EXPECT_FALSE(smime_signed_content(std::string("\x30\x80\x04\x80", 4)));          // primitive indefinite
  EXPECT_FALSE(smime_signed_content(smime_signed_data(smime_tlv(0x0C, "abc"))));   // no OCTET STRING
  std::string nested = "abc";
  // Only the first pass sees a size of 3, so the text is wrapped once as an octet string and then
  // sits inside 40 constructed layers.
  for (int i = 0; i < 40; ++i) nested = smime_tlv(0x24, nested.size() == 3 ? smime_tlv(0x04, nested) : nested);
  EXPECT_FALSE(smime_signed_content(smime_signed_data(nested)));  // nesting beyond the bound
  std::string enveloped = good;
  enveloped[good.find(kSmimeSignedOid) + kSmimeSignedOid.size() - 1] = '\x03';  // 1.2.840.113549.1.7.3: enveloped-data
  EXPECT_FALSE(smime_signed_content(enveloped));
}

}  // namespace
}  // namespace lq::mail
