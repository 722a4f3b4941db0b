#include "svg/text_writers.hpp"

#include "svg/svg_metadata.hpp"
#include "text_utf8.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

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
        if (collecting && is_valid_utf8(event->content)) buffer += event->content;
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

std::string escape_latex_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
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
      default: out += c; break;
    }
  }
  return out;
}

Result<std::string> svg_to_latex(std::string_view svg) {
  LQ_TRY(check_svg_utf8(svg));
  std::string out;
  for (const std::string& label : collect_svg_text_labels(svg)) {
    if (!out.empty()) out += ' ';
    // Page text is text, never TeX: no command, group or comment can come from it.
    out += escape_latex_text(label);
  }
  return out;
}

}  // namespace lq
