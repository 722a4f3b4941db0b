// The docx target: one section of exactly the page's size per SVG page, each holding one
// inline picture of the page (the SVG, with the PNG rendering as fallback).
#include <cmath>

#include "reverse/office_package.hpp"

namespace lq {

namespace {

constexpr double kMaxTwips = 31680;  // 22 inches

// Converts points to twips, twenty to the point, and keeps the result within 1 to 31680: 612
// points become 12240, while anything above 1584 points is held at the maximum.
long long page_twips(double points) {
  double twips = std::round(points * 20.0);
  // The negated test also turns NaN into 1, which keeps the cast below defined.
  if (!(twips >= 1)) twips = 1;
  if (twips > kMaxTwips) twips = kMaxTwips;
  return static_cast<long long>(twips);
}

// Appends one run with the picture of page n, counted from 1. The number also serves as the
// drawing's id, so it must differ from page to page.
void docx_inline_picture(std::string& out, std::size_t n, const ReversePage& page) {
  const std::string id = std::to_string(n);
  const std::string cx = std::to_string(points_to_emu(page.width));
  const std::string cy = std::to_string(points_to_emu(page.height));
  const std::string name = "SVG page " + id;
  out += "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"";
  out += cx + "\" cy=\"" + cy;
  out += "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"" + id + "\" name=\"" + name;
  out += "\"/><wp:cNvGraphicFramePr/><a:graphic><a:graphicData uri=\"";
  out += ooxml_ns::kPicture;
  out += "\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"" + id + "\" name=\"" + name;
  out += "\"/><pic:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></pic:cNvPicPr></pic:nvPicPr><pic:blipFill>";
  // Page n owns two relationship ids, the PNG fallback at 2n - 1 and the SVG at 2n, so page 3 uses
  // rId5 and rId6. write_docx builds the relationships with the same formula, and the two must
  // change together.
  svg_blip(out, "rId" + std::to_string(2 * n - 1), "rId" + std::to_string(2 * n));
  out += "<a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr>";
  picture_shape_properties(out, 0, 0, points_to_emu(page.width), points_to_emu(page.height));
  out += "</pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

}  // namespace

std::string docx_section_properties(const ReversePage& page, bool next_page) {
  std::string out = "<w:sectPr>";
  // The schema fixes the order of the children: the type has to stand before the page size.
  if (next_page) out += "<w:type w:val=\"nextPage\"/>";
  out += "<w:pgSz w:w=\"" + std::to_string(page_twips(page.width)) + "\" w:h=\"" +
         std::to_string(page_twips(page.height)) + "\"";
  // Width and height are written as they are; the attribute just marks pages wider than high, so a
  // square page has none.
  if (page.width > page.height) out += " w:orient=\"landscape\"";
  out +=
      "/><w:pgMar w:top=\"0\" w:right=\"0\" w:bottom=\"0\" w:left=\"0\" w:header=\"0\" w:footer=\"0\" "
      "w:gutter=\"0\"/></w:sectPr>";
  return out;
}

// Writes the media entries while the body grows in memory, then the document and its
// relationships.
Status write_docx(PackageWriter& writer, const std::vector<ReversePage>& pages) {
  std::string types = content_types_head();
  doc_props_overrides(types);
  content_type_override(types, "/word/document.xml",
                        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
  types += "</Types>";
  LQ_TRY(write_package_entry(writer, "[Content_Types].xml", types));
  LQ_TRY(write_package_entry(writer, "_rels/.rels", package_rels("officeDocument", "word/document.xml")));
  LQ_TRY(write_doc_props(writer));

  std::string body(kXmlDeclaration);
  body += "<w:document xmlns:w=\"";
  body += ooxml_ns::kWordMain;
  body += "\" xmlns:r=\"";
  body += ooxml_ns::kOfficeRelationships;
  body += "\" xmlns:wp=\"";
  body += ooxml_ns::kWordDrawing;
  body += "\" xmlns:a=\"";
  body += ooxml_ns::kDrawingMain;
  body += "\" xmlns:pic=\"";
  body += ooxml_ns::kPicture;
  body += "\" xmlns:asvg=\"";
  body += ooxml_ns::kSvg2016;
  body += "\"><w:body>";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::size_t n = i + 1;
    LQ_TRY(write_page_media(writer, "word/media/", n, pages[i]));
    body += "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/>";
    // WordprocessingML keeps a section's properties in its last paragraph, except for the final
    // section, whose properties stand directly in the body. With two pages, the first gets them
    // here and the second after the loop.
    if (n < pages.size()) body += docx_section_properties(pages[i], true);
    body += "</w:pPr>";
    docx_inline_picture(body, n, pages[i]);
    body += "</w:p>";
  }
  // The guard matters because back() on an empty vector is undefined.
  if (!pages.empty()) body += docx_section_properties(pages.back(), false);
  body += "</w:body></w:document>";
  LQ_TRY(write_package_entry(writer, "word/document.xml", body));

  std::string rels = relationships_head();
  for (std::size_t n = 1; n <= pages.size(); ++n) {
    const std::string number = std::to_string(n);
    // Targets are relative to word/, so they lead to the entries write_page_media stored under
    // word/media/.
    relationship(rels, "rId" + std::to_string(2 * n - 1), "image", "media/image" + number + "-fallback.png");
    relationship(rels, "rId" + std::to_string(2 * n), "image", "media/image" + number + ".svg");
  }
  rels += "</Relationships>";
  return write_package_entry(writer, "word/_rels/document.xml.rels", rels);
}

}  // namespace lq
