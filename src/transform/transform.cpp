#include "transform/transform.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "transform/recolor.hpp"
#include "transform/rewrite_element.hpp"
#include "xml/xml_reader.hpp"
#include "xml/xml_utf8.hpp"

namespace lq {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool is_blank(std::string_view text) {
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') return false;
  }
  return true;
}

std::string_view trim_leading_xml_space(std::string_view text) {
  while (!text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\n' || text[0] == '\r')) {
    text.remove_prefix(1);
  }
  return text;
}

// A `g` start tag held back by strip_empty_groups until content is written inside it.
struct PendingGroup {
  std::string start_tag;
  bool written = false;
};

class SvgRewriter {
 public:
  SvgRewriter(std::string_view text, const TransformOptions& options)
      : options_(options), reader_(text, reader_options(options)) {
    out_.reserve(text.size());
    // The reader passes over a byte order mark; it is part of what is written back.
    if (!options.minify && text.starts_with(kUtf8Bom)) out_ += kUtf8Bom;
  }

  Result<std::string> run() {
    for (;;) {
      auto next = reader_.next();
      if (!next.ok()) return ConvertError::invalid("failed to parse SVG input: " + next.error().message);
      const xml::XmlEvent& ev = *next;
      if (ev.kind == xml::XmlEventKind::Eof) break;
      if (skip_depth_ > 0) {
        if (ev.kind == xml::XmlEventKind::Start) ++skip_depth_;
        if (ev.kind == xml::XmlEventKind::End) --skip_depth_;
        continue;
      }
      handle(ev);
    }
    // Pending groups that never received content are dropped with their end tags.
    return std::move(out_);
  }

 private:
  static xml::XmlReaderOptions reader_options(const TransformOptions& options) {
    xml::XmlReaderOptions reader;
    reader.check_end_names = true;
    reader.trim_text = options.minify;
    return reader;
  }

  bool is_metadata(std::string_view name) const {
    return options_.remove_metadata && (name == "desc" || name == "metadata");
  }

  bool recolors_css() const { return in_style_ && options_.monochrome.has_value(); }

  // Written groups always form a prefix of the stack (a flush writes every pending one), so
  // only the groups from `first_unwritten_` on need writing: no flush rescans the stack.
  void flush_groups() {
    for (; first_unwritten_ < pending_.size(); ++first_unwritten_) {
      PendingGroup& group = pending_[first_unwritten_];
      out_ += group.start_tag;
      group.start_tag = {};
      group.written = true;
    }
  }

  void handle(const xml::XmlEvent& ev) {
    switch (ev.kind) {
      case xml::XmlEventKind::Start:
        on_start(ev.tag);
        break;
      case xml::XmlEventKind::Empty:
        on_empty(ev.tag);
        break;
      case xml::XmlEventKind::End:
        on_end(ev.tag.name);
        break;
      case xml::XmlEventKind::Text:
        on_text(ev.content);
        break;
      case xml::XmlEventKind::CData:
        on_cdata(ev.content);
        break;
      case xml::XmlEventKind::Comment:
      case xml::XmlEventKind::Declaration:
        if (!options_.minify) out_ += ev.raw;
        break;
      case xml::XmlEventKind::DocType:
        if (!options_.minify) {
          out_ += "<!DOCTYPE ";
          out_ += trim_leading_xml_space(ev.content);
          out_ += '>';
        }
        break;
      case xml::XmlEventKind::ProcessingInstruction:
      case xml::XmlEventKind::Reference:
        out_ += ev.raw;
        break;
      case xml::XmlEventKind::Eof:
        break;
    }
  }

  void on_start(const xml::XmlTag& tag) {
    if (is_metadata(tag.name)) {
      skip_depth_ = 1;
      return;
    }
    if (tag.name == "style") in_style_ = true;
    if (tag.name == "svg") {
      flush_groups();
      rewrite_svg_element(tag, false, options_, out_);
    } else if (tag.name == "g" && options_.strip_empty_groups) {
      PendingGroup group;
      rewrite_element(tag, false, options_, TagRole::Group, PathCleaning{}, group.start_tag);
      pending_.push_back(std::move(group));
    } else {
      flush_groups();
      rewrite_element(tag, false, options_, TagRole::Element, plan_path_cleaning(tag, false, options_), out_);
    }
  }

  void on_empty(const xml::XmlTag& tag) {
    if (is_metadata(tag.name)) return;
    if (tag.name == "svg") {
      flush_groups();
      rewrite_svg_element(tag, true, options_, out_);
      return;
    }
    // A path that cleans to nothing disappears and so is no content of its groups.
    const PathCleaning cleaning = plan_path_cleaning(tag, true, options_);
    if (cleaning.drop) return;
    flush_groups();
    rewrite_element(tag, true, options_, TagRole::Element, cleaning, out_);
  }

  void on_end(std::string_view name) {
    if (name == "style") in_style_ = false;
    if (name == "g" && options_.strip_empty_groups && !pending_.empty()) {
      const bool written = pending_.back().written;
      pending_.pop_back();
      first_unwritten_ = std::min(first_unwritten_, pending_.size());
      if (!written) return;
    } else {
      flush_groups();
    }
    out_ += "</";
    out_ += name;
    out_ += '>';
  }

  void on_text(std::string_view text) {
    if (recolors_css()) {
      flush_groups();
      append_escaped(out_, recolor_css_text(text, *options_.monochrome));
      return;
    }
    if (is_blank(text)) {
      if (!options_.minify) out_ += text;
      return;
    }
    flush_groups();
    out_ += text;
  }

  void on_cdata(std::string_view content) {
    flush_groups();
    out_ += "<![CDATA[";
    if (recolors_css()) {
      // The colour text is the caller's and unchecked: a "]]>" in it must not end the
      // section, so it is split across two sections.
      const std::string css = recolor_css_text(content, *options_.monochrome);
      std::size_t pos = 0;
      for (std::size_t end; (end = css.find("]]>", pos)) != std::string::npos; pos = end + 2) {
        out_.append(css, pos, end + 2 - pos);
        out_ += "]]><![CDATA[";
      }
      out_.append(css, pos);
    } else {
      out_ += content;
    }
    out_ += "]]>";
  }

  const TransformOptions& options_;
  xml::XmlReader reader_;
  std::string out_;
  std::uint64_t skip_depth_ = 0;
  bool in_style_ = false;
  std::vector<PendingGroup> pending_;
  std::size_t first_unwritten_ = 0;
};

}  // namespace

Result<std::vector<std::uint8_t>> transform_svg_bytes(std::vector<std::uint8_t> svg, const TransformOptions& options) {
  const std::string_view text(reinterpret_cast<const char*>(svg.data()), svg.size());
  if (auto fault = xml::find_utf8_fault(text)) {
    return ConvertError::invalid("SVG is not valid UTF-8: " + xml::utf8_fault_text(*fault));
  }
  LQ_ASSIGN_OR_RETURN(const std::string out, SvgRewriter(text, options).run());
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace lq
