#include "svg/text_writers.hpp"

#include "base/text_utf8.hpp"
#include "svg/svg_metadata.hpp"
#include "xml/xml_escape.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

void append_text_reference(std::string_view name, std::string& out) {
  std::string resolved;
  if (!xml::append_reference(name, resolved) && is_valid_utf8(resolved)) out += resolved;
}

std::vector<std::string> collect_svg_text_labels(std::string_view svg) {
  std::vector<std::string> labels;
  xml::XmlReader reader(svg);
  bool collecting = false;
  std::string buffer;
  for (;;) {
    auto event = reader.next();
    if (!event.ok() || event->kind == xml::XmlEventKind::Eof) break;
    switch (event->kind) {
      case xml::XmlEventKind::Start:
        if (event->tag.name == "text") {
          buffer.clear();
          collecting = true;
        }
        break;
      case xml::XmlEventKind::Text:
      case xml::XmlEventKind::CData:
        if (collecting && is_valid_utf8(event->content)) buffer += event->content;
        break;
      case xml::XmlEventKind::Reference:
        // "AT&amp;T" is "AT&T" and "caf&#233;" is "café": the writers escape the text for
        // their own language afterwards.
        if (collecting) append_text_reference(event->content, buffer);
        break;
      case xml::XmlEventKind::End:
        if (event->tag.name == "text" && collecting) {
          const std::string_view trimmed = trim_unicode_white_space(buffer);
          if (!trimmed.empty()) labels.emplace_back(trimmed);
          collecting = false;
        }
        break;
      default: break;
    }
  }
  return labels;
}

Status check_svg_utf8(std::string_view svg) {
  if (auto fault = utf8_error_text(svg)) return ConvertError::invalid("SVG is not valid UTF-8: " + *fault);
  return {};
}

Result<std::string> svg_to_dot(std::string_view svg) {
  LQ_TRY(check_svg_utf8(svg));
  const std::vector<std::string> labels = collect_svg_text_labels(svg);
  if (labels.empty()) return std::string("digraph G {\n}\n");
  std::string out = "digraph G {\n  node [shape=box, style=rounded];\n";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    out += "  n" + std::to_string(i) + " [label=\"";
    // A DOT string ends at an unescaped quote, and a backslash escapes what follows: both
    // are escaped, so a label cannot close its string early.
    for (char c : labels[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += "\"];\n";
  }
  for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
    out += "  n" + std::to_string(i) + " -> n" + std::to_string(i + 1) + ";\n";
  }
  out += "}\n";
  return out;
}

namespace {

// A label on one line: line breaks and tabs as spaces.
std::string one_line(std::string_view label) {
  std::string out(label);
  for (char& c : out) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return out;
}

}  // namespace

Result<std::string> svg_to_mermaid_statements(std::string_view svg, std::string_view ids) {
  LQ_TRY(check_svg_utf8(svg));
  const std::vector<std::string> labels = collect_svg_text_labels(svg);
  std::string out;
  const auto id = [&](std::size_t i) { return std::string(ids) + "n" + std::to_string(i); };
  for (std::size_t i = 0; i < labels.size(); ++i) {
    out += "  " + id(i) + "[\"";
    // Inside a quoted label only the entity codes stand for these characters: a quote would
    // end the label, and the others would be read as codes or markup.
    for (char c : one_line(labels[i])) {
      switch (c) {
        case '"': out += "#quot;"; break;
        case '#': out += "#35;"; break;
        case '<': out += "#lt;"; break;
        case '>': out += "#gt;"; break;
        case '&': out += "#amp;"; break;
        default: out += c; break;
      }
    }
    out += "\"]\n";
  }
  for (std::size_t i = 0; i + 1 < labels.size(); ++i) out += "  " + id(i) + " --> " + id(i + 1) + "\n";
  return out;
}

Result<std::string> svg_to_plantuml(std::string_view svg) {
  LQ_TRY(check_svg_utf8(svg));
  const std::vector<std::string> labels = collect_svg_text_labels(svg);
  std::string out = "@startuml\n";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    out += "rectangle \"";
    // A quote would end the name: it is written as its character reference.
    for (char c : one_line(labels[i])) {
      if (c == '"') {
        out += "&#34;";
      } else {
        out += c;
      }
    }
    out += "\" as n" + std::to_string(i) + "\n";
  }
  for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
    out += "n" + std::to_string(i) + " --> n" + std::to_string(i + 1) + "\n";
  }
  out += "@enduml\n";
  return out;
}

namespace {

// Private-use characters that fonts of office documents use for list bullets and marks
// (the Symbol and Wingdings code points moved to U+F000 + code): their meaning, as LaTeX.
struct PrivateUseMark {
  char32_t code;
  std::string_view latex;
};
constexpr PrivateUseMark kPrivateUseMarks[] = {
    {0xF0B7, "\\textbullet{}"},     // Symbol bullet, U+2022
    {0xF06C, "\\textbullet{}"},     // Wingdings black circle, U+25CF
    {0xF09F, "\\textbullet{}"},     // Wingdings small black circle, U+2022
    {0xF0A7, "\\rule{.6ex}{.6ex}"}, // Wingdings small black square, U+25AA
    {0xF06E, "\\rule{1ex}{1ex}"},   // Wingdings black square, U+25A0
    {0xF0D8, "$\\triangleright$"},  // Wingdings arrowhead, U+27A2
    {0xF0E8, "$\\Rightarrow$"},     // Wingdings heavy right arrow, U+2794
    {0xF0FC, "$\\surd$"},           // Wingdings check mark, U+2713
    {0xF0A8, "$\\diamondsuit$"},    // Symbol diamond suit, U+2666
    {0xF02D, "$-$"},                 // Symbol minus sign, U+2212
};

bool is_private_use(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

}  // namespace

std::string escape_latex_text(std::string_view text, std::uint64_t* dropped_private_use) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Step step = decode_utf8_at(text, pos);
    const std::string_view ch = text.substr(pos, step.length);
    pos += step.length;
    if (step.valid && is_private_use(step.scalar)) {
      // pdflatex knows no private-use character: a known mark is written as what it means,
      // any other is dropped (and counted).
      bool mapped = false;
      for (const PrivateUseMark& mark : kPrivateUseMarks) {
        if (mark.code == step.scalar) {
          out += mark.latex;
          mapped = true;
          break;
        }
      }
      if (!mapped && dropped_private_use != nullptr) ++*dropped_private_use;
      continue;
    }
    if (ch.size() != 1) {
      out += ch;
      continue;
    }
    switch (ch[0]) {
      case '\\': out += "\\textbackslash{}"; break;
      case '{': out += "\\{"; break;
      case '}': out += "\\}"; break;
      case '$': out += "\\$"; break;
      case '&': out += "\\&"; break;
      case '#': out += "\\#"; break;
      case '%': out += "\\%"; break;
      case '_': out += "\\_"; break;
      case '^': out += "\\textasciicircum{}"; break;
      case '~': out += "\\textasciitilde{}"; break;
      case '<': out += "\\textless{}"; break;
      case '>': out += "\\textgreater{}"; break;
      case '|': out += "\\textbar{}"; break;
      default: out += ch; break;
    }
  }
  return out;
}

Result<std::string> svg_to_latex(std::string_view svg, std::uint64_t* dropped_private_use) {
  LQ_TRY(check_svg_utf8(svg));
  std::string out;
  for (const std::string& label : collect_svg_text_labels(svg)) {
    if (!out.empty()) out += ' ';
    // Page text is text, never TeX: no command, group or comment can come from it.
    out += escape_latex_text(label, dropped_private_use);
  }
  return out;
}

}  // namespace lq
