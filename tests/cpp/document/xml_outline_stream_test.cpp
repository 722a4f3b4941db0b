// The XML outline is laid out as it is read, a child of the root at a time: its pages, notices
// and refusals are those of the outline built from the whole tree (the summary kit's path),
// and the tree hands its root's children over whole and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "../capture_sink.hpp"
#include "../scratch_dir.hpp"
#include "core/out_buffer.hpp"
#include "core/writer/page_writer.hpp"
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
      // Prefixes are named in the order elements open, however deep; siblings of one local
      // name in different namespaces are counted apart, and names that alternate each keep
      // their own index.
      {"namespaces first met deep",
       "<r xmlns:p='urn:p'><a><b><p:c/></b></a><p:c/><c/><c xmlns='urn:d'><c/></c><c/><a/></r>"},
      {"alternating sibling names", "<r>" + repeat("<a/><b k='v'/><a>t</a><c><a/><b/><a/></c>", 60) + "</r>"},
      {"many distinct sibling names",
       [] {
         std::string doc = "<r>";
         for (int i = 0; i < 40; ++i) doc += "<n" + std::to_string(i % 20) + ">x</n" + std::to_string(i % 20) + ">";
         return doc + "</r>";
       }()},
      // The count is fed the elements in batches: pieces that are not views of the input
      // (unescaped values and namespaces, texts of several pieces) in several batches, and a
      // namespace first met after them.
      {"unescaped pieces over several batches", "<!DOCTYPE r [<!ENTITY u 'urn:u'><!ENTITY e '\xC3\xA9'>]><r>" +
                                                    repeat("<x v='&e;1' token='s'>a&e;b<y/>c</x>", 3000) +
                                                    "<q:z xmlns:q='&u;' k='&lt;'>&e;</q:z></r>"},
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

const xml::XmlLimits kOutlineLimits{1000000, 1000000, 128, 1000000};

TEST(XmlTreeRootChildren, HandedOverWholeInOrderAndNotKept) {
  const std::string text = "<r a='1'>x<b><c>1</c></b>y<d/><b>2</b>z</r>";
  const Result<xml::XmlElement> whole = xml::parse_xml_tree(text, kOutlineLimits, "T");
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
  const Result<xml::XmlElement> root = xml::parse_xml_tree(text, kOutlineLimits, "T", {}, take);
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
  const Result<xml::XmlElement> root = xml::parse_xml_tree("<r><a/><b></b><c/></r>", kOutlineLimits, "T", {}, take);
  ASSERT_FALSE(root.ok());
  EXPECT_EQ(root.error().message, "stop here");
  EXPECT_EQ(calls, 2);
  // The whole tree's refusals stand: a later syntax error after children were handed over.
  const Result<xml::XmlElement> broken = xml::parse_xml_tree("<r><a/><b>", kOutlineLimits, "T", {}, take);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message, xml::parse_xml_tree("<r><a/><b>", kOutlineLimits, "T").error().message);
}

// What a visitor is told, one line per call: "open 1 b (urn:x) k=v" or "close 1 b (urn:x) k=v 'text'".
class RecordingVisitor final : public xml::XmlElementVisitor {
 public:
  std::vector<std::string> calls;
  Status open(const xml::XmlVisitedElement& element, std::size_t depth) override {
    EXPECT_TRUE(element.text.empty());
    calls.push_back("open " + shown(element, depth));
    return {};
  }
  Status close(const xml::XmlVisitedElement& element, std::size_t depth) override {
    calls.push_back("close " + shown(element, depth) + " '" + std::string(element.text) + "'");
    return {};
  }

 private:
  static std::string shown(const xml::XmlVisitedElement& element, std::size_t depth) {
    std::string call = std::to_string(depth) + " " + std::string(element.name);
    if (element.namespace_uri) call += " (" + std::string(*element.namespace_uri) + ")";
    std::vector<std::string> attributes;
    for (const auto& [key, value] : element.attributes) {
      attributes.push_back(std::string(key) + "=" + std::string(value));
    }
    std::sort(attributes.begin(), attributes.end());
    for (const std::string& attribute : attributes) call += " " + attribute;
    return call;
  }
};

// The same calls made from the whole tree, in document order.
void record_tree(const xml::XmlElement& element, std::size_t depth, RecordingVisitor& out) {
  std::vector<std::pair<std::string_view, std::string_view>> attributes(element.attributes.begin(),
                                                                        element.attributes.end());
  xml::XmlVisitedElement shown{element.name, std::nullopt, attributes, {}};
  if (element.namespace_uri) shown.namespace_uri = *element.namespace_uri;
  (void)out.open(shown, depth);
  for (const xml::XmlElement& child : element.children) record_tree(child, depth + 1, out);
  shown.text = element.text;
  (void)out.close(shown, depth);
}

TEST(XmlElementVisits, EachElementOpensAndClosesInDocumentOrderWithNothingLeftOver) {
  // The storage of closed elements is used again: a later element at the same level must
  // not show an earlier one's namespace, attributes or text. Values and namespaces written
  // with references, and texts of several pieces, must stay whole while deeper levels open
  // and declare namespaces of their own.
  const std::string text =
      "<!DOCTYPE r [<!ENTITY e 'ent'><!ENTITY u 'urn:u'>]>"
      "<r xmlns:q='urn:q' xmlns:s='&u;' a='1' h='a&e;&lt;b'>x<q:b k='v'>t&e;<c/></q:b>y<b/>"
      "<s:b xmlns:w='&u;2' v='&e;'>one&e;<w:c xmlns:m='urn:m' xmlns:n='urn:n'><m:d n:k='&e;&e;'><e/></m:d></w:c>"
      "two</s:b><b><c z='2'>deep</c></b><d>&lt;&#65;</d>z</r>";
  const Result<xml::XmlElement> whole = xml::parse_xml_tree(text, kOutlineLimits, "T");
  ASSERT_TRUE(whole.ok());
  RecordingVisitor expected;
  record_tree(*whole, 0, expected);
  RecordingVisitor got;
  const Result<xml::XmlElement> root = xml::visit_xml_elements(text, kOutlineLimits, "T", {}, got);
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(got.calls, expected.calls);
  EXPECT_TRUE(root->children.empty());
  EXPECT_EQ(root->text, "xyz");
  EXPECT_EQ(root->attributes.size(), 4u);
  EXPECT_EQ(root->attributes.at("h"), "aent<b");
}

TEST(XmlElementVisits, RefusalsAreTheTreesOwn) {
  const xml::XmlLimits tight{1000, 5, 3, 40};
  const std::vector<std::string> documents = {
      "<r/><s/>",                             // a second root
      "<r><a></r>",                           // mismatched
      "<r></r></s>",                          // unmatched closing tag
      "<r><a>",                               // unclosed at the end
      "<r><p:a/></r>",                        // undeclared prefix
      "<r a='1' a='2'/>",                     // duplicate attribute
      "<r>\xff</r>",                          // not UTF-8
      "<r><a/><a/><a/><a/><a/></r>",          // too many elements
      "<r><a><b><c/></b></a></r>",            // too deep
      "<r>" + std::string(50, 't') + "</r>",  // too much text
      "<r>&undefined;</r>",
      "",
      "text where the root should be",
  };
  for (const std::string& text : documents) {
    SCOPED_TRACE(text);
    const Result<xml::XmlElement> whole = xml::parse_xml_tree(text, tight, "T");
    ASSERT_FALSE(whole.ok());
    RecordingVisitor visitor;
    const Result<xml::XmlElement> visited = xml::visit_xml_elements(text, tight, "T", {}, visitor);
    ASSERT_FALSE(visited.ok());
    EXPECT_EQ(visited.error().message, whole.error().message);
    EXPECT_EQ(visited.error().kind, whole.error().kind);
  }
}

}  // namespace
}  // namespace lq
