// What the DOCX, PPTX and XLSX writers share: package entries, the document properties, the
// package relationships, the content-type defaults, points to EMU, and the SVG picture with
// its PNG fallback. Every text here is fixed apart from decimal integers and part names, so
// nothing needs escaping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "reverse/reverse.hpp"
#include "zip/zip_writer.hpp"

namespace lq {

using PackageWriter = ZipWriter;

namespace ooxml_ns {
inline constexpr std::string_view kContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view kRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kPicture = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr std::string_view kWordMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view kWordDrawing =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr std::string_view kPresentationMain = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view kSheetMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kSheetDrawing = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr std::string_view kMarkupCompatibility = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr std::string_view kOfficeRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kSvg2016 = "http://schemas.microsoft.com/office/drawing/2016/SVG/main";
}  // namespace ooxml_ns

inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Starts an entry and writes all of `bytes`: Zip when the entry cannot be added, Io when
// the file cannot be written.
Status write_package_entry(PackageWriter& writer, std::string_view name, std::string_view bytes);
Status finish_package(PackageWriter& writer);
// "docProps/core.xml", then "docProps/app.xml".
Status write_doc_props(PackageWriter& writer);
// The "_rels/.rels" text: the main part of the given officeDocument kind and the two
// document-property parts.
std::string package_rels(std::string_view kind, std::string_view main_part);
// Points times 12700, rounded half away from zero, at least 1; NaN gives 0.
std::int64_t points_to_emu(double points);

// "[Content_Types].xml" up to and including its four defaults; the writer appends its
// overrides (content_type_override) and "</Types>".
std::string content_types_head();
void content_type_override(std::string& out, std::string_view part_name, std::string_view content_type);
// The two document-property overrides.
void doc_props_overrides(std::string& out);

// A relationships part: "<Relationships ...>" and "</Relationships>" around the entries.
std::string relationships_head();
// One relationship of type ".../officeDocument/2006/relationships/{kind}".
void relationship(std::string& out, std::string_view id, std::string_view kind, std::string_view target);

// `a:blip` with its SVG extension: the PNG fallback `png_id`, the SVG `svg_id`.
void svg_blip(std::string& out, std::string_view png_id, std::string_view svg_id);
// The tail every picture shares: `a:stretch`/`a:fillRect` is written by the caller in its
// fill; this writes `a:xfrm` with the offset and extent, the preset rectangle, no fill and
// no line.
void picture_shape_properties(std::string& out, std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy);

// The `w:sectPr` of one page; `next_page` adds the section break type.
std::string docx_section_properties(const ReversePage& page, bool next_page);

// Where a page sits on a slide, in EMU.
struct SlidePlacement {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t cx = 0;
  std::int64_t cy = 0;
};
// The page scaled uniformly to fit the slide and centred on it (sizes in points).
SlidePlacement fit_page_on_slide(double width, double height, double slide_width, double slide_height);
// One slide picture; `with_svg` adds the SVG extension to its blip.
std::string pptx_picture_xml(std::size_t n, const SlidePlacement& at, bool with_svg);

// The three office package writers.
Status write_docx(PackageWriter& writer, const std::vector<ReversePage>& pages);
Status write_pptx(PackageWriter& writer, const std::vector<ReversePage>& pages);
Status write_xlsx(PackageWriter& writer, const std::vector<ReversePage>& pages);

// The media entries of page n in `folder` ("word/media/"): image{n}.svg, image{n}-fallback.png.
Status write_page_media(PackageWriter& writer, std::string_view folder, std::size_t n, const ReversePage& page);

}  // namespace lq
