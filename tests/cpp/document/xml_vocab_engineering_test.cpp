// The engineering readers: the 3DXML root-target rule and its length test against the
// input cap (which the convert driver's own test hides from Python), the board reader's text
// budget, and the counting rule they share (one walk for many names, the element itself
// counted or not).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../capture_sink.hpp"
#include "../scratch_dir.hpp"
#include "../zip_fixture.hpp"
#include "xml/xml_tree.hpp"
#include "xml_vocab3/3dxml.hpp"
#include "xml_vocab3/xml_vocab3.hpp"
#include "xml_vocab_kit/xml_summary_kit.hpp"
#include "xml_vocab_kit/xml_summary_readers_more.hpp"

namespace lq {
namespace {

TEST(ThreeDxmlRootTarget, NormalizesOrRefuses) {
  const struct {
    std::string text;
    std::optional<std::string> path;
  } cases[] = {
      {"urn:3DXML:Product.3dxml", "Product.3dxml"},
      {"urn:3dxml:a/b.3dxml", "a/b.3dxml"},
      {"URN:3DXML:p.3dxml", "URN:3DXML:p.3dxml"},
      {"urn:3DXml:p", "urn:3DXml:p"},
      {"sub\\part.3dxml", "sub/part.3dxml"},
      {"./a/./b", "./a/./b"},
      {"...", "..."},
      {"urn:3DXML:", std::nullopt},
      {"", std::nullopt},
      {"/p", std::nullopt},
      {"\\p", std::nullopt},
      {"a//b", std::nullopt},
      {"a/", std::nullopt},
      {"..", std::nullopt},
      {"a/../b", std::nullopt},
      {"a\\..\\b", std::nullopt},
      {std::string("a\0b", 3), std::nullopt},
      {std::string(1024, 'x'), std::string(1024, 'x')},
      {std::string(1025, 'x'), std::nullopt},
      // The length limit applies after the prefix is removed.
      {"urn:3DXML:" + std::string(1024, 'x'), std::string(1024, 'x')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_root_target(c.text), c.path) << c.text;
  }
}

std::vector<std::uint8_t> small_package() {
  test::ZipFixture zip;
  zip.add("Manifest.xml", "<Manifest><Root>p.3dxml</Root></Manifest>");
  zip.add("p.3dxml", "<ProductStructure><Reference3D/></ProductStructure>");
  return zip.build();
}

TEST(ThreeDxmlPackage, LengthEqualToTheCapPassesOneMoreFails) {
  test::ScratchDir dir;
  const std::vector<std::uint8_t> bytes = small_package();
  const std::string path = dir.write("m.3dxml", bytes);
  ConvertOptions options;
  options.max_input_bytes = bytes.size();
  testing::CapturingSink sink;
  const ConvertResult fits = convert_3dxml(path, options, sink);
  ASSERT_TRUE(fits.ok()) << fits.error().message;
  EXPECT_EQ(sink.pages.size(), 1U);
  options.max_input_bytes = bytes.size() - 1;
  testing::CapturingSink refused;
  const ConvertResult over = convert_3dxml(path, options, refused);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(over.error().message, "3DXML input exceeds maximum bytes (" + std::to_string(bytes.size() - 1) + ")");
  EXPECT_TRUE(refused.pages.empty());
  // The same rule over bytes in memory.
  EXPECT_FALSE(convert_3dxml_bytes(bytes, options, refused).ok());
}

TEST(ThreeDxmlPackage, PathErrors) {
  ConvertOptions options;
  testing::CapturingSink sink;
  const ConvertResult nul = convert_3dxml(std::string("a\0b.3dxml", 9), options, sink);
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().kind, ErrorKind::Io);
  EXPECT_EQ(nul.error().message, "file name contained an unexpected NUL byte");
  const ConvertResult missing = convert_3dxml("/nonexistent/dir/m.3dxml", options, sink);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::Io);
}

// Board files get twice the usual text budget: a 40 MiB text converts as IPC-2581 and is
// refused by a reader of the usual budget.
TEST(EngineeringReaders, BoardTextBudgetIsSixtyFourMebibytes) {
  const std::string text(40U << 20, 'x');
  ConvertOptions options;
  testing::CapturingSink sink;
  const ConvertResult board = xml_kit::convert_xml_summary_bytes(
      ipc2581_reader(), "<IPC-2581><Content>" + text + "</Content></IPC-2581>", options, sink);
  ASSERT_TRUE(board.ok()) << board.error().message;
  const ConvertResult product = xml_kit::convert_xml_summary_bytes(
      plmxml_reader(), "<PLMXML xmlns='http://www.plmxml.org/Schemas/PLMXMLSchema'>" + text + "</PLMXML>", options,
      sink);
  ASSERT_FALSE(product.ok());
  EXPECT_EQ(product.error().message, "PLMXML XML text/attributes exceed 33554432 bytes");
  const ConvertResult over = xml_kit::convert_xml_summary_bytes(
      ipc2581_reader(), "<IPC-2581>" + std::string(65U << 20, 'x') + "</IPC-2581>", options, sink);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "IPC-2581 XML text/attributes exceed 67108864 bytes");
}

TEST(NamedElementCount, IncludesTheElementItself) {
  const xml::XmlLimits limits{1000, 1000, 16, 4096};
  const Result<xml::XmlElement> root =
      xml::parse_xml_tree("<a:Net xmlns:a='u'><NET/><NetList/><x><net/></x></a:Net>", limits, "test");
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(xml::count_named_elements(*root, "Net"), 3U);
  EXPECT_EQ(xml::count_named_descendants(*root, "Net"), 2U);
  EXPECT_EQ(xml::count_named_elements(*root, "NetList"), 1U);
  EXPECT_EQ(xml::count_named_elements(*root, "Ne"), 0U);
  // One walk gives each name's count, with or without the element itself, duplicates too.
  const std::string_view names[] = {"net", "NetList", "Ne", "x", "NET"};
  const std::vector<std::uint64_t> below = xml::count_names_in_one_walk(*root, names, false);
  const std::vector<std::uint64_t> all = xml::count_names_in_one_walk(*root, names, true);
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(below[i], xml::count_named_descendants(*root, names[i])) << names[i];
    EXPECT_EQ(all[i], xml::count_named_elements(*root, names[i])) << names[i];
  }
  EXPECT_TRUE(xml::count_names_in_one_walk(*root, {}, true).empty());
}

}  // namespace
}  // namespace lq
