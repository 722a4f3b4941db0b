// The declared encoding of an XML document: where the declaration's name is found, and the
// UTF-8 text the parser reads in its place, which names UTF-8 so that it reads the same again.
#include "xml/xml_encoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lq::xml {
namespace {

TEST(XmlEncoding, FindsTheNameOfTheDeclarationAtTheStartOnly) {
  EXPECT_EQ(declared_xml_encoding("<?xml version='1.0' encoding = \"latin1\" ?><a/>"), "latin1");
  EXPECT_EQ(declared_xml_encoding("\xEF\xBB\xBF<?xml version=\"1.0\" encoding='UTF-8'?><a/>"), "UTF-8");
  EXPECT_EQ(declared_xml_encoding("<?xml\tencoding=\"ISO-8859-1\"?>"), "ISO-8859-1");
  // No declaration, one further in, another target, a name that is no encoding name, a
  // pseudo-attribute that only ends in "encoding", no closing "?>" in the first bytes.
  EXPECT_EQ(declared_xml_encoding("<a/>"), std::nullopt);
  EXPECT_EQ(declared_xml_encoding(" <?xml version=\"1.0\" encoding=\"latin1\"?>"), std::nullopt);
  EXPECT_EQ(declared_xml_encoding("<?xml-stylesheet encoding=\"latin1\"?>"), std::nullopt);
  EXPECT_EQ(declared_xml_encoding("<?xml version=\"1.0\" encoding=\"8859\"?>"), std::nullopt);
  EXPECT_EQ(declared_xml_encoding("<?xml version=\"1.0\" xencoding=\"latin1\"?>"), std::nullopt);
  EXPECT_EQ(declared_xml_encoding("<?xml version=\"1.0\" encoding=\"latin1\"" + std::string(600, ' ') + "?>"),
            std::nullopt);
}

TEST(XmlEncoding, DecodesSingleByteTextAndNamesUtf8) {
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a n=\"\xE9\">\x93x\x94</a>";
  Result<std::optional<std::string>> decoded = xml_document_as_utf8(latin1);
  ASSERT_TRUE(decoded.ok());
  ASSERT_TRUE(decoded->has_value());
  // Latin-1 reads as Windows-1252, as the web reads it.
  EXPECT_EQ(**decoded, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a n=\"\xC3\xA9\">\xE2\x80\x9Cx\xE2\x80\x9D</a>");
  Result<std::optional<std::string>> again = xml_document_as_utf8(**decoded);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->has_value());
}

TEST(XmlEncoding, LeavesWhatReadsAsItStandsAndRefusesWhatIsNotRead) {
  for (const std::string text : {"<a>\xC3\xA9</a>", "<?xml version=\"1.0\" encoding=\"utf8\"?><a>\xC3\xA9</a>",
                                 "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>x</a>",
                                 "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"latin1\"?><a>\xC3\xA9</a>"}) {
    Result<std::optional<std::string>> decoded = xml_document_as_utf8(text);
    ASSERT_TRUE(decoded.ok()) << text;
    EXPECT_FALSE(decoded->has_value()) << text;
  }
  Result<std::optional<std::string>> refused =
      xml_document_as_utf8("<?xml version=\"1.0\" encoding=\"GB2312\"?><a>\xB0\xA1</a>");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::Unsupported);
  EXPECT_EQ(refused.error().message, "the document is XML in the GB2312 encoding, which is not read");
}

}  // namespace
}  // namespace lq::xml
