// The HTML reader: blocks from headings, paragraphs, lists, preformatted text, tables, rules
// and images; inline SVG drawings and MathML formulas; skipped elements; notices; event and
// nesting budgets; malformed input; the image source and base URI scans.
#include <gtest/gtest.h>

#include "blocks_html/document_blocks.hpp"

namespace lq {
namespace {

using ImageMap = std::unordered_map<std::string, EmbeddedImage>;

// One line per block, compact enough to compare whole documents.
std::string describe(const DocumentBlock& b) {
  // Each kind of block gets its own prefix, so a wrong kind shows up in a comparison even when the
  // text is the same.
  if (const auto* h = std::get_if<DocumentBlock::Heading>(&b.v)) return "H" + std::to_string(h->level) + ":" + h->text;
  if (const auto* p = std::get_if<DocumentBlock::Paragraph>(&b.v)) return "P:" + p->text;
  if (const auto* li = std::get_if<DocumentBlock::ListItem>(&b.v)) return "LI:" + li->marker + "|" + li->text;
  if (const auto* c = std::get_if<DocumentBlock::CodeBlock>(&b.v)) return "CODE:" + c->text;
  if (const auto* i = std::get_if<DocumentBlock::Image>(&b.v)) {
    return "IMG:" + i->href.str() + "|" + i->alt + "|" + std::to_string(i->width) + "x" + std::to_string(i->height);
  }
  if (const auto* t = std::get_if<DocumentBlock::Table>(&b.v)) {
    std::string s = "TABLE:";
    // Cells are joined by commas and empty ones are kept, so a row padded by a column span shows
    // as a run of commas.
    auto row = [&](const std::vector<std::string>& cells) {
      for (std::size_t k = 0; k < cells.size(); ++k) s += (k ? "," : "") + cells[k];
    };
    row(t->table.header);
    for (const auto& r : t->table.rows) {
      s += "|";
      row(r);
    }
    s += "|";
    // The last part has one letter per column. A table with header a,b, one row 1,x and alignments
    // right and left reads TABLE:a,b|1,x|RL.
    for (ColumnAlignment a : t->table.alignments)
      s += a == ColumnAlignment::Left ? 'L' : a == ColumnAlignment::Center ? 'C' : 'R';
    return s;
  }
  if (std::holds_alternative<DocumentBlock::Rule>(b.v)) return "HR";
  if (const auto* d = std::get_if<DocumentBlock::Drawing>(&b.v)) {
    // Sizes are cut to whole numbers to keep the text short; the last figure is the count of nodes
    // in the drawing, not of its elements.
    return "SVG:" + std::to_string(static_cast<int>(d->page->width)) + "x" +
           std::to_string(static_cast<int>(d->page->height)) + "|" + std::to_string(d->page->nodes.size());
  }
  // Reached for a kind with no branch above; the text matches no expectation, so such a block
  // makes the test fail.
  return "?";
}

// When the error is set the other members stay empty, so tests look at it first.
struct Read {
  std::vector<std::string> blocks;
  std::vector<std::string> warnings;
  std::optional<ConvertError> error;
  std::unordered_set<std::string> used;
};

// The defaults give a large event budget, no images and no charging, so a test names just what it
// is about. The charge flag makes drawn images count against the pixel and byte budget while
// reading.
Read read(std::string_view html, const ImageMap& images = {}, std::uint64_t max_events = 1 << 22, bool charge = false) {
  Read out;
  Result<HtmlBlocks> r = html_to_blocks(html, max_events, 1 << 26, images, charge, std::nullopt);
  if (!r.ok()) {
    out.error = r.error();
    return out;
  }
  for (const auto& b : r->blocks) out.blocks.push_back(describe(b));
  out.warnings = r->warnings;
  out.used = r->used_image_keys;
  return out;
}

using Blocks = std::vector<std::string>;

struct ReadCase {
  const char* name;
  const char* html;
  Blocks expected;
};

TEST(HtmlReader, Blocks) {
  // Some results are easy to misread. An empty list item makes no block and uses up no number, so
  // the items around it are 3 and 4. A start with a sign or a leading space is not accepted and
  // counts from 1, whereas 0 turns the list into bullets. An empty h2 makes a block but an empty
  // dt does not. CDATA keeps its inner spaces, yet the paragraph's trailing space is still
  // trimmed.
  const ReadCase cases[] = {
      {"headings and paragraphs", "<h1>T</h1><p>a</p><h3>c</h3>", {"H1:T", "P:a", "H3:c"}},
      {"an empty h2 still counts", "<h2></h2><dt></dt>", {"H2:"}},
      {"h5 and h6 are level 4", "<h5>a</h5><h6>b</h6>", {"H4:a", "H4:b"}},
      {"definition lists", "<dl><dt>Term</dt><dd>Desc</dd></dl>", {"H4:Term", "LI:  \u2022 |Desc"}},
      {"ordered list from start", "<ol start=\"3\"><li>a</li><li></li><li>b</li></ol>", {"LI:3. |a", "LI:4. |b"}},
      {"start 0 gives bullets", "<ol start=\"0\"><li>a</li></ol>", {"LI:\u2022 |a"}},
      {"a signed start counts from 1",
       "<ol start=\"-3\"><li>a</li></ol><ol start=\" 3\"><li>b</li></ol>",
       {"LI:1. |a", "LI:1. |b"}},
      {"nested lists indent by list depth",
       "<ul><li>outer<ul><li>inner</li></ul></li><li>next</li></ul>",
       {"LI:\u2022 |outer", "LI:  \u2022 |inner", "LI:\u2022 |next"}},
      {"an li outside any list", "<li>x</li>", {"LI:\u2022 |x"}},
      {"unclosed items close at the next item", "<ul><li>a<li>b</li></li></ul>", {"LI:\u2022 |a", "LI:\u2022 |b"}},
      {"names match ignoring case",
       "<div>a <P>b</P> c<SCRIPT>d</SCRIPT><script>e</script></div>",
       {"P:a", "P:b", "P:c"}},
      {"preformatted text keeps inner space", "<pre>  a\n  b  </pre>", {"CODE:a\n  b"}},
      {"white space collapses across inline elements", "<p>a <b>b</b>   c</p>", {"P:a b c"}},
      {"nbsp references are kept", "<p>x&nbsp;&nbsp;y</p>", {"P:x\u00A0\u00A0y"}},
      {"br is a line feed", "<p>a<br>b</p>", {"P:a\nb"}},
      {"unknown references stay literal", "<p>AT&T &foo; &copy;</p>", {"P:AT&T &foo; \u00A9"}},
      {"skipped elements",
       "<head><title>t</title></head><style>s</style><noscript>n</noscript>"
       "<template><p>t</p></template><p>kept</p>",
       {"P:kept"}},
      {"inline svg is a drawing of its own",
       "<p>a</p><svg width=\"40\" height=\"10\"><rect width=\"4\" height=\"4\"/><text y=\"9\">v</text></svg><p>b</p>",
       {"P:a", "SVG:40x10|2", "P:b"}},
      {"inline math is the linear formula", "<p>x <math><msub><mi>a</mi><mn>1</mn></msub></math>.</p>", {"P:x a_(1)."}},
      {"rules flush the paragraph", "<div>a<hr>b</div>", {"P:a", "HR", "P:b"}},
      {"CDATA is appended unchanged", "<p>a<![CDATA[ <b>  x ]]></p>", {"P:a <b>  x"}},
      {"text at the end of input is flushed", "<body>tail", {"P:tail"}},
      {"comments and doctype are ignored", "<!DOCTYPE html><!-- c --><?pi x?><p>a</p>", {"P:a"}},
      {"prefixed names use their local part", "<x:p>a</x:p><x:h1>b</x:h1>", {"P:a", "H1:b"}},
      {"blockquote ends a paragraph", "<blockquote>q</blockquote>", {"P:q"}},
  };
  for (const auto& c : cases) {
    Read r = read(c.html);
    // The message is read through the optional only when the assertion fails, which is when the
    // error is present.
    ASSERT_FALSE(r.error) << c.name << ": " << r.error->message;
    EXPECT_EQ(r.blocks, c.expected) << c.name;
  }
}

TEST(HtmlReader, Tables) {
  // The first row becomes the header whatever its cell type. For the other rows an align attribute
  // is looked at first, then the style, then the content; an unknown align value still stops the
  // search before the style. Empty cells do not spoil a column of numbers, and a column with
  // nothing but empty cells is right-aligned as well, which gives LRRL in the colspan case. There
  // a span of 0 counts as 1.
  const ReadCase cases[] = {
      {"the first td row is the header",
       "<table><tr><td>a</td><td>b</td></tr><tr><td>1</td><td>x</td></tr></table>",
       {"TABLE:a,b|1,x|RL"}},
      {"a th row after the header is data",
       "<table><tr><th>h</th></tr><tr><th>x</th></tr><tr><td>y</td></tr></table>",
       {"TABLE:h|x|y|L"}},
      {"align beats content",
       "<table><tr><th>a</th><th>b</th></tr><tr><td align=\"CENTER\">1</td>"
       "<td style=\"TEXT-ALIGN:RIGHT\">x</td></tr></table>",
       {"TABLE:a,b|1,x|CR"}},
      {"an unknown align hides the style",
       "<table><tr><td align=\"justify\" style=\"text-align: right\">a</td></tr><tr><td>x</td></tr></table>",
       {"TABLE:a|x|L"}},
      {"colspan pads the row",
       "<table><tr><th>a</th><th>b</th><th>c</th><th>d</th></tr>"
       "<tr><td colspan=\"3\">x</td><td colspan=\"0\">y</td></tr></table>",
       {"TABLE:a,b,c,d|x,,,y|LRRL"}},
      {"a column of numbers is right-aligned",
       "<table><tr><td>n</td></tr><tr><td>1,000</td></tr><tr><td></td></tr>"
       "<tr><td>$5</td></tr></table>",
       {"TABLE:n|1,000||$5|R"}},
      {"a header without rows keeps its columns left", "<table><tr><th>a</th></tr></table>", {"TABLE:a|L"}},
      {"text between cells is dropped and the start flushes",
       "<p>before<table>junk<tr><td>a</td>x</tr></table>after</p>",
       {"P:before", "TABLE:a|L", "P:after"}},
      {"an empty table gives nothing", "<table></table>", {}},
      {"br inside a cell", "<table><tr><td>a<br>b</td></tr></table>", {"TABLE:a\nb|L"}},
  };
  for (const auto& c : cases) {
    Read r = read(c.html);
    ASSERT_FALSE(r.error) << c.name << ": " << r.error->message;
    EXPECT_EQ(r.blocks, c.expected) << c.name;
  }
}

TEST(HtmlReader, ImagesFromTheMap) {
  const ImageMap images = {{"a.png", {"data:image/png;base64,QQ==", 10, 20}},
                           {"part1@x", {"data:image/jpeg;base64,Qg==", 3, 4}},
                           {"cid:zz", {"data:image/png;base64,Qw==", 5, 6}}};
  // An image ends the paragraph it stands in, so the text around it becomes two blocks. For a cid
  // reference the scheme and the angle brackets are removed before the lookup, which leads to
  // part1@x. The key that includes the scheme is therefore not found by the reference spelled
  // exactly like it.
  Read r = read(
      "<p>before<img src=\"a.png\"/>after</p><p><img src=\"cid:&lt;part1@x&gt;\" alt=\"c\"/></p>"
      "<img src=\"missing.png\" alt=\"gone\"/><img src=\"cid:zz\" alt=\"cid\"/><img src=\"x.png\"/>",
      images);
  ASSERT_FALSE(r.error);
  // The last image has neither an entry nor alt text and leaves no block at all. Three images
  // failed, but the notice is given once.
  EXPECT_EQ(r.blocks,
            (Blocks{"P:before", "IMG:data:image/png;base64,QQ==|Embedded HTML image|10x20", "P:after",
                    "IMG:data:image/jpeg;base64,Qg==|c|3x4", "P:[Image omitted: gone]", "P:[Image omitted: cid]"}));
  EXPECT_EQ(r.warnings, (std::vector<std::string>{
                            "HTML image source was omitted because it was not a validated embedded image resource"}));
  // These are the map's keys, not the references as written, and only those that were found.
  EXPECT_EQ(r.used, (std::unordered_set<std::string>{"a.png", "part1@x"}));
}

TEST(HtmlReader, ImagesInTablesAndSrcset) {
  const ImageMap images = {{"a.png", {"data:image/png;base64,QQ==", 10, 20}}};
  // Three places are told apart: inside a cell an image shrinks to its alt text, whether or not it
  // is in the map; inside the table but outside a cell it is dropped; outside the table it is
  // drawn. The srcset list is cut to its first candidate, a.png, without weighing the densities.
  Read r = read(
      "<table><tr><td>x<img src=\"a.png\" alt=\"pic\"/><img src=\"no.png\" alt=\"no\"/></td></tr>"
      "<img src=\"a.png\"/></table><img srcset=\"a.png 2x, b.png 1x\"/><IMG SRC=\"a.png\"/>",
      images);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.blocks,
            (Blocks{"TABLE:x[Image: pic][Image: no]|L", "IMG:data:image/png;base64,QQ==|Embedded HTML image|10x20",
                    "IMG:data:image/png;base64,QQ==|Embedded HTML image|10x20"}));
  // The order is that in which the document first gives cause for each notice.
  EXPECT_EQ(r.warnings, (std::vector<std::string>{
                            "embedded HTML images inside table cells were reduced to alt text",
                            "HTML image source was omitted because it was not a validated embedded image resource",
                            "embedded HTML images inside tables were omitted",
                            "HTML srcset uses its first candidate; responsive source selection is approximated",
                        }));
}

TEST(HtmlReader, ImageElementLimit) {
  std::string html;
  // One more than the limit of 10000. The elements share one source, so it is elements that are
  // counted and not distinct images.
  for (int i = 0; i < 10001; ++i) html += "<img src=\"a.png\"/>";
  const ImageMap images = {{"a.png", {"data:image/png;base64,QQ==", 1, 1}}};
  Read r = read(html, images);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.blocks.size(), 10000u);
  EXPECT_EQ(
      r.warnings,
      (std::vector<std::string>{"HTML image elements exceeded the supported limit; remaining images were omitted"}));
}

TEST(HtmlReader, ChargedImagesFallBackToAltText) {
  const ImageMap images = {{"big.png", {"data:image/png;base64,QQ==", 10000, 10000}}};
  // The first image takes 10000 x 10000 = 100,000,000 pixels, the whole budget, so the second is
  // refused. Its source is valid, so its text reads as an image and not as an omitted one, and it
  // stays in the running paragraph.
  Read r = read("<p><img src=\"big.png\"/>x<img src=\"big.png\" alt=\"again\"/></p>", images, 1 << 22, true);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.blocks, (Blocks{"IMG:data:image/png;base64,QQ==|Embedded HTML image|10000x10000", "P:x[Image: again]"}));
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"HTML images exceeding the total decoded pixel limit were omitted"}));
}

TEST(HtmlReader, EventBudget) {
  // Start, text, end and the end of input: four events.
  EXPECT_FALSE(read("<p>a</p>", {}, 4).error);
  // The budget is inclusive: four events pass with a limit of 4 and fail with a limit of 3.
  Read over = read("<p>a</p>", {}, 3);
  ASSERT_TRUE(over.error);
  EXPECT_EQ(over.error->kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(over.error->message, "HTML document exceeds 3 parser events");
  // Even empty input has its end-of-input event, so a budget of 0 cannot be met.
  Read zero = read("", {}, 0);
  ASSERT_TRUE(zero.error);
  EXPECT_EQ(zero.error->message, "HTML document exceeds 0 parser events");
}

TEST(HtmlReader, TagSoupIsReadAsABrowserReadsIt) {
  struct Case {
    const char* html;
    const char* text;
  };
  // Looks for the text within the first block and leaves the rest of its form open. In the last
  // case the second P closes the first, so the first block has just the opening word.
  for (const Case& c : {Case{"<p><b>x</p>", "x"}, Case{"<p>a < b</p>", "a < b"}, Case{"<P>up<P>per", "up"}}) {
    Read r = read(c.html);
    ASSERT_FALSE(r.error) << c.html << ": " << r.error->message;
    ASSERT_FALSE(r.blocks.empty()) << c.html;
    EXPECT_NE(r.blocks[0].find(c.text), std::string::npos) << r.blocks[0];
  }
  // A stray end tag alone shows nothing, as in a browser (the renderer refuses that).
  Read end_only = read("</p>");
  EXPECT_FALSE(end_only.error);
  EXPECT_TRUE(end_only.blocks.empty());
  // Tolerance ends here: an unclosed comment is an error, while unclosed elements are not.
  Read comment = read("<!-- open");
  ASSERT_TRUE(comment.error);
  EXPECT_EQ(comment.error->message, "HTML comment is not terminated");
}

TEST(HtmlReader, ListNestingIsBounded) {
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<ul>";
    s += "<li>deep</li>";
    for (int i = 0; i < depth; ++i) s += "</ul>";
    return s;
  };
  // The first level has no indent and each further one adds two spaces, so 64 levels give 63 x 2 =
  // 126.
  Read ok = read(nested(64));
  ASSERT_FALSE(ok.error);
  ASSERT_EQ(ok.blocks.size(), 1u);
  EXPECT_EQ(ok.blocks[0], "LI:" + std::string(126, ' ') + "\u2022 |deep");
  // One level more fails the whole read with an error; it is not flattened to the deepest level
  // allowed.
  Read deep = read(nested(65));
  ASSERT_TRUE(deep.error);
  EXPECT_EQ(deep.error->kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(deep.error->message, "HTML list nesting exceeds 64 levels");
  // Lists inside skipped content are never counted.
  EXPECT_FALSE(read("<template>" + nested(100) + "</template>").error);
}

TEST(HtmlReader, ColumnSpansAreBounded) {
  // The value is the largest that fits in 64 bits, so a reader that added it to a column count
  // without a bound would wrap around.
  Read wide = read("<table><tr><td colspan=\"18446744073709551615\">x</td></tr></table>");
  ASSERT_FALSE(wide.error);
  ASSERT_EQ(wide.blocks.size(), 1u);
  // A span above 1000 counts as 1000; the lone row becomes the header, so every column is left.
  EXPECT_EQ(wide.blocks[0], "TABLE:x" + std::string(999, ',') + "|" + std::string(1000, 'L'));

  std::string many = "<table><tr>";
  // Each cell stays within the bound for one span, but 4001 x 1000 = 4,001,000 cells go over the
  // total. The cells are empty, so it is the padded count that matters and not the text.
  for (int i = 0; i < 4001; ++i) many += "<td colspan=\"1000\"></td>";
  many += "</tr></table>";
  Read over = read(many);
  ASSERT_TRUE(over.error);
  EXPECT_EQ(over.error->kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(over.error->message, "HTML tables exceed 4000000 cells");
}

// No image map can be passed on this path, so an image with alt text becomes a placeholder
// paragraph. The second image has neither source nor alt text and adds no block, which leaves two.
TEST(HtmlReader, NotebookOutputsDrawNoImages) {
  Result<std::vector<DocumentBlock>> r =
      notebook_html_to_blocks("<p>a</p><img src=\"x.png\" alt=\"plot\"/><img/>", 100);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ(describe((*r)[1]), "P:[Image omitted: plot]");
}

TEST(HtmlScan, ImageSources) {
  // The scan does not skip script content, so s.png is listed although the reader would never draw
  // it. A blank source takes no place, and a srcset gives its first candidate without the density.
  // Three sources fill the list, and what follows sets the truncated flag.
  Result<ImageSourceScan> r = scan_html_image_sources(
      "<script><img src=\"s.png\"/></script><IMG SRC=\"a.png\"/><img src=\" \"/><img srcset=\"b.png 2x\"/>"
      "<img src=\"a.png\"></img><img src=\"c.png\"/>",
      100, 3);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->sources, (std::vector<std::string>{"s.png", "a.png", "b.png"}));
  EXPECT_TRUE(r->truncated);

  // Called on its own, the scan refuses an unclosed element that the block reader accepts.
  Result<ImageSourceScan> bad = scan_html_image_sources("<p><b></p>", 100, 3);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, ErrorKind::Xml);
  // Start, end and the end of input make three events, one more than allowed.
  Result<ImageSourceScan> over = scan_html_image_sources("<p></p>", 2, 3);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "HTML image source scan exceeds 2 parser events");
}

TEST(HtmlScan, BaseHref) {
  // On failure it returns a text that none of the expectations contains, so the comparison fails
  // as well as the check.
  auto base = [](std::string_view html) {
    Result<std::optional<std::string>> r = find_html_base_href(html, 1000);
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : std::optional<std::string>("<error>");
  };
  // The element and attribute match in any case, and white space around the value is trimmed.
  EXPECT_EQ(base("<html><head><BASE HREF=\" http://a/b/ \"></head></html>"), "http://a/b/");
  // Neither the element inside the template nor the one with an empty value counts; the search
  // goes on to the next one in the head.
  EXPECT_EQ(base("<head><template><base href=\"t\"></template><base href=\"\"><base href=\"h\"></head>"), "h");
  // Once the head has ended, a later base element is not used. The absence of one is an empty
  // optional and not an error.
  EXPECT_EQ(base("<head></head><base href=\"late\">"), std::nullopt);
  EXPECT_EQ(base("<body><base href=\"b\"></body>"), std::nullopt);
  EXPECT_EQ(base("<p>no base</p>"), std::nullopt);
  Result<std::optional<std::string>> over = find_html_base_href("<p></p>", 1);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "HTML base URI scan exceeds 1 parser events");
}

}  // namespace
}  // namespace lq
