// The table of the reverse targets and the small writers that fit each target's converter
// to the table's one call shape.
#include "reverse/target_table.hpp"

#include <array>
#include <string>

#include "base/path_names.hpp"
#include "code/component_code.hpp"
#include "core/format_tag.hpp"
#include "ooxml/chart/chart_svg_csv.hpp"
#include "reverse/cad/cad_targets.hpp"
#include "reverse/cad/dxf_writer.hpp"
#include "reverse/cad/exchange_writers.hpp"
#include "reverse/cad/mesh_writers.hpp"
#include "reverse/cad/pcb_writers.hpp"
#include "reverse/cad/toolpath_writers.hpp"
#include "reverse/drawio_writer.hpp"
#include "reverse/office_package.hpp"
#include "reverse/pdf_writer.hpp"
#include "svg/text_writers.hpp"
#include "table/svg_table_reader.hpp"

namespace lq {

namespace {

constexpr std::size_t kTextTargetBuffer = 8192;

// Each page's text from `page_text`, appended in page order.
template <class PageText>
Status write_page_texts(const ReverseOutput& output, PageText&& page_text) {
  OutBuffer out(output.file, kTextTargetBuffer);
  for (const ReversePage& page : output.pages) {
    LQ_ASSIGN_OR_RETURN(const std::string text, page_text(page));
    out.put(text);
    if (out.failed()) return out.status();
  }
  return out.flush();
}

// One text for the whole file.
Status write_whole_text(const ReverseOutput& output, std::string_view text) {
  OutBuffer out(output.file, kTextTargetBuffer);
  out.put(text);
  return out.flush();
}

template <Status (*WritePackage)(PackageWriter&, const std::vector<ReversePage>&)>
Status write_office(const ReverseOutput& output) {
  PackageWriter writer(output.file);
  LQ_TRY(WritePackage(writer, output.pages));
  return finish_package(writer);
}

Status write_pdf(const ReverseOutput& output) { return write_pdf_pages(output.pages, output.file); }

template <CadTextWriter WriteDrawing>
Status write_one_drawing(const ReverseOutput& output) {
  return write_cad_drawing(WriteDrawing, output.pages, output.file);
}

Status write_threemf_target(const ReverseOutput& output) { return write_threemf_drawing(output.pages, output.file); }

Status write_drawio(const ReverseOutput& output) { return write_whole_text(output, write_drawio_mxfile(output.pages)); }

// Each page's embedded source when it is of one of `kinds` (counted as copied), else what
// `drawn` makes of the page's content.
template <class Drawn>
Status write_sources_or_drawn(const ReverseOutput& output, std::initializer_list<FormatTag> kinds, Drawn&& drawn) {
  return write_page_texts(output, [&](const ReversePage& p) -> Result<std::string> {
    LQ_TRY(check_svg_utf8(p.svg));
    if (auto source = find_embedded_source(p, kinds, output.detect_source)) {
      ++output.notes.copied_sources;
      return std::move(*source);
    }
    return drawn(p.svg);
  });
}

Status write_dot(const ReverseOutput& output) {
  return write_sources_or_drawn(output, {kTagDot}, [](std::string_view svg) { return svg_to_dot(svg); });
}

// The mermaid target's extensions name two languages; a page keeps its source only when it
// is in the one the file name asks for. Drawn content is written in that language: PlantUML
// one document per page, Mermaid one flowchart for the file (a file holds one diagram),
// each page's nodes under ids of their own.
Status write_mermaid(const ReverseOutput& output) {
  const std::string ext = lower_path_extension(output.output_path);
  const bool plantuml = ext == "pu" || ext == "wsd" || ext == "puml" || ext == "plantuml";
  if (plantuml) {
    return write_sources_or_drawn(output, {kTagPlantuml}, [](std::string_view svg) { return svg_to_plantuml(svg); });
  }
  std::size_t page = 0;
  bool header = false;
  return write_sources_or_drawn(output, {kTagMermaid}, [&](std::string_view svg) -> Result<std::string> {
    const std::string ids = page == 0 ? std::string() : "p" + std::to_string(page + 1);
    ++page;
    LQ_ASSIGN_OR_RETURN(std::string statements, svg_to_mermaid_statements(svg, ids));
    if (header) return statements;
    header = true;
    return "flowchart TD\n" + statements;
  });
}

// The pages' tables, one blank line between two of them: Markdown reads tables that touch
// as one table.
Status write_markdown(const ReverseOutput& output) {
  bool written = false;
  return write_sources_or_drawn(output, {kTagMarkdown}, [&](std::string_view svg) -> Result<std::string> {
    LQ_ASSIGN_OR_RETURN(std::string table, read_svg_table(svg));
    if (table.empty()) {
      ++output.notes.text_less_pages;
      return table;
    }
    if (written) table.insert(0, "\n");
    written = true;
    return table;
  });
}

// The CSV a page was made from, when one carries it; else each page's chart data.
Status write_csv(const ReverseOutput& output) {
  if (auto source = find_embedded_csv_source(output.pages, output.detect_source)) {
    ++output.notes.copied_sources;
    return write_whole_text(output, *source);
  }
  // Each page's table has the same kind of header: it is written once, at the top.
  std::string header;
  bool first = true;
  return write_page_texts(output, [&](const ReversePage& p) -> Result<std::string> {
    LQ_ASSIGN_OR_RETURN(std::string text, svg_to_chart_spec(p.svg));
    const std::size_t line_end = text.find('\n');
    const std::string_view head =
        std::string_view(text).substr(0, line_end == std::string::npos ? text.size() : line_end + 1);
    if (first) {
      header = std::string(head);
      first = false;
    } else if (head == header) {
      text.erase(0, head.size());
    }
    return text;
  });
}

Status write_tex(const ReverseOutput& output) {
  return write_sources_or_drawn(
      output, {kTagTex}, [&](std::string_view svg) { return svg_to_latex(svg, &output.notes.dropped_private_use); });
}

// The pages' SVG texts, for the writers that make one file of every page.
std::vector<std::string_view> page_texts(const std::vector<ReversePage>& pages) {
  std::vector<std::string_view> texts;
  texts.reserve(pages.size());
  for (const ReversePage& page : pages) texts.emplace_back(page.svg);
  return texts;
}

template <bool Typescript>
Status write_react(const ReverseOutput& output) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      svg_to_jsx(page_texts(output.pages), reverse_component_name(output.output_path), Typescript));
  return write_whole_text(output, text);
}

Status write_vue(const ReverseOutput& output) {
  LQ_ASSIGN_OR_RETURN(const std::string text, svg_to_vue(page_texts(output.pages)));
  return write_whole_text(output, text);
}

Status write_svelte(const ReverseOutput& output) {
  LQ_ASSIGN_OR_RETURN(const std::string text, svg_to_svelte(page_texts(output.pages)));
  return write_whole_text(output, text);
}

Status write_html(const ReverseOutput& output) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      svg_to_html_page(page_texts(output.pages), reverse_html_title(output.output_path)));
  return write_whole_text(output, text);
}

// A data URI holds one picture: the first page (the report counts the others).
Status write_data_uri(const ReverseOutput& output) {
  return write_whole_text(output, output.pages.empty() ? std::string() : svg_to_data_uri(output.pages.front().svg));
}

Status write_path_data(const ReverseOutput& output) {
  return write_page_texts(output, [](const ReversePage& p) -> Result<std::string> { return svg_to_path_data(p.svg); });
}

// The raster targets hold the first page's picture.
Status write_png(const ReverseOutput& output) {
  return write_whole_text(output, output.pages.empty() ? std::string_view() : output.pages.front().png);
}

Status write_webp(const ReverseOutput& output) {
  return write_whole_text(output, output.pages.empty() ? std::string_view() : output.pages.front().webp);
}

using RT = ReverseTarget;
using PR = PageRaster;

// clang-format off
constexpr std::array<ReverseTargetRow, kReverseTargetCount> kReverseTargets = {{
    {RT::Pptx, "pptx", "pptx pptm potx potm ppsx ppam sldx sldm", PR::Png, false, write_office<write_pptx>, ""},
    {RT::Docx, "docx", "docx docm dotx dotm", PR::Png, false, write_office<write_docx>, ""},
    {RT::Xlsx, "xlsx", "xlsx xlsm xltx xltm xlam", PR::Png, false, write_office<write_xlsx>, ""},
    {RT::Pdf, "pdf", "pdf", PR::None, false, write_pdf, ""},
    {RT::Drawio, "drawio", "dio drawio", PR::None, true, write_drawio, ""},
    {RT::Dxf, "dxf", "dxf", PR::None, false, write_one_drawing<write_dxf>, "DXF"},
    {RT::Dot, "dot", "gv dot", PR::None, false, write_dot, ""},
    {RT::Mermaid, "mermaid", "pu mmd wsd puml mermaid plantuml", PR::None, false, write_mermaid, ""},
    {RT::Markdown, "markdown", "md mkd mdx txt mdown markdown", PR::None, false, write_markdown, ""},
    {RT::Csv, "csv", "csv tsv tab chart", PR::None, false, write_csv, ""},
    {RT::Tex, "tex", "tex ltx latex", PR::None, false, write_tex, ""},
    {RT::Jsx, "jsx", "jsx", PR::None, false, write_react<false>, ""},
    {RT::Tsx, "tsx", "tsx", PR::None, false, write_react<true>, ""},
    {RT::Vue, "vue", "vue", PR::None, false, write_vue, ""},
    {RT::DataUri, "datauri", "datauri", PR::None, false, write_data_uri, "data URI"},
    {RT::Png, "png", "png", PR::Png, false, write_png, ""},
    {RT::Gcode, "gcode", "nc ngc tap gco cnc gcode", PR::None, false, write_one_drawing<write_gcode>, "G-code"},
    {RT::Gerber, "gerber", "gbr gtl gbl gts gbs gto gbo gko gm1 gm2 art pho gerber", PR::None, false,
     write_one_drawing<write_gerber>, "Gerber"},
    {RT::Hpgl, "hpgl", "plt hpg gl2 prn hpgl", PR::None, false, write_one_drawing<write_hpgl>, "HP-GL"},
    {RT::Excellon, "excellon", "drl drd xln exc", PR::None, false, write_one_drawing<write_excellon>, "Excellon"},
    {RT::Stl, "stl", "stl", PR::None, false, write_one_drawing<write_stl>, "STL"},
    {RT::Obj, "obj", "obj", PR::None, false, write_one_drawing<write_obj>, "OBJ"},
    {RT::Ply, "ply", "ply", PR::None, false, write_one_drawing<write_ply>, "PLY"},
    {RT::Step, "step", "stp p21 step stpnc", PR::None, false, write_one_drawing<write_step>, "STEP"},
    {RT::Gmsh, "gmsh", "msh", PR::None, false, write_one_drawing<write_gmsh>, "Gmsh"},
    {RT::Vtk, "vtk", "vtk vtu", PR::None, false, write_one_drawing<write_vtk>, "VTK"},
    {RT::ThreeMf, "threemf", "3mf", PR::None, false, write_threemf_target, "3MF"},
    {RT::Iges, "iges", "igs iges", PR::None, false, write_one_drawing<write_iges>, "IGES"},
    {RT::Svelte, "svelte", "svelte", PR::None, false, write_svelte, ""},
    {RT::PathData, "pathdata", "path icon", PR::None, false, write_path_data, ""},
    {RT::Html, "html", "htm html", PR::None, false, write_html, ""},
    {RT::Webp, "webp", "webp", PR::Webp, false, write_webp, ""},
}};
// clang-format on

constexpr bool rows_follow_the_enumeration() {
  for (std::size_t i = 0; i < kReverseTargets.size(); ++i) {
    if (static_cast<std::size_t>(kReverseTargets[i].target) != i) return false;
  }
  return true;
}
static_assert(rows_follow_the_enumeration(), "row i of the reverse target table is the target with value i");

}  // namespace

std::span<const ReverseTargetRow> reverse_target_rows() { return kReverseTargets; }

const ReverseTargetRow& reverse_target_row(ReverseTarget target) {
  return kReverseTargets[static_cast<std::size_t>(target)];
}

}  // namespace lq
