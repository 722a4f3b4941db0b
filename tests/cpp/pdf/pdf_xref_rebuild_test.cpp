// The cross-reference rebuild and the raw search for the name Encrypt.
#include <gtest/gtest.h>

#include <string>

#include "../pdf_fixture.hpp"
#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

// Checks how a cross-reference table is rebuilt from raw bytes, and how the name Encrypt is found
// in them. The rebuild tests go through appended, which confirms that the input survives as an
// unchanged prefix and returns only the added tail, or a marker text when the rebuild gives up.
// The spans made here only view their string, which must stay alive during the call.
std::span<const std::uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string appended(const std::string& input) {
  auto rebuilt = rebuild_xref_table(span_of(input));
  if (!rebuilt) return "<gave up>";
  std::string out(rebuilt->begin(), rebuilt->end());
  // The table holds byte offsets from the start of the input, so they stay right only if nothing
  // before the added part moves.
  EXPECT_EQ(out.compare(0, input.size(), input), 0);
  return out.substr(input.size());
}

TEST(PdfXrefRebuild, TableEntriesTrailerAndStartxrefAreExact) {
  // The header line takes 9 bytes, so object 1 starts at 9; its 36 bytes put object 3 at 45.
  // Object 2 is absent, which splits the table into sections, and /Size is the highest number plus
  // one, 4.
  const std::string input = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n3 2 obj\n(x)\nendobj";
  const std::size_t xref_at = input.size() + 1;  // after the added line feed
  EXPECT_EQ(appended(input),
            "\nxref\n0 1\n"
            "0000000000 65535 f \n"
            "1 1\n"
            "0000000009 00000 n \n"
            "3 1\n"
            "0000000045 00002 n \n"
            "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" +
                std::to_string(xref_at) + "\n%%EOF\n");
}

TEST(PdfXrefRebuild, NoLineFeedIsAddedAfterAFinalLineFeed) {
  const std::string input = "1 0 obj << /Type /Catalog >> endobj\n";
  EXPECT_EQ(appended(input).substr(0, 5), "xref\n");
}

TEST(PdfXrefRebuild, TheLaterHeaderOfOneNumberWins) {
  const std::string input = "1 0 obj <</Type/Catalog>> endobj\n2 0 obj (a) endobj\n2 0 obj (b) endobj\n";
  std::string table = appended(input);
  char expected[32];
  // The two copies of object 2 start at bytes 33 and 52, so the entry must read 0000000052.
  std::snprintf(expected, sizeof expected, "%010zu 00000 n \n", input.find("2 0 obj (b)"));
  EXPECT_NE(table.find(expected), std::string::npos) << table;
}

TEST(PdfXrefRebuild, HeadersThatAreNotObjectHeadersAreIgnored) {
  struct Case {
    std::string body;
    const char* why;
  };
  using namespace std::string_literals;
  // The NUL case is split after \x00 because the escape would otherwise swallow the digit 0 that
  // follows. Its s suffix keeps the bytes after the NUL, which a plain C string would cut off.
  const Case cases[] = {
      {"0 0 obj (zero) endobj", "object number 0"},
      {"500001 0 obj (big) endobj", "above 500000"},
      {"7 70000 obj (gen) endobj", "generation above 16 bits"},
      {"x8 0 obj (glued) endobj", "number glued to a letter"},
      {"9 0 objx (suffix) endobj", "obj followed by a letter"},
      {"10 0obj (no space) endobj", "no white space before obj"},
      {"11\x00"
       "0 obj (nul) endobj"s,
       "NUL is not white space"},
  };
  for (const Case& c : cases) {
    const std::string input = "1 0 obj <</Type/Catalog>> endobj\n" + c.body + "\n";
    std::string table = appended(input);
    EXPECT_NE(table.find("1 1\n"), std::string::npos) << c.why << ": " << table;
    // First and last match coincide when there is a single in-use entry; the check before it makes
    // sure object 1 is listed.
    EXPECT_EQ(table.find(" n \n"), table.rfind(" n \n")) << c.why << ": " << table;
  }
}

TEST(PdfXrefRebuild, ObjectNumber500000IsKept) {
  const std::string input = "1 0 obj <</Type/Catalog>> endobj\n500000 0 obj (edge) endobj\n";
  const std::string table = appended(input);
  // Together with the 500001 case above, this fixes the limit as inclusive.
  EXPECT_NE(table.find("500000 1\n"), std::string::npos);
  EXPECT_NE(table.find("/Size 500001 "), std::string::npos);
}

// A high object number in a small file gives a table of the objects found, not one entry for
// every number below it (a 632-byte file naming object 400225 took most of a second to open).
TEST(PdfXrefRebuild, TheTableGrowsWithTheObjectsFoundNotTheHighestNumber) {
  const std::string input =
      "1 0 obj <</Type/Catalog>> endobj\n2 0 obj (a) endobj\n3 0 obj (b) endobj\n400225 0 obj (far) endobj\n";
  const std::string table = appended(input);
  EXPECT_NE(table.find("xref\n0 1\n0000000000 65535 f \n1 3\n"), std::string::npos) << table;
  EXPECT_NE(table.find("400225 1\n"), std::string::npos) << table;
  // An entry takes 20 bytes, so listing every number up to 400225 would need about 8 MB.
  EXPECT_LT(table.size(), 300u);
}

TEST(PdfXrefRebuild, GivesUpWithoutObjectsCatalogOrRoot) {
  EXPECT_EQ(appended("1 0 obj"), "<gave up>");                                // 7 bytes
  EXPECT_EQ(appended("%PDF-1.4 nothing here /Catalog"), "<gave up>");         // no objects
  EXPECT_EQ(appended("1 0 obj (x) endobj 2 0 obj (y) endobj"), "<gave up>");  // no /Catalog
  // The only object lies after the first /Catalog: no root.
  EXPECT_EQ(appended("/Catalog here\n1 0 obj (x) endobj"), "<gave up>");
}

TEST(PdfXrefRebuild, RootIsTheLastObjectBeforeTheFirstCatalog) {
  const std::string input = "1 0 obj (a) endobj\n4 1 obj << /Type /Catalog >> endobj\n5 0 obj /Catalog endobj\n";
  // Object 5 also contains /Catalog, but the first occurrence decides, and the generation 1 of
  // object 4 is carried into the reference.
  EXPECT_NE(appended(input).find("/Root 4 1 R"), std::string::npos);
}

TEST(PdfEncryptName, TokensAreDecodedAndComparedExactly) {
  struct Case {
    const char* text;
    bool found;
  };
  // #45 decodes to E and #79 to y, so both spellings match. An incomplete or non-hex escape does
  // not, and a delimiter such as ( or [ ends the name just as the end of the data does.
  const Case cases[] = {
      {"<< /Encrypt 5 0 R >>", true}, {"/Encrypt", true},   {"/#45ncrypt", true}, {"/Encr#79pt", true},
      {"/Encr#79PT", false},          {"/Encrypt#", false}, {"/Encr#7", false},   {"/Encr#zzpt", false},
      {"/Encrypted", false},          {"/encrypt", false},  {"Encrypt", false},   {"/En crypt", false},
      {"/Other/Encrypt(", true},      {"/Encrypt[", true},
  };
  for (const Case& c : cases) {
    // The temporary string built from c.text lives until the full expression ends, long enough for
    // the span.
    EXPECT_EQ(contains_encrypt_name(span_of(c.text)), c.found) << c.text;
  }
}

TEST(PdfEncryptName, ScanIsLinearOnSlashes) {
  // A megabyte of slashes and long names: one pass, no per-slash rescans.
  std::string data(1 << 20, '/');
  // The scan meets runs of up to 96 slashes, hence empty names and the one-letter name E, none of
  // which may match.
  for (std::size_t i = 0; i < data.size(); i += 97) data[i] = 'E';
  EXPECT_FALSE(contains_encrypt_name(span_of(data)));
}

}  // namespace
}  // namespace lq::pdf
