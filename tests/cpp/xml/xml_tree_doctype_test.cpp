// The tree builder's option that passes over an external-only document type declaration.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "xml/xml_tree.hpp"

namespace lq::xml {
namespace {

constexpr XmlLimits kRoomy{1000000, 500000, 128, 33554432};
constexpr XmlTreeOptions kSkip{.skip_external_doctype = true};

TEST(XmlTreeDoctype, ExternalOnlyDeclarationsArePassedOver) {
  for (const std::string_view doc : {
           std::string_view(R"(<!DOCTYPE report PUBLIC "-//JACOCO//DTD Report 1.1//EN" "report.dtd"><report a="1"/>)"),
           std::string_view("<!DOCTYPE coverage SYSTEM 'x[1].dtd'><coverage/>"),
       }) {
    const auto tree = parse_xml_tree(doc, kRoomy, "T", kSkip);
    ASSERT_TRUE(tree.ok()) << doc;
    EXPECT_FALSE(tree->name.empty());
    // Without the option the same text is refused.
    const auto strict = parse_xml_tree(doc, kRoomy, "T");
    ASSERT_FALSE(strict.ok());
    EXPECT_EQ(strict.error().message, "T document type declarations are not supported");
  }
  // A declaration that names only the root is inert: passed over with or without the option.
  const std::string_view bare = "<?xml version='1.0'?><!-- c --><!DOCTYPE r><r/>";
  EXPECT_TRUE(parse_xml_tree(bare, kRoomy, "T", kSkip).ok());
  EXPECT_TRUE(parse_xml_tree(bare, kRoomy, "T").ok());
}

TEST(XmlTreeDoctype, SubsetsFallUnderTheDefaultRuleAndUndeclaredEntitiesStayRefused) {
  // An internal subset is read as without the option: its internal entities expand, and an
  // external ID beside it is refused.
  const auto subset = parse_xml_tree(R"(<!DOCTYPE r [<!ENTITY x "y">]><r>&x;</r>)", kRoomy, "T", kSkip);
  ASSERT_TRUE(subset.ok());
  EXPECT_EQ(subset->text, "y");
  const auto both = parse_xml_tree(R"(<!DOCTYPE r SYSTEM "r.dtd" [<!ENTITY x "y">]><r>&x;</r>)", kRoomy, "T", kSkip);
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error().message, "T document type declarations are not supported");
  const auto entity = parse_xml_tree(R"(<!DOCTYPE r SYSTEM "r.dtd"><r>&x;</r>)", kRoomy, "T", kSkip);
  EXPECT_FALSE(entity.ok());
}

}  // namespace
}  // namespace lq::xml
