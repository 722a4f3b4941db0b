// The whitespace strip before VTK XML Base64 decoding: it goes eight bytes at a time where a
// word holds no byte at or below the space, so every kind of byte is tried at every place of a
// word against the plain byte-by-byte rule; the view form gives the text itself when it holds
// nothing to strip.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "simulation/vtk_xml.hpp"

namespace lq {
namespace {

std::string strip_one_by_one(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') out.push_back(c);
  }
  return out;
}

TEST(VtkXmlBase64Space, StripsWhitespaceAtEveryPlaceOfAWord) {
  const std::string base = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=";
  for (const char c : {' ', '\t', '\n', '\r', '\f', '\v', '\0', '\x01', '\x1f', '!', '\x7f', '\x80', '\xff'}) {
    for (std::size_t at = 0; at <= base.size(); ++at) {
      for (const std::size_t run : {std::size_t{1}, std::size_t{3}, std::size_t{9}}) {
        std::string text = base;
        text.insert(at, run, c);
        EXPECT_EQ(strip_base64_space(text), strip_one_by_one(text)) << int(c) << " at " << at;
        std::string storage;
        EXPECT_EQ(compact_base64(text, storage), strip_one_by_one(text)) << int(c) << " at " << at;
      }
    }
  }
  // Text with nothing to strip is read where it stands.
  std::string storage;
  for (std::size_t n = 0; n <= base.size(); ++n) {
    const std::string_view text = std::string_view(base).substr(0, n);
    EXPECT_EQ(compact_base64(text, storage).data(), text.data());
  }
  EXPECT_EQ(strip_base64_space(""), "");
  EXPECT_EQ(strip_base64_space(" \n\t\r\f  \n\n"), "");
}

}  // namespace
}  // namespace lq
