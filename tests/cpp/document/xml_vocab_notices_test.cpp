// The notice wrappers of the readers built apart (their constants and the stamping of a
// page) and the ReqIF and MathML list functions.
#include "xml_vocab2/vocab_notices.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../capture_sink.hpp"

namespace lq::xml_vocab_notices {
namespace {

xml::XmlElement parse(std::string_view text) {
  Result<xml::XmlElement> root = xml::parse_xml_tree(text, {100000, 100000, 64, 1000000}, "Test");
  EXPECT_TRUE(root.ok()) << (root.ok() ? "" : root.error().message);
  // Moving out of the Result avoids copying the tree. After a failure the caller gets an empty
  // element, and the EXPECT above has already marked the test as failed.
  return root.ok() ? std::move(root).value() : xml::XmlElement{};
}

Page stamped(std::string_view id, std::string title, std::string description) {
  const NoticeConstants* constants = notice_constants(id);
  EXPECT_NE(constants, nullptr) << id;
  testing::CapturingSink sink;
  // The repeated first notice and the page warning set below probe merging: the page's own warning
  // stays in front and a text already present is not added again, so the result is second notice,
  // first notice.
  const std::vector<std::string> notices = {"first notice", "second notice", "first notice"};
  FormatNotice notice = make_notice(*constants, sink, notices);
  Page page;
  page.title = std::move(title);
  page.description = std::move(description);
  page.warnings = {"second notice"};
  EXPECT_TRUE(notice.emit_page(std::move(page)).ok());
  EXPECT_EQ(sink.pages.size(), 1U);
  return sink.pages.empty() ? Page{} : sink.pages.front();
}

TEST(XmlVocabNotices, EveryReaderStampsItsConstants) {
  const struct {
    std::string_view id;
    std::string_view label;
  } readers[] = {{"junit", "JUnit test report"}, {"reqif", "ReqIF requirements"}, {"sedml", "SED-ML experiment"},
                 {"xacml", "XACML policy"},      {"xproc", "XProc pipeline"},     {"xsl-fo", "XSL-FO layout"},
                 {"biopax", "BioPAX pathway"},   {"cellml", "CellML model"},      {"mathml", "MathML formula"}};
  for (const auto& reader : readers) {
    // The empty title must be filled with the label, while the old description must give way to
    // the reader's sentence if it has one. The later call with the title Kept shows that a title
    // already set is left alone.
    const Page page = stamped(reader.id, "", "old");
    EXPECT_EQ(page.source_format, reader.id);
    EXPECT_EQ(page.title, reader.label);
    EXPECT_EQ(page.warnings, (std::vector<std::string>{"second notice", "first notice"})) << reader.id;
    if (reader.id == "reqif") {
      EXPECT_EQ(page.description, "old");  // ReqIF has no description sentence
    } else {
      EXPECT_NE(page.description, "old") << reader.id;
      EXPECT_EQ(page.description, *notice_constants(reader.id)->description);
    }
    EXPECT_EQ(stamped(reader.id, "Kept", "").title, "Kept");
  }
  EXPECT_EQ(notice_constants("xbrl"), nullptr);
  EXPECT_EQ(*notice_constants("xacml")->description,
            "XACML policy structure is rendered as bounded inert metadata; authorization decisions are not evaluated");
}

TEST(XmlVocabNotices, ReqifValueTextPrefersAttributesThenJoinsTexts) {
  // THE-VALUE wins over both VALUE and LONG-NAME, whatever order they are written in; the next
  // case puts LONG-NAME before DESC.
  EXPECT_EQ(reqif_value_text(parse("<V VALUE='v' LONG-NAME='l' THE-VALUE='t'/>")), "t");
  EXPECT_EQ(reqif_value_text(parse("<V DESC='d' LONG-NAME='l'/>")), "l");
  // An attribute that is present but empty still counts, so the element text is not used as a
  // fallback.
  EXPECT_EQ(reqif_value_text(parse("<V VALUE=''>ignored</V>")), "");
  // Texts are trimmed and joined with one space. B gives its LONG-NAME n instead of its text x, C
  // gives nothing and leaves no double space, and D gives d and then e from its child.
  EXPECT_EQ(reqif_value_text(parse("<V> a <B LONG-NAME='n'>x</B><C/><D> d <E>e</E></D></V>")), "a n d e");
  EXPECT_EQ(reqif_value_text(parse("<V><B>b</B></V>")), "b");
}

TEST(XmlVocabNotices, EnumValueRefsComeOutInDocumentOrder) {
  const xml::XmlElement e = parse(
      "<ATTRIBUTE-VALUE-ENUMERATION><DEFINITION><ENUM-VALUE-REF>no</ENUM-VALUE-REF></DEFINITION>"
      "<VALUES><ENUM-VALUE-REF>one</ENUM-VALUE-REF></VALUES><VALUES/><VALUES><X>skip</X>"
      "<ENUM-VALUE-REF>two</ENUM-VALUE-REF><ENUM-VALUE-REF/></VALUES></ATTRIBUTE-VALUE-ENUMERATION>");
  // The reference under DEFINITION and the X element are passed over, and an empty VALUES does not
  // end the walk. The empty reference yields an empty string, which is distinct from the nullopt
  // that marks the end and is returned again on a further call.
  EnumValueRefTexts texts(e);
  std::vector<std::string> out;
  while (std::optional<std::string> text = texts.next()) out.push_back(*text);
  EXPECT_EQ(out, (std::vector<std::string>{"one", "two", ""}));
  EXPECT_FALSE(texts.next().has_value());
}

}  // namespace
}  // namespace lq::xml_vocab_notices
