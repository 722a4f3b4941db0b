// Detection by name: the rule tables, the folder rule, the name and extension rules (which
// must decide without touching the file) and the extension arms that read the head.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../scratch_dir.hpp"
#include "core/format_tag.hpp"
#include "detect/detect.hpp"
#include "detect/detect_internal.hpp"
#include "detect/detect_tags.hpp"

namespace lq {
namespace {

// Paths under a folder that does not exist: a rule that decides by name answers without
// I/O, and anything that would read the file fails with the Io error instead.
const std::string kMissing = "/nonexistent-lq-detect-dir/";

std::string outcome(const Result<FormatTag>& r) {
  if (r.ok()) return std::string(format_id(r.value()));
  return convert_error_message(r.error());
}

bool is_io_error(const Result<FormatTag>& r) { return !r.ok() && r.error().kind == ErrorKind::Io; }

// One row per format: its name, the constant detection uses (detect_tags::kTag<name>), its
// number and its id, all from core/format_ids.def. A table checked in one loop keeps this
// test's function small; two assertions per format written out take minutes to compile.
struct FormatIdRow {
  std::string_view name;
  FormatTag constant;
  FormatTag tag;
  std::string_view id;
};

constexpr FormatIdRow kFormatIdRows[] = {
#define LQ_FORMAT_ID(name, tag, id) {#name, detect_tags::kTag##name, tag, id},
#include "core/format_ids.def"
#undef LQ_FORMAT_ID
};

TEST(DetectTags, NamedTagsMatchTheFormatIds) {
  for (const FormatIdRow& row : kFormatIdRows) {
    EXPECT_EQ(format_id(row.constant), row.id) << "kTag" << row.name;
    EXPECT_EQ(format_tag_from_id(row.id), std::optional<FormatTag>(row.tag)) << "kTag" << row.name;
  }
}

TEST(DetectNameTables, NoTwoSuffixRowsWithDifferentTagsMatchOneName) {
  // A name ending with a longer suffix also ends with every suffix of it; rows that could
  // both match must agree, or the table's order would matter.
  const auto check = [](std::span<const detect::NameRule> rules) {
    for (const auto& a : rules) {
      for (const auto& b : rules) {
        if (a.tag != b.tag) {
          EXPECT_FALSE(a.text.ends_with(b.text)) << a.text << " / " << b.text;
        }
      }
    }
  };
  check(detect::name_suffixes_before_junit());
  check(detect::name_suffixes_after_junit());
  for (const auto& exact : detect::exact_names()) {
    for (const auto& suffix : detect::name_suffixes_before_junit()) {
      if (exact.tag != suffix.tag) {
        EXPECT_FALSE(exact.text.ends_with(suffix.text)) << exact.text;
      }
    }
  }
  for (const auto& rule : detect::name_suffixes_after_junit()) EXPECT_TRUE(rule.text.ends_with(".xml")) << rule.text;
}

TEST(DetectNameTables, PlainExtensionsAreUniqueAndLowerCase) {
  std::set<std::string_view> seen;
  for (const auto& rule : detect::plain_extension_rules()) {
    EXPECT_TRUE(seen.insert(rule.text).second) << rule.text;
    EXPECT_EQ(ascii_lower(rule.text), rule.text);
    EXPECT_EQ(detect::plain_extension_tag(rule.text), std::optional<FormatTag>(rule.tag)) << rule.text;
  }
  EXPECT_FALSE(detect::plain_extension_tag("xml"));  // an arm with content tests
}

struct NameCase {
  std::string path;
  const char* expected;  // format id
};

TEST(DetectName, NameRulesDecideWithoutReadingTheFile) {
  const std::vector<NameCase> cases = {
      {kMissing + "Report.TMX", "tmx"},
      {kMissing + ".tmx", "tmx"},
      {kMissing + "x.pdf", "pdf"},
      {kMissing + "X.PDF", "pdf"},
      {kMissing + "x.tar.pdf", "pdf"},
      {kMissing + "x.pdf/", "pdf"},
      {kMissing + "x.pdf/.", "pdf"},
      {kMissing + "\xFF\xFE.pdf", "pdf"},
      {kMissing + "notes.txt", "markdown"},
      {kMissing + "test-results.xml", "junit"},
      {kMissing + "test-a.xml", "junit"},
      {kMissing + "TEST-X.XML", "junit"},
      {kMissing + "test-a.tmx.xml", "tmx"},
      {kMissing + "test-a.iso19115.xml", "junit"},
      {kMissing + "run.iso19115.xml", "iso19115"},
      {kMissing + "a.drawio.xml", "drawio"},
      {kMissing + "r/.github/workflows/ci.yml", "github-actions"},
      {kMissing + ".GITHUB/WORKFLOWS/A.YAML", "github-actions"},
      {kMissing + "r/.github/workflows/docker-compose.yml", "github-actions"},
      {kMissing + "r/.github//workflows/./ci.yml", "github-actions"},
      {kMissing + "r/.github/workflows/\xFF.yml", "github-actions"},
      {kMissing + "compose.yaml", "compose"},
      {kMissing + "docker-compose.yml", "compose"},
      {kMissing + "a.compose.yml", "compose"},
      {kMissing + "coverage.xml", "coverage"},
      {kMissing + "jacoco.xml", "coverage"},
      {kMissing + "cobertura.xml", "coverage"},
      {kMissing + "lcov.info", "lcov"},
      {kMissing + "coverage.info", "lcov"},
      {kMissing + "spdx", "spdx"},
      {kMissing + "DICOMDIR", "dicomdir"},
      {kMissing + "scan.nii.gz", "nifti"},
      {kMissing + "x.vss", "vsd"},
      {kMissing + "x.svgz", "svg"},
      {kMissing + "deck.PPTX", "pptx"},
      {kMissing + "x.k", "lsdyna"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(outcome(detect_format(c.path)), c.expected) << c.path;
}

TEST(DetectName, NearMissesAreLeftToTheContent) {
  // Each of these names decides nothing by itself, so detection reads the (missing) file.
  const std::vector<std::string> cases = {
      kMissing + "test.xml",                  // no "test-" prefix: the xml arm
      kMissing + "mytest-x.xml",              // "test-" not at the start
      kMissing + "r/workflows/ci.yml",        // no .github above
      kMissing + "r/.github/ci.yml",          // not in workflows
      kMissing + ".github/workflows/../ci.yml",
      kMissing + "r/.github/workflows/.yml",  // no extension
      kMissing + ".pdf",                      // no extension
      kMissing + "x.",                        // empty extension
      kMissing + "\xFF.tmx",                  // the name rules need UTF-8; tmx is no plain extension
      kMissing + "x.pdf/..",
      kMissing + "x.unknown-extension",
      kMissing + "x.info",
      kMissing + "x.json",
      "",
      "/",
      ".",
  };
  for (const std::string& path : cases) EXPECT_TRUE(is_io_error(detect_format(path))) << path;
}

struct ArmCase {
  const char* name;
  std::string content;
  const char* expected;
};

TEST(DetectName, ExtensionArmsTestTheHead) {
  test::ScratchDir dir;
  const std::string netcdf = std::string("CDF\x01", 4) + std::string(8, '\0');
  const std::vector<ArmCase> cases = {
      {"a.nc", netcdf, "netcdf"},
      {"b.nc", std::string("CDF\x03", 4), "netcdf"},  // a CDF head is never G-code
      {"c.nc", "CD", "gcode"},
      {"a.e", netcdf, "exodus"},
      {"b.e", "%PDF-1.7\n", "pdf"},  // otherwise content sniffing
      {"a.key", std::string("PK\x03\x04", 4) + "rest", "iwork"},
      {"b.key", "*KEYWORD\n", "lsdyna"},
      {"a.json", R"({"type":"FeatureCollection","features":[]})", "geojson"},
      {"b.json", R"({"type":"bar","labels":["a"],"series":[1]})", "chart"},
      {"c.json", R"({"type":"excalidraw","elements":[]})", "excalidraw"},
      {"d.json", R"({"a":1})", "json"},
      {"a.yml", "key: value\n", "yaml"},
      {"a.YAML", "key: value\n", "yaml"},
      {"a.gml", "<FeatureCollection/>", "gml"},
      {"b.gml", "<core:CityModel xmlns:core=\"http://www.opengis.net/citygml/2.0\"/>", "citygml"},
      {"a.geojson", "{}", "geojson"},
      {"a.rss", "<rss/>", "feed"},
      {"a.ifc", "ISO-10303-21;", "ifc"},
      {"a.vcf", "BEGIN:VCARD\n", "vcard"},
      {"a.dcm", "", "dicom"},
      {"a.asc", "= Title\n", "asciidoc"},
      {"a.dot", "digraph { a -> b }", "dot"},
      {"a.stc", "G04*", "gerber"},
      {"a.xml", "<?xml version=\"1.0\"?>\n<tmx version=\"1.4\"/>", "tmx"},
      {"b.reqif.xml", "<REQ-IF/>", "reqif"},
      {"c.xml", "%PDF-1.4\n", "pdf"},  // otherwise content sniffing
      {"a.dat", "%PDF-1.4\n", "pdf"},
      {"a.geo", "%PDF-1.4\n", "pdf"},
      {"a.sch", "%PDF-1.4\n", "pdf"},
  };
  for (const ArmCase& c : cases) {
    const std::string path = dir.write(c.name, c.content);
    EXPECT_EQ(outcome(detect_format(path)), c.expected) << c.name;
  }
}

TEST(DetectName, VsdArmRefusesWhatIsNoCompoundFile) {
  test::ScratchDir dir;
  const Result<FormatTag> r = detect_format(dir.write("a.vsd", "not a compound file"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::InvalidInput);
  EXPECT_EQ(r.error().message, "VSD input is not a legacy Visio Compound File Binary document");
}

TEST(DetectName, UnknownExtensionQuotesItInTheFinalError) {
  test::ScratchDir dir;
  const std::string path = dir.write("notes.qqq", "hello world");
  const Result<FormatTag> r = detect_format(path);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Unsupported);
  EXPECT_EQ(r.error().message,
            "cannot determine format for notes.qqq (.qqq); specify a recognized file extension or document header");
}

}  // namespace
}  // namespace lq
