// The XML outline is laid out as it is read, a child of the root at a time: its pages, notices
// and refusals are those of the outline built from the whole tree (the summary kit's path),
// and the tree hands its root's children over whole and in order.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "../capture_sink.hpp"
#include "../scratch_dir.hpp"
#include "core/out_buffer.hpp"
#include "svg/page_writer.hpp"
#include "xml/xml_tree.hpp"
#include "xml_vocab1/xml_vocab1.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers.hpp"

namespace lq {
namespace {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

struct Outcome {
  bool ok = false;
  std::string message;
  std::vector<std::string> warnings;
  std::vector<std::string> pages;  // each page as SVG
};

Outcome outcome(const ConvertResult& result, const testing::CapturingSink& sink) {
  Outcome out;
  out.ok = result.ok();
  if (result.ok()) {
    out.warnings = *result;
  } else {
    out.message = result.error().message;
  }
  for (const Page& page : sink.pages) {
    std::string svg;
    StringTarget target(svg);
    OutBuffer buffer(target, 4096);
    EXPECT_TRUE(write_page_svg(buffer, page, 2, true).ok());
    EXPECT_TRUE(buffer.flush().ok());
    out.pages.push_back(std::move(svg));
  }
  return out;
}

// The outline from the whole tree, as it was made before it was streamed.
Outcome whole_tree(std::string_view text, const ConvertOptions& options) {
  xml_kit::XmlSummaryReader reader = xml_outline_reader();
  reader.pre_scan = nullptr;
  testing::CapturingSink sink;
  const ConvertResult result = xml_kit::convert_xml_summary_bytes(reader, text, options, sink);
  if (!result.ok()) sink.pages.clear();  // the driver removes the pages of a failed conversion
  return outcome(result, sink);
}

Outcome streamed(std::string_view text, const ConvertOptions& options) {
  const test::ScratchDir dir;
  const std::string path = dir.write("doc.xml", text);
  testing::CapturingSink sink;
  const ConvertResult result = convert_xml(path, options, sink);
  if (!result.ok()) sink.pages.clear();
  return outcome(result, sink);
}

struct StreamCase {
  std::string_view name;
  std::string text;
  std::uint64_t max_pages = 10000;
};

std::vector<StreamCase> stream_cases() {
  const std::string long_name(300, 'n');
  return {
      // The root's own text comes after its children; namespaces and secrets first met late.
      {"root text after children", "<r a='1'><x/>" + repeat("<x k='v'>t</x>\n", 200) +
                                       "<q:y xmlns:q='urn:late' password='p'><z xmlns='urn:later'/></q:y>tail</r>"},
      {"many children over many pages",
       "<records>" + repeat("<record id='7'><name>n</name></record>", 3000) + "</records>"},
      {"empty children", "<a><b/><b/><c/><b/></a>"},
      {"root alone", "<a k='v'>  only text </a>"},
      {"deep child", "<a><b/>" + repeat("<e>", 79) + repeat("</e>", 79) + "</a>"},
      {"cut path in a late child",
       "<a><b/>" + repeat("<" + long_name + ">", 14) + repeat("</" + long_name + ">", 14) + "</a>"},
      {"entities and an external DTD",
       "<!DOCTYPE a SYSTEM 'a.dtd' [<!ENTITY e 'ent'>]><a v='&e;'><b>&e; &nbsp;</b><b/></a>"},
      {"mixed text", "<a>one<b>two</b>three<b/>four</a>"},
      // Refusals, each only once the whole document is read.
      {"syntax error at the end", "<a>" + repeat("<b>t</b>", 3000) + "<c></a>"},
      {"too deep late", "<a>" + repeat("<b/>", 100) + repeat("<e>", 81) + repeat("</e>", 81) + "</a>"},
      {"too many rows", "<a>" + repeat("<b k='v'>t</b>", 70000) + "</a>"},
      {"too many pages", "<a>" + repeat("<b k='v'>t</b>", 300) + "</a>", 3},
      {"no pages", "<a/>", 0},
      {"empty", ""},
  };
}

TEST(XmlOutlineStream, PagesNoticesAndRefusalsAreThoseOfTheWholeTree) {
  for (const StreamCase& c : stream_cases()) {
    SCOPED_TRACE(std::string(c.name));
    ConvertOptions options;
    options.max_pages = c.max_pages;
    const Outcome expected = whole_tree(c.text, options);
    const Outcome got = streamed(c.text, options);
    EXPECT_EQ(got.ok, expected.ok);
    EXPECT_EQ(got.message, expected.message);
    EXPECT_EQ(got.warnings, expected.warnings);
    ASSERT_EQ(got.pages.size(), expected.pages.size());
    for (std::size_t i = 0; i < got.pages.size(); ++i) EXPECT_EQ(got.pages[i], expected.pages[i]) << "page " << i + 1;
  }
}

TEST(XmlOutlineStream, SinkFailureStopsTheReading) {
  const std::string text = "<a>" + repeat("<b k='v'>t</b>", 20000) + "</a>";
  const test::ScratchDir dir;
  const std::string path = dir.write("doc.xml", text);
  testing::CapturingSink sink(5, ConvertError::io("disk full"));
  ConvertOptions options;
  const ConvertResult result = convert_xml(path, options, sink);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "disk full");
  EXPECT_EQ(sink.pages.size(), 5u);
}

const xml::XmlLimits kLimits{1000000, 1000000, 128, 1000000};

TEST(XmlTreeRootChildren, HandedOverWholeInOrderAndNotKept) {
  const std::string text = "<r a='1'>x<b><c>1</c></b>y<d/><b>2</b>z</r>";
  const Result<xml::XmlElement> whole = xml::parse_xml_tree(text, kLimits, "T");
  ASSERT_TRUE(whole.ok());
  std::vector<xml::XmlElement> taken;
  std::vector<std::string> root_texts;
  const xml::TakeRootChild take = [&](const xml::XmlElement& root, xml::XmlElement&& child) -> Status {
    EXPECT_EQ(root.name, "r");
    EXPECT_EQ(root.attributes.size(), 1u);
    root_texts.push_back(root.text);
    taken.push_back(std::move(child));
    return {};
  };
  const Result<xml::XmlElement> root = xml::parse_xml_tree(text, kLimits, "T", {}, take);
  ASSERT_TRUE(root.ok());
  EXPECT_TRUE(root->children.empty());
  EXPECT_EQ(root->text, whole->text);
  EXPECT_EQ(root_texts, (std::vector<std::string>{"x", "xy", "xy"}));
  ASSERT_EQ(taken.size(), whole->children.size());
  for (std::size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].name, whole->children[i].name);
    EXPECT_EQ(taken[i].text, whole->children[i].text);
    EXPECT_EQ(taken[i].children.size(), whole->children[i].children.size());
  }
  ASSERT_EQ(taken[0].children.size(), 1u);
  EXPECT_EQ(taken[0].children[0].text, "1");
}

TEST(XmlTreeRootChildren, AFailureOfTheTakerEndsTheParse) {
  int calls = 0;
  const xml::TakeRootChild take = [&](const xml::XmlElement&, xml::XmlElement&&) -> Status {
    return ++calls == 2 ? Status(ConvertError::io("stop here")) : Status(ok_status());
  };
  const Result<xml::XmlElement> root = xml::parse_xml_tree("<r><a/><b></b><c/></r>", kLimits, "T", {}, take);
  ASSERT_FALSE(root.ok());
  EXPECT_EQ(root.error().message, "stop here");
  EXPECT_EQ(calls, 2);
  // The whole tree's refusals stand: a later syntax error after children were handed over.
  const Result<xml::XmlElement> broken = xml::parse_xml_tree("<r><a/><b>", kLimits, "T", {}, take);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message, xml::parse_xml_tree("<r><a/><b>", kLimits, "T").error().message);
}

}  // namespace
}  // namespace lq
