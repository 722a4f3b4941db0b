// Content sniffing through extensionless files: the container probes, the ordered head
// tests with the late ZIP pass, the text tail and the final error. Rows whose sniffer
// belongs to a format family that is still to come are passed over by these inputs; what
// is tested is that the road reaches the later rows in order.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../zip_fixture.hpp"
#include "core/format_tag.hpp"
#include "detect/detect.hpp"
#include "detect/detect_content.hpp"
#include "detect/detect_internal.hpp"

namespace lq {
namespace {

// Writes small hand-made documents to files, asks the detector for their format and compares the
// answer with an expected id. This helper turns a result into one string, the format id or the
// full error message, so a table row needs a single comparison and a failing row shows the error.
// Builders make gzip, ZIP and binary header inputs, and the case tables are shared: the file tests
// check them against fixed ids, and the in-memory test requires bytes to answer as the same file
// does. Many inputs satisfy more than one sniffer, so the expected ids also pin the order of the
// tests.
std::string outcome(const Result<FormatTag>& r) {
  if (r.ok()) return std::string(format_id(r.value()));
  return convert_error_message(r.error());
}

std::string gzip_of(std::string_view text) {
  // Zeroing the stream leaves the allocator pointers null, which tells zlib to use its own; they
  // have to be set before the init call.
  z_stream zs{};
  // Adding 16 to the window bits asks zlib for a gzip header and trailer in place of its own
  // wrapper.
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so the single Z_FINISH call below can complete without
  // a loop for more output space.
  std::string out(deflateBound(&zs, text.size()) + 32, '\0');
  // next_in is not const in zlib's default declaration; deflate only reads from it.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  // Cuts the buffer from its worst-case size to the bytes really produced, so no zero padding
  // follows the gzip trailer.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Writes a number as four bytes, lowest first, whatever the byte order of the machine: 1000 is
// 0x3E8 and becomes E8 03 00 00.
std::string le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}
// The two-byte form, also lowest first: 0x0300 becomes 00 03. The braces build the string from two
// characters.
std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// Builds a header of 100 bytes: 4 of signature, 24 zeros, the number 1000 at offset 28, the shape
// type at offset 32 and 64 zeros. Type 5 is accepted in the head cases, while type 2 is one of the
// near misses.
std::string shapefile_header(std::uint32_t shape_type) {
  // The length is given because the literal starts with a NUL byte and would otherwise yield an
  // empty string.
  std::string h("\x00\x00\x27\x0A", 4);
  h += std::string(24, '\0');
  h += le32(1000);
  h += le32(shape_type);
  h += std::string(64, '\0');
  return h;
}

std::string emf_header() {
  // The value 1 takes bytes 0 to 3 and 36 zeros follow, which puts the " EMF" mark at offset 40. A
  // near-miss row has the same leading value without the mark and must not be taken for this
  // format.
  std::string h = le32(1) + std::string(36, '\0') + " EMF" + std::string(40, '\0');
  return h;
}

// Places a marker behind a run of zeros, for formats known by bytes away from the start: the DICOM
// row puts "DICM" at offset 128. The 16 zeros after it keep the marker from being the end of the
// file.
std::string at_offset(std::size_t offset, std::string_view marker) {
  return std::string(offset, '\0') + std::string(marker) + std::string(16, '\0');
}

struct ContentCase {
  const char* label;
  // A std::string and not a char pointer, because many inputs contain NUL bytes.
  std::string content;
  // Rows that are to fail leave this empty; their tests check the kind of error and do not read
  // it.
  const char* expected;  // format id
};

// Inputs recognised from their leading bytes. Rows that need their zero bytes give an explicit
// length, since a bare literal stops at its first NUL. Some rows pin precedence: the "pdf" row
// also contains "%FDF-" and must still be pdf, while the next row has only that mark, in mid-text,
// and is fdf.
std::vector<ContentCase> head_cases() {
  return {
      {"3dm marker", "junk 3D Geometry File Format 00000000", "3dm"},
      {"tmx root", "<?xml version=\"1.0\"?><tmx version=\"1.4\"><body/></tmx>", "tmx"},
      {"fits", "SIMPLE  =                    T" + std::string(50, ' '), "fits"},
      {"netcdf", std::string("CDF\x02", 4) + std::string(16, '\0'), "netcdf"},
      {"sqlite", std::string("SQLite format 3\0", 16) + std::string(84, '\0'), "sqlite"},
      {"json text sequence", "\x1E{\"a\":1}\n", "jsonseq"},
      {"bpmn root", "<definitions xmlns=\"http://www.omg.org/spec/BPMN/20100524/MODEL\"/>", "bpmn"},
      {"cmmn root", "<c:definitions xmlns:c=\"http://www.omg.org/spec/CMMN/20151109/MODEL\"/>", "cmmn"},
      {"geojson", R"({"type":"FeatureCollection","features":[]})", "geojson"},
      {"compressed svg", gzip_of("  \n<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), "svg"},
      {"compressed svg with prolog", gzip_of("<?xml version=\"1.0\"?>\n<svg/>"), "svg"},
      {"pdf", "%PDF-1.7\n%FDF-1.2\n", "pdf"},
      {"fdf anywhere", "junk%FDF-1.2\n", "fdf"},
      {"gltf", "glTF\x02\0\0\0", "gltf"},
      {"las", "LASF\0\0\0\0", "las"},
      {"dicom", at_offset(128, "DICM"), "dicom"},
      {"shapefile", shapefile_header(5), "shapefile"},
      {"binary dxf", std::string("AutoCAD Binary DXF\r\n\x1A\0", 22) + "rest", "dxf"},
      {"tiff", std::string("II*\0", 4) + le32(8), "tiff"},
      {"big-endian tiff", std::string("MM\0*", 4) + std::string("\0\0\0\x08", 4), "tiff"},
      {"bigtiff", std::string("\x49\x49\x2B\x00\x08\x00\x00\x00", 8) + std::string(8, '\0'), "tiff"},
      {"netpbm", "P6\n2 2\n255\n", "raster"},
      {"png", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(8, '\0'), "raster"},
      {"jpeg", "\xFF\xD8\xFF\xE0", "raster"},
      {"bmp", "BM\x36\0\0\0", "raster"},
      {"webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "raster"},
      {"step", "\nISO-10303-21;\nHEADER;\nS      1", "step"},
      {"ascii dxf", "0\nSECTION\n2\nHEADER\n", "dxf"},
      {"ascii dxf with blanks", "  0\r\nSECTION\r\n", "dxf"},
      {"gerber comment", "G04 comment*\n", "gerber"},
      {"gerber format", "%FSLAX24Y24*%\n", "gerber"},
      {"hpgl", "IN;SP1;PU0,0;", "hpgl"},
      {"excellon", "M48\nINCH\n", "excellon"},
      {"gcode", "G21\nG90\n", "gcode"},
      {"stl", "solid cube\n", "stl"},
      {"ply", "ply\n", "ply"},
      {"ply crlf", "ply\r\nformat ascii 1.0\r\n", "ply"},
      {"e57", "ASTM-E57\0\0\0\0", "e57"},
      {"gmsh", "$MeshFormat\n4.1 0 8\n", "simulation"},
      {"legacy vtk", "# vtk DataFile Version 3.0\n", "simulation"},
      {"iges", "                                                                        S      1\n", "iges"},
      {"emf", emf_header(), "emf"},
      {"placeable wmf", "\xD7\xCD\xC6\x9A\0\0\0\0", "emf"},
      {"plain wmf", le16(1) + le16(9) + le16(0x0300) + std::string(12, '\0'), "emf"},
  };
}

// Inputs for the text sniffers, several of them in pairs that differ by one detail. The calendar
// rows differ in the VERSION line, "graph TD;" is mermaid where "graph G {" is dot, and "#
// comment" with a space reads as a markdown heading even before OBJ vertices, where "#comment"
// does not.
std::vector<ContentCase> text_cases() {
  return {
      {"vcalendar before ical", "BEGIN:VCALENDAR\nVERSION:1.0\nBEGIN:VEVENT\nEND:VEVENT\n", "vcalendar"},
      {"ical", "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nEND:VEVENT\n", "ical"},
      {"visio", "<?xml version=\"1.0\"?>\n<VisioDocument xmlns=\"urn:x\"/>", "visio"},
      {"kml", "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document/></kml>", "kml"},
      {"gpx", "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\"/>", "gpx"},
      {"mobi", std::string(60, '\0') + "BOOKMOBI" + std::string(20, '\0'), "mobi"},
      {"mhtml", "MIME-Version: 1.0\r\nContent-Type: multipart/related; type=\"text/html\"\r\n\r\n", "mhtml"},
      {"eml", "From: a@example.org\nSubject: hi\n\nbody\n", "eml"},
      {"jupyter", R"({"nbformat":4,"cells":[{"cell_type":"markdown"}]})", "jupyter"},
      {"medit", "MeshVersionFormatted 2\nDimension 3\n", "medit"},
      {"off", "OFF\n8 6 0\n", "off"},
      {"lsdyna", "*KEYWORD\n*NODE\n", "lsdyna"},
      {"nastran", "$ deck\nGRID,1,,0.,0.,0.\n", "nastran"},
      {"abaqus", "*Heading\n*Node\n1, 0., 0.\n", "abaqus"},
      {"drawio", "<mxfile host=\"x\"><diagram/></mxfile>", "drawio"},
      {"drawio library", "<mxlibrary>[]</mxlibrary>", "drawio"},
      {"svg after prolog", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "svg"},
      {"svg", "  <SVG/>", "svg"},
      {"html", "<!DOCTYPE html>\n<p>x</p>", "html"},
      {"plantuml", "@startuml\nA -> B\n@enduml\n", "plantuml"},
      {"digraph", "digraph{a->b}", "dot"},
      {"strict digraph", "strict digraph g { }", "dot"},
      {"mermaid graph", "graph TD; A-->B", "mermaid"},
      {"dot graph", "graph G { a -- b }", "dot"},
      {"mermaid diagram", "sequenceDiagram\nA->>B: hi\n", "mermaid"},
      {"tex", "\\documentclass{article}\n", "tex"},
      {"asciidoc", "= Title\n\ntext\n", "asciidoc"},
      {"markdown heading", "# Title\ntext\n", "markdown"},
      {"markdown subheading", "intro\n## Part\n", "markdown"},
      {"markdown table", "| a | b |\n| --- | --- |\n", "markdown"},
      {"markdown comment before obj", "# comment\nv 0 0 0\nf 1 1 1\n", "markdown"},
      {"obj", "#comment\nv 0 0 0\nv 1 0 0\nf 1 2 1\n", "obj"},
      {"obj lines", "v 0 0 0\r\nv 1 1 1\r\nl 1 2\n", "obj"},
      {"d2", "a -> b\nb: {shape: circle}\n", "d2"},
      {"csv", "a,b\n1,2\n3,4\n", "csv"},
      {"csv crlf with blank lines", "a,b\r\n\r\n1,2\r\n", "csv"},
      {"tsv", "a\tb\n1\t2\n", "csv"},
  };
}

TEST(DetectContent, HeadTestsInOrder) {
  test::ScratchDir dir;
  int i = 0;
  for (const ContentCase& c : head_cases()) {
    // The names have no extension, so the content alone has to decide. The counter gives each row
    // its own file.
    const std::string path = dir.write("head" + std::to_string(i++), c.content);
    EXPECT_EQ(outcome(detect_format(path)), c.expected) << c.label;
  }
}

TEST(DetectContent, TextTailInOrder) {
  test::ScratchDir dir;
  int i = 0;
  for (const ContentCase& c : text_cases()) {
    // Written without an extension too, so that no answer can come from the name.
    const std::string path = dir.write("text" + std::to_string(i++), c.content);
    EXPECT_EQ(outcome(detect_format(path)), c.expected) << c.label;
  }
}

TEST(DetectContent, NearMissesEndWithTheFinalError) {
  test::ScratchDir dir;
  // Each row comes close to a format and lacks one condition: "ply" has no line end, the PDF mark
  // is preceded by a space, and the two CSV lines have one and two commas.
  const std::vector<ContentCase> cases = {
      {"sentence", "hello world", ""},
      {"ply without line end", "ply", ""},
      {"pdf marker not at start", " %PDF-1.7", ""},  // but no %FDF- either
      {"unequal commas", "a,b\n1,2,3\n", ""},
      {"single csv line", "a,b,c", ""},
      {"gzip of plain text", gzip_of("just text, nothing else"), ""},
      {"zip signature without archive", std::string("PK\x03\x04", 4) + "not really", ""},
      {"shapefile with unknown type", shapefile_header(2), ""},
      {"emf value without record", le32(1) + std::string(60, '\0'), ""},
  };
  int i = 0;
  for (const ContentCase& c : cases) {
    const std::string path = dir.write("miss" + std::to_string(i++), c.content);
    const Result<FormatTag> r = detect_format(path);
    // The streamed text is evaluated only when the assertion fails, which is when the result holds
    // a value, so value() is not called on an error.
    ASSERT_FALSE(r.ok()) << c.label << " gave " << format_id(r.value());
    EXPECT_EQ(r.error().kind, ErrorKind::Unsupported) << c.label;
  }
  // An empty file is named as empty, not as a file of undetermined format.
  const std::string empty = dir.write("empty.xml", "");
  const Result<FormatTag> r = detect_format(empty);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::InvalidInput);
  EXPECT_EQ(r.error().message, "input file empty.xml is empty (0 bytes)");
}

TEST(DetectContent, OnlyTheHeadIsTested) {
  // The ninth line is cut at 4096 bytes, so its comma count differs from the others'.
  test::ScratchDir dir;
  std::string text = "a,b\n";
  // In the whole text both lines have one comma and would pass as CSV. Of the first 4096 bytes the
  // opening line takes 4, so the second line shows 4092 x's and no comma.
  text += std::string(5000, 'x') + ",y\n";
  const Result<FormatTag> r = detect_format(dir.write("long", text));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Unsupported);
}

// The input is named by its file name only: the caller's folders are no part of the message.
TEST(DetectContent, FinalErrorNamesFileNameAndExtension) {
  test::ScratchDir dir;
  const std::string bare = dir.write("plain", "hello world");
  // sniff_format goes straight to the content, where detect_format also considers the name.
  const Result<FormatTag> a = sniff_format(bare);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(convert_error_message(a.error()),
            "unsupported input: cannot determine format for plain (no extension); specify a recognized file "
            "extension or document header");

  // Called directly, content sniffing quotes an extension that detection by name knows.
  const std::string named = dir.write("words.PDF", "hello world");
  const Result<FormatTag> b = sniff_format(named);
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().message,
            "cannot determine format for words.PDF (.PDF); specify a recognized file extension or document header");

  // A path that is not UTF-8 is shown with replacement characters.
  const std::string odd = dir.write("odd\xFF", "hello world");
  // The byte FF cannot occur in UTF-8; the expected message has EF BF BD in its place, the
  // encoding of U+FFFD.
  const Result<FormatTag> c = sniff_format(odd);
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().message,
            "cannot determine format for odd\xEF\xBF\xBD (no extension); specify a recognized file extension or "
            "document header");
}

TEST(DetectContent, UnreadableFileIsAnIoError) {
  // The directory does not exist, so the read itself fails. That must stay an Io error and not
  // turn into the "cannot determine format" answer.
  const Result<FormatTag> r = sniff_format("/nonexistent-lq-detect-dir/file");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
}

// ---- ZIP containers ---------------------------------------------------------------------

struct ZipCase {
  const char* label;
  // Name and content pairs in a vector, so the entries go into the archive in the order written
  // here.
  std::vector<std::pair<std::string, std::string>> entries;
  const char* expected;  // format id
};

// Builds the archive in memory and returns it as a string, so ZIP inputs go through the same file
// writing and byte views as the text ones.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  test::ZipFixture zip;
  for (const auto& [name, data] : entries) zip.add(name, data, true);
  const std::vector<std::uint8_t> bytes = zip.build();
  // Copied by iterators, so zero bytes inside the archive are kept.
  return {bytes.begin(), bytes.end()};
}

TEST(DetectZip, ContainersByEntryNames) {
  const std::string fixed_rels =
      R"(<Relationships><Relationship Id="r" Type="http://schemas.microsoft.com/xps/2005/06/fixedrepresentation" Target="FixedDocSeq.fdseq"/></Relationships>)";
  // Several rows carry the marks of two formats to fix which one wins. In "docx over pptx" the
  // presentation entry comes first in the archive, yet docx is expected, so the order of entries
  // does not decide. Names such as "Contents/section0.XML" and "model.IFC" show that these matches
  // ignore case.
  const std::vector<ZipCase> cases = {
      // The nine container probes, in their order.
      {"hwpx", {{"mimetype", "x"}, {"Contents/section0.XML", "<s/>"}}, "hwpx"},
      {"hwpx before xmind", {{"content.xml", "x"}, {"Contents/section1.xml", "x"}}, "hwpx"},
      {"bcf", {{"bcf.version", "x"}, {"topic/Markup.BCF", "x"}}, "bcfzip"},
      {"idml", {{"DesignMap.xml", "x"}}, "idml"},
      {"iwork", {{"Index/Document.iwa", "x"}}, "iwork"},
      {"3dxml",
       {{"Manifest.xml", "<?xml version=\"1.0\"?><Manifest><Root>a.3DRep</Root></Manifest><!-- 3DXML -->"}},
       "3dxml"},
      {"omex", {{"META-INF/manifest.xml", "<omexManifest/>"}, {"content.xml", "x"}}, "omex"},
      {"manifest of another root before xmind",
       {{"META-INF/manifest.xml", "<manifest/>"}, {"content.xml", "x"}},
       "xmind"},
      {"xmind", {{"content.json", "[]"}}, "xmind"},
      {"xmind before the late pass", {{"word/document.xml", "x"}, {"content.xml", "x"}}, "xmind"},
      {"wacz", {{"datapackage.json", "{}"}, {"pages/pages.jsonl", "{}"}}, "wacz"},
      // The late ZIP pass.
      {"xps", {{"_rels/.rels", fixed_rels}, {"word/document.xml", "x"}}, "xps"},
      {"docx over pptx", {{"ppt/presentation.xml", "x"}, {"word/document.xml", "x"}}, "docx"},
      {"pptx", {{"ppt/presentation.xml", "x"}}, "pptx"},
      {"xlsx", {{"xl/workbook.xml", "x"}}, "xlsx"},
      {"xlsb", {{"xl/workbook.bin", "x"}}, "xlsb"},
      {"visio", {{"visio/document.xml", "x"}}, "visio"},
      {"fb2 over epub", {{"META-INF/container.xml", "x"}, {"book.FB2", "x"}}, "fb2"},
      {"threemf", {{"3D/3dmodel.model", "x"}}, "threemf"},
      {"epub", {{"META-INF/container.xml", "x"}}, "epub"},
      {"kmz", {{"doc.kml", "x"}}, "kmz"},
      {"ifc archive", {{"model.IFC", "x"}}, "ifczip"},
  };
  test::ScratchDir dir;
  int i = 0;
  for (const ZipCase& c : cases) {
    const std::string path = dir.write("zip" + std::to_string(i++), zip_of(c.entries));
    EXPECT_EQ(outcome(detect_format(path)), c.expected) << c.label;
  }
}

TEST(DetectZip, ArchivesOfNoKnownKindGoOn) {
  // Archives that are well formed but miss a condition: the IFC file lies in a folder, "x.fb2/" is
  // a directory entry, and "3d/3dmodel.model" differs from the accepted name only in case.
  // Detection has to go past the ZIP tests and end in the usual Unsupported error.
  const std::vector<ZipCase> cases = {
      {"ifc in a folder", {{"models/model.ifc", "x"}}, ""},
      {"folder named like fb2", {{"x.fb2/", ""}}, ""},
      {"3mf model in the wrong case", {{"3d/3dmodel.model", "x"}}, ""},
      {"3dxml manifest without root", {{"_3DXML/Manifest.xml", "3DXML <Manifest/>"}}, ""},
      {"wacz without pages", {{"datapackage.json", "{}"}}, ""},
      {"opendocument formula",
       {{"mimetype", "application/vnd.oasis.opendocument.formula"},
        {"content.xml", "<math/>"},
        {"META-INF/manifest.xml", "<manifest:manifest/>"}},
       ""},
      {"bcf without markup", {{"bcf.version", "x"}}, ""},
      {"empty archive", {}, ""},
  };
  test::ScratchDir dir;
  int i = 0;
  for (const ZipCase& c : cases) {
    const std::string path = dir.write("zip" + std::to_string(i++), zip_of(c.entries));
    const Result<FormatTag> r = detect_format(path);
    ASSERT_FALSE(r.ok()) << c.label << " gave " << format_id(r.value());
    EXPECT_EQ(r.error().kind, ErrorKind::Unsupported) << c.label;
  }
}

TEST(DetectZip, TooManyEntriesEndsTheLatePass) {
  test::ZipFixture zip;
  zip.reserve(100001);
  // The loop includes 100000, so it adds 100001 entries, one more than the limit. Empty contents
  // keep the archive small.
  for (int i = 0; i <= 100000; ++i) zip.add("e" + std::to_string(i), "");
  test::ScratchDir dir;
  const std::string path = dir.write("many", zip.build());
  const Result<FormatTag> r = detect_format(path);
  ASSERT_FALSE(r.ok());
  // Exceeding the limit is an error of its own and ends detection; the archive is not passed on to
  // the text sniffers to end as Unsupported.
  EXPECT_EQ(r.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(r.error().message, "ZIP package contains 100001 entries; maximum is 100000");
}

// ---- detection in memory -----------------------------------------------------------------

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  // A view of the string's bytes, not a copy, so the string has to outlive it. A temporary passed
  // inside a call is fine, as it lives until the full expression ends.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(DetectMemory, BytesAnswerAsTheirFileDoes) {
  std::vector<std::string> inputs;
  for (const ContentCase& c : head_cases()) inputs.push_back(c.content);
  for (const ContentCase& c : text_cases()) inputs.push_back(c.content);
  // Failing inputs belong here too: since outcome() returns the message of an error, both roads
  // must agree on its wording and not only on the format ids.
  for (const char* miss : {"", "hello world", " %PDF-1.7", "a,b\n1,2,3\n"}) inputs.emplace_back(miss);
  inputs.push_back(gzip_of("just text, nothing else"));
  // The archives cover the different ends of the ZIP tests: a match in the late pass, a match
  // among the container probes, and no match at all.
  inputs.push_back(zip_of({{"word/document.xml", "x"}}));
  inputs.push_back(zip_of({{"content.json", "[]"}}));
  inputs.push_back(zip_of({{"models/model.ifc", "x"}}));
  test::ScratchDir dir;
  int i = 0;
  for (const std::string& content : inputs) {
    // The same name for both: the final error quotes it. Each name also runs its arm.
    for (const char* ext : {"", ".xml", ".json", ".dat", ".dot", ".stc", ".vsd", ".pdf"}) {
      // Each pairing of content and extension gets a new number and so a file of its own.
      const std::string path = dir.write("same" + std::to_string(i++) + ext, content);
      // The path goes to the in-memory call only as a name, so both answers rest on the same name
      // and the same bytes.
      EXPECT_EQ(outcome(detect_format_bytes(path, bytes_of(content))), outcome(detect_format(path))) << path;
      // Repeated for sniffing alone, where the extension does not choose the format but can still
      // be quoted in the error.
      EXPECT_EQ(outcome(sniff_format_bytes(path, bytes_of(content))), outcome(sniff_format(path))) << path;
    }
  }
}

TEST(DetectMemory, BytesNeedNoFile) {
  // The name only names: nothing of that name is opened, not even for the ZIP probes.
  const std::string table = "a,b\n1,2\n3,4\n";
  // The directory does not exist, so any attempt to open the path would fail and the answer could
  // not be "csv".
  EXPECT_EQ(outcome(detect_format_bytes("/nonexistent-lq-detect-dir/table", bytes_of(table))), "csv");
  const std::string docx = zip_of({{"word/document.xml", "x"}});
  EXPECT_EQ(outcome(sniff_format_bytes("/nonexistent-lq-detect-dir/doc", bytes_of(docx))), "docx");
  const Result<FormatTag> r = sniff_format_bytes("/nonexistent-lq-detect-dir/file", bytes_of("hello"));
  ASSERT_FALSE(r.ok());
  // Unsupported and not Io: the bytes were looked at and matched nothing, and the missing file
  // played no part.
  EXPECT_EQ(r.error().kind, ErrorKind::Unsupported);
}

TEST(DetectMemory, TooManyEntriesEndsTheLatePass) {
  test::ZipFixture zip;
  zip.reserve(100001);
  for (int i = 0; i <= 100000; ++i) zip.add("e" + std::to_string(i), "");
  const std::vector<std::uint8_t> bytes = zip.build();
  // The same limit applies without a file, with the same message; the vector converts to the byte
  // span the call takes.
  const Result<FormatTag> r = detect_format_bytes("many", bytes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "ZIP package contains 100001 entries; maximum is 100000");
}

// ---- bounded reading --------------------------------------------------------------------

// Bytes this process has read through system calls so far, or nullopt where the kernel
// does not report them.
std::optional<std::uint64_t> bytes_read_so_far() {
  // If the file cannot be opened the loop below does not run, and the caller gets nullopt.
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  // Each line is a name and a number, as in "rchar: 1234", so one key and one value are taken per
  // turn. The colon stays part of the key.
  while (io >> key >> value) {
    // rchar counts bytes returned by read calls, whether or not they came from the disk. Pages
    // touched through a memory mapping are not in it.
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

TEST(DetectContent, LargeInputIsNotReadWhole) {
  // A 64 MiB sparse file that begins like a ZIP archive but is none: the probes look for
  // the directory's end record in the last 64 KiB, the head tests read 4096 bytes, and the
  // late ZIP pass looks at the tail again.
  static constexpr std::uint64_t kSize = 64ull << 20;
  test::ScratchDir dir;
  // One lead sets off the ZIP tests by its signature and the other is plain text, so the bound is
  // checked on both roads.
  for (const std::string& lead : {std::string("PK\x03\x04", 4), std::string("hello world")}) {
    const std::string path = dir.write("big", lead);
    // Growing a file this way fills it with zeros that need no disk space, so the test stays quick
    // despite the size.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kSize)), 0);
    const std::optional<std::uint64_t> before = bytes_read_so_far();
    // Without the counter nothing can be measured, so the test is skipped and not failed.
    if (!before) GTEST_SKIP() << "/proc/self/io is not available";
    const Result<FormatTag> r = detect_format(path);
    // The difference also includes a little reading of /proc/self/io itself, which is tiny beside
    // the bound.
    const std::uint64_t read = *bytes_read_so_far() - *before;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::Unsupported);
    // The bound is 1 MiB, a sixty-fourth of the file, so reading the input whole even once would
    // exceed it many times over.
    EXPECT_LT(read, 1u << 20) << "bytes read: " << read;
  }
}

// An XML document keeps the text sniffers away: its declaration, a document type, or a
// start tag opens it, after marks, white space and comments. An IRI in angle brackets is
// no tag.
TEST(DetectContent, OpensAsXmlDocument) {
  // The rows mark the edges of the rule. "<notes" counts although its tag is not closed, as a head
  // may end anywhere, but an unterminated comment does not, because no tag has been seen. A space
  // or a digit straight after the bracket is no tag name, and text before the first tag rules the
  // input out.
  const struct {
    std::string_view head;
    bool expected;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<a/>", true},
      {"\xEF\xBB\xBF  <article>\n<p>output:</p>", true},
      {"<!-- c -->\n<root attr=\"1\">", true},
      {"<!DOCTYPE html>\n", true},
      {"<br/>", true},
      {"<notes", true},
      {"<http://example.org/a> <http://example.org/b> \"c\" .\n", false},
      {"<!-- unterminated", false},
      {"text <root/>", false},
      {"< a>", false},
      {"<1a>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const std::span<const std::uint8_t> head(reinterpret_cast<const std::uint8_t*>(c.head.data()), c.head.size());
    // Calls the internal check directly on the bytes, so a failing row points at this rule and not
    // at the order of the sniffers around it.
    EXPECT_EQ(detect::opens_as_xml_document(head), c.expected) << c.head;
  }
}

}  // namespace
}  // namespace lq
