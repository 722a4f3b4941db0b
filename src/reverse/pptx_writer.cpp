// The pptx target: one blank slide per SVG page, the slide size being the first page's;
// every page is scaled uniformly to fit the slide and centred on it. The picture sits in a
// markup-compatibility choice: with the SVG for readers of the Office SVG extension, the PNG
// rendering alone for the others.
#include <cmath>

#include "reverse/office_package.hpp"

namespace lq {

namespace {

// Opens `p:spTree` and leaves it open, so whoever appends this must add `</p:spTree>` after its
// own shapes. The root group takes id 1, which is why the picture on a slide has id 2.
constexpr std::string_view kEmptyShapeTreeStart =
    "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr><a:xfrm>"
    "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/>"
    "</a:xfrm></p:grpSpPr>";

// Starts with a space because it is appended straight after an element name. It declares the three
// prefixes that kEmptyShapeTreeStart uses without declaring them, so each root that holds that
// tree needs it.
std::string presentation_namespaces() {
  std::string out = " xmlns:a=\"";
  out += ooxml_ns::kDrawingMain;
  out += "\" xmlns:r=\"";
  out += ooxml_ns::kOfficeRelationships;
  out += "\" xmlns:p=\"";
  out += ooxml_ns::kPresentationMain;
  out += "\"";
  return out;
}

// The `rId1` in the layout list is resolved through the master's own relationships, which
// write_pptx writes separately; the two must agree.
std::string slide_master_xml() {
  std::string out(kXmlDeclaration);
  out += "<p:sldMaster" + presentation_namespaces() + "><p:cSld>";
  out += kEmptyShapeTreeStart;
  // The colour map ties the names used on slides to the theme's slots, so background `bg1` is
  // `lt1` (FFFFFF) and text `tx1` is `dk1` (000000). Its targets are the twelve names in
  // theme_xml.
  out +=
      "</p:spTree></p:cSld><p:clrMap accent1=\"accent1\" accent2=\"accent2\" accent3=\"accent3\" "
      "accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" bg1=\"lt1\" bg2=\"lt2\" folHlink=\"folHlink\" "
      "hlink=\"hlink\" tx1=\"dk1\" tx2=\"dk2\"/><p:sldLayoutIdLst><p:sldLayoutId id=\"1\" r:id=\"rId1\"/>"
      "</p:sldLayoutIdLst></p:sldMaster>";
  return out;
}

// The layout has no colours of its own: `masterClrMapping` makes it use the master's map, as each
// slide does too.
std::string slide_layout_xml() {
  std::string out(kXmlDeclaration);
  out += "<p:sldLayout" + presentation_namespaces() + " type=\"blank\" preserve=\"1\"><p:cSld name=\"Blank\">";
  out += kEmptyShapeTreeStart;
  out += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
  return out;
}

std::string theme_xml() {
  std::string out(kXmlDeclaration);
  out += "<a:theme xmlns:a=\"";
  out += ooxml_ns::kDrawingMain;
  out += "\" name=\"Lanternquill\"><a:themeElements><a:clrScheme name=\"Lanternquill\">";
  // The order is fixed by the DrawingML schema, which reads these as a sequence: dark and light
  // pairs, six accents, then the two link colours. The names are also the element names, so the
  // first pair becomes `<a:dk1><a:srgbClr val="000000"/></a:dk1>`.
  constexpr std::pair<std::string_view, std::string_view> kColors[] = {
      {"dk1", "000000"},     {"lt1", "FFFFFF"},     {"dk2", "1F1F1F"},     {"lt2", "E7E6E6"},
      {"accent1", "4472C4"}, {"accent2", "ED7D31"}, {"accent3", "A5A5A5"}, {"accent4", "FFC000"},
      {"accent5", "5B9BD5"}, {"accent6", "70AD47"}, {"hlink", "0563C1"},   {"folHlink", "954F72"},
  };
  for (const auto& [name, value] : kColors) {
    out += "<a:";
    out += name;
    out += "><a:srgbClr val=\"";
    out += value;
    out += "\"/></a:";
    out += name;
    out += ">";
  }
  out +=
      "</a:clrScheme><a:fontScheme name=\"Lanternquill\"><a:majorFont><a:latin typeface=\"Arial\"/>"
      "<a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"Arial\"/>"
      "<a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont></a:fontScheme><a:fmtScheme name=\"Lanternquill\">"
      "<a:fillStyleLst>";
  // `phClr` stands for the colour given by the shape that refers to the style. The schema wants at
  // least three entries in each of the fill, line, effect and background lists, hence the repeated
  // loops below.
  constexpr std::string_view kSolid = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  for (int i = 0; i < 3; ++i) out += kSolid;
  out += "</a:fillStyleLst><a:lnStyleLst>";
  // Line widths are in EMU, 12700 to the point: 0.75, 2 and 3 points.
  for (std::string_view w : {"9525", "25400", "38100"}) {
    out += "<a:ln w=\"";
    out += w;
    out += "\">";
    out += kSolid;
    out += "</a:ln>";
  }
  out += "</a:lnStyleLst><a:effectStyleLst>";
  for (int i = 0; i < 3; ++i) out += "<a:effectStyle><a:effectLst/></a:effectStyle>";
  out += "</a:effectStyleLst><a:bgFillStyleLst>";
  for (int i = 0; i < 3; ++i) out += kSolid;
  out += "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
  return out;
}

}  // namespace

// Takes the smaller of the two side ratios, so the whole page fits, and halves the space left
// over. A page of 200 by 100 on a slide of 400 by 400 has ratios 2 and 4: it is drawn at 400 by
// 200, at x 0 and y 100, before the change to EMU. The first page has the slide's own size, so its
// scale is 1 and its offsets are 0.
SlidePlacement fit_page_on_slide(double width, double height, double slide_width, double slide_height) {
  double s = slide_width / width;
  const double sy = slide_height / height;
  // A ratio is not a number when page and slide both have 0 on that side (0 / 0). The other ratio
  // then decides alone; std::min would give a result that depends on the order of its operands.
  s = std::isnan(s) ? sy : (std::isnan(sy) ? s : std::min(s, sy));
  const double w = width * s;
  const double h = height * s;
  return {points_to_emu((slide_width - w) / 2), points_to_emu((slide_height - h) / 2), points_to_emu(w),
          points_to_emu(h)};
}

// `n` only names the picture. The relationship ids are fixed because each slide has its own
// relationship file, where `rId2` is the SVG and `rId3` the PNG; changing one here means changing
// it in write_pptx.
std::string pptx_picture_xml(std::size_t n, const SlidePlacement& at, bool with_svg) {
  std::string out = "<p:pic><p:nvPicPr><p:cNvPr id=\"2\" name=\"SVG page " + std::to_string(n) +
                    "\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill>";
  if (with_svg) {
    svg_blip(out, "rId3", "rId2");
  } else {
    out += "<a:blip r:embed=\"rId3\"/>";
  }
  // The picture is stretched over its whole box. The box keeps the page's proportions, because
  // fit_page_on_slide scales both sides by one factor.
  out += "<a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>";
  picture_shape_properties(out, at.x, at.y, at.cx, at.cy);
  out += "</p:spPr></p:pic>";
  return out;
}

// Writes the parts in a fixed order, the content types first and the slides with their media last,
// and stops at the first entry that fails. Paths, content types and relationship ids are repeated
// between parts, so a renamed part must be changed in each of them.
Status write_pptx(PackageWriter& writer, const std::vector<ReversePage>& pages) {
  const std::size_t count = pages.size();
  // The test keeps `pages[0]` from being read when the list is empty.
  const double slide_w = count > 0 ? pages[0].width : 0;
  const double slide_h = count > 0 ? pages[0].height : 0;

  std::string types = content_types_head();
  content_type_override(types, "/ppt/presentation.xml",
                        "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml");
  content_type_override(types, "/ppt/presProps.xml",
                        "application/vnd.openxmlformats-officedocument.presentationml.presProps+xml");
  content_type_override(types, "/ppt/slideMasters/slideMaster1.xml",
                        "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml");
  content_type_override(types, "/ppt/slideLayouts/slideLayout1.xml",
                        "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml");
  content_type_override(types, "/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
  doc_props_overrides(types);
  // Slides are numbered from 1 here, in the presentation's relationships and in the entry names
  // below; the three must give the same path for a page.
  for (std::size_t n = 1; n <= count; ++n) {
    content_type_override(types, "/ppt/slides/slide" + std::to_string(n) + ".xml",
                          "application/vnd.openxmlformats-officedocument.presentationml.slide+xml");
  }
  types += "</Types>";
  LQ_TRY(write_package_entry(writer, "[Content_Types].xml", types));
  LQ_TRY(write_package_entry(writer, "_rels/.rels", package_rels("officeDocument", "ppt/presentation.xml")));
  LQ_TRY(write_doc_props(writer));

  std::string presentation(kXmlDeclaration);
  presentation += "<p:presentation" + presentation_namespaces() +
                  "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst>";
  for (std::size_t n = 1; n <= count; ++n) {
    // Slide ids start at 256, the lowest the format allows, and `rId1` is taken by the master, so
    // slides start at `rId2`. The third page gets id 258 and `rId4`.
    presentation += "<p:sldId id=\"" + std::to_string(255 + n) + "\" r:id=\"rId" + std::to_string(n + 1) + "\"/>";
  }
  presentation += "</p:sldIdLst><p:sldSz cx=\"" + std::to_string(points_to_emu(slide_w)) + "\" cy=\"" +
                  std::to_string(points_to_emu(slide_h)) +
                  "\" type=\"custom\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";
  LQ_TRY(write_package_entry(writer, "ppt/presentation.xml", presentation));

  std::string rels = relationships_head();
  relationship(rels, "rId1", "slideMaster", "slideMasters/slideMaster1.xml");
  for (std::size_t n = 1; n <= count; ++n) {
    relationship(rels, "rId" + std::to_string(n + 1), "slide", "slides/slide" + std::to_string(n) + ".xml");
  }
  // Takes the first id after the slides: with three pages the slides hold `rId2` to `rId4` and
  // this is `rId5`. The presentation part does not mention the id; readers find the properties by
  // the relationship's type.
  relationship(rels, "rId" + std::to_string(count + 2), "presProps", "presProps.xml");
  rels += "</Relationships>";
  LQ_TRY(write_package_entry(writer, "ppt/_rels/presentation.xml.rels", rels));

  LQ_TRY(write_package_entry(writer, "ppt/slideMasters/slideMaster1.xml", slide_master_xml()));
  // Targets are relative to the folder of the part that owns the relationships, hence the `../`.
  // `rId1` is the id that slide_master_xml names; the theme is found by type.
  std::string master_rels = relationships_head();
  relationship(master_rels, "rId1", "slideLayout", "../slideLayouts/slideLayout1.xml");
  relationship(master_rels, "rId2", "theme", "../theme/theme1.xml");
  master_rels += "</Relationships>";
  LQ_TRY(write_package_entry(writer, "ppt/slideMasters/_rels/slideMaster1.xml.rels", master_rels));
  LQ_TRY(write_package_entry(writer, "ppt/slideLayouts/slideLayout1.xml", slide_layout_xml()));
  // The layout points back to its master, closing the chain that a reader follows from slide to
  // layout to master to theme.
  std::string layout_rels = relationships_head();
  relationship(layout_rels, "rId1", "slideMaster", "../slideMasters/slideMaster1.xml");
  layout_rels += "</Relationships>";
  LQ_TRY(write_package_entry(writer, "ppt/slideLayouts/_rels/slideLayout1.xml.rels", layout_rels));
  LQ_TRY(write_package_entry(writer, "ppt/theme/theme1.xml", theme_xml()));
  std::string props(kXmlDeclaration);
  props += "<p:presentationPr xmlns:p=\"";
  props += ooxml_ns::kPresentationMain;
  props += "\"><p:showPr useTimings=\"0\"/></p:presentationPr>";
  LQ_TRY(write_package_entry(writer, "ppt/presProps.xml", props));

  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t n = i + 1;
    const std::string number = std::to_string(n);
    const SlidePlacement at = fit_page_on_slide(pages[i].width, pages[i].height, slide_w, slide_h);
    std::string slide(kXmlDeclaration);
    // `Requires` below names a prefix, not a namespace, so `asvg` must be declared in scope here
    // even if no element at this level uses it.
    slide += "<p:sld" + presentation_namespaces() + " xmlns:mc=\"";
    slide += ooxml_ns::kMarkupCompatibility;
    slide += "\" xmlns:asvg=\"";
    slide += ooxml_ns::kSvg2016;
    slide += "\"><p:cSld>";
    slide += kEmptyShapeTreeStart;
    // A reader that knows the `asvg` namespace takes the choice and any other takes the fallback.
    // Only one of the two pictures is used, so both can carry the same shape id and position.
    slide += "<mc:AlternateContent><mc:Choice Requires=\"asvg\">";
    slide += pptx_picture_xml(n, at, true);
    slide += "</mc:Choice><mc:Fallback>";
    slide += pptx_picture_xml(n, at, false);
    slide +=
        "</mc:Fallback></mc:AlternateContent></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/>"
        "</p:clrMapOvr></p:sld>";
    LQ_TRY(write_package_entry(writer, "ppt/slides/slide" + number + ".xml", slide));
    std::string slide_rels = relationships_head();
    relationship(slide_rels, "rId1", "slideLayout", "../slideLayouts/slideLayout1.xml");
    // These names must match the files that write_page_media stores for the same `n`; for the
    // first page they are `image1.svg` and `image1-fallback.png`.
    relationship(slide_rels, "rId2", "image", "../media/image" + number + ".svg");
    relationship(slide_rels, "rId3", "image", "../media/image" + number + "-fallback.png");
    slide_rels += "</Relationships>";
    LQ_TRY(write_package_entry(writer, "ppt/slides/_rels/slide" + number + ".xml.rels", slide_rels));
    LQ_TRY(write_page_media(writer, "ppt/media/", n, pages[i]));
  }
  return {};
}

}  // namespace lq
