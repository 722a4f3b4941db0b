/*
 * Feeds small SVG documents to the sanitizer and checks which are refused, with the exact error
 * kind and message, which are accepted, and which are accepted after inert references have been
 * taken out. sanitize_svg_document gives only a verdict and takes the nesting depth to start from,
 * while sanitize_svg_input also returns the rewritten document and counts of what it dropped. The
 * Base64 helpers build images that hold further SVG documents, to reach the checks inside data
 * URIs and the depth limit. The CSS rule and the whitespace helper are also called on their own at
 * the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "svg/svg_sanitizer.hpp"

namespace lq {
namespace {

constexpr const char* kNs = "http://www.w3.org/2000/svg";

// Three bytes give four characters of six bits each, and a shorter tail is padded with equals
// signs. For example, the six bytes of an empty self-closed svg element become PHN2Zy8+, the
// payload that several refusal cases carry in altered form.
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round to a huge number for inputs of fewer
  // than two bytes. The loop leaves i at the first byte of the tail, and the branches below rely
  // on that.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte above 0x7F would be extended with one bits and
    // overwrite the bytes placed above it.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte is left: its 8 bits fill two characters, and the shift leaves the four spare bits
  // zero, so "a" becomes YQ==. The sanitizer refuses non-zero spare bits, so they have to be zero
  // here as well. When the length is a multiple of three neither branch runs and there is no
  // padding.
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    // Two bytes are left: 16 bits fill three characters, with two spare zero bits in the last.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// An SVG document with an image whose href is the given document as a Base64 data URI.
std::string wrap_as_image(const std::string& inner) {
  // The href is in single quotes, and Base64 text holds none, so a document that has quotes of its
  // own, even one made by this function, can be wrapped again without escaping.
  return "<svg><image href='data:image/svg+xml;base64," + base64(inner) + "'/></svg>";
}

// One input with the exact kind and message it must fail with, so rewording a message in the
// sanitizer means changing its row here.
struct Refusal {
  std::string svg;
  ErrorKind kind;
  std::string message;
};

// Forbidden elements are recognised by local name in any letter case and reported in lower case,
// so a prefix or capitals do not hide a script. The root's own name is matched by case. A fault in
// the markup gives kind Xml, while a breach of the sanitizer's rules gives InvalidInput or, for
// sizes and depth, LimitExceeded. An unclosed root is the exception among markup faults: it is
// reported as no root at all.
TEST(SvgSanitizer, Refusals) {
  // 20 + 180 = 200 characters. The message quotes no more than the first 80 of a refused
  // reference, so a huge URI cannot flood it.
  const std::string long_url = "https://example.com/" + std::string(180, 'a');
  // Where a row holds several faults, its message shows which one wins: an import beats a url() in
  // the same sheet, even a url() that would pass. CSS is checked after entities and CDATA are
  // resolved, so an address spelled with character references is still found. Offsets in encoding
  // messages count from the start of the text concerned: two letters before the bad bytes give
  // offset 2, not 7. The last row is one byte over the style limit of 4194304.
  const std::vector<Refusal> cases = {
      {"", ErrorKind::InvalidInput, "input does not contain an SVG root"},
      {"  <!-- only a comment -->\n", ErrorKind::InvalidInput, "input does not contain an SVG root"},
      {"<svg>", ErrorKind::InvalidInput, "input does not contain an SVG root"},
      {"<SVG/>", ErrorKind::InvalidInput, "input must have an <svg> root element"},
      {"<html><svg/></html>", ErrorKind::InvalidInput, "input must have an <svg> root element"},
      {"<svg><script>x</script></svg>", ErrorKind::InvalidInput, "active SVG element <script> is not allowed"},
      {"<svg><g><SCRIPT/></g></svg>", ErrorKind::InvalidInput, "active SVG element <script> is not allowed"},
      {"<svg><h:Script xmlns:h='x'/></svg>", ErrorKind::InvalidInput, "active SVG element <script> is not allowed"},
      {"<svg><foreignObject/></svg>", ErrorKind::InvalidInput, "active SVG element <foreignobject> is not allowed"},
      {"<svg><animateTransform/></svg>", ErrorKind::InvalidInput,
       "active SVG element <animatetransform> is not allowed"},
      {"<svg><set/></svg>", ErrorKind::InvalidInput, "active SVG element <set> is not allowed"},
      {"<svg><iframe/><embed/></svg>", ErrorKind::InvalidInput, "active SVG element <iframe> is not allowed"},
      {"<svg:svg/>", ErrorKind::InvalidInput, "prefixed SVG root must use the SVG namespace"},
      {"<svg:svg xmlns:svg='http://www.w3.org/2000/svg/'/>", ErrorKind::InvalidInput,
       "prefixed SVG root must use the SVG namespace"},
      {"<svg xmlns='http://www.w3.org/2000/svg/'/>", ErrorKind::InvalidInput, "SVG root uses an unsupported namespace"},
      {"<svg xmlns='a' xmlns='b'/>", ErrorKind::InvalidInput,
       "invalid SVG root attribute: duplicate attribute 'xmlns' at line 1 column 16"},
      {"<svg><g id='a' id='b'/></svg>", ErrorKind::InvalidInput,
       "invalid SVG attribute: duplicate attribute 'id' at line 1 column 16"},
      {"<svg><rect width/></svg>", ErrorKind::InvalidInput,
       "invalid SVG attribute: attribute 'width' has no value at line 1 column 12"},
      {"<svg onload='x()'/>", ErrorKind::InvalidInput, "SVG event attribute onload is not allowed"},
      {"<svg><rect ONCLICK='x()'/></svg>", ErrorKind::InvalidInput, "SVG event attribute onclick is not allowed"},
      {"<svg><a xml:base='http://x/'/></svg>", ErrorKind::InvalidInput, "SVG event attribute base is not allowed"},
      {"<svg><rect ev:OnFocusIn='x()'/></svg>", ErrorKind::InvalidInput,
       "SVG event attribute onfocusin is not allowed"},
      {"<svg><image href='pic.png'/></svg>", ErrorKind::InvalidInput,
       "external or active SVG reference is not allowed: pic.png"},
      {"<svg><a xlink:href=' javascript:alert(1) '/></svg>", ErrorKind::InvalidInput,
       "external or active SVG reference is not allowed: javascript:alert(1)"},
      {"<svg><image href='" + long_url + "'/></svg>", ErrorKind::InvalidInput,
       "external or active SVG reference is not allowed: " + long_url.substr(0, 80)},
      {"<svg><image href='data:image/svg+xml,%3Csvg/%3E'/></svg>", ErrorKind::InvalidInput,
       "external or active SVG reference is not allowed: data:image/svg+xml,%3Csvg/%3E"},
      {"<svg><image href='data:image/svg+xml;charset=utf-8;base64,PHN2Zy8+'/></svg>", ErrorKind::InvalidInput,
       "external or active SVG reference is not allowed: data:image/svg+xml;charset=utf-8;base64,PHN2Zy8+"},
      {"<svg><image href='data:text/html;base64,PHN2Zy8+'/></svg>", ErrorKind::InvalidInput,
       "external or active SVG reference is not allowed: data:text/html;base64,PHN2Zy8+"},
      {"<svg><image href='data:image/svg+xml;base64,PHN2Zy8'/></svg>", ErrorKind::InvalidInput,
       "invalid nested SVG data URI: Base64 length 7 is not a multiple of 4"},
      {"<svg><image href='data:image/svg+xml;base64,PHN2Zy8!'/></svg>", ErrorKind::InvalidInput,
       "invalid nested SVG data URI: invalid Base64 byte 0x21 at offset 7"},
      {"<svg><image href='data:image/svg+xml;base64,PHN2Zy9='/></svg>", ErrorKind::InvalidInput,
       "invalid nested SVG data URI: Base64 text has non-zero trailing bits at offset 6"},
      {wrap_as_image("<svg><script/></svg>"), ErrorKind::InvalidInput, "active SVG element <script> is not allowed"},
      {"<svg><style>@import url(#a);</style></svg>", ErrorKind::InvalidInput,
       "external or active SVG CSS is not allowed"},
      {"<svg><style>a{fill:url(#p}</style></svg>", ErrorKind::InvalidInput, "unterminated SVG CSS url()"},
      {"<svg><style>a{fill:red}/* c */</style></svg>", ErrorKind::InvalidInput,
       "SVG CSS escapes and comments are not allowed"},
      {"<svg><style>a{fill:url(&apos;http://x/&apos;)}</style></svg>", ErrorKind::InvalidInput,
       "external SVG CSS url() reference is not allowed"},
      {"<svg><style>a{background:url(&#104;ttp://x)}</style></svg>", ErrorKind::InvalidInput,
       "external SVG CSS url() reference is not allowed"},
      {"<svg><style><![CDATA[a{fill:URL(http://x)}]]></style></svg>", ErrorKind::InvalidInput,
       "external SVG CSS url() reference is not allowed"},
      {"<svg><style>a{fill:url(#ok)}</style><style>b{fill:url(x)}</style></svg>", ErrorKind::InvalidInput,
       "external SVG CSS url() reference is not allowed"},
      {"<svg><rect fill=\"url(' #g')\"/></svg>", ErrorKind::InvalidInput,
       "external SVG CSS url() reference is not allowed"},
      {"<svg><rect style='fill:url()'/></svg>", ErrorKind::InvalidInput,
       "external SVG CSS url() reference is not allowed"},
      {"<svg><rect fill='url(#a)\\'/></svg>", ErrorKind::InvalidInput, "SVG CSS escapes and comments are not allowed"},
      {"<svg><rect clip-path='url(http://x/c)'/></svg>", ErrorKind::InvalidInput,
       "external SVG CSS url() reference is not allowed"},
      {"<svg><a href='java\nscript:x()'/></svg>", ErrorKind::InvalidInput,
       "external or active SVG reference is not allowed: java script:x()"},
      {"<svg><metadata><x:src xmlns:x='urn:x' x:href='JavaScript:x'/></metadata></svg>", ErrorKind::InvalidInput,
       "external or active SVG reference is not allowed: JavaScript:x"},
      {"<svg><linearGradient href='other.svg#g'/></svg>", ErrorKind::InvalidInput,
       "external or active SVG reference is not allowed: other.svg#g"},
      {"<svg><feImage xlink:href='http://x/p.png'/></svg>", ErrorKind::InvalidInput,
       "external or active SVG reference is not allowed: http://x/p.png"},
      {"<svg><style>@font-face{src:url(http://x/f.woff)}a{fill:url(http://x)}</style></svg>", ErrorKind::InvalidInput,
       "external SVG CSS url() reference is not allowed"},
      {"<svg><style>@font-face{src:url(f.woff)}@import 'x';</style></svg>", ErrorKind::InvalidInput,
       "external or active SVG CSS is not allowed"},
      {"<svg><style>a{}</style>", ErrorKind::InvalidInput, "input does not contain an SVG root"},
      {"<svg/>x", ErrorKind::InvalidInput, "input contains text outside the SVG root"},
      {"x<svg/>", ErrorKind::InvalidInput, "input contains text outside the SVG root"},
      {"<svg/><g/>", ErrorKind::InvalidInput, "input contains content after the SVG root"},
      {"<svg></svg><svg></svg>", ErrorKind::InvalidInput, "input contains content after the SVG root"},
      {"<svg/><![CDATA[x]]>", ErrorKind::InvalidInput, "input contains CDATA outside the SVG root"},
      {"<svg>\xff</svg>", ErrorKind::InvalidInput, "invalid SVG text encoding: 1 byte at offset 0 forms no character"},
      {"<svg>ab\xe2\x82</svg>", ErrorKind::InvalidInput,
       "invalid SVG text encoding: the text ends inside a character begun at offset 2"},
      {"<svg>\xe2\x82x</svg>", ErrorKind::InvalidInput,
       "invalid SVG text encoding: 2 bytes at offset 0 form no character"},
      {"<?xml-stylesheet href='a.css'?><svg/>", ErrorKind::InvalidInput, "SVG processing instructions are not allowed"},
      {"<svg><?php x ?></svg>", ErrorKind::InvalidInput, "SVG processing instructions are not allowed"},
      {"<!DOCTYPE svg []><svg/>", ErrorKind::InvalidInput, "SVG document type entities are not allowed"},
      {"<!DOCTYPE svg [<!ENTITY x 'y'>]><svg/>", ErrorKind::InvalidInput, "SVG document type entities are not allowed"},
      {"<!DOCTYPE svg SYSTEM 'my-entity.dtd'><svg/>", ErrorKind::InvalidInput,
       "SVG document type entities are not allowed"},
      {"<!DOCTYPE svg\xff><svg/>", ErrorKind::InvalidInput,
       "invalid SVG document type: 1 byte at offset 4 forms no character"},
      {"<svg><style>&bogus;</style></svg>", ErrorKind::InvalidInput,
       "invalid XML reference in SVG CSS: unknown entity reference '&bogus;'"},
      // An entity that only an external DTD could define is refused outside style too.
      {"<svg><text>&xxe;</text></svg>", ErrorKind::InvalidInput,
       "invalid XML reference in SVG: unknown entity reference '&xxe;'"},
      {"<svg><rect fill='&nbsp;'/></svg>", ErrorKind::Xml, "unknown entity reference '&nbsp;' at line 1 column 12"},
      {"<svg><rect fill='\xff'/></svg>", ErrorKind::Xml, "1 byte at offset 0 forms no character at line 1 column 12"},
      {"<svg><g></svg>", ErrorKind::Xml, "mismatched end tag: expected </g>, found </svg> at line 1 column 9"},
      {"<svg><style>" + std::string(4194305, 'a') + "</style></svg>", ErrorKind::LimitExceeded,
       "SVG style content exceeds 4194304 bytes"},
  };
  for (const Refusal& c : cases) {
    // Depth 0 stands for the outermost document; each SVG found in a data URI is checked one level
    // deeper.
    const Status status = sanitize_svg_document(c.svg, 0);
    // The trace is cut to 200 characters because one of the inputs is over four million long.
    ASSERT_FALSE(status.ok()) << c.svg.substr(0, 200);
    EXPECT_EQ(status.error().kind, c.kind) << c.svg.substr(0, 200);
    EXPECT_EQ(status.error().message, c.message) << c.svg.substr(0, 200);
  }
}

// These rows sit close to the refused ones and mark where each rule stops. An attribute is an
// event handler only if nothing but letters follows "on", so on2, on-x and only_selected pass. The
// root's content attribute is read neither as CSS nor as a reference. The style limit holds for
// each element and not for their sum: sheets of 2097152 and 4194304 bytes pass together. An empty
// href and one with blanks around a fragment pass too.
TEST(SvgSanitizer, Accepted) {
  const std::vector<std::string> cases = {
      "<svg/>",
      "<?xml version='1.0' encoding='UTF-8'?>\n<!-- c -->\n<svg xmlns='http://www.w3.org/2000/svg'>\n</svg>\n",
      "\xEF\xBB\xBF<svg/>",
      std::string("<svg:svg xmlns:svg='") + kNs + "'><svg:rect/></svg:svg>",
      "<!DOCTYPE svg><svg/>",
      "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'><svg/>",
      "<svg><rect on='1' on-x='1' on2='1' inkscape:only_selected='true'/></svg>",
      "<svg><rect o='1' fill='url(#g)' stroke=\"url( '#g' )\" mask='url(\"#m\")' style='fill:url(#p)'/></svg>",
      "<svg><image href='DATA:IMAGE/PNG;base64,iVBORw0KGgo='/><image href='data:image/webp;base64,UklGRg=='/></svg>",
      "<svg><use href='#a'/><a href=''/><a xlink:href='  #top '/></svg>",
      "<svg content='url(http://example.com/x) \\ /* javascript: @import'/>",
      "<svg><style>a{fill:url(#pattern)}</style><style/></svg>",
      "<svg><style>&lt;&#65;</style><text>&amp;&#x41;</text></svg>",
      "<svg>\n</svg>\n\n",
      "<svg><style>" + std::string(4194304, 'a') + "</style></svg>",
      "<svg><style>" + std::string(2097152, 'a') + "</style><style>" + std::string(4194304, 'b') + "</style></svg>",
      "<svg><style><!-- not CSS -->a{}</style></svg>",
      wrap_as_image("<svg><rect/></svg>"),
  };
  for (const std::string& svg : cases) {
    const Status status = sanitize_svg_document(svg, 0);
    EXPECT_TRUE(status.ok()) << svg.substr(0, 200) << ": " << (status.ok() ? "" : status.error().message);
  }
}

// Text that is not CSS may hold backslashes and comment openers; inert references (links,
// metadata, font files) are left out of the document with a count, never refused.
TEST(SvgSanitizer, InertContentIsKeptOrDropped) {
  struct Case {
    std::string svg;
    std::string kept;  // the document sanitize_svg_input gives
    // How many references were dropped from links, how many from metadata, and how many font rules
    // that load files were removed.
    std::uint64_t links, inert, fonts;
  };
  // Dropping a reference removes the attribute with the whitespace before it, so a line feed in
  // front of href goes too and one blank is left before id. A sheet that loses a font rule is
  // written anew as escaped text: its CDATA section disappears and a > b is given with an entity.
  // A sheet without such a rule keeps its bytes. In the last row the link inside the rewritten
  // sheet still counts, so there are two links though only one remains visible.
  const std::vector<Case> cases = {
      {"<svg><text aria-label='\\see' data-x='C:\\dir /* x'>a\\b</text></svg>",
       "<svg><text aria-label='\\see' data-x='C:\\dir /* x'>a\\b</text></svg>", 0, 0, 0},
      {"<svg><desc title='JavaScript:x'/></svg>", "<svg><desc title='JavaScript:x'/></svg>", 0, 0, 0},
      {"<svg><a href='https://example.com/'><rect/></a><a xlink:href='#top'/></svg>",
       "<svg><a><rect/></a><a xlink:href='#top'/></svg>", 1, 0, 0},
      {"<svg><metadata><cc:Work xmlns:cc='urn:cc'><cc:license xlink:href=\"http://x/by\"/></cc:Work></metadata>"
       "<a\nhref='mailto:a@b' id='l'/></svg>",
       "<svg><metadata><cc:Work xmlns:cc='urn:cc'><cc:license/></cc:Work></metadata><a id='l'/></svg>", 1, 1, 0},
      {"<svg><style>@font-face{font-family:F;src:url(https://x/f.woff)}.a{fill:url(#g)}</style></svg>",
       "<svg><style>.a{fill:url(#g)}</style></svg>", 0, 0, 1},
      {"<svg><style><![CDATA[@FONT-FACE{src:url('f.ttf')} a>b{fill:red}]]></style></svg>",
       "<svg><style> a&gt;b{fill:red}</style></svg>", 0, 0, 1},
      // A link nested in a sheet that is written anew goes with the old content.
      {"<svg><style>a{}<a href='http://x/'/>@font-face{src:url(f)}</style><a href='y'/></svg>",
       "<svg><style>a{}</style><a/></svg>", 2, 0, 1},
  };
  for (const Case& c : cases) {
    auto clean = sanitize_svg_input(c.svg);
    ASSERT_TRUE(clean.ok()) << c.svg << ": " << clean.error().message;
    // The comparison is byte for byte, so quotes, spacing and entities outside the dropped parts
    // must come through untouched.
    EXPECT_EQ(clean->svg, c.kept);
    EXPECT_EQ(clean->links, c.links) << c.svg;
    EXPECT_EQ(clean->inert, c.inert) << c.svg;
    EXPECT_EQ(clean->fonts, c.fonts) << c.svg;
    // Both entry points have to agree: what one cleans, the other must not refuse.
    EXPECT_TRUE(sanitize_svg_document(c.svg, 0).ok()) << c.svg;
    // The output is checked once more, because a rewritten sheet or tag must itself be a document
    // that the sanitizer accepts.
    EXPECT_TRUE(sanitize_svg_document(clean->svg, 0).ok()) << clean->svg;
  }
  // A count of zero adds no warning, so the middle argument leaves no line; the rest keep the
  // order of the arguments.
  EXPECT_EQ(svg_drop_warnings(2, 0, 1), (std::vector<std::string>{
                                            "2 SVG link(s) were dropped; links are not followed",
                                            "1 SVG font rule(s) that load font files were dropped; fonts are not fetched"}));
}

TEST(SvgSanitizer, NestedDataUris) {
  // A Base64 payload broken across lines and blanks is decoded.
  std::string encoded = base64("<svg><rect/></svg>");
  // The later position is filled first. Inserting at 4 before this would shift the text by one,
  // and the break at 8 would no longer fall between two groups of four characters.
  encoded.insert(8, "\n  ");
  encoded.insert(4, "\t");
  // Blanks are also allowed straight after the comma and before the closing quote. None of them
  // count towards the length, which must be a multiple of four.
  EXPECT_TRUE(sanitize_svg_document("<svg><image href='data:image/svg+xml;base64, " + encoded + " '/></svg>", 0).ok());

  // Five levels of SVG data URIs below a document at depth 0 are one too many.
  std::string doc = "<svg/>";
  // Four wraps put the innermost document at depth 4, the deepest one allowed. Starting the same
  // document at depth 1 moves it to 5 and fails, which shows that the given depth is added to the
  // nesting found.
  for (int level = 0; level < 4; ++level) doc = wrap_as_image(doc);
  EXPECT_TRUE(sanitize_svg_document(doc, 0).ok());
  EXPECT_FALSE(sanitize_svg_document(doc, 1).ok());
  const Status five = sanitize_svg_document(wrap_as_image(doc), 0);
  ASSERT_FALSE(five.ok());
  EXPECT_EQ(five.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(five.error().message, "nested SVG depth exceeds 4");
  // The starting depth is itself checked, before any nesting is found, so even a document without
  // images fails at 5.
  EXPECT_EQ(sanitize_svg_document("<svg/>", 5).error().message, "nested SVG depth exceeds 4");
}

TEST(SvgSanitizer, CssRule) {
  // Quotes of both kinds and the blanks outside them are peeled off before the fragment is looked
  // at. A blank inside the quotes is not, which is why such a value is among the refusals above.
  EXPECT_TRUE(sanitize_svg_css("fill: url( \"'#a'\" ) ; stroke:url(#b)").ok());
  EXPECT_TRUE(sanitize_svg_css("").ok());
  // Every url() in the text is checked; a good first one does not excuse the second.
  EXPECT_EQ(sanitize_svg_css("url(#a) url(b)").error().message, "external SVG CSS url() reference is not allowed");
  // The function name is matched in any letter case, and a missing bracket is reported as such
  // even though the target is a local fragment.
  EXPECT_EQ(sanitize_svg_css("URL(#a").error().message, "unterminated SVG CSS url()");
  EXPECT_EQ(sanitize_svg_css("x/*").error().message, "SVG CSS escapes and comments are not allowed");
  EXPECT_EQ(sanitize_svg_css("@IMPORT 'x'").error().message, "external or active SVG CSS is not allowed");
  // Blank, tab, line feed, form feed and carriage return are removed wherever they stand, not only
  // at the ends. The vertical tab is not in that set and stays, unlike with isspace in the C
  // locale.
  EXPECT_EQ(strip_ascii_whitespace(" a\tb\nc\fd\re \v"), "abcde\v");
}

}  // namespace
}  // namespace lq
