// The content sniffers of the markup documents and the scientific-writing vocabularies, each
// against heads built from the formats' own markers and near misses that lack one of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sniff_cases.hpp"
#include "markup/markup.hpp"
#include "science/science.hpp"

namespace lq {
namespace {

using test::repeat_text;

// Each row holds a label, the sniffer to call, the head and the expected answer. The refused rows
// mostly keep all but one of a format's marks: a paragraph element in the DocBook namespace fails
// for its element, an article in the XHTML namespace for its namespace. Names that occur only as
// text between tags do not count, as the book holding the word FictionBook shows.
const std::vector<test::SniffCase>& markup_cases() {
  static const std::vector<test::SniffCase> table = {
      // DocBook: an element and a namespace, a DTD path or a doctype naming docbook.
      {"docbook", sniff_docbook, "<article xmlns=\"http://docbook.org/ns/docbook\" version=\"5.0\">", true},
      {"docbook", sniff_docbook, "<BOOK XMLNS=\"HTTPS://DOCBOOK.ORG/NS/DOCBOOK\">", true},
      {"docbook", sniff_docbook,
       "<!DOCTYPE chapter PUBLIC \"-//OASIS//DTD DocBook XML V4.5//EN\" "
       "\"http://www.oasis-open.org/docbook/xml/4.5/docbookx.dtd\"><chapter>",
       true},
      {"docbook", sniff_docbook, "<!doctype section SYSTEM \"docbook.dtd\"><section>", true},
      {"docbook", sniff_docbook, "<article xmlns=\"http://www.w3.org/1999/xhtml\">", false},
      {"docbook", sniff_docbook, "<para xmlns=\"http://docbook.org/ns/docbook\"/>", false},
      {"docbook", sniff_docbook, "<!DOCTYPE html><section>", false},
      // FictionBook: the root in either spelling or the 2.0 namespace.
      {"fb2", sniff_fb2, "\xEF\xBB\xBF <?xml version=\"1.0\"?><FictionBook xmlns=\"x\">", true},
      {"fb2", sniff_fb2, "<fictionbook>", true},
      {"fb2", sniff_fb2, "<fb:FictionBook xmlns:fb=\"http://www.gribuser.ru/xml/fictionbook/2.0\">", true},
      {"fb2", sniff_fb2, "<book xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">", true},
      {"fb2", sniff_fb2, "<book>FictionBook</book>", false},
      {"fb2", sniff_fb2, "<book>fictionbook/2.0</book>", false},
      // Flat OPC: xmlPackage, package and a part element.
      {"flat_opc", sniff_flat_opc,
       "<?mso-application progid=\"Word.Document\"?><pkg:package "
       "xmlns:pkg=\"http://schemas.microsoft.com/office/2006/xmlPackage\"><pkg:part pkg:name=\"/_rels/.rels\">",
       true},
      {"flat_opc", sniff_flat_opc, "<p:package xmlns:p=\"urn:xmlPackage\"><p:part/>", true},
      {"flat_opc", sniff_flat_opc, "<pkg:package xmlns:pkg=\"urn:xmlpackage\"><pkg:part/>", false},
      {"flat_opc", sniff_flat_opc, "<pkg:package xmlns:pkg=\"urn:xmlPackage\"></pkg:package>", false},
      // Org: a #+TITLE: line among the first 12 lines.
      {"org", sniff_org, "#+title: Notes\n* Heading\n", true},
      {"org", sniff_org, "\n\n   #+TITLE:\n", true},
      {"org", sniff_org, "#+AUTHOR: me\n#+TITLE: x\n", true},
      {"org", sniff_org, "\n\n\n\n\n\n\n\n\n\n\n\n#+TITLE: late\n", false},
      {"org", sniff_org, "#+TITLE Notes\n", false},
      {"org", sniff_org, "* #+TITLE: inside\n", false},
      // reStructuredText: a directive first, or an underlined title.
      {"rst", sniff_rst, ".. image:: pic.png\n", true},
      {"rst", sniff_rst, "\n  .. note::\n", true},
      {"rst", sniff_rst, "Title\n=====\n\nText.\n", true},
      {"rst", sniff_rst, "Intro\n\nChapter\n-------\n", true},
      {"rst", sniff_rst, "Title\n====\n", false},
      {"rst", sniff_rst, "=====\n=====\n", false},
      {"rst", sniff_rst, "# Title\n#######\n", false},
      {"rst", sniff_rst, "Text\n.. bad name:: x\n", false},
      {"rst", sniff_rst, ".. just a comment\n", false},
      {"rst", sniff_rst, "Ab\nxxx\n", false},
      {"rst", sniff_rst, "1\n2\n3\n4\n5\n6\n7\nTitle\n=====\n", false},
      // DITA: a topic or map element and a DITA host or doctype.
      {"dita", sniff_dita,
       "<!DOCTYPE concept PUBLIC \"-//OASIS//DTD DITA Concept//EN\" \"concept.dtd\"><concept id=\"c\">", true},
      {"dita", sniff_dita, "<map xmlns:ditaarch=\"http://dita.oasis-open.org/architecture/2005/\">", true},
      {"dita", sniff_dita, "<TASK XMLNS=\"HTTP://DOCS.OASIS-OPEN.ORG/ns\">", true},
      {"dita", sniff_dita, "<reference xmlns=\"http://www.oasis-open.org/dita/x\">", true},
      {"dita", sniff_dita, "<concept id=\"c\"><title>dita</title>", false},
      {"dita", sniff_dita, "<!DOCTYPE section SYSTEM \"dita.dtd\"><section>", false},
      // JATS: an article and a JATS marker.
      {"jats", sniff_jats, "<!DOCTYPE article PUBLIC \"-//NLM//DTD JATS (Z39.96) Journal Publishing DTD v1.2 20190208//EN\"><article>", true},
      {"jats", sniff_jats, "<article><front><journal-meta>", true},
      {"jats", sniff_jats, "<Article><Front><Article-Meta>", true},
      {"jats", sniff_jats, "<article xmlns:ali=\"http://www.niso.org/schemas/ali/1.0/\">", true},
      {"jats", sniff_jats, "<article><front><title>x</title>", false},
      {"jats", sniff_jats, "<paper>journal-meta</paper>", false},
  };
  // The table is a function-local static, built on the first call and kept until the program ends,
  // so the reference stays valid for the caller.
  return table;
}

TEST(MarkupSniff, TableOfHeads) {
  test::expect_sniff_cases(markup_cases());
}

// The subtitle sniffer gives one of three answers, which the true-or-false rows of the table above
// cannot hold.
struct SubtitleCase {
  std::string input;
  SubtitleSniff expected;
};

// A WEBVTT signature counts only at the very start, after an optional byte order mark, and must be
// followed by a blank or the line's end. Without it a timing line decides: commas on both sides
// mean SubRip, full stops on both sides WebVTT, and a mixture neither.
TEST(MarkupSniff, Subtitles) {
  // SubRip hours need at least two digits: "100" passes, even a leading plus does, but "0" fails.
  // Seconds stop below 60. The hour of twenty nines does not fit in 64 bits and must be refused
  // rather than wrapped to a small number. An arrow without an end time does not stop the search,
  // so the complete line after it still matches.
  const std::vector<SubtitleCase> table = {
      {"WEBVTT\n\n00:01.000 --> 00:02.000\nHi\n", SubtitleSniff::WebVtt},
      {"\xEF\xBB\xBFWEBVTT - title\r\n", SubtitleSniff::WebVtt},
      {"WEBVTT\tx\n", SubtitleSniff::WebVtt},
      {"1\n00:00:01,000 --> 00:00:02,500\nHello\n", SubtitleSniff::SubRip},
      {"1\r\n00:00:01,000 --> 00:00:02,500 X1:10\r\n", SubtitleSniff::SubRip},
      {"+00:00:01,000 --> 100:00:02,500\n", SubtitleSniff::SubRip},
      {"x\n00:00:01.000 --> 00:00:02.000 align:start\n", SubtitleSniff::WebVtt},
      {"x\n01.000 --> 00:02.000\n", SubtitleSniff::Neither},
      {"x\n00:01.000 --> 00:02.000\n", SubtitleSniff::WebVtt},
      {"0:00:01,000 --> 0:00:02,000\n", SubtitleSniff::Neither},
      {"00:00:01,000 --> 00:00:02.000\n", SubtitleSniff::Neither},
      {"00:00:61,000 --> 00:01:02,000\n", SubtitleSniff::Neither},
      {"00:00:01,00 --> 00:00:02,000\n", SubtitleSniff::Neither},
      {"00:00:01,000 -->\n00:00:01,000 --> 00:00:02,000\n", SubtitleSniff::SubRip},
      {"WEBVTTX\n", SubtitleSniff::Neither},
      {" WEBVTT\n", SubtitleSniff::Neither},
      {"99999999999999999999:00:01,000 --> 00:00:02,000\n", SubtitleSniff::Neither},
      {"", SubtitleSniff::Neither},
  };
  for (const SubtitleCase& c : table) {
    EXPECT_EQ(sniff_srt(test::head_bytes(c.input)), c.expected) << c.input;
  }
  const std::string late = repeat_text("line\n", 64);
  EXPECT_EQ(sniff_srt(test::head_bytes(late + "00:00:01,000 --> 00:00:02,000\n")), SubtitleSniff::Neither);
  const std::string last = repeat_text("line\n", 63);
  EXPECT_EQ(sniff_srt(test::head_bytes(last + "00:00:01,000 --> 00:00:02,000\n")), SubtitleSniff::SubRip);
}

}  // namespace
}  // namespace lq
