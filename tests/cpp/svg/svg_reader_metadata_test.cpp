/*
 * Feeds one table of SVG texts to read_svg_source_format and read_svg_embedded_content and
 * compares each result with its own optional. Each row therefore checks both readers, including
 * that a bad value in one attribute leaves the other readable.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "svg/svg_metadata.hpp"

namespace lq {
namespace {

// std::nullopt means the reader yields no value. It differs from an empty string:
// data-source-format='' gives an engaged "", and the comparison of optionals keeps the two apart.
struct Case {
  std::string svg;
  std::optional<std::string> source_format;
  std::optional<std::string> content;
};

TEST(SvgReaderMetadata, RootAttributes) {
  // Character references are decoded: in a&#x41;&#66; hex 41 is A and decimal 66 is B, giving aAB.
  // Content made only of spaces gives nothing, while '  keep  ' retains its outer spaces.
  const std::vector<Case> cases = {
      {"<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" data-source-format=\"pdf\"><g/></svg>",
       "pdf", std::nullopt},
      {"<svg data-source-format='csv' content='a &lt; b'/>", "csv", "a < b"},
      {"<svg content='   '/>", std::nullopt, std::nullopt},
      {"<svg content='x &bogus; y' data-source-format='a&#x41;&#66;'/>", "aAB", std::nullopt},
      {"<svg content='  keep  '/>", std::nullopt, "  keep  "},
      {"<svg:svg data-source-format='pdf' content='x'/>", std::nullopt, std::nullopt},
      {"<SVG data-source-format='pdf' content='x'/>", std::nullopt, std::nullopt},
      {"<svg><svg data-source-format='pdf' content='x'/></svg>", std::nullopt, std::nullopt},
      {"<html><body><svg data-source-format='docx'/></body></html>", "docx", std::nullopt},
      {"<svg data-source-format=''/>", "", std::nullopt},
      {"<svg data-source-format='\xff'/>", std::nullopt, std::nullopt},
      {"<svg data-source-format='first' data-source-format='second'/>", "first", std::nullopt},
      {"<svg bad data-source-format='still'/>", "still", std::nullopt},
      {"<svg x:data-source-format='pdf' xlink:content='x'/>", std::nullopt, std::nullopt},
      {"<a></b><svg data-source-format='pdf'/>", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      // Reading stops at the element: what follows it is never parsed.
      {"<svg data-source-format='pdf' content='c'>&broken", "pdf", "c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_svg_source_format(c.svg), c.source_format) << c.svg;
    EXPECT_EQ(read_svg_embedded_content(c.svg), c.content) << c.svg;
  }
}

}  // namespace
}  // namespace lq
