// The reverse targets: their JSON names and the output names that choose them (both read
// from the target table), the texts derived from the output name (component name, page
// title) and the notice sentences.
#include <locale.h>
#include <clocale>
#include <cwctype>
#include <span>

#include "base/ascii.hpp"
#include "base/path_names.hpp"
#include "base/text_alphabetic.hpp"
#include "base/text_utf8.hpp"
#include "reverse/reverse.hpp"
#include "reverse/target_table.hpp"

namespace lq {

namespace {

// Held against a lowercased name, so this text must itself stay in lowercase.
constexpr std::string_view kChartJsonSuffix = ".chart.json";

// Appended straight after the refused extension, hence the leading semicolon. The list is written
// by hand apart from the target table, so an extension added to a row does not appear here by
// itself.
constexpr std::string_view kExpectedList =
    "; expected PPTX, DOCX, XLSX, PDF, DRAWIO, DXF, GCODE, GERBER, HPGL, EXCELLON, STL, OBJ, PLY, 3MF, STEP, IGES, "
    "MSH, VTK, DOT, MERMAID, MD, CSV, TEX, JSX, TSX, VUE, SVELTE, PATH/ICON, DATAURI, PNG, HTML, or WEBP";

// Whether the space-separated list holds the extension.
bool lists_extension(std::string_view list, std::string_view extension) {
  // Whole entries are compared, so "md" does not match an entry such as "mdx". An empty list gives
  // false.
  while (!list.empty()) {
    const std::size_t space = list.find(' ');
    // At the last entry there is no space left: substr with npos takes the rest of the list, which
    // is why the comparison comes before the break.
    if (list.substr(0, space) == extension) return true;
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return false;
}

// The last component without its last extension; a name whose only dot is its first byte
// is its own stem.
std::optional<std::string_view> file_stem(std::string_view path) {
  // The result is a view into `path` and lives no longer than it. "out/a.tar.gz" gives "a.tar",
  // and ".svg" stays ".svg".
  const std::optional<std::string_view> name = last_path_component(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name->substr(0, dot);
}

// Character classes and case mapping of the full Unicode range, from the C library's
// UTF-8 locale (made once per process, never freed).
locale_t unicode_locale() {
  // Initialisation of a local static is thread-safe, so concurrent calls share one locale. If
  // newlocale fails, the null result is kept for the rest of the process, and both callers test
  // for it.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// May append more than one character. ASCII is handled before the locale is asked for, so it works
// even where the locale could not be made.
void append_upper(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += ascii_upper(static_cast<char>(c));
    return;
  }
  if (c == 0xDF) {  // sharp s has no one-character capital
    out += "SS";
    return;
  }
  const locale_t locale = unicode_locale();
  // Without the locale the character is appended unchanged.
  const auto upper = locale ? towupper_l(static_cast<wint_t>(c), locale) : static_cast<wint_t>(c);
  append_utf8(out, static_cast<char32_t>(upper));
}

bool is_alphabetic(char32_t c) { return is_unicode_alphabetic(c); }

// Characters that may stand in a JavaScript identifier after its first: letters, digits,
// '$' and '_' (and, beyond ASCII, what the C library calls alphanumeric).
bool is_identifier_char(char32_t c) {
  if (c < 0x80) {
    const char a = static_cast<char>(c);
    return is_ascii_alnum(a) || a == '$' || a == '_';
  }
  const locale_t locale = unicode_locale();
  // The null test must come first, since iswalnum_l is undefined on a null locale. Without the
  // locale every character beyond ASCII is refused, so component names shrink to their ASCII part.
  return locale && iswalnum_l(static_cast<wint_t>(c), locale) != 0;
}

}  // namespace

std::string_view reverse_target_name(ReverseTarget target) {
  // Rows are looked up by the enum's number, so the table must keep the enum's order: Dxf is 5 and
  // reads rows[5]. A value past the table gives an empty name.
  const std::span<const ReverseTargetRow> rows = reverse_target_rows();
  const auto index = static_cast<std::size_t>(target);
  return index < rows.size() ? rows[index].name : std::string_view();
}

Result<ReverseTarget> choose_reverse_target(std::string_view output_path) {
  const std::optional<std::string_view> name = last_path_component(output_path);
  if (name && is_valid_utf8(*name)) {
    const std::string lower = ascii_lower(*name);
    // Tested on the whole name before the extension is cut, because "sales.chart.json" has only
    // "json" after its last dot.
    if (lower.size() >= kChartJsonSuffix.size() && lower.ends_with(kChartJsonSuffix)) return ReverseTarget::Csv;
  }
  const std::optional<std::string_view> extension = name ? file_name_extension(*name) : std::nullopt;
  // A path without a last component, a name without an extension and an extension that is not
  // UTF-8 share this refusal. Past this point the extension can be quoted in a message.
  if (!extension || !is_valid_utf8(*extension)) return ConvertError::invalid("output has no file extension");
  const std::string lower = ascii_lower(*extension);
  // The first row that lists the extension wins, so an extension belongs in one row only.
  for (const ReverseTargetRow& row : reverse_target_rows()) {
    if (lists_extension(row.extensions, lower)) return row.target;
  }
  return ConvertError::unsupported("output extension ." + lower + std::string(kExpectedList));
}

std::string reverse_component_name(std::string_view output_path) {
  // Stands when the path yields no stem or one that is not UTF-8. A valid stem with no usable
  // character ends as "Icon" instead.
  std::string_view stem = "SvgIcon";
  if (auto found = file_stem(output_path); found && is_valid_utf8(*found)) stem = *found;
  std::string name;
  // Starts true so that the first letter is raised: React takes a lowercase tag for a built-in
  // element.
  bool upper_next = true;
  for (std::size_t pos = 0; pos < stem.size();) {
    const Utf8Step step = decode_utf8_at(stem, pos);
    pos += step.length;
    const char32_t c = step.scalar;
    if (c == '-' || c == '_') {
      upper_next = true;
      continue;
    }
    // The name becomes JavaScript code: a character that cannot stand in an identifier
    // (a space, a dot, an operator) is left out, so no output name can add code.
    if (!is_identifier_char(c)) continue;
    if (upper_next) {
      append_upper(name, c);
    } else {
      append_utf8(name, c);
    }
    upper_next = false;
  }
  // The empty test guards the decoding at position 0. A leading digit or '$' also gets the prefix:
  // "2d_part.v1.jsx" becomes "Icon2dPartv1".
  if (name.empty() || !is_alphabetic(decode_utf8_at(name, 0).scalar)) name.insert(0, "Icon");
  return name;
}

std::string reverse_html_title(std::string_view output_path) {
  // The title is plain text, not markup: "a&b.html" gives "a&b".
  if (auto stem = file_stem(output_path); stem && is_valid_utf8(*stem)) return std::string(*stem);
  return "Lanternquill";
}

// Both counts matter to the draw.io sentences alone. reverse_svg counts a page as restored when
// its diagram list is not empty.
std::string reverse_notice(ReverseTarget target, std::uint64_t restored, std::uint64_t page_count) {
  switch (target) {
    case ReverseTarget::Pdf:
      return "SVG pages were written into a PDF document with exact page dimensions, as vector shapes and text in "
             "embedded fonts";
    case ReverseTarget::Drawio:
      // Tested before the equality below, so that zero restored of zero pages is not reported as a
      // restoration.
      if (restored == 0) {
        return "SVG pages are embedded as pictures in the diagram; they are not editable shapes, because the SVG "
               "carries no diagram source";
      }
      if (restored == page_count) {
        return std::to_string(restored) +
               " page(s) were restored from the diagram source the SVG carries; they are editable shapes again";
      }
      // Reached when some pages but not all were restored, as in "2 of 5 page(s)".
      return std::to_string(restored) + " of " + std::to_string(page_count) +
             " page(s) were restored from the diagram source the SVG carries; the rest are embedded as pictures";
    case ReverseTarget::Dxf: return "SVG vector shapes and text were converted to AutoCAD DXF entities";
    case ReverseTarget::Dot:
    case ReverseTarget::Mermaid:
      return "SVG shapes and text were extracted into a graph structure; topology is approximated from geometric "
             "elements";
    // reverse_svg puts another sentence in place of this one when no page holds text.
    case ReverseTarget::Markdown: return "SVG table grid lines and cell text were extracted into a Markdown table";
    case ReverseTarget::Csv: return "SVG chart elements and text were extracted into tabular CSV data";
    case ReverseTarget::Tex: return "SVG mathematical elements were reconstructed into LaTeX math expressions";
    case ReverseTarget::Jsx:
    case ReverseTarget::Tsx: return "SVG element structure was compiled into a React component";
    case ReverseTarget::Vue: return "SVG element structure was compiled into a Vue 3 component template";
    case ReverseTarget::DataUri: return "SVG was base64-encoded into a Data URI";
    case ReverseTarget::Png: return "SVG was rendered directly to a raster PNG image";
    case ReverseTarget::Gcode: return "SVG vector paths were converted to CNC G-code toolpath commands";
    case ReverseTarget::Gerber:
      return "SVG pads, lines, and filled polygons were converted to Gerber RS-274X PCB artwork";
    case ReverseTarget::Hpgl: return "SVG vector paths and circles were converted to HP-GL plotter commands";
    case ReverseTarget::Excellon: return "SVG circles and drill pads were converted to Excellon NC drill commands";
    case ReverseTarget::Stl: return "SVG vector contours were extruded into a 3D printable STL triangle mesh";
    case ReverseTarget::Obj: return "SVG vector contours were extruded into a 3D Wavefront OBJ polygonal mesh";
    case ReverseTarget::Ply: return "SVG vector contours were extruded into a Stanford PLY 3D mesh";
    case ReverseTarget::Step:
      return "SVG vector elements were converted to ISO 10303-21 STEP mechanical CAD wireframe entities";
    case ReverseTarget::Gmsh: return "SVG vector geometry was converted to a Gmsh 2.2 finite element mesh";
    case ReverseTarget::Vtk: return "SVG vector polygons were converted to a VTK Legacy polygonal dataset";
    case ReverseTarget::ThreeMf: return "SVG vector contours were extruded into a 3MF 3D manufacturing package";
    case ReverseTarget::Iges: return "SVG vector elements were converted to ANSI IGES mechanical CAD entities";
    // These targets share the closing sentence. They are listed rather than covered by a default,
    // so a compiler that checks switches over enums can point out a new target without a case.
    case ReverseTarget::Pptx:
    case ReverseTarget::Docx:
    case ReverseTarget::Xlsx:
    case ReverseTarget::Svelte:
    case ReverseTarget::PathData:
    case ReverseTarget::Html:
    case ReverseTarget::Webp: break;
  }
  return "SVG pages are embedded as vector images; original document semantics are not reconstructed";
}

}  // namespace lq
