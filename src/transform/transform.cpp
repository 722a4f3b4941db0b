#include "transform/transform.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "transform/recolor.hpp"
#include "transform/rewrite_element.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool is_blank(std::string_view text) {
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') return false;
  }
  return true;
}

constexpr std::array<std::string_view, 5> kPredefinedEntities = {"lt", "gt", "amp", "apos", "quot"};

// A reference by name to an entity other than the five predefined ones: it means something
// only with the declaration of the document type in front of it.
bool is_declared_entity(std::string_view name) {
  if (name.empty() || name[0] == '#') return false;
  return std::find(kPredefinedEntities.begin(), kPredefinedEntities.end(), name) == kPredefinedEntities.end();
}

// Whether written markup (a tag, whose attribute values hold '&' only as the start of a
// reference) refers to such an entity.
bool refers_to_declared_entity(std::string_view markup) {
  for (std::size_t amp = markup.find('&'); amp != std::string_view::npos; amp = markup.find('&', amp + 1)) {
    const std::size_t semi = markup.find(';', amp + 1);
    if (semi == std::string_view::npos) return false;
    if (is_declared_entity(markup.substr(amp + 1, semi - amp - 1))) return true;
    amp = semi;
  }
  return false;
}

// XML 1.0 allows tab, line feed, carriage return and the scalar values from U+0020 on,
// except U+FFFE and U+FFFF (UTF-8 cannot hold surrogates).
bool is_xml_char(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return c != 0xFFFE && c != 0xFFFF;
}

// The monochrome colour goes into attribute values, style text and CDATA sections as it is;
// a character that XML does not allow there would make the whole output unreadable.
Status check_monochrome_text(std::string_view color) {
  for (std::size_t i = 0; i < color.size();) {
    const Utf8Step step = decode_utf8_at(color, i);
    if (!step.valid) return ConvertError::invalid("monochrome colour is not valid UTF-8");
    if (!is_xml_char(step.scalar)) {
      return ConvertError::invalid("monochrome colour contains a character that XML does not allow");
    }
    i += step.length;
  }
  return {};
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
        if (ev.kind == xml::XmlEventKind::End && --skip_depth_ == 0 && emptied_root_) write_end_tag(ev.tag.name);
        continue;
      }
      handle(ev);
    }
    // Pending groups that never received content are dropped with their end tags.
    if (held_doctype_ && doctype_needed_) out_.insert(doctype_at_, *held_doctype_);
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

  // True for the first element of the document, the one element never removed: without it
  // the output would not be a document at all.
  bool take_root() {
    const bool root = !root_seen_;
    root_seen_ = true;
    return root;
  }

  // Markup just written (from `start` on) may need the document type declaration that
  // minify holds back.
  void note_references(std::size_t start) {
    if (held_doctype_ && !doctype_needed_) {
      doctype_needed_ = refers_to_declared_entity(std::string_view(out_).substr(start));
    }
  }

  void write_end_tag(std::string_view name) {
    out_ += "</";
    out_ += name;
    out_ += '>';
  }

  // The document type declaration as written. With minify it is dropped unless something in
  // the output depends on it: a reference to an entity it declares (noted as the output is
  // written; it is then put back where it stood), or namespace attributes it declares for
  // the elements (kept at once, since prefixes are not followed back to it).
  void on_doctype(std::string_view content) {
    std::string text = "<!DOCTYPE ";
    text += trim_start_if(content, is_xml_white_space);
    text += '>';
    if (!options_.minify || content.find("xmlns") != std::string_view::npos) {
      out_ += text;
      return;
    }
    held_doctype_ = std::move(text);
    doctype_at_ = out_.size();
  }

  // Written groups always form a prefix of the stack (a flush writes every pending one), so
  // only the groups from `first_unwritten_` on need writing: no flush rescans the stack.
  void flush_groups() {
    for (; first_unwritten_ < pending_.size(); ++first_unwritten_) {
      PendingGroup& group = pending_[first_unwritten_];
      const std::size_t start = out_.size();
      out_ += group.start_tag;
      note_references(start);
      group.start_tag = {};
      group.written = true;
    }
  }

  void handle(const xml::XmlEvent& ev) {
    switch (ev.kind) {
      case xml::XmlEventKind::Start: on_start(ev.tag); break;
      case xml::XmlEventKind::Empty: on_empty(ev.tag); break;
      case xml::XmlEventKind::End: on_end(ev.tag.name); break;
      case xml::XmlEventKind::Text: on_text(ev.content); break;
      case xml::XmlEventKind::CData: on_cdata(ev.content); break;
      case xml::XmlEventKind::Comment:
      case xml::XmlEventKind::Declaration:
        if (!options_.minify) out_ += ev.raw;
        break;
      case xml::XmlEventKind::DocType: on_doctype(ev.content); break;
      case xml::XmlEventKind::ProcessingInstruction: out_ += ev.raw; break;
      case xml::XmlEventKind::Reference:
        if (held_doctype_ && is_declared_entity(ev.content)) doctype_needed_ = true;
        out_ += ev.raw;
        break;
      case xml::XmlEventKind::Eof: break;
    }
  }

  void on_start(const xml::XmlTag& tag) {
    const bool root = take_root();
    if (is_metadata(tag.name)) {
      skip_depth_ = 1;
      if (!root) return;
      // The document element keeps its tags; its content goes.
      emptied_root_ = true;
      write_element(tag, false, PathCleaning{});
      return;
    }
    if (tag.name == "style") in_style_ = true;
    if (tag.name == "svg") {
      flush_groups();
      const std::size_t start = out_.size();
      rewrite_svg_element(tag, false, options_, out_);
      note_references(start);
    } else if (tag.name == "g" && options_.strip_empty_groups) {
      PendingGroup group;
      rewrite_element(tag, false, options_, TagRole::Group, PathCleaning{}, group.start_tag);
      pending_.push_back(std::move(group));
      // A document element that is a group is written even when it stays empty.
      if (root) flush_groups();
    } else {
      flush_groups();
      write_element(tag, false, plan_path_cleaning(tag, false, options_));
    }
  }

  void on_empty(const xml::XmlTag& tag) {
    const bool root = take_root();
    if (is_metadata(tag.name) && !root) return;
    if (tag.name == "svg") {
      flush_groups();
      const std::size_t start = out_.size();
      rewrite_svg_element(tag, true, options_, out_);
      note_references(start);
      return;
    }
    // A path that cleans to nothing disappears and so is no content of its groups; as the
    // document element it stays, with its data as it was.
    const PathCleaning cleaning = plan_path_cleaning(tag, true, options_);
    if (cleaning.drop && !root) return;
    flush_groups();
    write_element(tag, true, cleaning);
  }

  void write_element(const xml::XmlTag& tag, bool empty, const PathCleaning& cleaning) {
    const std::size_t start = out_.size();
    rewrite_element(tag, empty, options_, TagRole::Element, cleaning, out_);
    note_references(start);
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
    write_end_tag(name);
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
  bool root_seen_ = false;
  bool emptied_root_ = false;                // the document element is metadata whose content is skipped
  std::optional<std::string> held_doctype_;  // minify's document type declaration, not yet written
  std::size_t doctype_at_ = 0;               // where it stood in the output
  bool doctype_needed_ = false;
};

}  // namespace

Result<std::vector<std::uint8_t>> transform_svg_bytes(std::vector<std::uint8_t> svg, const TransformOptions& options) {
  const std::string_view text(reinterpret_cast<const char*>(svg.data()), svg.size());
  if (auto fault = find_utf8_fault(text)) {
    return ConvertError::invalid("SVG is not valid UTF-8: " + utf8_fault_text(*fault));
  }
  if (options.monochrome) LQ_TRY(check_monochrome_text(*options.monochrome));
  LQ_ASSIGN_OR_RETURN(const std::string out, SvgRewriter(text, options).run());
  return std::vector<std::uint8_t>(out.begin(), out.end());
}

}  // namespace lq
