// The deep-text index of the XML vocabulary readers agrees with element_text_deep and the
// display rule on every element, nested and wide subtrees included.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "sniff/sniff_text.hpp"
#include "summary_kit/summary_helpers.hpp"
#include "xml/xml_tree.hpp"
#include "xml_vocab3/deep_text.hpp"

namespace lq::xml_vocab3 {
namespace {

constexpr xml::XmlLimits kRoomy{1000000, 500000, 128, 33554432};

// The reference answer is built from the joined text of the whole subtree. The "://" test runs
// before the cut, so a URL beyond the cut still hides the whole text.
std::string expected_display(const xml::XmlElement& e) {
  const std::string deep = xml::element_text_deep(e);
  if (contains(deep, "://")) return "[URL omitted]";
  return truncate_text_512(deep);
}

TEST(XmlVocab3DeepText, EveryElementMatchesTheDeepTextRule) {
  const std::string long_text(700, 'a');
  const std::string accents = std::string(255, 'b') + "\xC3\xA9\xC3\xA9\xC3\xA9";  // é across byte 256
  // In n, two runs of 300 letters each stay below 512 but together pass it, so the cut depends on
  // text joined across a child element. In h, the only text is white space inside a nested
  // element.
  std::string doc = "<r> head <a><b>one</b>  <c/> <d> two\xC2\xA0</d></a><e>" + long_text + "<f>" + accents +
                    "</f></e><g>see http://x.org/y</g><h><i>  </i></h><n>" + std::string(300, 'n') + "<m>" +
                    std::string(300, 'm') + "</m></n><w> -12.5e1 </w><x><y>1</y><z>2</z></x></r>";
  const auto tree = xml::parse_xml_tree(doc, kRoomy, "T");
  ASSERT_TRUE(tree.ok());
  std::vector<const xml::XmlElement*> all;
  xml::collect_xml_elements(*tree, all);
  // The set holds addresses of elements inside the parsed tree, so the tree must stay alive and
  // unmoved while the set and the index are used.
  const std::unordered_set<const xml::XmlElement*> wanted(all.begin(), all.end());
  const DeepTexts texts(*tree, wanted);
  for (const xml::XmlElement* e : all) {
    EXPECT_EQ(texts.display(*e), expected_display(*e)) << e->name;
  }
  // Only a one-piece deep text has a piece; the nested empty <i> has none.
  EXPECT_EQ(texts.only_piece(*all[0]), std::nullopt);
  for (const xml::XmlElement* e : all) {
    if (e->name == "w") {
      // The spaces around the number in the source are not part of the piece.
      EXPECT_EQ(texts.only_piece(*e), std::optional<std::string_view>("-12.5e1"));
    } else if (e->name == "x") {
      // The children y and z each supply a piece, 1 and 2, so there is no single one to return.
      EXPECT_EQ(texts.only_piece(*e), std::nullopt);
    } else if (e->name == "h") {
      EXPECT_EQ(texts.display(*e), "");
    }
  }
}

TEST(XmlVocab3DeepText, UnwantedElementsReadAsEmpty) {
  const auto tree = xml::parse_xml_tree("<r><a>text</a></r>", kRoomy, "T");
  ASSERT_TRUE(tree.ok());
  // Only the root is wanted. Its display still takes in the text of the unwanted child, while the
  // child itself reads as empty.
  const DeepTexts texts(*tree, {&*tree});
  EXPECT_EQ(texts.display(*tree), "text");
  EXPECT_EQ(texts.display(tree->children[0]), "");
}

}  // namespace
}  // namespace lq::xml_vocab3
