/*
 * Runs small SVG texts through transform_svg_bytes and compares the output byte for byte, so the
 * tests also fix the serialisation: quoting, spacing and escaping. Tables pair an input with a set
 * of options, and a helper converts between strings and bytes and reports unexpected errors. The
 * switches are tried first one at a time and then together, where the result of one decides what
 * another does. Further tests cover output that must remain a well-formed document, the exact
 * error messages, and unusual input that is still accepted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transform/transform.hpp"

namespace lq {
namespace {

// A failed EXPECT does not leave the function, so the early return is what keeps an error result
// from being dereferenced. The caller then compares an empty string and normally reports a second
// failure.
std::string run(const std::string& svg, const TransformOptions& options) {
  auto result = transform_svg_bytes(std::vector<std::uint8_t>(svg.begin(), svg.end()), options);
  EXPECT_TRUE(result.ok()) << svg << ": " << (result.ok() ? "" : result.error().message);
  if (!result.ok()) return {};
  return std::string(result->begin(), result->end());
}

struct Case {
  const char* name;
  TransformOptions options;
  std::string input;
  std::string expected;
};

// Builds options inside a table row. The parameter is a plain function pointer, so the lambdas
// passed to it cannot capture anything.
TransformOptions with(void (*set)(TransformOptions&)) {
  TransformOptions options;
  set(options);
  return options;
}

// With no switch set the text is still rewritten: attributes get double quotes and single spaces,
// the first of two equal names wins, and attributes without a quoted value are dropped. Each later
// row therefore shows this normal form plus the effect of its own switch.
TEST(TransformSvg, EachSwitch) {
  // A centimetre is 96/2.54 pixels, so 10cm becomes 377.95 in the viewBox, while a percentage or a
  // single length yields none, though width and height still go. Monochrome leaves "none" and the
  // fill of the root svg alone. A colour holding "]]>" is divided between two CDATA sections, as
  // it would otherwise close the first. Precision rounds geometry but not id, opacity or prefixed
  // names. Stripping a group removes its tags and leaves the blanks and comments inside, and a
  // self-closed g stays.
  const std::vector<Case> cases = {
      {"no switch", {},
       "<?xml version=\"1.0\"?>\n<!-- c --><svg  xmlns='http://www.w3.org/2000/svg'><rect  x='1' /><text>a &amp; b</text>"
       "<?pi x?><![CDATA[<raw>]]></svg>",
       "<?xml version=\"1.0\"?>\n<!-- c --><svg xmlns=\"http://www.w3.org/2000/svg\"><rect x=\"1\"/><text>a &amp; b</text>"
       "<?pi x?><![CDATA[<raw>]]></svg>"},
      {"malformed and repeated attributes", {}, "<svg><rect x='1' x='2' y = \"3\" bad w=4 h='5'/></svg>",
       "<svg><rect x=\"1\" y=\"3\" h=\"5\"/></svg>"},
      {"quotes keep their escaping", {}, "<svg><text title='say \"hi\" &amp; &apos;go&apos;'>x</text></svg>",
       "<svg><text title=\"say &quot;hi&quot; &amp; &apos;go&apos;\">x</text></svg>"},
      {"doctype and byte order mark", {}, "\xEF\xBB\xBF<!doctype  svg><svg/>", "\xEF\xBB\xBF<!DOCTYPE svg><svg/>"},
      {"minify", with([](TransformOptions& o) { o.minify = true; }),
       "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n<svg>\n  <!-- c -->\n  <text> A </text>\n  <?pi keep?>\n  "
       "<text> x &amp; y </text>\f</svg>\n",
       "<svg><text>A</text><?pi keep?><text>x&amp;y</text></svg>"},
      {"remove_metadata", with([](TransformOptions& o) { o.remove_metadata = true; }),
       "<svg data-source-format='pdf' data-='x' datum='1'><title>t</title><desc>d<g><b/></g></desc><metadata/>"
       "<x:metadata>kept</x:metadata><g data-role='r' id='g'/></svg>",
       "<svg datum=\"1\"><title>t</title><x:metadata>kept</x:metadata><g id=\"g\"/></svg>"},
      {"responsive derives a viewBox", with([](TransformOptions& o) { o.responsive = true; }),
       "<svg width='10cm' height='5cm'><svg width='100%' height='10'/><svg width='1in' height='2' viewBox='0 0 1 1'/>"
       "</svg>",
       "<svg viewBox=\"0 0 377.9527559055118 188.9763779527559\"><svg/><svg viewBox=\"0 0 1 1\"/></svg>"},
      {"responsive with one length", with([](TransformOptions& o) { o.responsive = true; }),
       "<svg width='10'/>", "<svg/>"},
      {"monochrome", with([](TransformOptions& o) { o.monochrome = "#000"; }),
       "<svg fill='red'><rect fill='none' stroke='url(#g)' color='blue' stop-color='x' style='fill:none;stroke:red'/>"
       "<g fill='transparent' stop-color='red'/><stop stop-color='red' opacity='1'/></svg>",
       "<svg fill=\"red\"><rect fill=\"none\" stroke=\"#000\" color=\"#000\" stop-color=\"#000\" "
       "style=\"fill:none; stroke: #000\"/><g fill=\"#000\" stop-color=\"#000\"/><stop stop-color=\"#000\" "
       "opacity=\"1\"/></svg>"},
      {"monochrome escapes what it writes", with([](TransformOptions& o) { o.monochrome = "a\"<&'>"; }),
       "<svg><rect fill='red'/><style>a{fill:red}</style></svg>",
       "<svg><rect fill=\"a&quot;&lt;&amp;&apos;&gt;\"/><style>a{fill: a&quot;&lt;&amp;&apos;&gt;}</style></svg>"},
      {"monochrome in style text and CDATA", with([](TransformOptions& o) { o.monochrome = "#000"; }),
       "<svg><style>a > b{fill:red}</style><style><![CDATA[.x{stroke:blue;opacity:1}]]></style></svg>",
       "<svg><style>a &gt; b{fill: #000}</style><style><![CDATA[.x{stroke: #000; opacity:1}]]></style></svg>"},
      {"monochrome cannot end a CDATA section", with([](TransformOptions& o) { o.monochrome = "]]><x/>"; }),
       "<svg><style><![CDATA[a{fill:red}]]></style></svg>",
       "<svg><style><![CDATA[a{fill: ]]]]><![CDATA[><x/>}]]></style></svg>"},
      {"precision", with([](TransformOptions& o) { o.precision = 2; }),
       "<svg width='10.12345' viewBox='0 0 1.005 2.5'><rect x='1.23456' id='a1.23456' transform='translate(10.000 5.5)'"
       " opacity='0.123456' svg:x='1.234'/></svg>",
       "<svg width=\"10.12\" viewBox=\"0 0 1 2.5\"><rect x=\"1.23\" id=\"a1.23456\" transform=\"translate(10 5.5)\""
       " opacity=\"0.123456\" svg:x=\"1.234\"/></svg>"},
      {"clean_paths", with([](TransformOptions& o) { o.clean_paths = true; }),
       "<svg><path d=' '/><path d='M0 0L10 10L10 10z' d='x'/><path d=''></path><path id='p'/><circle d='M 0 0'/></svg>",
       "<svg><path d=\"M 0 0 L 10 10 Z\"/><path d=\"\"></path><path id=\"p\"/><circle d=\"M 0 0\"/></svg>"},
      {"strip_empty_groups", with([](TransformOptions& o) { o.strip_empty_groups = true; }),
       "<svg><g id='a'> <!-- c --> </g><g><g>\n</g></g><g id='r'><rect/></g><g/><g><g id='in'>t</g></g>"
       "<g>&amp;</g></svg>",
       "<svg> <!-- c --> \n<g id=\"r\"><rect/></g><g/><g><g id=\"in\">t</g></g>&amp;</svg>"},
  };
  // The name is the only thing that identifies a failing row, because all rows share this line.
  for (const Case& c : cases) EXPECT_EQ(run(c.input, c.options), c.expected) << c.name;
}

TEST(TransformSvg, Combinations) {
  TransformOptions all;
  all.minify = true;
  all.monochrome = "#111";
  all.responsive = true;
  all.precision = 1;
  all.remove_metadata = true;
  all.clean_paths = true;
  all.strip_empty_groups = true;
  // Removals must be seen by the group stripping: the second group holds only a path with empty
  // data and the third only metadata, so both vanish once those are gone. In the remaining path
  // 0.26 rounds to 0.3, the line to the current point is dropped, and 1.26 and 2.04 become 1.3 and
  // 2. The width 12.34 reaches the derived viewBox as 12.3.
  EXPECT_EQ(run("<?xml version='1.0'?>\n<svg width='12.34' height='5' data-x='1'>\n  <desc>about</desc>\n"
                "  <g fill='red' stop-color='red' data-k='v'>\n    <path d='M 0.26 0 L 0.26 0 L 1.26 2.04' stroke='blue'/>\n"
                "  </g>\n  <g><path d=''/></g>\n  <g><metadata>m</metadata></g>\n</svg>\n",
                all),
            "<svg viewBox=\"0 0 12.3 5\"><g fill=\"#111\" stop-color=\"red\"><path d=\"M 0.3 0 L 1.3 2\" stroke=\"#111\"/>"
            "</g></svg>");

  TransformOptions minify_groups;
  minify_groups.minify = true;
  minify_groups.strip_empty_groups = true;
  // Minifying takes away the comment and the blanks, so the inner and then the outer group count
  // as empty and leave nothing behind. The other group holds real text, which is trimmed but keeps
  // its tags.
  EXPECT_EQ(run("<svg>\n<g>\n<!-- c -->\n<g> </g>\n</g>\n<g> text </g>\n</svg>", minify_groups),
            "<svg><g>text</g></svg>");

  TransformOptions round_clean;
  round_clean.precision = 0;
  round_clean.clean_paths = true;
  round_clean.responsive = true;
  // Lengths are converted to pixels before they are rounded: 1.5in is 144, whereas rounding first
  // would give 2in, or 192. 1pt is 96/72, about 1.33, and becomes 1.
  EXPECT_EQ(run("<svg width='1.5in' height='1pt'><path d='M0.4 0.4 L 2.6 2.6'/></svg>", round_clean),
            "<svg viewBox=\"0 0 144 1\"><path d=\"M 0 0 L 3 3\"/></svg>");

  TransformOptions metadata_mono;
  metadata_mono.remove_metadata = true;
  metadata_mono.monochrome = "black";
  // The rect inside the metadata goes with its parent, so only the outer one is left to recolour.
  EXPECT_EQ(run("<svg><metadata><rect fill='red'/></metadata><rect fill='red' data-id='1'/></svg>", metadata_mono),
            "<svg><rect fill=\"black\"/></svg>");
}

// What the switches would otherwise turn into text that is no XML document: a declaration
// that references need, a removed document element, digits inside references.
TEST(TransformSvg, OutputStaysADocument) {
  // The internal subset declares the entity a. Without this declaration a reference &a; in the
  // output would make the document ill-formed, whereas predefined and numeric references need
  // none.
  const std::string entity = "<!DOCTYPE svg [<!ENTITY a \"x\">]>";
  // With minify, the DOCTYPE may go only if no reference left in the output needs it, which is
  // unknown until later content has been read; a reference in a removed desc or group does not
  // count. An ATTLIST that supplies xmlns:x keeps it too, as the prefix x would be unbound without
  // it. The document element is never removed, since a document needs one. Rounding must skip
  // references because "2e9" in "&#x2e9;" looks like a number. 1e308in times 96 overflows a
  // double, so no viewBox is written.
  const std::vector<Case> cases = {
      {"minify keeps a declaration that a text reference needs, where it stood",
       with([](TransformOptions& o) { o.minify = true; }), "<?pi a?>" + entity + "<!--c--><svg><text>&a;</text></svg>",
       "<?pi a?>" + entity + "<svg><text>&a;</text></svg>"},
      {"or an attribute reference, also inside a group written later",
       with([](TransformOptions& o) { o.minify = o.strip_empty_groups = true; }),
       entity + "<svg><g fill='&a;'><rect/></g></svg>", entity + "<svg><g fill=\"&a;\"><rect/></g></svg>"},
      {"and drops it when only predefined, numeric or removed references remain",
       with([](TransformOptions& o) { o.minify = o.remove_metadata = o.strip_empty_groups = true; }),
       entity + "<svg><desc>&a;</desc><g stroke='&a;'> </g><text x='&#65;'>&amp;&lt;</text></svg>",
       "<svg><text x=\"&#65;\">&amp;&lt;</text></svg>"},
      {"namespace attributes declared for the elements keep it at once",
       with([](TransformOptions& o) { o.minify = true; }),
       "<!DOCTYPE svg [<!ATTLIST svg xmlns:x CDATA #FIXED 'urn:x'>]><svg><x:a/></svg>",
       "<!DOCTYPE svg [<!ATTLIST svg xmlns:x CDATA #FIXED 'urn:x'>]><svg><x:a/></svg>"},
      {"a metadata document element keeps its tags", with([](TransformOptions& o) { o.remove_metadata = true; }),
       "<metadata data-a='1' id='m'>x<b>y</b></metadata>", "<metadata id=\"m\"></metadata>"},
      {"an empty group document element stays", with([](TransformOptions& o) { o.strip_empty_groups = true; }),
       "<g id='g'> <g/> <g></g></g>", "<g id=\"g\"> <g/> </g>"},
      {"a blank path document element stays", with([](TransformOptions& o) { o.clean_paths = true; }), "<path d=' '/>",
       "<path d=\" \"/>"},
      {"rounding passes over references", with([](TransformOptions& o) { o.precision = 1; }),
       "<svg><rect x='&#x2e9;1.234' y='&a1.5;' width='1.2345&amp;2.345' height='1.25&#x1e3'/></svg>",
       "<svg><rect x=\"&#x2e9;1.2\" y=\"&a1.5;\" width=\"1.2&amp;2.3\" height=\"1.2&#x1e3\"/></svg>"},
      {"path data that holds a declared entity is not cleaned", with([](TransformOptions& o) { o.clean_paths = true; }),
       entity + "<svg><path d='&a;'/><path d='M0 0 L0 0'/></svg>",
       entity + "<svg><path d=\"&a;\"/><path d=\"M 0 0\"/></svg>"},
      {"a length of no finite number of pixels gives no viewBox",
       with([](TransformOptions& o) { o.responsive = true; }), "<svg width='1e308in' height='1'/>", "<svg/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.input, c.options), c.expected) << c.name;
}

TEST(TransformSvg, Errors) {
  auto not_utf8 = transform_svg_bytes({'<', 's', 'v', 'g', '>', 0xFF, '<', '/', 's', 'v', 'g', '>'}, {});
  ASSERT_FALSE(not_utf8.ok());
  EXPECT_EQ(not_utf8.error().kind, ErrorKind::InvalidInput);
  // The offset counts bytes from zero: "<svg>" fills 0 to 4, so the bad byte is at 5.
  EXPECT_EQ(not_utf8.error().message, "SVG is not valid UTF-8: 1 byte at offset 5 forms no character");

  const std::string mismatched = "<svg><g></svg>";
  auto bad_xml = transform_svg_bytes(std::vector<std::uint8_t>(mismatched.begin(), mismatched.end()), {});
  ASSERT_FALSE(bad_xml.ok());
  EXPECT_EQ(bad_xml.error().kind, ErrorKind::InvalidInput);
  // The column counts from one and names the start of the end tag: "<svg><g>" takes eight columns,
  // so "</svg>" begins at 9.
  EXPECT_EQ(bad_xml.error().message,
            "failed to parse SVG input: mismatched end tag: expected </g>, found </svg> at line 1 column 9");

  const std::string svg = "<svg/>";
  // The explicit length 2 is needed because a string built from the bare literal would end before
  // its null character. The last colour is U+FFFE, which is valid UTF-8 but no XML character, so
  // it gets this error and not the UTF-8 one.
  for (const std::string& color : {std::string("#00\x01"), std::string("a\0", 2), std::string("\xEF\xBF\xBE")}) {
    TransformOptions options;
    options.monochrome = color;
    auto refused = transform_svg_bytes(std::vector<std::uint8_t>(svg.begin(), svg.end()), options);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(refused.error().message, "monochrome colour contains a character that XML does not allow");
  }
  TransformOptions broken;
  // A lead byte with nothing after it is broken UTF-8 and has its own message, separate from that
  // for a forbidden character.
  broken.monochrome = "\xC3";
  EXPECT_EQ(transform_svg_bytes(std::vector<std::uint8_t>(svg.begin(), svg.end()), broken).error().message,
            "monochrome colour is not valid UTF-8");
  TransformOptions allowed;
  // Tab, line feed and carriage return are the control characters below U+0020 that XML 1.0
  // allows, and characters of two and four bytes pass as well.
  allowed.monochrome = "\t#0\xC3\xA9\xF0\x9F\x98\x80\r\n";
  EXPECT_TRUE(transform_svg_bytes(std::vector<std::uint8_t>(svg.begin(), svg.end()), allowed).ok());
}

TEST(TransformSvg, LenientInput) {
  // Empty input is no error and gives empty output, although it has no document element.
  EXPECT_EQ(run("", {}), "");
  // Any well-formed XML passes, unclosed elements included; trailing blanks in end tags go.
  EXPECT_EQ(run("<a><b></b ></a>", {}), "<a><b></b></a>");
  // An element still open at the end of the input is accepted and gets no end tag, while an end
  // tag that does not match the open element is refused, as the Errors test shows.
  EXPECT_EQ(run("<a>", {}), "<a>");
}

}  // namespace
}  // namespace lq
