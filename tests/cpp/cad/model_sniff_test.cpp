// The content sniffers of the 3D model formats, each against heads that must match and near
// misses that must not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sniff_cases.hpp"
#include "models/model_sniff.hpp"

namespace lq {
namespace {

const std::string kStepHeader = "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition'),'2;1');\n";
const std::string kBsiNs = "http://www.buildingsmart-tech.org/ifcXML/IFC4/final";
const std::string kIaiNs = "http://www.iai-tech.org/ifcXML/IFC2x3/FINAL";

const std::vector<test::SniffCase>& cases() {
  static const std::vector<test::SniffCase> table = {
      // AMF: "<amf" and an object or mesh tag.
      {"amf", sniff_amf, "<?xml version=\"1.0\"?><AMF unit=\"mm\"><object id=\"0\">", true},
      {"amf", sniff_amf, "<amf><mesh>", true},
      {"amf", sniff_amf, "<amf>", false},
      {"amf", sniff_amf, "<object><mesh>", false},

      // COLLADA: the root name and a geometry library.
      {"collada", sniff_collada, "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\"><library_geometries>",
       true},
      {"collada", sniff_collada, "<COLLADA><asset/><library_visual_scenes/></COLLADA>", false},
      {"collada", sniff_collada, "<dae><library_geometries/>", false},

      // IFC STEP: the exchange marker, then a FILE_SCHEMA naming an IFC schema.
      {"ifc", sniff_ifc, kStepHeader + "FILE_SCHEMA(('IFC4'));\nENDSEC;\n", true},
      {"ifc", sniff_ifc, "iso-10303-21;\nfile_schema(( ' ifc2x3' ));", true},
      {"ifc", sniff_ifc, kStepHeader + "/* FILE_SCHEMA(('AP214')); */\nFILE_SCHEMA (('IFC4X3'));", true},
      {"ifc", sniff_ifc, kStepHeader + "FILE_NAME('FILE_SCHEMA x.ifc');\nFILE_SCHEMA(('IFC2X3'));", true},
      {"ifc", sniff_ifc, kStepHeader + "FILE_SCHEMA(('AUTOMOTIVE_DESIGN'));\nENDSEC;\n", false},
      {"ifc", sniff_ifc, "HEADER;\nFILE_SCHEMA(('IFC4'));\n", false},
      {"ifc", sniff_ifc, "FILE_SCHEMA(('IFC4'));\nISO-10303-21;\n", false},
      {"ifc", sniff_ifc, kStepHeader + "FILE_SCHEMA(('AP214'));\nFILE_SCHEMA(('IFC4'));", false},
      {"ifc", sniff_ifc, kStepHeader + "/* FILE_SCHEMA(('IFC4'));", false},
      {"ifc", sniff_ifc, kStepHeader + "FILE_SCHEMA(('IFC4'))", false},
      {"ifc", sniff_ifc, kStepHeader + "FILE_SCHEMA", false},
      {"ifc", sniff_ifc, kStepHeader + "XFILE_SCHEMA(('IFC4'));", false},
      {"ifc", sniff_ifc, kStepHeader + "'ISO-10303-21;' FILE_SCHEMA(('IFC4'));", true},
      {"ifc", sniff_ifc, "'ISO-10303-21;' FILE_SCHEMA(('IFC4'));", false},
      {"ifc", sniff_ifc, std::string(4090, ' ') + "ISO-10303-21;FILE_SCHEMA(('IFC4'));", false},

      // ifcXML: the first element's local name and namespace base path.
      {"ifcxml", sniff_ifcxml, "<?xml version=\"1.0\"?>\n<ifcXML xmlns=\"" + kBsiNs + "\">", true},
      {"ifcxml", sniff_ifcxml, "<!-- c --><ex:IFCXML xmlns:ex=\"" + kIaiNs + "\"/>", true},
      {"ifcxml", sniff_ifcxml, "<ifcXML>", false},
      {"ifcxml", sniff_ifcxml, "<ex:ifcXML>", false},
      {"ifcxml", sniff_ifcxml, "<ifcXML xmlns=\"http://www.buildingsmart-tech.org/ifcxml/IFC4\">", false},
      {"ifcxml", sniff_ifcxml, "<ifcXML xmlns=\"http://www.iai-tech.org/ifcXML\">", false},
      {"ifcxml", sniff_ifcxml, "<ifcXMLx xmlns=\"" + kBsiNs + "\">", false},
      {"ifcxml", sniff_ifcxml, "<uos xmlns=\"" + kBsiNs + "\"><ifcXML/>", false},
      {"ifcxml", sniff_ifcxml, std::string(65536, ' ') + "<ifcXML xmlns=\"" + kBsiNs + "\">", false},

      // ACIS SAT: the version line of integers and the product line at the start, then an
      // entity record on a later line.
      {"sat", sniff_sat, "700 0 1 0\n@8 ACIS 7.0 NT 24 Mon\nface $-1 $2 #\n", true},
      {"sat", sniff_sat, "21800 0 1 0\r\n14 Autodesk Inventor 19 ASM 223.0\r\n25.4 1e-06 1e-10\r\nbody $-1 #\r\n",
       true},
      {"sat", sniff_sat, "400 0 1\n18 Spatial - ACIS 4.0\n  BODY, $-1 #\n", true},
      {"sat", sniff_sat, "700 0 1 0\n@8 ACIS 7.0 NT 24 Mon\n<body>\n", true},
      // A word of the format's names is no header.
      {"sat", sniff_sat, "ACIS header\nface $1 $-1 #", false},
      {"sat", sniff_sat, "sat header\n  BODY, $-1 #\n", false},
      {"sat", sniff_sat, "ACIS 700 0 1 0\nface $-1 #\n", false},
      {"sat", sniff_sat, "700 0 1 0\nface $1\n", false},
      {"sat", sniff_sat, "70 0 1 0\n@8 ACIS\nface $1\n", false},
      {"sat", sniff_sat, "700 0 1 0\n@8 ACIS 7.0 NT 24 Mon\nplane-surface $1\n", false},
      // A mail head whose date is a Saturday and whose text has a line opening with "body".
      {"sat", sniff_sat,
       "From: Ann <ann@example.org>\nDate: Sat, 14 Dec 2024 10:00:00 +0000\nSubject: notes\n\nbody of the message\n",
       false},
      {"sat", sniff_sat, "Received: from x\nDate: Sat, 1 Jun 2024\n\nface the facts\n", false},
      // Markup is never ACIS text, however its lines begin.
      {"sat", sniff_sat, "<!DOCTYPE html>\n<title>conversation</title>\n<body>\n", false},
      {"sat", sniff_sat, "\xEF\xBB\xBF  <x3d>\n<Transform>\n", false},

      // VRML: the marker after leading white space, exact case.
      {"vrml", sniff_vrml, "\n\n  #VRML V2.0 utf8\nShape {}", true},
      {"vrml", sniff_vrml, "#VRML V1.0 ascii\n", true},
      {"vrml", sniff_vrml, "#VRML V2.0", true},
      {"vrml", sniff_vrml, "\xEF\xBB\xBF#VRML V2.0 utf8\n", false},
      {"vrml", sniff_vrml, "#vrml V2.0 utf8\n", false},
      {"vrml", sniff_vrml, "#VRML V3.0 utf8\n", false},
      {"vrml", sniff_vrml, "#VRML V2.", false},
      {"vrml", sniff_vrml, "#VRML V2.0 utf8\n\xE2\x82", false},

      // X3D: the root name and geometry markers.
      {"x3d", sniff_x3d, "<X3D profile=\"Interchange\"><Scene><Shape><IndexedFaceSet coordIndex=\"0 1 2\">", true},
      {"x3d", sniff_x3d, "<x3d><Scene><Coordinate point=\"0 0 0\"/>", true},
      // Solids the reader tessellates are geometry of their own; a scene of text alone is not.
      {"x3d", sniff_x3d, "<X3D><Scene><Shape><Box/></Shape></Scene></X3D>", true},
      {"x3d", sniff_x3d, "<X3D><Scene><Shape><Extrusion spine=\"0 0 0 0 1 0\"/>", true},
      {"x3d", sniff_x3d, "<X3D><Scene><Shape><Text string='\"box\"'/></Shape></Scene></X3D>", false},
      {"x3d", sniff_x3d, "<scene><IndexedFaceSet/>", false},
  };
  return table;
}

TEST(CadSniffModel, CaseTable) { test::expect_sniff_cases(cases()); }

TEST(CadSniffModel, EmptyHeadIsNeverRecognised) {
  for (test::HeadSniffer fn : {sniff_amf, sniff_collada, sniff_ifc, sniff_ifcxml, sniff_sat, sniff_vrml, sniff_x3d}) {
    EXPECT_FALSE(fn({}));
  }
}

TEST(CadSniffModel, AcisEntityNameKeepsTheWordAsWritten) {
  EXPECT_EQ(acis_entity_name("BODY, $-1 #"), std::optional<std::string_view>("BODY"));
  EXPECT_EQ(acis_entity_name("  coedge $1"), std::optional<std::string_view>("coedge"));
  EXPECT_EQ(acis_entity_name("(face) $1"), std::optional<std::string_view>("face"));
  // Underscores are kept at both ends, so they become part of the compared name.
  EXPECT_EQ(acis_entity_name("_face_ $1"), std::nullopt);
  EXPECT_EQ(acis_entity_name("-0 body"), std::nullopt);
  EXPECT_EQ(acis_entity_name("plane-surface $1"), std::nullopt);
  EXPECT_EQ(acis_entity_name("123"), std::nullopt);
  EXPECT_EQ(acis_entity_name(""), std::nullopt);
}

// Keywords inside STEP strings are not seen; an unclosed string hides the rest.
TEST(CadSniffModel, IfcTextStringsHideKeywords) {
  EXPECT_FALSE(sniff_ifc_text(kStepHeader + "'FILE_SCHEMA(('IFC4'));"));
  EXPECT_TRUE(sniff_ifc_text(kStepHeader + "'it''s' FILE_SCHEMA(('IFC4'));"));
  EXPECT_FALSE(sniff_ifc_text(kStepHeader + "FILE_SCHEMA(('IFC4;"));
}

}  // namespace
}  // namespace lq
