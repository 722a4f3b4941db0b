// The raster fallback's parse failures in our own words: the fault, and the line and column
// where the renderer's parser gave them; none of the parser's text and no line break.

#include <gtest/gtest.h>

#include <string>

#include "reverse/raster_fallback.hpp"

namespace lq {
namespace {

TEST(RasterFallbackMessages, ParseFaultsInOurWords) {
  const struct {
    std::string svg;
    std::string message;
  } cases[] = {
      {"<svg", "unterminated start tag at line 1 column 5"},
      {"<svg xmlns='http://www.w3.org/2000/svg'>\n<g>\n</svg>",
       "unexpected end of document inside an element at line 3 column 7"},
      {"<svg xmlns='http://www.w3.org/2000/svg'><rect",
       "unexpected end of document inside an element at line 1 column 46"},
      {"not svg", "no root element at line 1 column 1"},
      {"<svg xmlns='http://www.w3.org/2000/svg'/><x/>", "content after the root element at line 1 column 42"},
      {"<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg' a='1' a='2'/>",
       "duplicate attribute at line 2 column 52"},
      {"<svg xmlns='http://www.w3.org/2000/svg'>&bogus;</svg>", "undefined entity at line 1 column 48"},
      {"", "the document could not be read"},
  };
  for (const auto& c : cases) {
    const auto result = rasterize_svg_page(c.svg, {}, 10, 10);
    ASSERT_FALSE(result.ok()) << c.svg;
    EXPECT_EQ(result.error().kind, ErrorKind::InvalidInput);
    const std::string& message = result.error().message;
    EXPECT_EQ(message.rfind("SVG fallback parse failed: invalid SVG: ", 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_EQ(message.find("Error domain"), std::string::npos) << message;
    EXPECT_EQ(message, "SVG fallback parse failed: invalid SVG: " + c.message);
  }
}

}  // namespace
}  // namespace lq
