// The tree builder passes over a document type declaration that names an external DTD: the
// DTD is never read, the document is, and the caller is told.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_tree.hpp"

namespace lq::xml {
namespace {

constexpr XmlLimits kRoomy{1000000, 500000, 128, 33554432};

TEST(XmlTreeDoctype, ExternalDtdsArePassedOverWithANotice) {
  struct Case {
    std::string_view doc;
    std::string_view text;
  };
  for (const Case& c : {
           Case{R"(<!DOCTYPE report PUBLIC "-//JACOCO//DTD Report 1.1//EN" "report.dtd"><report a="1"/>)", ""},
           Case{"<!DOCTYPE coverage SYSTEM 'x[1].dtd'><coverage/>", ""},
           Case{"<!DOCTYPE toolbar:toolbar PUBLIC \"-//OpenOffice.org//DTD OfficeDocument 1.0//EN\" "
                "\"toolbar.dtd\">\n<toolbar:toolbar xmlns:toolbar=\"urn:t\">hi</toolbar:toolbar>",
                "hi"},
           // An internal subset beside the external ID: its entities and notations are read.
           Case{R"(<!DOCTYPE r SYSTEM "r.dtd" [<!ENTITY x "y"><!NOTATION n SYSTEM "n"><!-- c -->]><r>&x;</r>)", "y"},
       }) {
    std::vector<std::string> notices;
    const auto tree = parse_xml_tree(c.doc, kRoomy, "T", {.notices = &notices});
    ASSERT_TRUE(tree.ok()) << c.doc << ": " << tree.error().message;
    EXPECT_EQ(tree->text, c.text);
    EXPECT_EQ(notices, std::vector<std::string>{"document type declaration ignored; its external DTD was not read"});
    // Without a place for notices the document is read all the same.
    EXPECT_TRUE(parse_xml_tree(c.doc, kRoomy, "T").ok());
  }
  // A declaration that names only the root is inert: no notice.
  std::vector<std::string> notices;
  EXPECT_TRUE(
      parse_xml_tree("<?xml version='1.0'?><!-- c --><!DOCTYPE r><r/>", kRoomy, "T", {.notices = &notices}).ok());
  EXPECT_TRUE(notices.empty());
}

TEST(XmlTreeDoctype, EntitiesOnlyTheDtdDefinesAreShownAsWritten) {
  std::vector<std::string> notices;
  const auto tree =
      parse_xml_tree(R"(<!DOCTYPE r SYSTEM "r.dtd"><r>a&nbsp;b &amp; &#65;</r>)", kRoomy, "T", {.notices = &notices});
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(tree->text, "a&nbsp;b & A");
  EXPECT_EQ(notices,
            (std::vector<std::string>{"document type declaration ignored; its external DTD was not read",
                                      "entity references that only the external DTD defines are shown as written"}));
  // Without an external DTD an undeclared reference stays an error.
  EXPECT_FALSE(parse_xml_tree("<!DOCTYPE r><r>&nbsp;</r>", kRoomy, "T").ok());
}

TEST(XmlTreeDoctype, ParameterEntitiesAndConditionalSectionsStayRefused) {
  for (const std::string_view doc : {
           std::string_view(R"(<!DOCTYPE r SYSTEM "r.dtd" [<!ENTITY % p "x"> %p;]><r/>)"),
           std::string_view(R"(<!DOCTYPE r [<![INCLUDE[<!ELEMENT r ANY>]]>]><r/>)"),
           std::string_view(R"(<!DOCTYPE r SYSTEM><r/>)"),
           std::string_view(R"(<!DOCTYPE r PUBLIC "only-one"><r/>)"),
       }) {
    const auto tree = parse_xml_tree(doc, kRoomy, "T");
    ASSERT_FALSE(tree.ok()) << doc;
    EXPECT_EQ(tree.error().message, doc.find('%') != std::string_view::npos
                                        ? "T parameter entities are not read"
                                        : "T document type declarations are not supported")
        << doc;
  }
}

}  // namespace
}  // namespace lq::xml
