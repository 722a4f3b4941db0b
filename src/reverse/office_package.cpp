/*
 * Builds the XML fragments and zip entries that the office package writers have in common. The
 * string builders either return the opening of a part, which the caller must close, or append to a
 * buffer the caller owns. Entry writers pass finished bytes to the PackageWriter and hand its
 * Status back. Part names link the pieces: the document-property names written as entries appear
 * again in the relationships and the content-type overrides, so a rename must reach all three.
 */
#include "reverse/office_package.hpp"

#include <cmath>
#include <limits>

namespace lq {

namespace {

constexpr std::string_view kRelationshipTypeBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Kept whole because it lies under "package/2006", not under kRelationshipTypeBase, so
// relationship() cannot build it.
constexpr std::string_view kCoreRelationshipType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
constexpr std::string_view kSvgBlipExtension = "{96DAC541-7B7A-43D3-8B79-37D633B846F1}";

void append_i64(std::string& out, std::int64_t v) { out += std::to_string(v); }

}  // namespace

Status write_package_entry(PackageWriter& writer, std::string_view name, std::string_view bytes) {
  return writer.add_entry(name, bytes);
}

Status finish_package(PackageWriter& writer) { return writer.finish(); }

Status write_doc_props(PackageWriter& writer) {
  std::string core(kXmlDeclaration);
  core +=
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Lanternquill</dc:title>"
      "<dc:creator>lanternquill</dc:creator><cp:lastModifiedBy>lanternquill</cp:lastModifiedBy>"
      "</cp:coreProperties>";
  LQ_TRY(write_package_entry(writer, "docProps/core.xml", core));
  std::string app(kXmlDeclaration);
  app +=
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<Application>lanternquill</Application><AppVersion>0.1</AppVersion></Properties>";
  return write_package_entry(writer, "docProps/app.xml", app);
}

std::string relationships_head() {
  std::string out(kXmlDeclaration);
  out += "<Relationships xmlns=\"";
  out += ooxml_ns::kRelationships;
  out += "\">";
  return out;
}

namespace {

void relationship_of_type(std::string& out, std::string_view id, std::string_view type, std::string_view target) {
  out += "<Relationship Id=\"";
  out += id;
  out += "\" Type=\"";
  out += type;
  out += "\" Target=\"";
  out += target;
  out += "\"/>";
}

}  // namespace

void relationship(std::string& out, std::string_view id, std::string_view kind, std::string_view target) {
  std::string type(kRelationshipTypeBase);
  type += kind;
  relationship_of_type(out, id, type, target);
}

// Targets are relative to the package root and carry no leading slash. The rId2 and rId3 targets
// must match the entry names in write_doc_props.
std::string package_rels(std::string_view kind, std::string_view main_part) {
  std::string out = relationships_head();
  relationship(out, "rId1", kind, main_part);
  relationship_of_type(out, "rId2", kCoreRelationshipType, "docProps/core.xml");
  relationship(out, "rId3", "extended-properties", "docProps/app.xml");
  out += "</Relationships>";
  return out;
}

std::int64_t points_to_emu(double points) {
  if (std::isnan(points)) return 0;
  // For example, 72 points give 914400, and 595.276 points give 7560005.2, rounded to 7560005.
  const double emu = std::round(points * 12700.0);
  // The literal rounds to 2^63 as a double, one past the largest int64, so this test must come
  // before the cast, which would be undefined there. Positive infinity ends here too.
  if (emu >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  // Zero, negative sizes and negative infinity become 1, as does 0.00001 points, which rounds to
  // 0.
  if (emu < 1) return 1;
  return static_cast<std::int64_t>(emu);
}

// The svg and png defaults cover the entries of write_page_media, so pictures need no override.
std::string content_types_head() {
  std::string out(kXmlDeclaration);
  out += "<Types xmlns=\"";
  out += ooxml_ns::kContentTypes;
  out +=
      "\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"svg\" ContentType=\"image/svg+xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>";
  return out;
}

void content_type_override(std::string& out, std::string_view part_name, std::string_view content_type) {
  out += "<Override PartName=\"";
  out += part_name;
  out += "\" ContentType=\"";
  out += content_type;
  out += "\"/>";
}

// Both parts end in ".xml" and would otherwise get the generic application/xml default. Override
// names start with a slash, unlike the zip entry names.
void doc_props_overrides(std::string& out) {
  content_type_override(out, "/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  content_type_override(out, "/docProps/app.xml",
                        "application/vnd.openxmlformats-officedocument.extended-properties+xml");
}

// The a, r and asvg prefixes are not declared here, so an enclosing element must bind them. Both
// ids must exist in the relationships of the part that holds the picture.
void svg_blip(std::string& out, std::string_view png_id, std::string_view svg_id) {
  out += "<a:blip r:embed=\"";
  out += png_id;
  out += "\"><a:extLst><a:ext uri=\"";
  out += kSvgBlipExtension;
  out += "\"><asvg:svgBlip r:embed=\"";
  out += svg_id;
  out += "\"/></a:ext></a:extLst></a:blip>";
}

void picture_shape_properties(std::string& out, std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy) {
  out += "<a:xfrm><a:off x=\"";
  append_i64(out, x);
  out += "\" y=\"";
  append_i64(out, y);
  out += "\"/><a:ext cx=\"";
  append_i64(out, cx);
  out += "\" cy=\"";
  append_i64(out, cy);
  out += "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/><a:ln><a:noFill/></a:ln>";
}

// The folder is joined as is and needs its trailing slash: "word/media/" with n = 3 gives
// "word/media/image3.svg" and "word/media/image3-fallback.png". Each page needs its own n within a
// folder, or names repeat.
Status write_page_media(PackageWriter& writer, std::string_view folder, std::size_t n, const ReversePage& page) {
  const std::string number = std::to_string(n);
  LQ_TRY(write_package_entry(writer, std::string(folder) + "image" + number + ".svg", page.svg));
  return write_package_entry(writer, std::string(folder) + "image" + number + "-fallback.png", page.png);
}

}  // namespace lq
