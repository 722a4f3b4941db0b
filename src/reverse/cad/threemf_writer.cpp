/*
 * Turns one page of SVG into a 3MF package, a zip with three XML entries. write_threemf reads the
 * geometry, model_text extrudes the outlines and returns the whole model as one string, and
 * add_entry stores the entries one after another. Geometry and model are both finished before the
 * ZipWriter is made, so an error in either leaves no entry behind.
 */
#include "reverse/cad/threemf_writer.hpp"

#include <string>
#include <vector>

#include "reverse/cad/cad_geometry.hpp"
#include "reverse/cad/mesh_writers.hpp"
#include "zip/zip_writer.hpp"

namespace lq {

namespace {

constexpr double kPrismHeight = 20;
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

constexpr std::string_view kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
    "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    "  <Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>\n"
    "</Types>";

constexpr std::string_view kRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    "  <Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>\n"
    "</Relationships>";

struct Triangle {
  std::size_t v1, v2, v3;
};

// A contour of d points takes 2 * d vertices: the bottom ring from index b, then the top ring from
// b + d. The triangles are built first and rely on the vertices being written in just that order.
// A contour of four points at b = 0 gets 8 vertices and 2 + 2 + 8 = 12 triangles, and the next
// contour starts at b = 8.
Result<std::string> model_text(const std::vector<CadContour>& contours) {
  std::vector<Triangle> triangles;
  std::size_t b = 0;
  for (const CadContour& contour : contours) {
    const std::size_t d = contour.size();
    // Both caps are fans from the contour's first point. 3MF takes the facing of a triangle from
    // its winding, so the bottom runs opposite to the top: with d = 4 and b = 0 the bottom is
    // (0,2,1), (0,3,2) and the top (4,5,6), (4,6,7).
    for (std::size_t k = 1; k + 1 < d; ++k) triangles.push_back({b, b + k + 1, b + k});
    for (std::size_t k = 1; k + 1 < d; ++k) triangles.push_back({b + d, b + d + k, b + d + k + 1});
    for (std::size_t j = 0; j < d; ++j) {
      // The modulo joins the last point to the first and so closes the wall: for d = 4 and j = 3,
      // n is 0 and the triangles are (3,0,4) and (3,4,7).
      const std::size_t n = (j + 1) % d;
      triangles.push_back({b + j, b + n, b + d + n});
      triangles.push_back({b + j, b + d + n, b + d + j});
    }
    b += 2 * d;
  }
  std::string text(kDeclaration);
  text +=
      "<model unit=\"millimeter\" xml:lang=\"en-US\" "
      "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n"
      "  <resources>\n    <object id=\"1\" type=\"model\">\n      <mesh>\n        <vertices>\n";
  const auto too_large = [&] {
    return ConvertError::limit("3MF model exceeds " + std::to_string(kMaxThreeMfModelBytes) + " bytes");
  };
  for (const CadContour& contour : contours) {
    for (const double z : {0.0, kPrismHeight}) {
      for (const auto& [x, y] : contour) {
        text += "          <vertex x=\"";
        append_fixed(text, x, 4);
        text += "\" y=\"";
        append_fixed(text, y, 4);
        text += "\" z=\"";
        append_fixed(text, z, 4);
        text += "\"/>\n";
      }
      // Tested while the text grows, after a ring here and after a triangle below, so an oversized
      // model is refused early.
      if (text.size() > kMaxThreeMfModelBytes) return too_large();
    }
  }
  text += "        </vertices>\n        <triangles>\n";
  for (const Triangle& t : triangles) {
    text += "          <triangle v1=\"";
    text += std::to_string(t.v1);
    text += "\" v2=\"";
    text += std::to_string(t.v2);
    text += "\" v3=\"";
    text += std::to_string(t.v3);
    text += "\"/>\n";
    if (text.size() > kMaxThreeMfModelBytes) return too_large();
  }
  text +=
      "        </triangles>\n      </mesh>\n    </object>\n  </resources>\n  <build>\n"
      "    <item objectid=\"1\"/>\n  </build>\n</model>";
  return text;
}

Status add_entry(ZipWriter& zip, std::string_view name, std::string_view data) {
  Status status = zip.add_entry(name, data);
  // Io errors pass through unchanged so that the caller still sees their kind; other failures
  // become invalid-input errors naming the entry.
  if (status.ok() || status.error().kind == ErrorKind::Io) return status;
  return ConvertError::invalid("failed to write " + std::string(name) + ": " + status.error().message);
}

}  // namespace

Status write_threemf(std::string_view svg, ByteTarget& file) {
  LQ_ASSIGN_OR_RETURN(const SvgGeometry geometry, read_cad_geometry(svg));
  LQ_ASSIGN_OR_RETURN(const std::string model, model_text(extrusion_contours(geometry)));
  ZipWriter zip(file);
  LQ_TRY(add_entry(zip, "[Content_Types].xml", std::string(kDeclaration) + std::string(kContentTypes)));
  LQ_TRY(add_entry(zip, "_rels/.rels", std::string(kDeclaration) + std::string(kRelationships)));
  LQ_TRY(add_entry(zip, "3D/3dmodel.model", model));
  Status finished = zip.finish();
  if (finished.ok() || finished.error().kind == ErrorKind::Io) return finished;
  return ConvertError::invalid("failed to finish 3MF zip package: " + finished.error().message);
}

}  // namespace lq
