#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "svg/svg_entities.hpp"
#include "svg/svg_sanitizer.hpp"

namespace lq {
namespace {

constexpr const char* kIllustratorHead =
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"";

TEST(SvgEntities, DeclaredEntitiesAreWrittenOutWhereTheyStand) {
  struct Case {
    std::string svg;
    std::string expanded;
  };
  const std::string head = kIllustratorHead;
  const std::vector<Case> cases = {
      // The drawing program's form: namespace names as entities, the declaration kept
      // without its subset.
      {head + " [\n\t<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n]>\n<svg xmlns=\"&ns_svg;\"/>",
       head + ">\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      // In content and in either kind of attribute value, each escaped for its place (in
      // an attribute only what would end the value or begin markup or a reference, so that
      // a reader taking the value as written sees the characters); an entity built from an
      // earlier one; predefined and character references untouched.
      {"<!DOCTYPE svg [<!ENTITY c \"#00F\"><!ENTITY s 'fill:&c;'><!ENTITY q 'a \"b\" &amp; &lt;c&gt; &#39;'>]>"
       "<svg><rect style='&s;' title=\"&q;&amp;\"/><text>&q; &lt;&#65;</text></svg>",
       "<!DOCTYPE svg><svg><rect style='fill:#00F' title=\"a &quot;b&quot; &amp; &lt;c> '&amp;\"/>"
       "<text>a \"b\" &amp; &lt;c&gt; ' &lt;&#65;</text></svg>"},
      // In an attribute an entity's tabs and line breaks are spaces (a CR LF pair one), the
      // other quote stays as it is; in content they stay.
      {"<!DOCTYPE svg [<!ENTITY d \"M 0 0\n\tL 1 1\r\nZ\"><!ENTITY f \"font-family:'A B'\">]>"
       "<svg><path d='&d;' style='&f;'/><text>&d;</text></svg>",
       "<!DOCTYPE svg><svg><path d='M 0 0  L 1 1 Z' style='font-family:&apos;A B&apos;'/>"
       "<text>M 0 0\n\tL 1 1\r\nZ</text></svg>"},
      // Comments, CDATA and an undeclared name are left for the readers to judge.
      {"<!DOCTYPE svg [<!-- x --><!ATTLIST svg a CDATA #IMPLIED><!ENTITY e \"E\">]>"
       "<svg><!-- &e; --><![CDATA[&e;]]><text>&e;&nbsp;</text></svg>",
       "<!DOCTYPE svg><svg><!-- &e; --><![CDATA[&e;]]><text>E&nbsp;</text></svg>"},
      // An empty subset goes too.
      {"<!DOCTYPE svg []><svg/>", "<!DOCTYPE svg><svg/>"},
  };
  for (const Case& c : cases) {
    auto expanded = expand_svg_entities(c.svg);
    ASSERT_TRUE(expanded.ok()) << c.svg << ": " << expanded.error().message;
    ASSERT_TRUE(expanded->has_value()) << c.svg;
    EXPECT_EQ(**expanded, c.expanded);
  }
  // Nothing to do without an internal subset before the root.
  for (const char* plain : {"<svg/>", "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\"><svg/>",
                            "<svg><text>&amp;</text></svg>"}) {
    auto expanded = expand_svg_entities(plain);
    ASSERT_TRUE(expanded.ok()) << plain;
    EXPECT_FALSE(expanded->has_value()) << plain;
  }
}

std::string laughs(int levels) {
  std::string subset = "<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= levels; ++i) {
    subset += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) subset += "&l" + std::to_string(i - 1) + ";";
    subset += "\">";
  }
  return "<!DOCTYPE svg [" + subset + "]><svg><text>&l" + std::to_string(levels) + ";</text></svg>";
}

TEST(SvgEntities, RefusedFormsAndBounds) {
  struct Case {
    std::string svg;
    ErrorKind kind;
    std::string message;
  };
  const std::string wide = "<!DOCTYPE svg [<!ENTITY w \"" + std::string(4000, 'w') + "\">]><svg><text>" + [] {
    std::string refs;
    for (int i = 0; i < 2100; ++i) refs += "&w;";
    return refs;
  }() + "</text></svg>";
  const std::vector<Case> cases = {
      {laughs(9), ErrorKind::LimitExceeded, "SVG XML entity replacement text exceeds 4096 bytes"},
      {wide, ErrorKind::LimitExceeded, "SVG XML entity expansion exceeds 8388608 bytes"},
      {"<!DOCTYPE svg [<!ENTITY % p \"x\">]><svg/>", ErrorKind::InvalidInput, "SVG parameter entities are not read"},
      {"<!DOCTYPE svg [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><svg>&e;</svg>", ErrorKind::InvalidInput,
       "SVG document type declarations are not supported"},
      {"<!DOCTYPE svg [<!ENTITY e PUBLIC \"-//x\" \"http://x/e\">]><svg/>", ErrorKind::InvalidInput,
       "SVG document type declarations are not supported"},
      {"<!DOCTYPE svg [<![INCLUDE[<!ENTITY e \"x\">]]>]><svg/>", ErrorKind::InvalidInput,
       "SVG document type declarations are not supported"},
      {"<!DOCTYPE svg [<!ENTITY m \"<g/>\">]><svg/>", ErrorKind::InvalidInput,
       "SVG XML entities that hold markup are not supported"},
  };
  for (const Case& c : cases) {
    auto expanded = expand_svg_entities(c.svg);
    ASSERT_FALSE(expanded.ok()) << c.svg.substr(0, 80);
    EXPECT_EQ(expanded.error().kind, c.kind) << c.svg.substr(0, 80);
    EXPECT_EQ(expanded.error().message, c.message);
    // The input path refuses the same way; the pure check refuses every subset.
    EXPECT_EQ(sanitize_svg_input(c.svg).error().message, c.message);
    EXPECT_FALSE(sanitize_svg_document(c.svg, 0).ok());
  }
}

TEST(SvgSanitizer, ExternalResourcesAreLeftOut) {
  struct Case {
    std::string svg;
    std::string kept;
    std::vector<std::string> external;
  };
  const std::vector<Case> cases = {
      {"<svg><image xlink:href='images/smiley.png' width='5'/><use\nxlink:href=\"../r.svg#a\"/><use href='#b'/>"
       "</svg>",
       "<svg><image width='5'/><use/><use href='#b'/></svg>",
       {"images/smiley.png", "../r.svg#a"}},
      {"<svg><linearGradient id='g' href=' https://x/g.svg#base '/><feImage href='file:///etc/passwd'/></svg>",
       "<svg><linearGradient id='g'/><feImage/></svg>",
       {"https://x/g.svg#base", "file:///etc/passwd"}},
      // A style sheet's imports go, the rest of the sheet stays.
      {"<svg><style>@import url('a.css');.a{fill:red}@import \"b.css\"</style></svg>",
       "<svg><style>.a{fill:red}</style></svg>",
       {"a.css", "b.css"}},
      // Drawn from an entity like any other value.
      {"<!DOCTYPE svg [<!ENTITY pic \"p.png\">]><svg><image href='&pic;'/></svg>",
       "<!DOCTYPE svg><svg><image/></svg>",
       {"p.png"}},
  };
  for (const Case& c : cases) {
    for (SvgDropScope scope : {SvgDropScope::Everything, SvgDropScope::ExternalResources}) {
      auto clean = sanitize_svg_input(c.svg, scope);
      ASSERT_TRUE(clean.ok()) << c.svg << ": " << clean.error().message;
      EXPECT_EQ(clean->svg, c.kept);
      EXPECT_EQ(clean->external, c.external);
      EXPECT_TRUE(sanitize_svg_document(clean->svg, 0).ok()) << clean->svg;
    }
    EXPECT_FALSE(sanitize_svg_document(c.svg, 0).ok()) << c.svg;
  }
  // Scripts and data of other kinds are refused wherever they stand.
  for (const char* active :
       {"<svg><image href='javascript:alert(1)'/></svg>", "<svg><use href='data:text/html;base64,PHN2Zy8+'/></svg>",
        "<svg><image href='data:image/svg+xml,%3Csvg/%3E'/></svg>"}) {
    auto clean = sanitize_svg_input(active, SvgDropScope::ExternalResources);
    ASSERT_FALSE(clean.ok()) << active;
    EXPECT_TRUE(clean.error().message.starts_with("external or active SVG reference is not allowed: ")) << active;
  }
  // Only the external resources go when inert references are kept.
  auto kept =
      sanitize_svg_input("<svg><a href='http://x/'><image href='p.png'/></a></svg>", SvgDropScope::ExternalResources);
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->svg, "<svg><a href='http://x/'><image/></a></svg>");
  EXPECT_EQ(kept->links, 0u);

  EXPECT_EQ(svg_external_resources_warning({}), std::nullopt);
  EXPECT_EQ(svg_external_resources_warning({"a.png", "b.svg#x", "a.png"}),
            "3 external SVG reference(s) were left out; nothing is fetched: a.png, b.svg#x");
  EXPECT_EQ(svg_external_resources_warning({"1", "2", "3", "4", "5", "6", "7"}),
            "7 external SVG reference(s) were left out; nothing is fetched: 1, 2, 3, 4, 5 and 2 more");
}

}  // namespace
}  // namespace lq
