// The ordered head tests of content sniffing: magic numbers, per-format sniffers and the
// late ZIP pass, strictly in the order of kHeadRows. Many inputs satisfy several tests (a
// PDF may contain "%FDF-", a Gerber file may begin with "G04"), so the order decides.
#include <algorithm>
#include <array>
#include <string>

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "detect_family_sniffers.hpp"
#include "detect_internal.hpp"
#include "detect_sniffers.hpp"
#include "detect_tags.hpp"
#include "sniff/gzip_head.hpp"
#include "xml/xml_tree.hpp"

namespace lq::detect {
namespace {

using namespace detect_tags;

// One read-only bundle built per run of the head tests, so that facts several rows need (the text
// part, the XML opening, the kind of name) are worked out once and not by each row. The wrappers
// and the hand-written rows below take it, and the tests proper see only bytes from it. It holds a
// reference and views, not copies, so it must not outlive the call to run_head_tests that builds
// it.
struct HeadInput {
  // Used by the rows that must look past the head: the two gzip rows and the ZIP row. It still
  // stands for the file as stored, even where the head has been converted.
  const DetectInput& input;
  // For UTF-16 markup this is the UTF-8 text that sniff_format put in place of the raw bytes. It
  // can be empty, because an empty file passes through the head tests before sniff_format reports
  // it as empty, so a test must check the size before it indexes.
  Bytes head;
  Bytes text_head;    // the head up to its first NUL byte
  // Worked out on the text part, so nothing after the first NUL byte can make a head count as XML.
  bool xml_document;  // the head opens as an XML document
  bool source_name;   // the file's name says program source (named_as_program_source)
};

// A row's answer: a tag, no match (nullopt), or an error that ends content sniffing.
using RowAnswer = Result<std::optional<FormatTag>>;
using HeadRow = RowAnswer (*)(const HeadInput&);

// A row that asks one yes-or-no test of the head.
template <bool (*Test)(Bytes), FormatTag Tag>
RowAnswer when(const HeadInput& in) {
  // The test and the tag are template arguments, so each use, such as when<is_pdf, kTagPdf>, is a
  // plain function without state whose address fits in kHeadRows. The test gets the complete head,
  // NUL bytes included, which binary signatures need.
  return Test(in.head) ? std::optional<FormatTag>(Tag) : std::nullopt;
}
// A row whose test reads a plain-text format: it sees the head only up to the first NUL
// byte, and never a head that opens as an XML document, whose text may hold any words.
template <bool (*Test)(Bytes), FormatTag Tag>
RowAnswer when_text(const HeadInput& in) {
  // The two flags come first, so the test does not run at all for XML or program source. With a
  // head of "ABC", a NUL and "xyz", the test is given just the three bytes "ABC". A head that
  // starts with a NUL gives it an empty span.
  return !in.xml_document && !in.source_name && Test(in.text_head) ? std::optional<FormatTag>(Tag) : std::nullopt;
}
// A row that finds an XML root, which may follow other text: a file named as program source
// is taken only when it opens as an XML document.
template <bool (*Test)(Bytes), FormatTag Tag>
RowAnswer when_xml_root(const HeadInput& in) {
  // One combination skips the test: a source file name on a head that does not open as XML. Unlike
  // when_text, this passes the whole head and not the part before the first NUL.
  return (in.xml_document || !in.source_name) && Test(in.head) ? std::optional<FormatTag>(Tag) : std::nullopt;
}

// BPMN and CMMN documents share the root name "definitions", so the name alone cannot tell rows
// 112 and 114 apart. The namespace handed to xml_root_is does that, and it has to match the URI in
// the files character for character.
constexpr std::string_view kBpmnNamespace = "http://www.omg.org/spec/BPMN/20100524/MODEL";
constexpr std::string_view kCmmnNamespace = "http://www.omg.org/spec/CMMN/20151109/MODEL";

// ---- the byte tests of the rows ----------------------------------------------------------

bool has_3dm_marker(Bytes h) { return h.size() >= 24 && occurs_in(h, "3D Geometry File Format "); }
bool root_is_tmx(Bytes h) { return xml::xml_root_is(as_chars(h), "tmx"); }
// A FITS header is made of 80-byte cards, so a head shorter than one card is refused even if it
// starts with the keyword. The two spaces pad SIMPLE to the eight columns of a keyword.
bool is_fits(Bytes h) { return h.size() >= 80 && begins_with(h, "SIMPLE  "); }
// The length 16 is written out because the signature ends in a NUL, which a string_view made from
// the bare literal would drop. GeoPackage files are SQLite databases too, so sniff_geopackage has
// to keep its row above this one.
bool is_sqlite(Bytes h) { return h.size() >= 16 && begins_with(h, std::string_view("SQLite format 3\0", 16)); }
// The single byte is the ASCII record separator that opens each record of a JSON text sequence.
// GeoJSON sequences may open the same way, so their row (85) comes before this general one (86).
bool is_json_seq(Bytes h) { return !h.empty() && h[0] == 0x1E; }
// A cheap gate for gzipped_warc and compressed_svg, which go back to the input only when it holds.
// It says nothing about what is compressed.
bool is_gzip(Bytes h) { return h.size() >= 2 && h[0] == 0x1F && h[1] == 0x8B; }
bool root_is_bpmn(Bytes h) { return xml::xml_root_is(as_chars(h), "definitions", kBpmnNamespace); }
bool root_is_cmmn(Bytes h) { return xml::xml_root_is(as_chars(h), "definitions", kCmmnNamespace); }
// Anchored at offset 0, while is_fdf searches the whole head. That is why row 120 must stay above
// row 121: a PDF with "%FDF-" somewhere in its head would otherwise be tagged as FDF.
bool is_pdf(Bytes h) { return h.size() >= 5 && begins_with(h, "%PDF-"); }
bool is_fdf(Bytes h) { return h.size() >= 5 && occurs_in(h, "%FDF-"); }
// Matches the binary container of glTF. The JSON form starts with a brace and is not recognized
// here.
bool is_gltf(Bytes h) { return h.size() >= 4 && begins_with(h, "glTF"); }
bool is_las(Bytes h) { return h.size() >= 4 && begins_with(h, "LASF"); }
// A DICOM file opens with a 128-byte preamble of free content, and the marker follows at bytes 128
// to 131. The size check must come first, because substr throws when its start lies past the end.
// DICOMDIR and structured reports are DICOM files as well, so their rows (130 and 131) precede
// this one.
bool is_dicom(Bytes h) { return h.size() >= 132 && as_chars(h).substr(128, 4) == "DICM"; }

// Three fields of the 100-byte main header have to agree: the file code, the version and the shape
// type. The code is big-endian (0x0000270A is 9994), while the other two are little-endian.
bool is_shapefile(Bytes h) {
  static constexpr std::uint32_t kShapeTypes[] = {0, 1, 3, 5, 8, 11, 13, 15, 18, 21, 23, 25, 28};
  // 36 bytes are needed because the last field read covers bytes 32 to 35. The explicit length 4
  // matters: the literal starts with a NUL, so without it the prefix would be empty and each head
  // would pass.
  if (h.size() < 36 || !begins_with(h, std::string_view("\x00\x00\x27\x0A", 4))) return false;
  if (load_u32le(h, 28) != 1000) return false;
  const std::uint32_t type = load_u32le(h, 32);
  // The type must be one of the listed values: 5 (polygon) passes, while 2 or 4, which the format
  // does not define, make the head no shapefile.
  return std::find(std::begin(kShapeTypes), std::end(kShapeTypes), type) != std::end(kShapeTypes);
}

bool is_binary_dxf(Bytes h) {
  // The signature is 18 characters of text, CR, LF, 0x1A and a NUL, 22 bytes in all. The length is
  // spelled out to keep the final NUL in the comparison.
  return h.size() >= 22 && begins_with(h, std::string_view("AutoCAD Binary DXF\r\n\x1A\0", 22));
}
bool is_tiff(Bytes h) {
  // The first two letters give the byte order and the next two bytes hold the number 42 in that
  // order: 2A 00 after "II", 00 2A after "MM". Without the explicit length the second literal
  // would end at its NUL, and each head starting with "MM" would pass.
  return h.size() >= 4 &&
         (begins_with(h, std::string_view("II*\0", 4)) || begins_with(h, std::string_view("MM\0*", 4)));
}
bool is_bigtiff(Bytes h) {
  // BigTIFF has 43 (0x2B) in place of 42, then the offset size 8 and a zero, each as a 16-bit
  // value in the file's byte order. Both TIFF rows give the same tag, and no head can satisfy
  // both.
  return h.size() >= 8 && (begins_with(h, std::string_view("\x49\x49\x2B\x00\x08\x00\x00\x00", 8)) ||
                           begins_with(h, std::string_view("\x4D\x4D\x00\x2B\x00\x08\x00\x00", 8)));
}
// Accepts "P1" to "P7" and refuses "P0" or "P8". Rows 146 to 151 all answer kTagRaster, so their
// order among themselves does not change the result, but their place after the other rows does.
bool is_netpbm(Bytes h) { return h.size() >= 2 && h[0] == 'P' && h[1] >= '1' && h[1] <= '7'; }
bool is_png(Bytes h) { return h.size() >= 8 && begins_with(h, "\x89PNG\r\n\x1A\n"); }
bool is_jpeg(Bytes h) { return h.size() >= 3 && begins_with(h, "\xFF\xD8\xFF"); }
bool is_bmp(Bytes h) { return h.size() >= 2 && begins_with(h, "BM"); }
// RIFF is a container shared with other formats such as WAV, so the form type at bytes 8 to 11
// decides. Bytes 4 to 7 hold the chunk size and are not looked at. The size check keeps substr
// within range.
bool is_webp(Bytes h) { return h.size() >= 12 && begins_with(h, "RIFF") && as_chars(h).substr(8, 4) == "WEBP"; }
// The header of a first archive entry. An archive without entries begins with "PK" and the bytes 5
// and 6 instead, so it does not reach the late ZIP pass.
bool is_zip_local_header(Bytes h) { return h.size() >= 4 && begins_with(h, "PK\x03\x04"); }

// A window slid over the whole head from offset 0.
bool sniff_step(Bytes h) { return occurs_in(h, "ISO-10303-21;"); }
// An IGES line carries its section letter in column 73 and a seven-digit sequence number in
// columns 74 to 80. The first start-section line therefore ends in "S" and a 1 padded with blanks
// or zeros. The mark sits far into the line, so it is searched for and not expected at offset 0.
bool sniff_iges(Bytes h) { return occurs_in(h, "S      1") || occurs_in(h, "S0000001"); }

// A DXF file opens with group code 0 and then the word SECTION. The four spellings cover the code
// with and without padding to three columns, each with LF and with CRLF line ends.
bool is_ascii_dxf(Bytes h) {
  for (std::string_view lead : {std::string_view("0\nSECTION"), std::string_view("  0\r\nSECTION"),
                                std::string_view("  0\nSECTION"), std::string_view("0\r\nSECTION")}) {
    if (begins_with(h, lead)) return true;
  }
  return false;
}

// N is deduced from the array, so a list can grow without a separate count. An empty list matches
// nothing, whereas an empty string in the list would match each head.
template <std::size_t N>
bool begins_with_any(Bytes h, const std::array<std::string_view, N>& leads) {
  for (std::string_view lead : leads) {
    if (begins_with(h, lead)) return true;
  }
  return false;
}

// The trailing space is part of the test and keeps out longer words such as "solidity".
bool is_ascii_stl(Bytes h) { return begins_with(h, "solid "); }
// The line end is required, so a text that merely starts with those three letters, such as
// "plywood", is not taken.
bool is_ply(Bytes h) { return begins_with(h, "ply\n") || begins_with(h, "ply\r\n"); }
bool is_e57(Bytes h) { return begins_with(h, "ASTM-E57"); }
// Gmsh meshes, legacy VTK files and XML VTK files share one tag here, so the answer does not say
// which of the three it was.
bool is_simulation_mesh(Bytes h) {
  return begins_with_any(h, std::array<std::string_view, 3>{"$MeshFormat", "# vtk DataFile Version", "<VTKFile"});
}

// EMF, then placeable WMF, then plain WMF. A head whose first 32-bit value is 1 is an EMF
// record or nothing.
bool is_metafile(Bytes h) {
  // The value 1 is the type of the EMF header record, whose signature lies at bytes 40 to 43.
  // Returning here cannot lose a plain WMF: a WMF of type 1 starts 01 00 09 00, which reads as
  // 0x00090001 and not as 1.
  if (h.size() >= 4 && load_u32le(h, 0) == 1) return h.size() >= 44 && as_chars(h).substr(40, 4) == " EMF";
  // The key of the placeable header that may precede a WMF. It is enough by itself, and the fields
  // of the header behind it are not checked.
  if (h.size() >= 4 && begins_with(h, "\xD7\xCD\xC6\x9A")) return true;
  if (h.size() < 10) return false;
  const std::uint16_t type = load_u16le(h, 0);
  const std::uint16_t version = load_u16le(h, 4);
  // In a plain WMF the type is 1 (memory) or 2 (disk), the header size is 9 words, which is 18
  // bytes, and the version is 0x0100 or 0x0300. All three must hold, since each is a small number
  // that other binary data may contain by chance.
  return (type == 1 || type == 2) && load_u16le(h, 2) == 9 && (version == 0x0100 || version == 0x0300);
}

// ---- rows that need more than one test of the head ---------------------------------------

RowAnswer jdf_or_xjdf(const HeadInput& in) {
  // sniff_jdf decides whether the row matches, and sniff_xjdf only chooses between the two tags. A
  // head that sniff_xjdf alone would accept is no match here.
  if (!sniff_jdf(in.head)) return std::nullopt;
  return std::optional<FormatTag>(sniff_xjdf(in.head) ? kTagXjdf : kTagJdf);
}

// Written by hand because sniff_mol returns the tag itself and not yes or no, so it does not fit
// the wrappers. Its marker value kNotMolfile has to be turned into nullopt, or the loop in
// run_head_tests would take it for a found format and stop.
RowAnswer molfile(const HeadInput& in) {
  if (in.xml_document) return std::nullopt;
  const FormatTag tag = sniff_mol(in.text_head);
  if (tag == kNotMolfile) return std::nullopt;
  return std::optional<FormatTag>(tag);
}

// The record header lies inside the compressed stream, so the head cannot show it and the test is
// given the input. Gzip data that is no WARC goes on to compressed_svg, and if no later stage
// claims it either, sniff_format reports it as unsupported compressed input.
RowAnswer gzipped_warc(const HeadInput& in) {
  if (!is_gzip(in.head) || !sniff_warc_gz(in.input)) return std::nullopt;
  return std::optional<FormatTag>(kTagWarc);
}

RowAnswer compressed_svg(const HeadInput& in) {
  if (!is_gzip(in.head)) return std::nullopt;
  const std::optional<std::string> raw = in.input.gzip_head(4096, GzipMembers::First);
  // Data that yields no decompressed head is no match and not an error, so the remaining rows
  // still get their turn.
  if (!raw) return std::nullopt;
  // The view taken next points into this string, so the string must stay a named local for as long
  // as the view is used.
  const std::string text = utf8_lossy(*raw);
  const std::string_view view = skip_unicode_white_space(text);
  // With an XML declaration in front, the tag may come later, after a comment or a document type,
  // so it is searched for. Without one, the text must start with the tag, so an HTML page with an
  // embedded drawing is not taken for SVG.
  const bool svg = view.starts_with("<svg") || (view.starts_with("<?xml") && contains(view, "<svg"));
  return svg ? std::optional<FormatTag>(kTagSvg) : std::nullopt;
}

// The signature check spares other inputs the pass over the archive. The result is handed on
// unchanged, errors included: this row can end content sniffing with an error, where the other
// rows written out here answer with a tag or nothing.
RowAnswer zip_by_entries(const HeadInput& in) {
  if (!is_zip_local_header(in.head)) return std::nullopt;
  return late_zip_pass(in.input);
}

// ---- the rows, in order ------------------------------------------------------------------

constexpr HeadRow kHeadRows[] = {
    when<sniff_dwg, kTagDwg>,                               // 1
    when<has_3dm_marker, kTag3dm>,                          // 2
    when<sniff_jt, kTagJt>,                                 // 3
    when<sniff_access, kTagAccess>,                         // 4
    when<sniff_flat_opc, kTagFlatOpc>,                      // 5
    when<sniff_ipc2581, kTagIpc2581>,                       // 6
    when_text<sniff_openscad, kTagOpenscad>,                // 7
    when<sniff_amf, kTagAmf>,                               // 8
    when<sniff_plmxml, kTagPlmxml>,                         // 9
    when<sniff_stepxml, kTagStepxml>,                       // 10
    when<sniff_qif, kTagQif>,                               // 11
    when<sniff_b2mml, kTagB2mml>,                           // 12
    jdf_or_xjdf,                                            // 13
    when<sniff_fhir_xml, kTagFhirXml>,                      // 14
    when_xml_root<root_is_tmx, kTagTmx>,                    // 15
    when<sniff_tbx, kTagTbx>,                               // 16
    when<sniff_gbxml, kTagGbxml>,                           // 17
    when<sniff_oaipmh, kTagOaipmh>,                         // 18
    when<sniff_onix, kTagOnix>,                             // 19
    when<sniff_xpdl, kTagXpdl>,                             // 20
    when<sniff_cda, kTagCda>,                               // 21
    when<sniff_iso20022, kTagIso20022>,                     // 22
    when<sniff_sbml, kTagSbml>,                             // 23
    when<sniff_cellml, kTagCellml>,                         // 24
    when<sniff_ocel_xml, kTagOcelXml>,                      // 25
    when_text<sniff_energyplus_idf, kTagEnergyplusIdf>,     // 26
    when_text<sniff_energyplus_epw, kTagEnergyplusEpw>,     // 27
    when_text<sniff_rinex, kTagRinex>,                      // 28
    when<sniff_sat, kTagSat>,                               // 29
    when<sniff_sedml, kTagSedml>,                           // 30
    when<sniff_sbgnml, kTagSbgnml>,                         // 31
    when<sniff_xdmf, kTagXdmf>,                             // 32
    when<sniff_pvd, kTagPvd>,                               // 33
    when<sniff_abiword, kTagAbiword>,                       // 34
    when<sniff_neuroml, kTagNeuroml>,                       // 35
    when<sniff_biopax, kTagBiopax>,                         // 36
    when<sniff_xsd, kTagXsd>,                               // 37
    when<sniff_xslt, kTagXslt>,                             // 38
    when<sniff_xsl_fo, kTagXslFo>,                          // 39
    when<sniff_xproc, kTagXproc>,                           // 40
    when<sniff_wadl, kTagWadl>,                             // 41
    when<sniff_opensearch, kTagOpensearch>,                 // 42
    when<sniff_saml, kTagSaml>,                             // 43
    when<sniff_xacml, kTagXacml>,                           // 44
    when<sniff_fds, kTagFds>,                               // 45
    when<sniff_plist, kTagPlist>,                           // 46
    when<sniff_premis, kTagPremis>,                         // 47
    when<sniff_openfoam_field, kTagOpenfoamField>,          // 48
    when<sniff_nifti, kTagNifti>,                           // 49
    when<is_fits, kTagFits>,                                // 50
    when_text<sniff_gff3, kTagGff3>,                        // 51
    when_text<sniff_gtf, kTagGtf>,                          // 52
    when_text<sniff_sam, kTagSam>,                          // 53
    when_text<sniff_maf, kTagMaf>,                          // 54
    when_text<sniff_newick, kTagNewick>,                    // 55
    when_text<sniff_stockholm, kTagStockholm>,              // 56
    when_text<sniff_clustal, kTagClustal>,                  // 57
    when_text<sniff_nexus, kTagNexus>,                      // 58
    when_text<sniff_genbank, kTagGenbank>,                  // 59
    when_text<sniff_uniprot, kTagUniprot>,                  // 60
    when_text<sniff_ris, kTagRis>,                          // 61
    when_text<sniff_spice, kTagSpice>,                      // 62
    when_text<sniff_embl, kTagEmbl>,                        // 63
    when<sniff_mrc, kTagMrc>,                               // 64
    when<is_netcdf_head, kTagNetcdf>,                       // 65
    when<sniff_geopackage, kTagGeopackage>,                 // 66
    when<is_sqlite, kTagSqlite>,                            // 67
    when_text<sniff_sylk, kTagSylk>,                        // 68
    when_text<sniff_dif, kTagDif>,                          // 69
    when_text<sniff_fastq, kTagFastq>,                      // 70
    when_text<sniff_fasta, kTagFasta>,                      // 71
    when_text<sniff_vcf, kTagVcf>,                          // 72
    when_text<sniff_wig, kTagWig>,                          // 73
    when_text<sniff_cif, kTagCif>,                          // 74
    when<sniff_cml, kTagCml>,                               // 75
    when_text<sniff_mol2, kTagMol2>,                        // 76
    when_text<sniff_turtle, kTagTurtle>,                    // 77
    when<sniff_eps, kTagEps>,                               // 78
    when_text<sniff_rxn, kTagRxn>,                          // 79
    molfile,                                                // 80
    when<sniff_collada, kTagCollada>,                       // 81
    when<sniff_x3d, kTagX3d>,                               // 82
    when_text<sniff_vrml, kTagVrml>,                        // 83
    when<sniff_topojson, kTagTopojson>,                     // 84
    when<sniff_geojsonseq, kTagGeojsonseq>,                 // 85
    when<is_json_seq, kTagJsonseq>,                         // 86
    when<sniff_har, kTagHar>,                               // 87
    when<sniff_warc, kTagWarc>,                             // 88
    gzipped_warc,                                           // 89
    when<sniff_postman, kTagPostman>,                       // 90
    when<sniff_compose_json, kTagCompose>,                  // 91
    when<sniff_sarif, kTagSarif>,                           // 92
    when<sniff_terraform_plan, kTagTerraformPlan>,          // 93
    when<sniff_cyclonedx, kTagCyclonedx>,                   // 94
    when<sniff_spdx, kTagSpdx>,                             // 95
    when<sniff_stix_json, kTagStixJson>,                    // 96
    when<sniff_taxii_json, kTagTaxiiJson>,                  // 97
    when_text<sniff_spdx_tagvalue, kTagSpdx>,               // 98
    when_text<sniff_protobuf, kTagProtobuf>,                // 99
    when_text<sniff_graphql, kTagGraphql>,                  // 100
    when<sniff_openapi_json, kTagOpenapi>,                  // 101
    when<sniff_asyncapi_json, kTagAsyncapi>,                // 102
    when<sniff_jsonschema, kTagJsonschema>,                 // 103
    when_text<sniff_arff, kTagArff>,                        // 104
    when_text<sniff_bedgraph, kTagBedgraph>,                // 105
    when_text<sniff_bed, kTagBed>,                          // 106
    when<sniff_jsonld, kTagJsonld>,                         // 107
    when<sniff_graphml, kTagGraphml>,                       // 108
    when<sniff_gexf, kTagGexf>,                             // 109
    when<sniff_xgmml, kTagXgmml>,                           // 110
    when<sniff_projectxml, kTagProjectxml>,                 // 111
    when_xml_root<root_is_bpmn, kTagBpmn>,                  // 112
    when_xml_root<sniff_dmn, kTagDmn>,                      // 113
    when_xml_root<root_is_cmmn, kTagCmmn>,                  // 114
    when<sniff_reqif, kTagReqif>,                           // 115
    when<sniff_xmi, kTagXmi>,                               // 116
    when<sniff_ifcxml, kTagIfcxml>,                         // 117
    when<sniff_geojson, kTagGeojson>,                       // 118
    compressed_svg,                                         // 119
    when<is_pdf, kTagPdf>,                                  // 120
    when<is_fdf, kTagFdf>,                                  // 121
    when<sniff_xfdf, kTagXfdf>,                             // 122
    when<sniff_landxml, kTagLandxml>,                       // 123
    when<sniff_mathml, kTagMathml>,                         // 124
    when<sniff_xmp, kTagXmp>,                               // 125
    when<sniff_xdp, kTagXdp>,                               // 126
    when<sniff_spreadsheetml, kTagSpreadsheetml>,           // 127
    when<is_gltf, kTagGltf>,                                // 128
    when<is_las, kTagLas>,                                  // 129
    when<sniff_dicomdir, kTagDicomdir>,                     // 130
    when<sniff_dicom_sr, kTagDicomSr>,                      // 131
    when<is_dicom, kTagDicom>,                              // 132
    when<is_shapefile, kTagShapefile>,                      // 133
    when<sniff_dbf, kTagDbf>,                               // 134
    when_text<sniff_esri_ascii_grid, kTagEsriAsciiGrid>,    // 135
    when<sniff_ltspice_asc, kTagLtspiceAsc>,                // 136
    when<sniff_cdb, kTagCdb>,                               // 137
    when<sniff_su2, kTagSu2>,                               // 138
    when<sniff_tecplot, kTagTecplot>,                       // 139
    when<sniff_ensight, kTagEnsight>,                       // 140
    when<sniff_plot3d, kTagPlot3d>,                         // 141
    when<is_binary_dxf, kTagDxf>,                           // 142
    when<is_tiff, kTagTiff>,                                // 143
    when<is_bigtiff, kTagTiff>,                             // 144
    when<sniff_jpeg2000, kTagJpeg2000>,                     // 145
    when<is_netpbm, kTagRaster>,                            // 146
    when<is_png, kTagRaster>,                               // 147
    when<is_jpeg, kTagRaster>,                              // 148
    when<is_bmp, kTagRaster>,                               // 149
    when<sniff_raster, kTagRaster>,                         // 150
    when<is_webp, kTagRaster>,                              // 151
    zip_by_entries,                                         // 152
    when_text<sniff_ifc, kTagIfc>,                          // 153
    when<sniff_step, kTagStep>,                             // 154
    when_text<sniff_kicad_pcb, kTagKicadPcb>,               // 155
    when_text<sniff_kicad_sch, kTagKicadSch>,               // 156
    when_text<sniff_kicad_sch_legacy, kTagKicadSchLegacy>,  // 157
    when<sniff_eagle_sch, kTagEagleSch>,                    // 158
    when<is_ascii_dxf, kTagDxf>,                            // 159
    when<sniff_gerber, kTagGerber>,                         // 160
    when<sniff_hpgl, kTagHpgl>,                             // 161
    when<sniff_excellon, kTagExcellon>,                     // 162
    when<sniff_gcode, kTagGcode>,                           // 163
    when<is_ascii_stl, kTagStl>,                            // 164
    when<is_ply, kTagPly>,                                  // 165
    when<sniff_pcd, kTagPcd>,                               // 166
    when_text<sniff_ptx, kTagPtx>,                          // 167
    when_text<sniff_pts, kTagPts>,                          // 168
    when<is_e57, kTagE57>,                                  // 169
    when_text<sniff_xyz, kTagXyz>,                          // 170
    when<is_simulation_mesh, kTagSimulation>,               // 171
    when_text<sniff_unv, kTagUnv>,                          // 172
    when<sniff_op2, kTagOp2>,                               // 173
    when<sniff_iges, kTagIges>,                             // 174
    when<is_metafile, kTagEmf>,                             // 175
};

// Guards the count only: a row added or lost by accident stops the build, but two rows that change
// places do not. When a row is added or removed on purpose, change this number and the numbers
// beside the rows after it.
static_assert(std::size(kHeadRows) == 175);

}  // namespace

// Walks the table from top to bottom and returns the first answer that is a tag or an error. A
// specific format therefore needs its row above the general one that would also accept it. The
// head passed in is the one sniff_format prepared, while the input is consulted only for its name
// and by the rows that read beyond the head.
Result<std::optional<FormatTag>> run_head_tests(const DetectInput& input, Bytes head) {
  const HeadInput in{input, head, text_part(head), opens_as_xml_document(text_part(head)),
                     named_as_program_source(input.path())};
  for (const HeadRow row : kHeadRows) {
    RowAnswer answer = row(in);
    // ok() has to be asked first, since an error holds no optional to look into. An error stops
    // the walk just as a tag does, so no later row can cover it with a guess.
    if (!answer.ok() || answer->has_value()) return answer;
  }
  // No match is a success that holds an empty optional. sniff_format tells it apart from an error
  // and goes on to the text tail.
  return std::optional<FormatTag>();
}

}  // namespace lq::detect
