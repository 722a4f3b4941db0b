// The xlsx target: one empty worksheet "Page {n}" per SVG page, whose drawing holds one
// picture of the page at its full size at the sheet's top-left corner; the page set-up
// prints it on one A4 sheet in the page's orientation.
#include "reverse/office_package.hpp"

namespace lq {

namespace {

// The sheet has no cells; it carries the page set-up and the reference to its drawing. The
// children stand in the order the worksheet schema prescribes, with pageSetup before drawing, so a
// new element has to go in at its schema position.
std::string worksheet_xml(const ReversePage& page) {
  std::string out(kXmlDeclaration);
  out += "<worksheet xmlns=\"";
  out += ooxml_ns::kSheetMain;
  out += "\" xmlns:r=\"";
  out += ooxml_ns::kOfficeRelationships;
  // fitToPage switches on the fitting that fitToWidth and fitToHeight describe below; without it
  // those two have no effect and a large picture would print across several sheets.
  out +=
      "\"><sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr><dimension ref=\"A1\"/><sheetViews>"
      "<sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><sheetData/>"
      "<pageMargins left=\"0.25\" right=\"0.25\" top=\"0.25\" bottom=\"0.25\" header=\"0\" footer=\"0\"/>"
      "<pageSetup paperSize=\"9\" orientation=\"";
  // The comparison is strict, so a square page is portrait: 800 by 600 gives landscape, 600 by 600
  // portrait.
  out += page.height < page.width ? "landscape" : "portrait";
  // rId1 is resolved in this sheet's own relationships part, where write_xlsx gives that id to the
  // drawing.
  out += "\" fitToWidth=\"1\" fitToHeight=\"1\"/><drawing r:id=\"rId1\"/></worksheet>";
  return out;
}

std::string drawing_xml(std::size_t n, const ReversePage& page) {
  // Converted once and used for both the anchor's extent and the picture's shape, so that the two
  // sizes agree.
  const std::int64_t cx = points_to_emu(page.width);
  const std::int64_t cy = points_to_emu(page.height);
  std::string out(kXmlDeclaration);
  out += "<xdr:wsDr xmlns:xdr=\"";
  out += ooxml_ns::kSheetDrawing;
  out += "\" xmlns:a=\"";
  out += ooxml_ns::kDrawingMain;
  out += "\" xmlns:r=\"";
  out += ooxml_ns::kOfficeRelationships;
  out += "\" xmlns:asvg=\"";
  out += ooxml_ns::kSvg2016;
  out += "\"><xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"" + std::to_string(cx) + "\" cy=\"" +
         std::to_string(cy) + "\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"1\" name=\"SVG page " + std::to_string(n) +
         "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill>";
  // These ids must match the drawing's relationships in write_xlsx: rId1 is the PNG fallback, rId2
  // the SVG.
  svg_blip(out, "rId1", "rId2");
  out += "<a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>";
  picture_shape_properties(out, 0, 0, cx, cy);
  out += "</xdr:spPr></xdr:pic><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>";
  return out;
}

}  // namespace

// Content types, relationships and entries each build the part names from the same 1-based number,
// and a name changed in one place must change in the others. Page 2 is sheet2.xml, drawing2.xml,
// image2.svg and image2-fallback.png. The first entry that fails ends the function with its error.
Status write_xlsx(PackageWriter& writer, const std::vector<ReversePage>& pages) {
  std::string types = content_types_head();
  doc_props_overrides(types);
  content_type_override(types, "/xl/workbook.xml",
                        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
  // The content types part is written first, so the parts of all pages are declared here before
  // one of them exists.
  for (std::size_t n = 1; n <= pages.size(); ++n) {
    const std::string number = std::to_string(n);
    content_type_override(types, "/xl/worksheets/sheet" + number + ".xml",
                          "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml");
    content_type_override(types, "/xl/drawings/drawing" + number + ".xml",
                          "application/vnd.openxmlformats-officedocument.drawing+xml");
  }
  types += "</Types>";
  LQ_TRY(write_package_entry(writer, "[Content_Types].xml", types));
  LQ_TRY(write_package_entry(writer, "_rels/.rels", package_rels("officeDocument", "xl/workbook.xml")));
  LQ_TRY(write_doc_props(writer));

  std::string workbook(kXmlDeclaration);
  workbook += "<workbook xmlns=\"";
  workbook += ooxml_ns::kSheetMain;
  workbook += "\" xmlns:r=\"";
  workbook += ooxml_ns::kOfficeRelationships;
  workbook += "\"><sheets>";
  std::string rels = relationships_head();
  for (std::size_t n = 1; n <= pages.size(); ++n) {
    const std::string number = std::to_string(n);
    // One number serves as tab name, sheetId and relationship id; the r:id must equal the id added
    // to the workbook's relationships on the next line.
    workbook += "<sheet name=\"Page " + number + "\" sheetId=\"" + number + "\" r:id=\"rId" + number + "\"/>";
    relationship(rels, "rId" + number, "worksheet", "worksheets/sheet" + number + ".xml");
  }
  workbook += "</sheets></workbook>";
  rels += "</Relationships>";
  LQ_TRY(write_package_entry(writer, "xl/workbook.xml", workbook));
  LQ_TRY(write_package_entry(writer, "xl/_rels/workbook.xml.rels", rels));

  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::size_t n = i + 1;
    const std::string number = std::to_string(n);
    LQ_TRY(write_package_entry(writer, "xl/worksheets/sheet" + number + ".xml", worksheet_xml(pages[i])));
    std::string sheet_rels = relationships_head();
    // Relationship ids are local to their source part, so each sheet can use rId1 again. Targets
    // are relative to the source part's folder: from xl/worksheets, "../drawings/" leads to
    // xl/drawings.
    relationship(sheet_rels, "rId1", "drawing", "../drawings/drawing" + number + ".xml");
    sheet_rels += "</Relationships>";
    LQ_TRY(write_package_entry(writer, "xl/worksheets/_rels/sheet" + number + ".xml.rels", sheet_rels));
    LQ_TRY(write_package_entry(writer, "xl/drawings/drawing" + number + ".xml", drawing_xml(n, pages[i])));
    std::string drawing_rels = relationships_head();
    relationship(drawing_rels, "rId1", "image", "../media/image" + number + "-fallback.png");
    relationship(drawing_rels, "rId2", "image", "../media/image" + number + ".svg");
    drawing_rels += "</Relationships>";
    LQ_TRY(write_package_entry(writer, "xl/drawings/_rels/drawing" + number + ".xml.rels", drawing_rels));
    LQ_TRY(write_page_media(writer, "xl/media/", n, pages[i]));
  }
  return {};
}

}  // namespace lq
