// DOT node labels as fields: record labels (fields split at '|', "{...}" turning the
// direction, "<port>" names dropped, "\n" "\l" "\r" ending a line centred, left or right)
// and HTML-like labels (a TABLE's rows one below the other and its cells side by side, text
// broken at <BR/>, <B> and <I> kept as bold and italic runs). Both are read in one pass
// with explicit stacks, under a bound on fields and on nesting.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "diagram/dot_tokens.hpp"
#include "diagram/internal.hpp"

namespace lq::diagram {
namespace {

// Fields past this many, and braces or tables nested past this depth, are read as text of
// the field they stand in.
constexpr std::size_t kMaxLabelFields = 4096;
constexpr std::size_t kMaxLabelNesting = 32;

// Appends text to the last line of a field in the given style, collapsing white space.
void append_run(GraphRecordField& field, std::string_view text, bool bold, bool italic) {
  if (field.lines.empty()) field.lines.emplace_back();
  GraphLabelLine& line = field.lines.back();
  for (const char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (space) {
      if (line.runs.empty() || line.runs.back().text.empty() || line.runs.back().text.back() == ' ') continue;
    }
    if (line.runs.empty() || line.runs.back().bold != bold || line.runs.back().italic != italic) {
      if (space && line.runs.empty()) continue;
      line.runs.push_back({std::string(), bold, italic});
    }
    line.runs.back().text.push_back(space ? ' ' : c);
  }
}

// Ends the last line of a field with its alignment: its trailing space and empty runs go.
void end_line(GraphRecordField& field, GraphLineAlign align) {
  if (field.lines.empty()) field.lines.emplace_back();
  GraphLabelLine& line = field.lines.back();
  line.align = align;
  while (!line.runs.empty()) {
    std::string& t = line.runs.back().text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (!t.empty()) break;
    line.runs.pop_back();
  }
}

// The last line ended centred, and lines left empty at the end dropped.
void finish_field(GraphRecordField& field) {
  if (field.lines.empty()) return;
  const GraphLineAlign align = field.lines.back().align;
  end_line(field, align);
  while (!field.lines.empty() && field.lines.back().runs.empty()) field.lines.pop_back();
}

std::uint32_t add_field(std::vector<GraphRecordField>& fields, std::uint32_t parent, bool across) {
  fields.push_back({parent, across, {}});
  return static_cast<std::uint32_t>(fields.size() - 1);
}

// The character an entity ("&amp;", "&#233;", "&#x4E2D;") at `i` stands for, and its length;
// none for text that is not one.
std::pair<char32_t, std::size_t> entity_at(std::string_view html, std::size_t i) {
  // Entity names are short: the search for the ';' looks no further than that.
  const std::size_t semi = html.substr(i, 12).find(';');
  if (semi == std::string_view::npos) return {0, 0};
  const std::string_view name = html.substr(i + 1, semi - 1);
  char32_t code = 0;
  if (name == "amp") code = '&';
  if (name == "lt") code = '<';
  if (name == "gt") code = '>';
  if (name == "quot") code = '"';
  if (name == "apos") code = '\'';
  if (name == "nbsp") code = 0xA0;
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    std::uint32_t v = 0;
    bool good = name.size() > (hex ? 2u : 1u);
    for (std::size_t k = hex ? 2 : 1; k < name.size() && good; ++k) {
      const int digit = ascii_digit_value(name[k], hex);
      good = digit >= 0 && v < 0x110000;
      v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(std::max(digit, 0));
    }
    if (good && v > 0 && v < 0x110000 && (v < 0xD800 || v > 0xDFFF)) code = v;
  }
  return code == 0 ? std::pair<char32_t, std::size_t>{0, 0} : std::pair<char32_t, std::size_t>{code, semi + 1};
}

// One tag of an HTML-like label: its name in upper case, whether it closes, and the line
// alignment a BR asks for.
struct HtmlTag {
  std::string name;
  bool closing = false;
  GraphLineAlign align = GraphLineAlign::Center;
};

HtmlTag read_tag(std::string_view tag) {
  HtmlTag out;
  std::size_t k = 1;
  if (k < tag.size() && tag[k] == '/') {
    out.closing = true;
    ++k;
  }
  while (k < tag.size() && is_ascii_letter(tag[k])) out.name.push_back(ascii_upper(tag[k++]));
  std::string rest;
  for (std::size_t j = k; j < tag.size(); ++j) rest.push_back(ascii_upper(tag[j]));
  if (rest.find("ALIGN=\"LEFT\"") != std::string::npos || rest.find("ALIGN='LEFT'") != std::string::npos)
    out.align = GraphLineAlign::Left;
  if (rest.find("ALIGN=\"RIGHT\"") != std::string::npos || rest.find("ALIGN='RIGHT'") != std::string::npos)
    out.align = GraphLineAlign::Right;
  return out;
}

enum class HtmlOpen : std::uint8_t { Table, Row, Cell };

// The reader of an HTML-like label into fields: the whole label is a stack of its top-level
// texts and tables.
class HtmlFields {
 public:
  std::vector<GraphRecordField> run(std::string_view html, bool& table) {
    fields_.push_back({kNoGraphField, false, {}});
    for (std::size_t i = 0; i < html.size();) {
      if (html[i] == '<') {
        if (html.substr(i, 4) == "<!--") {
          const std::size_t end = html.find("-->", i + 4);
          i = end == std::string_view::npos ? html.size() : end + 3;
          continue;
        }
        const std::size_t close = html.find('>', i);
        if (close == std::string_view::npos) break;
        tag(read_tag(html.substr(i, close - i)));
        i = close + 1;
        continue;
      }
      std::size_t next = i + 1;
      std::string piece(1, html[i]);
      if (html[i] == '&') {
        if (const auto [code, length] = entity_at(html, i); length != 0) {
          piece.clear();
          append_utf8(piece, code);
          next = i + length;
        }
      }
      if (const std::uint32_t t = target(); t != kNoGraphField) append_run(fields_[t], piece, bold_ > 0, italic_ > 0);
      i = next;
    }
    for (GraphRecordField& f : fields_) finish_field(f);
    table = tables_ > 0;
    return std::move(fields_);
  }

 private:
  // Where text goes: the open cell, or outside tables a text field of the whole label.
  std::uint32_t target() {
    if (!open_.empty()) return open_.back().first == HtmlOpen::Cell ? open_.back().second : kNoGraphField;
    if (top_text_ == kNoGraphField && fields_.size() < kMaxLabelFields) top_text_ = add_field(fields_, 0, true);
    return top_text_;
  }

  void tag(const HtmlTag& t) {
    if (t.name == "B") bold_ += t.closing ? (bold_ > 0 ? -1 : 0) : 1;
    if (t.name == "I") italic_ += t.closing ? (italic_ > 0 ? -1 : 0) : 1;
    if (t.name == "BR" && !t.closing) {
      if (const std::uint32_t at = target(); at != kNoGraphField) {
        end_line(fields_[at], t.align);
        fields_[at].lines.emplace_back();
      }
    }
    if (t.name != "TABLE" && t.name != "TR" && t.name != "TD") return;
    const HtmlOpen kind = t.name == "TABLE" ? HtmlOpen::Table : t.name == "TR" ? HtmlOpen::Row : HtmlOpen::Cell;
    if (t.closing) {
      // Closes the innermost element of its kind and everything opened inside it.
      const auto it = std::find_if(open_.rbegin(), open_.rend(), [&](const auto& o) { return o.first == kind; });
      if (it != open_.rend()) open_.erase(std::next(it).base(), open_.end());
      return;
    }
    if (fields_.size() >= kMaxLabelFields || open_.size() >= kMaxLabelNesting) return;
    if (kind == HtmlOpen::Table) {
      ++tables_;
      if (open_.empty()) {
        open_.emplace_back(kind, add_field(fields_, 0, false));
        top_text_ = kNoGraphField;
      } else if (open_.back().first == HtmlOpen::Cell) {
        open_.emplace_back(kind, add_field(fields_, open_.back().second, false));
      }
      return;
    }
    if (open_.empty()) return;
    if (kind == HtmlOpen::Row && open_.back().first == HtmlOpen::Table) {
      open_.emplace_back(kind, add_field(fields_, open_.back().second, true));
    }
    if (kind == HtmlOpen::Cell && open_.back().first == HtmlOpen::Row) {
      open_.emplace_back(kind, add_field(fields_, open_.back().second, true));
    }
  }

  std::vector<GraphRecordField> fields_;
  std::vector<std::pair<HtmlOpen, std::uint32_t>> open_;
  std::uint32_t top_text_ = kNoGraphField;
  int bold_ = 0;
  int italic_ = 0;
  std::size_t tables_ = 0;
};

}  // namespace

std::vector<GraphRecordField> dot_record_fields(std::string_view label, bool across, std::string_view node_id,
                                                std::string_view graph_name) {
  std::vector<GraphRecordField> fields;
  fields.push_back({kNoGraphField, across, {}});
  std::vector<std::uint32_t> groups = {0};
  std::uint32_t leaf = kNoGraphField;  // the field being written, once it has text
  bool pending = true;                 // a field has begun and not yet been added
  const auto current = [&]() -> GraphRecordField* {
    if (leaf == kNoGraphField) {
      if (fields.size() >= kMaxLabelFields) return fields.size() > 1 ? &fields.back() : &fields.front();
      leaf = add_field(fields, groups.back(), !fields[groups.back()].across);
    }
    return &fields[leaf];
  };
  const auto end_field = [&]() {
    if (pending) current();
    leaf = kNoGraphField;
  };
  // Once a '<' has no '>' after it, no later '<' has one: the search is not repeated.
  bool closes_left = true;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    const bool room = fields.size() < kMaxLabelFields;
    if (c == '\\' && i + 1 < label.size()) {
      const char e = label[++i];
      if (e == 'n' || e == 'l' || e == 'r') {
        GraphRecordField* f = current();
        end_line(*f, e == 'l' ? GraphLineAlign::Left : e == 'r' ? GraphLineAlign::Right : GraphLineAlign::Center);
        f->lines.emplace_back();
      } else if (e == 'N' || e == 'G') {
        append_run(*current(), e == 'N' ? node_id : graph_name, false, false);
      } else {
        append_run(*current(), std::string_view(&label[i], 1), false, false);
      }
      continue;
    }
    if (c == '<' && closes_left) {
      const std::size_t close = label.find('>', i);
      if (close != std::string_view::npos) {
        i = close;  // a port name: not shown
        continue;
      }
      closes_left = false;
    }
    if (c == '{' && room && groups.size() < kMaxLabelNesting) {
      leaf = kNoGraphField;
      groups.push_back(add_field(fields, groups.back(), !fields[groups.back()].across));
      pending = true;
      continue;
    }
    if (c == '}' && groups.size() > 1) {
      end_field();
      groups.pop_back();
      pending = false;
      continue;
    }
    if (c == '|' && room) {
      end_field();
      pending = true;
      continue;
    }
    // Space before a field's text is no text: it starts no field (" {a|b}" is the group).
    if ((c == ' ' || c == '\t' || c == '\n' || c == '\r') && leaf == kNoGraphField) continue;
    append_run(*current(), std::string_view(&label[i], 1), false, false);
  }
  end_field();
  for (GraphRecordField& f : fields) finish_field(f);
  return fields;
}

std::vector<GraphRecordField> dot_html_fields(std::string_view html, bool& table) {
  return HtmlFields().run(html, table);
}

std::string html_label_text(std::string_view html, bool record_escapes) {
  std::string out;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      const std::size_t close = html.find('>', i);
      const std::string_view tag = html.substr(i, close == std::string_view::npos ? html.size() - i : close - i);
      if (const HtmlTag t = read_tag(tag); t.name == "BR") {
        if (!record_escapes) {
          out.push_back(' ');
        } else {
          out += t.align == GraphLineAlign::Left ? "\\l" : t.align == GraphLineAlign::Right ? "\\r" : "\\n";
        }
      }
      i = close == std::string_view::npos ? html.size() : close + 1;
      continue;
    }
    if (html[i] == '&') {
      if (const auto [code, length] = entity_at(html, i); length != 0) {
        // In a record, a character written as an entity is text, never a field mark.
        if (record_escapes && code < 0x80 &&
            std::string_view("{}|<>\\").find(static_cast<char>(code)) != std::string_view::npos)
          out.push_back('\\');
        append_utf8(out, code);
        i += length;
        continue;
      }
    }
    out.push_back(html[i]);
    ++i;
  }
  return record_escapes ? out : std::string(trim(out));
}

}  // namespace lq::diagram
