// The sniffers of the detection module, each against inputs that must and must not match.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../sniff_cases.hpp"
#include "detect/detect_sniffers.hpp"
#include "geospatial/geospatial_sniff.hpp"

namespace lq {
namespace {

using test::head_bytes;
using test::repeat_text;
using test::SniffCase;
using TextSniffer = bool (*)(std::string_view);

// A row for the sniffers that take a string_view. SniffCase rows go to the shared helpers in
// namespace test, while these are called directly by the loops below, so the two tables stay
// separate.
struct TextCase {
  // Name without its sniff_ prefix, which the failure messages put back.
  const char* sniffer;
  // Plain function pointer, so a sniffer fits when its signature is exactly TextSniffer. The call
  // turns input into a view that lives as long as the row.
  TextSniffer fn;
  // Owns its bytes, which lets a row join pieces at run time, as kBom + "<VisioDocument>" does.
  std::string input;
  bool expected;
};

// A binary MEDIT head: byte order mark word, version, the dimension keyword, its
// next-position field (4 or 8 bytes) and the dimension.
std::string medit_binary(bool little, std::uint32_t version, std::uint32_t keyword, std::uint32_t dimension,
                         bool wide_position) {
  // Ends up as five words, 20 bytes, or six words, 24 bytes, with the wide position. The row that
  // cuts the narrow form to 19 bytes is therefore one byte short of a full dimension and must be
  // refused.
  std::string out;
  const auto word = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      // Little-endian shifts run 0, 8, 16, 24 and big-endian ones 24, 16, 8, 0. The value 3
      // becomes 03 00 00 00 or 00 00 00 03.
      const int shift = little ? 8 * i : 8 * (3 - i);
      // The mask keeps one byte before the narrowing cast. The shift never exceeds 24, so it stays
      // within the 32-bit word.
      out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
  };
  // Written in the chosen order like the other words, so it reads 01 00 00 00 or 00 00 00 01 and
  // reveals the byte order of what follows.
  word(1);
  word(version);
  word(keyword);
  word(0);
  // Widens the position to 8 bytes. Both halves are zero, so their order does not matter for
  // either byte order.
  if (wide_position) word(0);
  // Lands at offset 16 after a narrow position and at 20 after a wide one. The version 3 row with
  // a narrow position plus four zero bytes has the full 24 bytes, but offset 20 then holds 0
  // instead of 3, so the answer must be no.
  word(dimension);
  return out;
}

// Kept as a separate string because a hex escape swallows every hex digit after it: written in one
// literal with "BEGIN", the last escape would run on into the B and E. Being a std::string, it
// also joins literals with +.
const std::string kBom = "\xEF\xBB\xBF";

// Builds a fresh table per call, used for the case test and again for the empty-head test. Each
// row holds the sniffer's name, its function, the head and the expected answer. Neighbouring rows
// often differ in one detail, so a change in a sniffer shows which rule moved: CNOFF is accepted
// and NCOFF is not.
std::vector<SniffCase> byte_cases() {
  return {
      // sniff_eml
      {"eml", sniff_eml, "From: a\nSubject: b\n\nbody", true},
      {"eml", sniff_eml, "From: a\r\nSubject: b\r\n\r\nbody", true},
      {"eml", sniff_eml, "FROM: a\nDATE: b\n\n", true},
      {"eml", sniff_eml, "From: a\nSubject: b\n", true},
      {"eml", sniff_eml, "Subject: b\nDate: c\n\n", false},
      {"eml", sniff_eml, "From: a\nSubject: b", false},
      {"eml", sniff_eml, "From: a\nnot a field\nSubject: b\n\n", false},
      {"eml", sniff_eml, "From : a\nSubject: b\n\n", false},
      {"eml", sniff_eml, "From: a\n\tcontinued\nSubject: b\n\n", true},
      {"eml", sniff_eml, "From: a\n\vweird\nSubject: b\n\n", false},
      {"eml", sniff_eml, "From: a\nSubject: b\n" + repeat_text("X-A: 1\n", 61) + "\n", true},
      {"eml", sniff_eml, "From: a\nSubject: b\n" + repeat_text("X-A: 1\n", 62) + "\n", false},
      {"eml", sniff_eml, "", false},
      // A head that declares MIME without From and Subject or Date; field names without spaces.
      {"eml", sniff_eml, "MIME-Version: 1.0\nContent-Type: text/plain\n\nx", true},
      {"eml", sniff_eml, "Content-Type: multipart/mixed; boundary=A\n\n--A\n", true},
      {"eml", sniff_eml, "Content-Type: text/plain\nTo: b\n\nx", true},
      {"eml", sniff_eml, "Content-Type: text/plain\n\nx", false},
      {"eml", sniff_eml, "MIME Version: 1.0\nContent Type: text/plain\n\nx", false},
      {"eml", sniff_eml, "Package: a\nVersion: 1\n\nPackage: b\n", false},
      // A line that is no field ends a From and Subject head.
      {"eml", sniff_eml, "From: a\nSubject: b\nbody at once\n", true},
      // sniff_ical
      {"ical", sniff_ical, "begin:vcalendar\nbegin:vtodo\n", true},
      {"ical", sniff_ical, kBom + "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n", true},
      {"ical", sniff_ical, "BEGIN:VCALENDAR\nBEGIN:VTIMEZONE\nEND:VTIMEZONE\n", false},
      {"ical", sniff_ical, "BEGIN:VEVENT\n", false},
      // sniff_vcalendar
      {"vcalendar", sniff_vcalendar, "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VEVENT\n", true},
      {"vcalendar", sniff_vcalendar, "begin:vcalendar\nversion:1.0\nbegin:vtodo\n", true},
      {"vcalendar", sniff_vcalendar, "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\n", false},
      {"vcalendar", sniff_vcalendar, "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VJOURNAL\n", false},
      // sniff_mhtml
      {"mhtml", sniff_mhtml, "Content-Type: multipart/related; type=\"text/html\"\r\n\r\nbody", true},
      {"mhtml", sniff_mhtml, "Content-Type: multipart/related\r\n\r\n<p>text/html</p>", false},
      {"mhtml", sniff_mhtml, "Content-Type: Multipart/Related\n\nText/HTML", true},
      // sniff_geojson
      {"geojson", sniff_geojson, R"({"type":"FeatureCollection","features":[]})", true},
      {"geojson", sniff_geojson, R"({"type":"Feature","geometry":null})", true},
      {"geojson", sniff_geojson, R"({"type":"Point"})", false},
      {"geojson", sniff_geojson, R"({"type":"Point","coordinates":[1,2]})", true},
      {"geojson", sniff_geojson,
       "\xE3\x80\x80"
       R"({"type":"Point","coordinates":[1,2]})",
       true},
      {"geojson", sniff_geojson, kBom + kBom + R"( {"type":"Point","coordinates":[1,2]})", true},
      {"geojson", sniff_geojson, std::string("\0", 1) + R"({"type":"Point","coordinates":[1,2]})", false},
      {"geojson", sniff_geojson, R"([{"type":"Feature","geometry":null}])", false},
      // sniff_jupyter
      {"jupyter", sniff_jupyter, R"( {"nbformat":4,"cells":[{"cell_type":"code"}]})", true},
      {"jupyter", sniff_jupyter, R"({"nbformat":4,"cells":[]})", false},
      {"jupyter", sniff_jupyter, R"([{"nbformat":4,"cells":[{"cell_type":"code"}]}])", false},
      // sniff_off
      {"off", sniff_off, "noff 8 6 0\n", true},
      {"off", sniff_off, "# comment\n\n  COFF\n4 2 0\n", true},
      {"off", sniff_off, "CNOFF\n", true},
      {"off", sniff_off, "NCOFF\n", false},
      {"off", sniff_off, "STOFF\n", false},
      {"off", sniff_off, "OFFX 1 2\n", false},
      {"off", sniff_off, "# only comments\n", false},
      // sniff_medit
      {"medit", sniff_medit, "# c\r\nMeshVersionFormatted 2\r\n", true},
      {"medit", sniff_medit, "meshversionformatted\n", true},
      {"medit", sniff_medit, "Dimension 3\nMeshVersionFormatted 2\n", false},
      // sniff_medit_binary
      {"medit_binary", sniff_medit_binary, medit_binary(true, 1, 3, 3, false), true},
      {"medit_binary", sniff_medit_binary, medit_binary(false, 2, 3, 2, false), true},
      {"medit_binary", sniff_medit_binary, medit_binary(true, 3, 3, 3, true), true},
      {"medit_binary", sniff_medit_binary, medit_binary(true, 3, 3, 3, false) + std::string(4, '\0'), false},
      {"medit_binary", sniff_medit_binary, medit_binary(true, 1, 3, 3, false).substr(0, 19), false},
      {"medit_binary", sniff_medit_binary, medit_binary(true, 5, 3, 3, false), false},
      {"medit_binary", sniff_medit_binary, medit_binary(true, 1, 4, 3, false), false},
      {"medit_binary", sniff_medit_binary, medit_binary(true, 1, 3, 4, false), false},
      // sniff_abaqus
      {"abaqus", sniff_abaqus, "*Heading\nmodel\n*Node\n1, 0, 0\n", true},
      {"abaqus", sniff_abaqus, "*node, nset=all\n1, 0, 0\n*Element, type=C3D8\n", true},
      {"abaqus", sniff_abaqus, kBom + "*NODE\n*HEADING\n", true},
      {"abaqus", sniff_abaqus, "*NODE\n1, 0, 0\n", false},
      {"abaqus", sniff_abaqus, "**NODE\n*ELEMENT\n", false},
      {"abaqus", sniff_abaqus, "*NODE OUTPUT\n*ELEMENT\n", false},
      // sniff_lsdyna
      {"lsdyna", sniff_lsdyna, "*keyword 100m\n", true},
      {"lsdyna", sniff_lsdyna, kBom + "*KEYWORD\n", true},
      {"lsdyna", sniff_lsdyna, "$ comment\n*NODE\n*ELEMENT_SHELL\n", true},
      {"lsdyna", sniff_lsdyna, "*NODE,\n*ELEMENT_SOLID\n", true},
      {"lsdyna", sniff_lsdyna, "*NODE\n*ELEMENT\n", false},
      {"lsdyna", sniff_lsdyna, "*KEYWORDS\n", false},
      // sniff_nastran
      {"nastran", sniff_nastran, "GRID,1,,0.,0.,0.\n", true},
      {"nastran", sniff_nastran, "GRID*   1               0.0\r\n", true},
      {"nastran", sniff_nastran, "grid    1       0       0.0\n", true},
      {"nastran", sniff_nastran, " GRID 1 0.0 0.0\n", true},
      {"nastran", sniff_nastran, "$ header\nCBAR    1\nGRID    2\n", true},
      {"nastran", sniff_nastran, "GRID\n", false},
      {"nastran", sniff_nastran, "1 GRID  0.0\n", false},
      {"nastran", sniff_nastran, "GRIDX   1\n", false},
      {"nastran", sniff_nastran, "", false},
  };
}

// Same layout as byte_cases, for the sniffers of the other signature. These rows also feed the
// empty-input check, so a new text sniffer needs just a row here to be covered by both.
std::vector<TextCase> text_cases() {
  // The Visio rows compare the name after the last colon, case included: "a:b:VisioDocument"
  // matches, "VisioDocument:x" and "visiodocument" do not. A byte order mark in front is refused
  // here, unlike in the iCalendar rows. For Excalidraw, elements needs appState or files beside it
  // unless the type names the format.
  return {
      // sniff_chart
      {"chart", sniff_chart, R"({"type":"bar","labels":["a"],"series":[1]})", true},
      {"chart", sniff_chart, R"({"labels":[],"series":[{"kind":"doughnut"}]})", true},
      {"chart", sniff_chart, R"({"labels":[],"series":[],"type":"column"})", false},
      {"chart", sniff_chart, R"({"labels":[],"type":"pie"})", false},
      // sniff_excalidraw
      {"excalidraw", sniff_excalidraw, R"({"type":"excalidraw","version":2})", true},
      {"excalidraw", sniff_excalidraw, R"({"elements":[],"appState":{}})", true},
      {"excalidraw", sniff_excalidraw, R"({"elements":[],"files":{}})", true},
      {"excalidraw", sniff_excalidraw, R"({"elements":[]})", false},
      // sniff_visio
      {"visio", sniff_visio, "<?xml version=\"1.0\"?>\n<!-- c -->\n<VisioDocument xmlns=\"x\">", true},
      {"visio", sniff_visio, "<v:VisioDocument>", true},
      {"visio", sniff_visio, "<a:b:VisioDocument/>", true},
      {"visio", sniff_visio, "<visiodocument>", false},
      {"visio", sniff_visio, "<VisioDocument:x>", false},
      {"visio", sniff_visio, kBom + "<VisioDocument>", false},
      {"visio", sniff_visio, "<?xml version=\"1.0\"<VisioDocument>", false},
      {"visio", sniff_visio, "<!DOCTYPE x><VisioDocument>", false},
  };
}

TEST(DetectSniffers, HeadSniffersAnswerTheirCases) {
  test::expect_sniff_cases(byte_cases());
}

// Loops here because TextCase is a different type from the SniffCase rows that expect_sniff_cases
// is given.
TEST(DetectSniffers, TextSniffersAnswerTheirCases) {
  for (const TextCase& c : text_cases()) {
    // EXPECT lets the remaining rows run after a failure. The message quotes the input because
    // several rows share one sniffer name.
    EXPECT_EQ(c.fn(c.input), c.expected) << "sniff_" << c.sniffer << " on \"" << c.input << "\"";
  }
}

// Borrows both tables as lists of sniffers. In the text loop the row's own input and expected
// answer are ignored, and a sniffer runs once per row, so sniff_visio is asked eight times.
TEST(DetectSniffers, EmptyHeadIsNoForEverySniffer) {
  test::expect_no_sniffer_claims(byte_cases(), "");
  // The braces make a default string_view, whose data pointer is null as well as its size zero, so
  // a sniffer has to check the length before it reads a character.
  for (const TextCase& c : text_cases()) EXPECT_FALSE(c.fn({})) << "sniff_" << c.sniffer;
}

}  // namespace
}  // namespace lq
