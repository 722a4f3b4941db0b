// Base64: the encoder's padding, and the strict decoder's acceptance and its first-fault
// descriptions (callers show these texts in their errors and warnings).
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "base64.hpp"

namespace lq {
namespace {

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
  const std::string inputs[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x80", 3)};
  const char* encoded[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy", "AP+A"};
  for (std::size_t i = 0; i < std::size(inputs); ++i) {
    EXPECT_EQ(base64_encode_text(inputs[i]), encoded[i]);
    const auto decoded = decode_base64_strict(encoded[i]);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << encoded[i];
    EXPECT_EQ(std::get<std::string>(decoded), inputs[i]);
  }
}

TEST(Base64, StrictDecoderNamesTheFirstFault) {
  struct Case {
    const char* text;
    const char* fault;
  } cases[] = {
      {"Zm9", "Base64 length 3 is not a multiple of 4"},
      {"Zm9v Zg=", "invalid Base64 byte 0x20 at offset 4"},
      {"Zm9vZ!==", "invalid Base64 byte 0x21 at offset 5"},
      {"Z===", "invalid Base64 byte 0x3D at offset 1"},      // padding only in the last two places
      {"Zg==Zm9v", "invalid Base64 byte 0x3D at offset 2"},  // padding only in the last group
      {"Zm=v", "invalid Base64 byte 0x76 at offset 3"},      // nothing after padding
      {"Zh==", "Base64 text has non-zero trailing bits at offset 1"},
      {"Zm9=", "Base64 text has non-zero trailing bits at offset 2"},
      {"Zm9v\xc3\xa9==", "invalid Base64 byte 0xC3 at offset 4"},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_base64_strict(c.text);
    ASSERT_TRUE(std::holds_alternative<Base64Fault>(decoded)) << c.text;
    EXPECT_EQ(std::get<Base64Fault>(decoded).description, c.fault) << c.text;
  }
}

}  // namespace
}  // namespace lq
