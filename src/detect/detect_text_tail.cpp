// The text tail of content sniffing: the tests after the ordered head tests. Most still
// ask sniffers of the head; the others look at the text view, the head decoded with
// replacement and trimmed of Unicode white space at both ends. After the common rows the
// work splits: a head that looks like XML always ends with a tag (generic XML at the
// least); anything else ends with the comma/tab-separated test, or with nothing.
#include <algorithm>
#include <cctype>
#include <string>

#include "base/text_lines.hpp"
#include "detect_family_sniffers.hpp"
#include "detect_internal.hpp"
#include "detect_sniffers.hpp"
#include "detect_tags.hpp"
#include "sniff/sniff_text.hpp"
#include "xml/xml_tree.hpp"

namespace lq::detect {
namespace {

using namespace detect_tags;

struct TailInput {
  const DetectInput& input;
  Bytes head;
  Bytes text_head;        // the head up to its first NUL byte
  std::string_view text;  // the text view, made from text_head
  bool xml_document;      // the head opens as an XML document
  bool source_name;       // the file's name says program source (named_as_program_source)
};

using TailRow = std::optional<FormatTag> (*)(const TailInput&);

// Text sniffers read the head up to its first NUL byte; the few binary formats of the
// tail (Palm databases, MARC records, binary meshes, OpenCRG data) get all of it.
// Program source is taken by them only when it opens as an XML document.
template <bool (*Test)(Bytes), FormatTag Tag>
std::optional<FormatTag> on_head(const TailInput& in) {
  return (in.xml_document || !in.source_name) && Test(in.text_head) ? std::optional<FormatTag>(Tag) : std::nullopt;
}
// A plain-text format is never claimed of a head that opens as an XML document, nor of a
// file named as program source.
template <bool (*Test)(Bytes), FormatTag Tag>
std::optional<FormatTag> on_plain_text(const TailInput& in) {
  return !in.xml_document && !in.source_name && Test(in.text_head) ? std::optional<FormatTag>(Tag) : std::nullopt;
}
template <bool (*Test)(Bytes), FormatTag Tag>
std::optional<FormatTag> on_bytes(const TailInput& in) {
  return Test(in.head) ? std::optional<FormatTag>(Tag) : std::nullopt;
}
template <bool (*Test)(std::string_view), FormatTag Tag>
std::optional<FormatTag> on_text(const TailInput& in) {
  return !in.source_name && Test(in.text) ? std::optional<FormatTag>(Tag) : std::nullopt;
}
template <bool (*Test)(const DetectInput&), FormatTag Tag>
std::optional<FormatTag> on_input(const TailInput& in) {
  return Test(in.input) ? std::optional<FormatTag>(Tag) : std::nullopt;
}

bool root_is_opendrive(Bytes h) { return xml::xml_root_is(as_chars(h), "OpenDRIVE"); }
bool root_is_openscenario(Bytes h) { return xml::xml_root_is(as_chars(h), "OpenSCENARIO"); }
bool root_is_city_model(Bytes h) { return xml::xml_root_is(as_chars(h), "CityModel"); }

// A Mobipocket book is a binary Palm database: its name field is padded with NUL bytes and
// it is never a compound file. "MOBI" found anywhere counts only in such a head, so text
// that merely holds a word like "MOBILE" or "AUTOMOBILE" (a CSV column, a JSON value, a
// Word document's opening text) is left to the rows after this one.
bool is_mobi(Bytes h) {
  static constexpr std::string_view kCompoundSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  const bool binary_head = occurs_in(h, std::string_view("\0", 1)) && !begins_with(h, kCompoundSignature);
  return (h.size() >= 4 && binary_head && occurs_in(h, "MOBI")) ||
         (h.size() >= 78 && as_chars(h).substr(60, 4) == "BOOK");
}

bool begins_with_any(std::string_view text, std::initializer_list<std::string_view> leads) {
  for (std::string_view lead : leads) {
    if (text.starts_with(lead)) return true;
  }
  return false;
}
bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (contains(text, needle)) return true;
  }
  return false;
}

std::optional<FormatTag> subtitle_or_nastran(const TailInput& in) {
  if (in.xml_document || in.source_name) return std::nullopt;
  switch (sniff_srt(in.text_head)) {
    case SubtitleSniff::SubRip: return kTagSrt;
    case SubtitleSniff::WebVtt: return kTagVtt;
    case SubtitleSniff::Neither: break;
  }
  return sniff_nastran(in.text_head) ? std::optional<FormatTag>(kTagNastran) : std::nullopt;
}

bool is_drawio(const TailInput& in) {
  return contains_any(in.text, {"<mxfile", "<mxGraphModel", "<diagram"}) || is_drawio_svg_head(in.text_head) ||
         xml::xml_root_is(as_chars(in.text_head), "mxlibrary") || xml::xml_root_is(as_chars(in.text_head), "shapes");
}
std::optional<FormatTag> drawio(const TailInput& in) {
  return is_drawio(in) ? std::optional<FormatTag>(kTagDrawio) : std::nullopt;
}

bool is_svg_text(std::string_view t) {
  return begins_with_any(t, {"<svg", "<SVG"}) || (t.starts_with("<?xml") && contains_any(t, {"<svg", "<SVG"}));
}
// HTML: the doctype or the root tag. Source code that builds pages holds them in strings,
// so a text that does not open with markup must hold no line of program source.
bool is_html_text(std::string_view t) {
  return contains_any(t, {"<!DOCTYPE html", "<html"}) &&
         (skip_byte_order_marks(t).starts_with('<') || !has_program_source_line(t));
}

bool is_plantuml_text(std::string_view t) { return contains(t, "@startuml"); }
bool is_digraph_text(std::string_view t) { return begins_with_any(t, {"digraph", "strict digraph"}); }
bool is_mermaid_graph_text(std::string_view t) { return begins_with_any(t, {"graph TD", "graph LR"}); }
bool is_graph_text(std::string_view t) { return t.starts_with("graph "); }
bool is_mermaid_text(std::string_view t) {
  return begins_with_any(t,
                         {"sequenceDiagram", "flowchart", "classDiagram", "stateDiagram", "erDiagram", "gantt", "pie"});
}
bool is_tex_text(std::string_view t) { return begins_with_any(t, {"\\documentclass", "\\begin{equation}", "$$"}); }

// Any JSON document ends sniffing here: a chart, a drawing, or generic JSON.
std::optional<FormatTag> json_document(const TailInput& in) {
  if (!sniff_json(in.text_head)) return std::nullopt;
  if (sniff_chart(in.text)) return kTagChart;
  if (sniff_excalidraw(in.text)) return kTagExcalidraw;
  return kTagJson;
}

bool is_asciidoc_text(std::string_view t) { return begins_with_any(t, {"= ", "== "}); }

// Whether a line reads as a statement of a script or a configuration file rather than
// prose: an INI or unit-file section ("[Unit]"), an assignment or key ("name = 1",
// "Description=x"), a "name=value" word ("options bonding max_bonds=0"), a POD command
// ("=head1"), a line that opens a block, ends a statement or declares a shell function
// ('{', ';' or "()" at its end), a variable or test of a shell, or a line opened by a
// keyword that scripts start with.
bool is_code_line(std::string_view line) {
  const std::string_view trimmed = trim_unicode_white_space(line);
  if (trimmed.empty()) return false;
  if (trimmed.size() >= 3 && trimmed.front() == '[' && trimmed.back() == ']') return true;
  if (trimmed.back() == '{' || trimmed.back() == ';' || trimmed.ends_with("()")) return true;
  // A variable of Perl, PHP or a shell ("$x = 1", "${HOME}"), and a shell test ("[[ -n x ]]").
  if (line.size() >= 2 && line[0] == '$' &&
      (std::isalpha(static_cast<unsigned char>(line[1])) || line[1] == '{' || line[1] == '_')) {
    return true;
  }
  if (line.starts_with("[[ ") || line.starts_with("[ -")) return true;
  if (line.size() >= 2 && line[0] == '=' && line[1] >= 'a' && line[1] <= 'z') return true;
  static constexpr std::string_view kOpeners[] = {
      "import ",   "from ",    "def ",   "class ",    "package ", "use ",       "sub ",
      "require ",  "my ",      "our ",   "set ",      "proc ",    "source ",    "export ",
      "module ",   "include ", "\"\"\"", "'''",       "#!",       "__",         "@",
      "try:",      "if ",      "local ", "function ", "const ",   "namespace ", "require_relative ",
      "complete ",
  };
  for (std::string_view opener : kOpeners) {
    if (line.starts_with(opener)) return true;
  }
  const auto is_name_start = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
  const auto is_name_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
  };
  // An identifier (with dots or dashes) followed by '=' but not "==", at the start of the
  // line (spaces allowed before the '=') or as a word of its own (no spaces around it).
  bool line_start = true;
  for (std::size_t at = 0; at < line.size();) {
    if (line[at] == ' ' || line[at] == '\t') {
      line_start = false;
      ++at;
      continue;
    }
    const std::size_t word = at;
    while (at < line.size() && is_name_char(line[at])) ++at;
    std::size_t eq = at;
    if (line_start) {
      while (eq < line.size() && (line[eq] == ' ' || line[eq] == '\t')) ++eq;
    }
    if (at > word && is_name_start(line[word]) && eq < line.size() && line[eq] == '=' &&
        (eq + 1 == line.size() || line[eq + 1] != '=')) {
      return true;
    }
    line_start = false;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
  }
  return false;
}

// Whether '#' lines at the top of a text are comments of a script or a configuration
// file rather than Markdown headings: the first line after the leading '#' lines and
// blank lines reads as code. A head of comments only, and an OBJ file whose comments are
// followed by its statements, stay Markdown.
bool hash_lines_comment_code(std::string_view t) {
  bool code = false;
  for_each_line(t, [&](std::string_view line) {
    while (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('#') || trim_unicode_white_space(line).empty()) return true;
    code = is_code_line(line);
    return false;
  });
  return code;
}

bool is_markdown_text(std::string_view t) {
  const bool headings = (t.size() >= 2 && t.starts_with("# ")) || contains(t, "\n## ");
  if (headings && !hash_lines_comment_code(t)) return true;
  if (contains(t, "\n| ---")) return true;
  return t.starts_with('|') && contains(t, " | ") && contains(t, "\n|");
}

// D2: an arrow and a block, a shape or a direction. Method calls ("$self->{x}") and
// pointers of program source have arrows and braces too.
bool is_d2_text(std::string_view t) {
  return contains(t, "->") && contains_any(t, {": {", "shape:", "direction:"}) && !has_program_source_line(t);
}

bool is_obj_text(std::string_view t) {
  const bool lead = (t.size() >= 2 && t.starts_with("v ")) || t.starts_with('#');
  return lead && contains_any(t, {"\nv ", "\r\nv "}) && contains_any(t, {"\nf ", "\r\nf ", "\nl "});
}

// The first ten non-blank lines hold the same number (at least one) of commas, or else of
// tabs. Quotes are not interpreted.
bool is_delimited_text(std::string_view t) {
  static constexpr std::size_t kMaxLines = 10;
  std::string_view lines[kMaxLines];
  std::size_t count = 0;
  for_each_line(t, [&](std::string_view line) {
    if (trim_unicode_white_space(line).empty()) return true;
    lines[count++] = line;
    return count < kMaxLines;
  });
  if (count < 2) return false;
  for (char delimiter : {',', '\t'}) {
    const auto per_line = [&](std::string_view line) { return std::count(line.begin(), line.end(), delimiter); };
    const auto first = per_line(lines[0]);
    if (first == 0) continue;
    bool same = true;
    for (std::size_t i = 1; i < count && same; ++i) same = per_line(lines[i]) == first;
    if (same) return true;
  }
  return false;
}

// Rows 176 to 231, before the split.
constexpr TailRow kCommonRows[] = {
    on_bytes<sniff_opencrg, kTagOpencrg>,
    on_text<sniff_visio, kTagVisio>,
    on_head<sniff_ttml, kTagTtml>,
    on_head<sniff_xliff, kTagXliff>,
    on_plain_text<sniff_vcalendar, kTagVcalendar>,
    on_head<sniff_kml, kTagKml>,
    on_head<sniff_gpx, kTagGpx>,
    on_head<sniff_gml, kTagGml>,
    on_head<sniff_graphgml, kTagGraphgml>,
    on_head<sniff_georss, kTagGeorss>,
    on_head<sniff_rdf_xml, kTagRdfXml>,
    on_head<sniff_feed, kTagFeed>,
    on_plain_text<sniff_wkt, kTagWkt>,
    on_plain_text<sniff_ical, kTagIcal>,
    on_plain_text<sniff_vcard, kTagVcard>,
    on_head<sniff_fb2, kTagFb2>,
    on_head<sniff_jats, kTagJats>,
    on_head<sniff_tei, kTagTei>,
    on_head<sniff_ead, kTagEad>,
    on_head<sniff_eac_cpf, kTagEacCpf>,
    on_head<sniff_dublin_core, kTagDublinCore>,
    on_head<sniff_iso19115, kTagIso19115>,
    on_head<sniff_ubl, kTagUbl>,
    on_head<sniff_xbrl, kTagXbrl>,
    on_head<sniff_s1000d, kTagS1000d>,
    on_head<sniff_alto, kTagAlto>,
    on_head<sniff_mets, kTagMets>,
    on_head<sniff_marcxml, kTagMarcxml>,
    on_bytes<sniff_marc21, kTagMarc21>,
    on_head<sniff_mods, kTagMods>,
    on_head<sniff_docbook, kTagDocbook>,
    on_head<sniff_dita, kTagDita>,
    on_bytes<sniff_pdb, kTagPdb>,
    on_bytes<is_mobi, kTagMobi>,
    on_input<sniff_vsd, kTagVsd>,
    on_input<sniff_doc, kTagDoc>,
    on_input<sniff_ppt, kTagPpt>,
    on_input<sniff_msg, kTagMsg>,
    on_plain_text<sniff_mbox, kTagMbox>,
    on_plain_text<sniff_mhtml, kTagMhtml>,
    on_plain_text<sniff_emlx, kTagEmlx>,
    on_plain_text<sniff_eml, kTagEml>,
    on_plain_text<sniff_jupyter, kTagJupyter>,
    on_plain_text<sniff_medit, kTagMedit>,
    on_bytes<sniff_medit_binary, kTagMedit>,
    on_plain_text<sniff_off, kTagOff>,
    on_plain_text<sniff_lsdyna, kTagLsdyna>,
    on_plain_text<sniff_rst, kTagRst>,
    on_plain_text<sniff_org, kTagOrg>,
    on_plain_text<sniff_po, kTagPo>,
    on_plain_text<sniff_bib, kTagBib>,
    subtitle_or_nastran,
    on_plain_text<sniff_abaqus, kTagAbaqus>,
    drawio,
    on_text<is_svg_text, kTagSvg>,
    on_text<is_html_text, kTagHtml>,
};
static_assert(std::size(kCommonRows) == 231 - 176 + 1);

// Rows 233 to 241; row 242 is generic XML.
constexpr TailRow kXmlRows[] = {
    on_head<root_is_opendrive, kTagOpendrive>,
    on_head<root_is_openscenario, kTagOpenscenario>,
    on_head<root_is_city_model, kTagCitygml>,
    on_head<sniff_wsdl, kTagWsdl>,
    on_head<sniff_opml, kTagOpml>,
    on_head<sniff_plist, kTagPlist>,
    on_head<sniff_cyclonedx_xml, kTagCyclonedx>,
    on_head<sniff_junit, kTagJunit>,
    on_head<sniff_coverage, kTagCoverage>,
};

// Rows 243 to 273; row 274 is the final error.
constexpr TailRow kOtherRows[] = {
    on_head<sniff_kubernetes, kTagKubernetes>,
    on_head<sniff_compose, kTagCompose>,
    on_head<sniff_github_actions, kTagGithubActions>,
    on_head<sniff_openapi, kTagOpenapi>,
    on_head<sniff_asyncapi, kTagAsyncapi>,
    on_head<sniff_jsonschema_yaml, kTagJsonschema>,
    on_text<is_plantuml_text, kTagPlantuml>,
    on_text<is_digraph_text, kTagDot>,
    on_text<is_mermaid_graph_text, kTagMermaid>,
    on_text<is_graph_text, kTagDot>,
    on_text<is_mermaid_text, kTagMermaid>,
    on_text<is_tex_text, kTagTex>,
    on_head<sniff_jsonpatch, kTagJsonpatch>,
    on_head<sniff_jsonfeed, kTagJsonfeed>,
    on_head<sniff_iiif, kTagIiif>,
    on_head<sniff_csl_json, kTagCslJson>,
    on_head<sniff_cloudevents, kTagCloudevents>,
    on_head<sniff_fhir_json, kTagFhirJson>,
    on_head<sniff_avro, kTagAvro>,
    on_head<sniff_otlp_json, kTagOtlpJson>,
    on_head<sniff_ocel_json, kTagOcelJson>,
    on_head<sniff_json_api, kTagJsonApi>,
    on_head<sniff_openlabel, kTagOpenlabel>,
    on_head<sniff_cityjson, kTagCityjson>,
    json_document,
    on_head<sniff_lcov, kTagLcov>,
    on_text<is_asciidoc_text, kTagAsciidoc>,
    on_text<is_markdown_text, kTagMarkdown>,
    on_text<is_d2_text, kTagD2>,
    on_text<is_obj_text, kTagObj>,
    on_text<is_delimited_text, kTagCsv>,
};
static_assert(std::size(kOtherRows) == 273 - 243 + 1);

std::optional<FormatTag> first_answer(std::span<const TailRow> rows, const TailInput& in) {
  for (const TailRow row : rows) {
    if (auto tag = row(in)) return tag;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FormatTag> run_text_tail(const DetectInput& input, Bytes head) {
  const Bytes text_head = text_part(head);
  const std::string decoded = head_text(text_head);
  const TailInput in{input,
                     head,
                     text_head,
                     trim_unicode_white_space(decoded),
                     opens_as_xml_document(text_head),
                     named_as_program_source(input.path())};
  if (auto tag = first_answer(kCommonRows, in)) return tag;
  if (sniff_xml(text_head)) {
    if (auto tag = first_answer(kXmlRows, in)) return tag;
    return kTagXml;
  }
  return first_answer(kOtherRows, in);
}

}  // namespace lq::detect
