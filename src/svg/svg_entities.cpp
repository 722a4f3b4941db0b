#include "svg/svg_entities.hpp"

#include "base/ascii.hpp"
#include "core/writer/svg_escape.hpp"
#include "xml/xml_doctype.hpp"
#include "xml/xml_entities.hpp"
#include "xml/xml_reader.hpp"

namespace lq {

namespace {

// Where the internal subset of a declaration's content begins: its '[' outside the quoted
// identifiers, or npos.
std::size_t subset_start(std::string_view content) {
  char quote = 0;
  for (std::size_t p = 0; p < content.size(); ++p) {
    const char c = content[p];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      return p;
    }
  }
  return std::string_view::npos;
}

// An entity's text as it stands inside an attribute value delimited by `quote`, written as
// an XML parser reads it there: its white space characters are spaces (a CR LF pair one
// space), and only what would end the value or begin markup or a reference is escaped, so
// that readers taking the value as written see the characters themselves.
void append_attribute_text(std::string& out, std::string_view text, char quote) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\t' || c == '\n' || c == '\r') {
      out += ' ';
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == quote) {
      out += quote == '"' ? "&quot;" : "&apos;";
    } else {
      out += c;
    }
  }
}

class EntityExpansion {
 public:
  explicit EntityExpansion(std::string_view svg) : svg_(svg), reader_(svg), entities_("SVG") {}

  Result<std::optional<std::string>> run() {
    for (;;) {
      auto next = reader_.next();
      if (!next.ok()) return std::move(next).error();
      const xml::XmlEvent& ev = *next;
      switch (ev.kind) {
        case xml::XmlEventKind::DocType:
          if (!root_seen_ && !expanding_) LQ_TRY(drop_subset(ev));
          break;
        case xml::XmlEventKind::Start:
        case xml::XmlEventKind::Empty:
          root_seen_ = true;
          if (!expanding_) return std::nullopt;
          LQ_TRY(expand_attributes(ev.tag));
          break;
        case xml::XmlEventKind::Reference:
          if (!expanding_) break;
          if (const std::string* text = resolve(ev.content)) {
            copy_to(ev.offset);
            out_ += escape_xml_text(*text, false);
            copied_ = ev.offset + ev.raw.size();
          } else if (entities_.exceeded()) {
            return entities_.expansion_error();
          }
          break;
        case xml::XmlEventKind::Eof:
          if (!expanding_) return std::nullopt;
          copy_to(svg_.size());
          return std::optional<std::string>(std::move(out_));
        default: break;
      }
    }
  }

 private:
  const std::string* resolve(std::string_view name) {
    if (name.empty() || name[0] == '#' || xml::is_predefined_entity(name)) return nullptr;
    return entities_.resolve(name);
  }

  void copy_to(std::size_t at) {
    out_.append(svg_.substr(copied_, at - copied_));
    copied_ = at;
  }

  // The declaration is kept with its name and external identifier (whose DTD nothing
  // reads); the subset goes once its entities are read.
  Status drop_subset(const xml::XmlEvent& ev) {
    const std::size_t open = subset_start(ev.content);
    if (open == std::string_view::npos) return ok_status();
    LQ_TRY(xml::read_doctype(ev.content, entities_));
    expanding_ = true;
    out_.reserve(svg_.size());
    copy_to(ev.offset);
    std::string_view head = ev.content.substr(0, open);
    while (!head.empty() && is_xml_white_space(head.back())) head.remove_suffix(1);
    out_ += "<!DOCTYPE";
    out_ += head;
    out_ += '>';
    copied_ = ev.offset + ev.raw.size();
    return ok_status();
  }

  // Attribute values that refer to declared entities are written anew; references to
  // anything else stay as they are, for the readers to judge.
  Status expand_attributes(const xml::XmlTag& tag) {
    if (entities_.empty()) return ok_status();
    xml::XmlAttrIter it = tag.attrs(false);
    while (auto item = it.next()) {
      if (!item->ok()) continue;
      const std::string_view raw = item->attr.raw_value;
      if (raw.find('&') == std::string_view::npos) continue;
      const std::size_t start = reader_.offset_of(raw);
      const char quote = start > 0 && svg_[start - 1] == '\'' ? '\'' : '"';
      std::string value;
      bool changed = false;
      std::size_t pos = 0;
      while (pos < raw.size()) {
        const std::size_t amp = raw.find('&', pos);
        const std::size_t semi = amp == std::string_view::npos ? amp : raw.find(';', amp + 1);
        if (semi == std::string_view::npos) break;
        value.append(raw.substr(pos, amp - pos));
        if (const std::string* text = resolve(raw.substr(amp + 1, semi - amp - 1))) {
          append_attribute_text(value, *text, quote);
          changed = true;
        } else {
          if (entities_.exceeded()) return entities_.expansion_error();
          value.append(raw.substr(amp, semi + 1 - amp));
        }
        pos = semi + 1;
      }
      if (!changed) continue;
      value.append(raw.substr(pos));
      copy_to(start);
      out_ += value;
      copied_ = start + raw.size();
    }
    return ok_status();
  }

  std::string_view svg_;
  xml::XmlReader reader_;
  xml::XmlEntities entities_;
  std::string out_;
  std::size_t copied_ = 0;
  bool root_seen_ = false;
  bool expanding_ = false;
};

}  // namespace

Result<std::optional<std::string>> expand_svg_entities(std::string_view svg) {
  if (!contains_ascii_ci(svg, "<!doctype")) return std::nullopt;
  return EntityExpansion(svg).run();
}

}  // namespace lq
