// Base64: the encoder's padding, and the strict decoder's acceptance and its first-fault
// descriptions (callers show these texts in their errors and warnings).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "base/base64.hpp"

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
    std::uint8_t room[16];
    const auto into = decode_base64_strict_into(c.text, room);
    ASSERT_TRUE(std::holds_alternative<Base64Fault>(into)) << c.text;
    EXPECT_EQ(std::get<Base64Fault>(into).description, c.fault) << c.text;
  }
}

// Long texts take the decoder's fast path for every group but the last: the bytes must match
// the encoding's input, and a fault anywhere must be named at its own offset as in a short text.
TEST(Base64, LongTextsDecodeAndNameTheirFaultAtItsOffset) {
  std::mt19937 random(7);
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(random() & 0xff);
  for (const std::size_t n : {std::size_t{2998}, std::size_t{2999}, std::size_t{3000}}) {
    const std::string text = base64_encode_text(std::string_view(bytes).substr(0, n));
    const auto decoded = decode_base64_strict(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(decoded));
    EXPECT_EQ(std::get<std::string>(decoded), bytes.substr(0, n));
    std::vector<std::uint8_t> appended = {1, 2};
    EXPECT_FALSE(append_base64_strict(text, appended).has_value());
    ASSERT_EQ(appended.size(), n + 2);
    EXPECT_EQ(std::string(appended.begin() + 2, appended.end()), bytes.substr(0, n));
    // Into room that holds other bytes: exactly the decoded bytes are written.
    std::vector<std::uint8_t> room(text.size() / 4 * 3 + 1, 0xA5);
    const auto written = decode_base64_strict_into(text, room.data());
    ASSERT_TRUE(std::holds_alternative<std::size_t>(written));
    ASSERT_EQ(std::get<std::size_t>(written), n);
    EXPECT_EQ(std::string(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(n)), bytes.substr(0, n));
    EXPECT_EQ(room.back(), 0xA5);
  }
  const std::string good = base64_encode_text(bytes);
  for (const std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{1001}, std::size_t{2000}, good.size() - 5}) {
    for (const char bad : {'!', '=', ' ', '\x80'}) {
      std::string text = good;
      text[at] = bad;
      const auto decoded = decode_base64_strict(text);
      ASSERT_TRUE(std::holds_alternative<Base64Fault>(decoded)) << at;
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto b = static_cast<unsigned char>(bad);
      EXPECT_EQ(std::get<Base64Fault>(decoded).description, std::string("invalid Base64 byte 0x") + kHex[b >> 4] +
                                                                kHex[b & 15] + " at offset " + std::to_string(at));
      std::vector<std::uint8_t> kept = {9};
      EXPECT_TRUE(append_base64_strict(text, kept).has_value());
      EXPECT_EQ(kept, std::vector<std::uint8_t>{9});  // left as it was
    }
  }
}

// Every length, and every byte that is no digit at every place of a text long enough for the
// decoder's runs of 32 digits: the bytes are those encoded, and the fault is named at its
// offset, wherever a run stands.
TEST(Base64, EveryPlaceOfALongTextDecodesAndNamesItsFault) {
  std::mt19937 random(11);
  std::string bytes;
  for (int i = 0; i < 700; ++i) bytes += static_cast<char>(random() & 0xff);
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    const std::string text = base64_encode_text(std::string_view(bytes).substr(0, n));
    std::vector<std::uint8_t> room(text.size() / 4 * 3 + 1, 0xA5);
    const auto written = decode_base64_strict_into(text, room.data());
    ASSERT_TRUE(std::holds_alternative<std::size_t>(written)) << n;
    ASSERT_EQ(std::get<std::size_t>(written), n);
    ASSERT_EQ(std::string(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(n)), bytes.substr(0, n)) << n;
    ASSERT_EQ(room.back(), 0xA5) << n;
  }
  const std::string good = base64_encode_text(std::string_view(bytes).substr(0, 300));
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    const char bad = static_cast<char>(b);
    if (std::isalnum(b) != 0 || bad == '+' || bad == '/') continue;
    for (std::size_t at = 0; at + 4 < good.size(); ++at) {
      std::string text = good;
      text[at] = bad;
      std::vector<std::uint8_t> room(text.size() / 4 * 3);
      const auto written = decode_base64_strict_into(text, room.data());
      ASSERT_TRUE(std::holds_alternative<Base64Fault>(written)) << b << " " << at;
      ASSERT_EQ(std::get<Base64Fault>(written).description, std::string("invalid Base64 byte 0x") + kHex[b >> 4] +
                                                                kHex[b & 15] + " at offset " + std::to_string(at));
    }
  }
}

}  // namespace
}  // namespace lq
