// The content sniffers of the electronics design formats, each against heads that must match
// and near misses that must not; the LTspice text decoder they rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sniff_cases.hpp"
#include "electronics/electronics_sniff.hpp"
#include "electronics/kicad_sexpr_space.hpp"
#include "electronics/ltspice_text.hpp"

namespace lq {
namespace {

// The text as UTF-16 with its byte-order mark (ASCII text only).
std::string utf16(std::string_view text, bool little_endian) {
  std::string out = little_endian ? std::string("\xFF\xFE") : std::string("\xFE\xFF");
  for (char c : text) {
    if (little_endian) {
      out += c;
      out += '\0';
    } else {
      out += '\0';
      out += c;
    }
  }
  return out;
}

const std::vector<test::SniffCase>& cases() {
  static const std::vector<test::SniffCase> table = {
      // EAGLE: first non-blank line is an XML declaration or the eagle tag; "<eagle" somewhere.
      {"eagle", sniff_eagle_sch,
       "<?xml version=\"1.0\"?>\n<!DOCTYPE eagle SYSTEM \"eagle.dtd\">\n<EAGLE version=\"9\">", true},
      {"eagle", sniff_eagle_sch, "\r\n   \n  <eagle version=\"7.1\"><drawing>", true},
      {"eagle", sniff_eagle_sch, "<!DOCTYPE eagle SYSTEM \"eagle.dtd\">\n<eagle version=\"9\">", false},
      {"eagle", sniff_eagle_sch, "<?xml version=\"1.0\"?>\n<kicad/>", false},
      {"eagle", sniff_eagle_sch, "<eagle", true},
      {"eagle", sniff_eagle_sch, "<eagl\n<eagle>", false},
      {"eagle", sniff_eagle_sch, "hello <eagle version=\"9\">", false},

      // KiCad board: "(" then the kicad_pcb token, after white space and ';' comments.
      {"kicad_pcb", sniff_kicad_pcb, "(kicad_pcb (version 20221018) (generator pcbnew))", true},
      {"kicad_pcb", sniff_kicad_pcb, "\xEF\xBB\xBF; comment\n; another\n  ( kicad_pcb\n", true},
      {"kicad_pcb", sniff_kicad_pcb, "(kicad_pcb", true},
      {"kicad_pcb", sniff_kicad_pcb, "(kicad_pcb;x\n", true},
      {"kicad_pcb", sniff_kicad_pcb, "(kicad_pcbx (version 1))", false},
      {"kicad_pcb", sniff_kicad_pcb, "(kicad_sch (version 1))", false},
      {"kicad_pcb", sniff_kicad_pcb, "; (kicad_pcb\n", false},
      {"kicad_pcb", sniff_kicad_pcb, "kicad_pcb (version 1)", false},
      {"kicad_pcb", sniff_kicad_pcb, " \xEF\xBB\xBF(kicad_pcb", false},
      {"kicad_pcb", sniff_kicad_pcb, "(kicad_pcb (title \"\xC3\"", false},

      // KiCad S-expression schematic: the first non-blank line starts "(kicad_sch".
      {"kicad_sch", sniff_kicad_sch, "(kicad_sch (version 20230121) (generator eeschema)\n", true},
      {"kicad_sch", sniff_kicad_sch, "\n\r\n \t(kicad_sch\n", true},
      {"kicad_sch", sniff_kicad_sch, "\xEF\xBB\xBF(kicad_sch (version 1))", false},
      {"kicad_sch", sniff_kicad_sch, "; c\n(kicad_sch (version 1))", false},
      {"kicad_sch", sniff_kicad_sch, "(kicad_symbol_lib (version 1))", false},
      {"kicad_sch", sniff_kicad_sch, "(kicad_sch \xFF", false},

      // KiCad legacy schematic: the header line in any letter case.
      {"kicad_legacy", sniff_kicad_sch_legacy, "EESchema Schematic File Version 4\nEELAYER 30 0\n", true},
      {"kicad_legacy", sniff_kicad_sch_legacy, "  \n eeschema schematic file version\n", true},
      {"kicad_legacy", sniff_kicad_sch_legacy, "EESchema Schematic File Versio\n", false},
      {"kicad_legacy", sniff_kicad_sch_legacy, "EESchema-LIBRARY Version 2.4\n", false},
      {"kicad_legacy", sniff_kicad_sch_legacy,
       "\xEF\xBB\xBF"
       "EESchema Schematic File Version 4\n",
       true},
      {"kicad_legacy", sniff_kicad_sch_legacy, "#\nEESchema Schematic File Version 4\n", false},

      // LTspice: a VERSION line, then a SHEET line (UTF-8 or UTF-16 with a mark).
      {"ltspice", sniff_ltspice_asc, "Version 4\nSHEET 1 880 680\nWIRE 0 0 16 0\n", true},
      {"ltspice", sniff_ltspice_asc, "\n  version 4.1\r\n\r\n sheet 1 880 680\r\n", true},
      {"ltspice", sniff_ltspice_asc, utf16("Version 4\r\nSHEET 1 880 680\r\n", true), true},
      {"ltspice", sniff_ltspice_asc, utf16("Version 4\nSHEET 1 880 680\n", false), true},
      {"ltspice", sniff_ltspice_asc, utf16("Version 4\nSHEET 1 880 680\n", true) + "x", false},
      {"ltspice", sniff_ltspice_asc, "VERSION4\nSHEET 1 880 680\n", false},
      {"ltspice", sniff_ltspice_asc, "Version 4\nWIRE 0 0 16 0\nSHEET 1 880 680\n", false},
      {"ltspice", sniff_ltspice_asc, "Version 4\n", false},
      {"ltspice", sniff_ltspice_asc, "Version 4\nSHEET\n", false},
      {"ltspice", sniff_ltspice_asc, "\xEF\xBB\xBFVersion 4\nSHEET 1 880 680\n", false},
      // A head cut inside a character, or text in the Windows code page, still reads.
      {"ltspice", sniff_ltspice_asc, "Version 4\nSHEET 1 880 680\n\xC3", true},
      {"ltspice", sniff_ltspice_asc, utf16("Version 4\nSHEET 1 880 680\n", true).substr(2), true},

      // SPICE: two or more lines, an .end line, and an element line after the title.
      {"spice", sniff_spice, "* divider\nR1 in out 1k\nR2 out 0 1k\n.END\n", true},
      {"spice", sniff_spice, "title\n\n  V1 in 0 DC 5\r\n.tran 1m\n  .end  \n", true},
      {"spice", sniff_spice, "* divider\nR1 in out 1k\nR2 out 0 1k\n", false},
      {"spice", sniff_spice, "R1 in out 1k\n.end\n", false},
      {"spice", sniff_spice, "title\n.end\n", false},
      {"spice", sniff_spice, "title\n.op\n.end\n", false},
      {"spice", sniff_spice, "title\n1R in out\n.ends\n", false},
      {"spice", sniff_spice, "title\nR1 in out 1k\n.end\n\xFF", false},
  };
  return table;
}

TEST(CadSniffElectronics, CaseTable) {
  test::expect_sniff_cases(cases());
}

TEST(CadSniffElectronics, EmptyHeadIsNeverRecognised) {
  for (test::HeadSniffer fn :
       {sniff_eagle_sch, sniff_kicad_pcb, sniff_kicad_sch, sniff_kicad_sch_legacy, sniff_ltspice_asc, sniff_spice}) {
    EXPECT_FALSE(fn({}));
  }
}

TEST(CadSniffElectronics, LtspiceTextDecoding) {
  auto le = decode_ltspice_text(utf16("Ab", true));
  ASSERT_TRUE(le.ok());
  EXPECT_EQ(*le, "Ab");
  // A surrogate pair (U+1F600) decodes to four UTF-8 bytes.
  auto pair = decode_ltspice_text(std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6));
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(*pair, "\xF0\x9F\x98\x80");

  auto odd = decode_ltspice_text(std::string("\xFF\xFE" "A", 3));
  ASSERT_FALSE(odd.ok());
  EXPECT_EQ(odd.error().message, "LTspice UTF-16LE input has an odd byte length");
  auto odd_be = decode_ltspice_text(std::string("\xFE\xFF\x00", 3));
  ASSERT_FALSE(odd_be.ok());
  EXPECT_EQ(odd_be.error().message, "LTspice UTF-16BE input has an odd byte length");

  auto lone = decode_ltspice_text(std::string("\xFF\xFE\x3D\xD8", 4));
  ASSERT_FALSE(lone.ok());
  EXPECT_EQ(lone.error().kind, ErrorKind::InvalidInput);
  EXPECT_TRUE(lone.error().message.starts_with("LTspice UTF-16LE input is invalid: "));
  auto low_first = decode_ltspice_text(std::string("\xFE\xFF\xDE\x00\x00\x41", 6));
  ASSERT_FALSE(low_first.ok());
  EXPECT_TRUE(low_first.error().message.starts_with("LTspice UTF-16BE input is invalid: "));

  // Bytes that are not UTF-8 are the Windows code page: 0xB5 is the micro sign.
  auto legacy = decode_ltspice_text("C1 1\xB5");
  ASSERT_TRUE(legacy.ok());
  EXPECT_EQ(*legacy, "C1 1\xC2\xB5");
  // UTF-16 without a mark is told by its NUL bytes.
  auto bare_le = decode_ltspice_text(std::string("V\0e\0", 4));
  ASSERT_TRUE(bare_le.ok());
  EXPECT_EQ(*bare_le, "Ve");
  auto bare_be = decode_ltspice_text(std::string("\0V\0e", 4));
  ASSERT_TRUE(bare_be.ok());
  EXPECT_EQ(*bare_be, "Ve");
  // A UTF-8 byte-order mark stays in the text.
  auto marked = decode_ltspice_text("\xEF\xBB\xBFV");
  ASSERT_TRUE(marked.ok());
  EXPECT_EQ(*marked, "\xEF\xBB\xBFV");
}

TEST(CadSniffElectronics, SexprSpaceSkipsWhiteSpaceCommentsAndLeadingMark) {
  EXPECT_EQ(skip_sexpr_space("  ; c\n\t(x", 0), 7u);
  EXPECT_EQ(skip_sexpr_space("\xEF\xBB\xBF(x", 0), 3u);
  EXPECT_EQ(skip_sexpr_space("a\xEF\xBB\xBF(x", 1), 1u);
  EXPECT_EQ(skip_sexpr_space("; only a comment", 0), 16u);
  EXPECT_EQ(skip_sexpr_space("\v(", 0), 0u);
}

}  // namespace
}  // namespace lq
