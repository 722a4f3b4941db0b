// The content sniffers of the text records, CAD header and localisation formats, each against
// heads that must match and near misses that must not.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../sniff_cases.hpp"
#include "text_records/text_records.hpp"

namespace lq {
namespace {

using test::repeat_text;

const std::string kTtmlNs = "http://www.w3.org/ns/ttml";

const std::vector<test::SniffCase>& text_records_cases() {
  static const std::vector<test::SniffCase> table = {
      // BibTeX: an entry head with a key before the first comma.
      {"bib", sniff_bib, "% refs\n  @article{knuth1984,\n  title={x}}\n", true},
      {"bib", sniff_bib, "@Book ( key_2 , title = \"t\")\n", true},
      {"bib", sniff_bib, "@misc{,title={x}}\n", false},
      {"bib", sniff_bib, "@misc{ },\n", false},
      {"bib", sniff_bib, "@misc{key\n,title={x}}\n", false},
      {"bib", sniff_bib, "@{key,\n", false},
      {"bib", sniff_bib, "@misc[key,\n", false},
      {"bib", sniff_bib, "x @misc{key,\n", false},
      {"bib", sniff_bib, "@misc(),\n", false},
      {"bib", sniff_bib, "@misc(},\n", true},
      {"bib", sniff_bib, repeat_text("\n", 99) + "@misc{key,\n", true},
      {"bib", sniff_bib, repeat_text("\n", 100) + "@misc{key,\n", false},

      // DWG: AC10 and two digits.
      {"dwg", sniff_dwg, "AC1015\0\0\0", true},
      {"dwg", sniff_dwg, "AC1032", true},
      {"dwg", sniff_dwg, "AC10X5", false},
      {"dwg", sniff_dwg, "AC101", false},
      {"dwg", sniff_dwg, "ac1015", false},

      // JT: "Version " and " JT" within the first 96 bytes.
      {"jt", sniff_jt, "Version 9.5 JT\n" + std::string(65, ' '), true},
      {"jt", sniff_jt, "Version " + std::string(85, 'x') + " JT", true},
      {"jt", sniff_jt, "Version " + std::string(86, 'x') + " JT", false},
      {"jt", sniff_jt, "version 9.5 JT", false},
      {"jt", sniff_jt, "Version 9.5 jt", false},
      // Without " JT": a version number, 80 text bytes and a byte-order marker.
      {"jt", sniff_jt, "Version 8.0" + std::string(69, ' ') + std::string(1, '\0') + "12345678", true},
      {"jt", sniff_jt, "Version 8.0" + std::string(69, ' ') + "\x07" + "12345678", false},
      {"jt", sniff_jt, "Version 8.0" + std::string(68, ' ') + "\x01" + std::string(1, '\0') + "1234", false},
      {"jt", sniff_jt, "Version x.0" + std::string(69, ' ') + std::string(1, '\0') + "12345678", false},

      // EnergyPlus weather file: the first line starts LOCATION, in any case.
      {"epw", sniff_energyplus_epw, "Location,Chicago,IL,USA\nDESIGN CONDITIONS,0\n", true},
      {"epw", sniff_energyplus_epw, "LOCATION,\r\n", true},
      {"epw", sniff_energyplus_epw, " LOCATION,Chicago\n", false},
      // One byte-order mark before the first record is passed over; a space after it is not.
      {"epw", sniff_energyplus_epw, "\xEF\xBB\xBFLOCATION,Chicago\n", true},
      {"epw", sniff_energyplus_epw, "\xEF\xBB\xBF LOCATION,Chicago\n", false},
      {"epw", sniff_energyplus_epw, "\nLOCATION,Chicago\n", false},
      {"epw", sniff_energyplus_epw, "LOCATION Chicago\n", false},

      // EnergyPlus input file: a known object class at a line start, comments cut at '!'.
      {"idf", sniff_energyplus_idf, "! header\n  Version,9.4;\n", true},
      {"idf", sniff_energyplus_idf, "SCHEDULE:COMPACT,\n", true},
      {"idf", sniff_energyplus_idf, "Site:Location,x;\n", true},
      {"idf", sniff_energyplus_idf, "! Version,9.4;\n", false},
      {"idf", sniff_energyplus_idf, "Versions,1;\n", false},
      {"idf", sniff_energyplus_idf, "Zone ,1;\n", false},
      {"idf", sniff_energyplus_idf, "Timestep,4;\nSimulationControl,No;\n", true},

      // FDS: &HEAD and CHID anywhere, in any case.
      {"fds", sniff_fds, "&head chid='x' /\n&TAIL /\n", true},
      {"fds", sniff_fds, "&MESH /\n&HEAD TITLE='t' /\nCHID\n", true},
      {"fds", sniff_fds, "&HEAD TITLE='t' /\n", false},
      {"fds", sniff_fds, "HEAD CHID='x'\n", false},

      // PO: msgid and msgstr keyword lines within the first 128 lines.
      {"po", sniff_po, "# comment\nmsgid \"\"\nmsgstr \"\"\n", true},
      {"po", sniff_po, "  msgid \"a\"\n msgstr[0] \"b\"\n", true},
      {"po", sniff_po, "msgid \"a\"\n", false},
      {"po", sniff_po, "msgid\"a\"\nmsgstr \"b\"\n", false},
      {"po", sniff_po, "msgid \"a\"\nmsgstr\n", false},
      // The first entry follows the comments; entries quoted in program source do not count.
      {"po", sniff_po, "\xEF\xBB\xBFmsgid \"\"\nmsgstr \"\"\n", true},
      {"po", sniff_po, "#: a.c:1\nmsgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"Ouvrir\"\n", true},
      {"po", sniff_po, "# tests\nimport unittest\nSOURCE = \"\"\"\nmsgid \"a\"\nmsgstr \"b\"\n\"\"\"\n", false},
      {"po", sniff_po, "msgid \"a\"\n" + repeat_text("#\n", 126) + "msgstr \"b\"\n", true},
      {"po", sniff_po, "msgid \"a\"\n" + repeat_text("#\n", 127) + "msgstr \"b\"\n", false},

      // RIS: the first non-blank line is a TY tag line.
      {"ris", sniff_ris, "\nTY  - JOUR\nER  - \n", true},
      {"ris", sniff_ris, "ty  -", true},
      {"ris", sniff_ris, "TY - JOUR\n", false},
      {"ris", sniff_ris, "\xEF\xBB\xBFTY  - JOUR\nER  - \n", true},
      {"ris", sniff_ris, "AU  - X\nTY  - JOUR\n", false},
      // Text that is not UTF-8 is still RIS: the converter reads it as Windows-1252.
      {"ris", sniff_ris, "TY  - JOUR\n\xC3", true},
      {"ris", sniff_ris, "TY  - JOUR\nTI  - Caf\xE9\n", true},

      // TTML: a tt root declaring a TTML namespace.
      {"ttml", sniff_ttml, "<?xml version=\"1.0\"?>\n<!-- c -->\n<tt xmlns=\"" + kTtmlNs + "\"><body/></tt>", true},
      {"ttml", sniff_ttml, "<tt:tt xmlns:tt=\"http://www.w3.org/2006/10/ttaf1\">", true},
      {"ttml", sniff_ttml, "<tt xml:lang=\"en\" xmlns=\"http://www.w3.org/2006/04/ttaf1\"/>", true},
      {"ttml", sniff_ttml, "<tt xmlns=\"http://www.w3.org/ns/ttml#styling\">", false},
      {"ttml", sniff_ttml, "<tt>", false},
      {"ttml", sniff_ttml, "<ttx xmlns=\"" + kTtmlNs + "\">", false},
      {"ttml", sniff_ttml, "<!DOCTYPE tt><tt xmlns=\"" + kTtmlNs + "\">", false},
      {"ttml", sniff_ttml, "<tt bad xmlns=\"" + kTtmlNs + "\">", false},
      {"ttml", sniff_ttml, "<tt xmlns=\"http:&bogus;\" xmlns:x=\"" + kTtmlNs + "\">", false},
      {"ttml", sniff_ttml, repeat_text("<!--c-->", 127) + "<tt xmlns=\"" + kTtmlNs + "\">", true},
      {"ttml", sniff_ttml, repeat_text("<!--c-->", 128) + "<tt xmlns=\"" + kTtmlNs + "\">", false},
      {"ttml", sniff_ttml, "", false},

      // XLIFF: an xliff root in the 1.2 or 2.0 namespace.
      {"xliff", sniff_xliff,
       "<?xml version=\"1.0\"?><xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">", true},
      {"xliff", sniff_xliff, "<x:xliff xmlns:x=\"urn:oasis:names:tc:xliff:document:2.0\"/>", true},
      {"xliff", sniff_xliff, "<xliff version=\"1.2\">", false},
      {"xliff", sniff_xliff, "<xliff xmlns=\"urn:oasis:names:tc:xliff:document:1.1\">", false},
      {"xliff", sniff_xliff, "<file xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">", false},
  };
  return table;
}

TEST(TextRecordsSniff, TableOfHeads) {
  test::expect_sniff_cases(text_records_cases());
}

TEST(TextRecordsSniff, EmptyHeadMatchesNothing) {
  const std::string empty;
  test::expect_no_sniffer_claims(text_records_cases(), empty);
  EXPECT_FALSE(sniff_op2(test::head_bytes(empty)));
}

void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v, bool big_endian) {
  for (int i = 0; i < 4; ++i) {
    const int shift = big_endian ? 8 * (3 - i) : 8 * i;
    b.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
  }
}

// A Fortran unformatted record: length, payload, the same length again.
void put_record(std::vector<std::uint8_t>& b, const std::string& payload, bool big_endian) {
  put_u32(b, static_cast<std::uint32_t>(payload.size()), big_endian);
  b.insert(b.end(), payload.begin(), payload.end());
  put_u32(b, static_cast<std::uint32_t>(payload.size()), big_endian);
}

TEST(TextRecordsSniff, Op2FramingAndTableName) {
  for (const bool big_endian : {false, true}) {
    std::vector<std::uint8_t> head;
    put_record(head, std::string("\0\0\0\x1C", 4), big_endian);
    put_record(head, "OUGV1   ", big_endian);
    EXPECT_TRUE(sniff_op2(head)) << big_endian;
  }
  // A table name without framing.
  const std::string unframed = "OUGV1 and some text that is not framed at all";
  EXPECT_FALSE(sniff_op2(test::head_bytes(unframed)));
  // Framing without a known table name.
  std::vector<std::uint8_t> nameless;
  put_record(nameless, "ABCDEFGH", false);
  put_record(nameless, "ZZZZZZZZ", false);
  EXPECT_FALSE(sniff_op2(nameless));
  // A trailing length that differs from the leading one.
  std::vector<std::uint8_t> broken;
  put_u32(broken, 8, false);
  const std::string payload = "GEOM1   ";
  broken.insert(broken.end(), payload.begin(), payload.end());
  put_u32(broken, 9, false);
  broken.resize(broken.size() + 4, 0);
  EXPECT_FALSE(sniff_op2(broken));
  // A record found only beyond the first 256 candidate offsets does not count.
  std::vector<std::uint8_t> late(1024, 0xEE);
  std::vector<std::uint8_t> record;
  put_record(record, "MAT1    ", false);
  late.insert(late.end(), record.begin(), record.end());
  EXPECT_FALSE(sniff_op2(late));
  std::vector<std::uint8_t> early(1020, 0xEE);
  early.insert(early.end(), record.begin(), record.end());
  early.resize(early.size() + 8, 0xEE);
  EXPECT_TRUE(sniff_op2(early));
}

}  // namespace
}  // namespace lq
